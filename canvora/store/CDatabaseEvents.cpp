// The event log: what the user did, in order, as the playback and the history read it.
// It may call canvora/base, canvora/filters and SQLite: no GL.

#include "CDatabase.h"

#include "CDatabaseSql.h"
#include "CSqlStatement.h"
#include "SqlFormat.h"

#include "FloatToInt.h"
#include "TextForms.h"

#include <climits>
#include <cstring>

namespace {

// Reads, queues and cuts the rows of EventDataInfo, and keeps the place an undo has reached in a
// one-row table beside it. The step-by-step look-ups run statements from a shared pool, while the
// rarer ones compile their SQL on each call; both select the same fifteen columns in the same
// order, because ReadEvent fills an EVENT_INFO from either. Changes to events go through
// QueueEventWrite and are only queued when a call returns, so code that cuts and then looks must
// wait for the save in between. The text getters all rest on GetMaxEventFromClass, which takes the
// newest matching event as the one in force.
const char* const kEventColumns =
    "SELECT EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, Para6, Para7, Para8, Para9, "
    "FileName, FileNameFrom FROM EventDataInfo ";
// The forward look-ups' text has no space after "Para8,".
const char* const kEventColumnsForward =
    "SELECT EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, Para6, Para7, Para8,Para9, "
    "FileName, FileNameFrom FROM EventDataInfo ";

} // namespace

// ---- Events ----

// The look-ups a walk through the history makes for every event it passes, prepared once and bound to the index
// each time: compiling the statement anew cost more than reading the row, and a few bytes of a document can
// stand for tens of thousands of events.
int CDatabase::QueryPooledEvent(CStatementPool::KIND kind, const std::string& sql, int64_t key, bool notPoint,
                                EVENT_INFO& event) {
    // With no matching row the event is not written here, so the index returned at the end is
    // whatever the caller's EVENT_INFO already held.
    CPooledStatement st(m_poolStatements, m_pDB, kind, sql);
    if (!st.IsPrepared())
        return -1;
    st->BindInt64(1, key);
    // Only the texts that skip points have a ?2; the others would refuse a second binding.
    if (notPoint)
        st->BindInt(2, EVENT_STROKE_POINT);
    if (st->Step() == SQLITE_ROW)
        ReadEvent(*st, event);
    return event.EventIndex;
}

// Finds the nearest event before the index, stepping over gaps left by deleted rows: with events
// 3, 7 and 9, index 9 gives 7. Before the first event MAX yields NULL, which equals no EventIndex,
// so no row comes back.
int CDatabase::GetLastEventInfo(EVENT_INFO& event, int index, bool skipPoints) {
    if (!IsOpen())
        return -1;
    static const std::string before = std::string(kEventColumns) +
                                      "WHERE EventIndex = (SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo WHERE "
                                      "EventIndex < ?1) ";
    static const std::string beforeNotPoint = std::string(kEventColumns) +
                                              "WHERE EventIndex = (SELECT MAX(EventIndex) AS MAXVALUE FROM "
                                              "EventDataInfo WHERE EventIndex < ?1 AND EventClass <> ?2) ";
    return skipPoints ? QueryPooledEvent(CStatementPool::EVENT_BEFORE_NOT_POINT, beforeNotPoint, index, true, event)
                      : QueryPooledEvent(CStatementPool::EVENT_BEFORE, before, index, false, event);
}

// The two modes treat gaps differently. Skipping points takes the smallest later index, however
// far away; otherwise exactly index + 1 is asked for, and a gap there gives no row.
int CDatabase::GetNextEventInfo(EVENT_INFO& event, int index, bool skipPoints) {
    if (!IsOpen())
        return -1;
    static const std::string at = std::string(kEventColumnsForward) + "WHERE EventIndex = ?1 ";
    static const std::string afterNotPoint = std::string(kEventColumnsForward) +
                                             "WHERE EventIndex = (SELECT MIN(EventIndex) AS MINVALUE FROM "
                                             "EventDataInfo WHERE EventIndex > ?1 AND EventClass <> ?2) ";
    // Widened before the addition, so that an index of INT_MAX does not overflow.
    return skipPoints
               ? QueryPooledEvent(CStatementPool::EVENT_AFTER_NOT_POINT, afterNotPoint, index, true, event)
               : QueryPooledEvent(CStatementPool::EVENT_AT, at, int64_t(index) + 1, false, event);
}

// Finds the newest event of a class, narrowed to a layer or a stroke unless that id is -1. Returns
// 0 when found, -1 when there is none and -2 when the query could not be made; the text getters
// depend on telling the last two apart.
int CDatabase::GetMaxEventFromClass(EVENT_INFO& event, int eventClass, int layerID, int strokeID) {
    if (!IsOpen())
        return -2;
    std::string sql = kEventColumns;
    sql += FormatSql("WHERE EventIndex = (SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo WHERE EventClass = %d ",
                     {SqlInt(eventClass)});
    if (layerID != -1) {
        // The layer id sits in Para1 as a real number, so it is matched within a small margin
        // instead of by equality: layer 3 takes values between 2.999 and 3.001.
        const double id = static_cast<float>(layerID);
        sql += FormatSql("AND Para1 > %f AND Para1 < %f ", {SqlReal(id - 0.001), SqlReal(id + 0.001)});
    }
    if (strokeID != -1)
        sql += FormatSql("AND StrokeID = %d  ", {SqlInt(strokeID)});
    sql += ") ";
    int r = QueryEvent(sql, event);
    return r < 0 ? -2 : (r == 1 ? 0 : -1);
}

int CDatabase::GetMaxEventIndex() {
    return QueryIntOr("SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo", 0);
}

int CDatabase::GetMaxEventIndexStroke(int strokeID) {
    return QueryIntOr(FormatSql("SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo WHERE StrokeID = %d",
                                {SqlInt(strokeID)}), 0);
}

int CDatabase::GetStrokeFromEventIndex(int index) {
    return QueryIntOr(FormatSql("SELECT StrokeID FROM EventDataInfo WHERE EventIndex = %d", {SqlInt(index)}), -1);
}

// Gives the highest stroke id completed at or before the index. If stroke 4 ends at event 10 and a
// conversion is logged as stroke 5 at event 12, index 11 gives 4 and index 12 gives 5; a stroke
// whose end comes later does not count.
int CDatabase::GetMaxStrokeClassFromEventIndex(int index) {
    // A conversion stores its cells under its own stroke id, as a copy does: the cut keeps them too.
    return QueryIntOr(FormatSql("SELECT MAX(StrokeID) FROM EventDataInfo WHERE EventIndex <= %d AND (EventClass = %d OR "
                                "EventClass = %d OR EventClass = %d)",
                                {SqlInt(index), SqlInt(EVENT_STROKE_END), SqlInt(EVENT_LAYER_COPIED),
                                 SqlInt(EVENT_LAYER_CONVERTED)}),
                      0);
}

int CDatabase::GetEventClassFromEventIndex(int index) {
    return QueryIntOr(FormatSql("SELECT EventClass FROM EventDataInfo WHERE EventIndex = %d", {SqlInt(index)}), -1);
}

// Cuts the history after the index, which itself stays. The four brush classes survive the cut
// wherever they stand; DeleteAboveAllEvents is the variant that spares nothing.
int CDatabase::DeleteAboveEvents(int index) {
    if (!IsOpen())
        return -1;
    return QueueEventWrite(FormatSql("DELETE FROM EventDataInfo WHERE EventIndex > %d AND EventClass != %d AND EventClass != "
                               "%d AND EventClass != %d AND EventClass != %d",
                               {SqlInt(index), SqlInt(EVENT_BRUSH_CREATED), SqlInt(EVENT_BRUSH_RESERVED),
                                SqlInt(EVENT_BRUSH_DESTROYED), SqlInt(EVENT_BRUSH_SETTING)}));
}

// Cuts by stroke id, not by event index, and keeps the given stroke and the six classes listed.
int CDatabase::DeleteBelowEvents(int strokeID) {
    if (!IsOpen())
        return -1;
    return QueueEventWrite(FormatSql("DELETE FROM EventDataInfo WHERE StrokeID < %d AND EventClass != %d AND EventClass != %d "
                               "AND EventClass != %d AND EventClass != %d AND EventClass != %d AND EventClass != %d",
                               {SqlInt(strokeID), SqlInt(EVENT_EARLY_1), SqlInt(EVENT_EARLY_2),
                                SqlInt(EVENT_BACKGROUND_EARLY), SqlInt(EVENT_BACKGROUND_EARLIER),
                                SqlInt(EVENT_BRUSH_CREATED), SqlInt(EVENT_BRUSH_DESTROYED)}));
}

// A missing text event is not an error: the text becomes empty and the result is 0. On -1 the
// caller's string is left alone.
int CDatabase::TEXT_GetText(std::string& text, int layerID, int strokeID) {
    EVENT_INFO event;
    int r = GetMaxEventFromClass(event, EVENT_TEXT, layerID, strokeID);
    if (r == -2)
        return -1;
    text = r == 0 ? event.FileName : std::string();
    return 0;
}

int CDatabase::TEXT_GetFontInfo(std::string& fontName, int& size, int& style, int layerID, int strokeID) {
    EVENT_INFO event;
    int r = GetMaxEventFromClass(event, EVENT_TEXT_FONT, layerID, strokeID);
    if (r == -2)
        return -1;
    // No font event yet: these defaults answer for it, and the call still succeeds.
    if (r != 0) {
        fontName.clear();
        size = 72;
        style = 0;
        return 0;
    }
    fontName = event.FileName;
    // Para2 and Para3 are reals holding whole numbers; the small addition keeps one stored
    // slightly low from truncating to the number below, as 47.9995 becomes 48 and not 47.
    size = TruncToInt(event.Para2 + 0.001, 72);
    style = TruncToInt(event.Para3 + 0.001, 0);
    return 0;
}

int CDatabase::TEXT_GetFormat(DRAWING_TEXT_FORMAT& format, int layerID, int strokeID) {
    EVENT_INFO event;
    int r = GetMaxEventFromClass(event, EVENT_TEXT_FORMAT, layerID, strokeID);
    if (r == -2)
        return -1;
    // Without a format event the caller's format stays as it came in and the result is still 0, so
    // it should hold its defaults beforehand.
    if (r == 0)
        DecodeStringToDrawingTextFormat(event.FileName, format);
    return 0;
}

// Appends to the vector without clearing it. The query names no order, so callers cannot count on
// ascending indexes.
int CDatabase::GetAllSetBackgroundEvents(std::vector<EVENT_INFO>& events) {
    if (!IsOpen())
        return -1;
    CSqlStatement st;
    std::string sql = kEventColumnsForward;
    sql += FormatSql("WHERE EventClass = %d ", {SqlInt(EVENT_BACKGROUND_EARLY)});
    if (st.Prepare(m_pDB, sql) != SQLITE_OK)
        return -1;
    while (st.Step() == SQLITE_ROW) {
        EVENT_INFO event;
        ReadEvent(st, event);
        events.push_back(std::move(event));
    }
    return 0;
}

int CDatabase::DeleteAboveAllEvents(int index) {
    if (!IsOpen())
        return -1;
    return QueueEventWrite(FormatSql("DELETE FROM EventDataInfo WHERE EventIndex > %d", {SqlInt(index)}));
}

// Folds every higher stroke id into the given one: with 5, events of strokes 6 and 7 become stroke
// 5 and those of stroke 3 are unchanged.
int CDatabase::AlterEventsStrokeID(int strokeID) {
    if (!IsOpen())
        return -1;
    return QueueEventWrite(
        FormatSql("UPDATE EventDataInfo SET StrokeID = %d WHERE StrokeID > %d", {SqlInt(strokeID), SqlInt(strokeID)}));
}

int CDatabase::DeleteAndAlterEvents(int index) {
    DeleteAboveEvents(index);
    // The event look-ups read the file: the cut must be in it first.
    WaitFinfishSaving();
    if (GetMaxEventIndexStroke(index) != GetMaxEventIndex())
        AlterEventsStrokeID(index);
    return 0;
}

int CDatabase::QueueEventWrite(std::string sql) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::EVENTS;
    write.sql = std::move(sql);
    return QueueWrite(std::move(write));
}

// ---- Position in the history ----

namespace {
const char* const kHistoryTable = "HistoryPosition";
// A class no version writes; undo passes it over.
constexpr int kClassWithoutUndo = 13;
} // namespace

// Any negative index means no position and is stored as -1. When the table cannot be used, the
// position lives in memory for the session, and the notice is printed once, at the first real
// position.
int CDatabase::SaveHistoryPosition(int index) {
    if (m_bHistoryInMemory) {
        m_nHistoryInMemory = index < 0 ? -1 : index;
        if (index >= 0 && !m_bHistoryReported) {
            m_bHistoryReported = true;
            std::printf("Error1:%s\n", "the place in the history cannot be kept in this document: its "
                                       "HistoryPosition table is another program's");
            std::fflush(stdout);
        }
        return 0;
    }
    STORE_WRITE write;
    write.kind = STORE_WRITE::HISTORY_POSITION;
    write.a = index < 0 ? -1 : index;
    return QueueWrite(std::move(write));
}

int CDatabase::WriteHistoryPosition(int index) {
    // The table is made by the first undo, so a document never undone keeps its schema as it was.
    if (index < 0) {
        if (!TableExisted(kHistoryTable))
            return 0;
        return Exec("DELETE FROM HistoryPosition;") == SQLITE_OK ? 0 : -1;
    }
    // Emptying the table before the insert keeps it to a single row, which GetHistoryPosition
    // insists on.
    if (Exec("CREATE TABLE IF NOT EXISTS HistoryPosition(EventIndex INTEGER);") != SQLITE_OK ||
        Exec("DELETE FROM HistoryPosition;") != SQLITE_OK)
        return -1;
    return Exec(FormatSql("INSERT INTO HistoryPosition(EventIndex) VALUES(%d);", {SqlInt(index)})) == SQLITE_OK ? 0
                                                                                                          : -1;
}

int CDatabase::GetHistoryPosition() {
    if (m_bHistoryInMemory)
        return m_nHistoryInMemory;
    if (!IsOpen() || !TableExisted(kHistoryTable))
        return -1;
    // A document's value is outside input: anything but one plain, non-negative integer is no position.
    CSqlStatement st;
    // LIMIT 2 lets a second row show itself without reading the whole table.
    if (st.Prepare(m_pDB, "SELECT EventIndex FROM HistoryPosition LIMIT 2") != SQLITE_OK || st.Step() != SQLITE_ROW)
        return -1;
    // SQLite lets an INTEGER column hold text or reals, so the stored type is checked before the
    // value is read.
    if (sqlite3_column_type(st.Get(), 0) != SQLITE_INTEGER)
        return -1;
    // Read as 64 bits so the range check sees the true value: 4294967301 cut to an int would pass
    // as 5. It must also be fetched before the next Step, which moves off this row.
    const sqlite3_int64 value = sqlite3_column_int64(st.Get(), 0);
    if (value < 0 || value > INT_MAX || st.Step() == SQLITE_ROW)
        return -1;
    return int(value);
}

// Every failure to find out counts as foreign, so a doubtful table is not taken for ours.
bool CDatabase::IsHistoryTableForeign() {
    // Ours is one plain table of the one column, with nothing attached to it; names are matched as SQLite
    // matches them, without regard to case.
    CSqlStatement st;
    // Matching tbl_name as well brings in indexes and triggers attached to the table, each of
    // which raises the object count.
    if (st.Prepare(m_pDB, "SELECT type, sql FROM sqlite_master WHERE lower(name) = 'historyposition' OR "
                          "lower(tbl_name) = 'historyposition'") != SQLITE_OK)
        return true;
    int objects = 0;
    bool plainTable = false;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        ++objects;
        const std::string type = st.ColumnText(0), sql = st.ColumnText(1);
        // The prefix rules out virtual tables, whose text starts with CREATE VIRTUAL TABLE. The
        // flag reflects the last row read, which is enough because more than one object is refused
        // anyway.
        plainTable = type == "table" && sql.rfind("CREATE TABLE", 0) == 0;
    }
    st.Finalize();
    if (rc != SQLITE_DONE)
        return true;
    // No such table at all is not foreign: the first undo can still create it.
    if (objects == 0)
        return false;
    std::vector<std::string> key, columns;
    return objects != 1 || !plainTable || !ReadTableLayout(kHistoryTable, key, columns) ||
           columns != std::vector<std::string>{"EventIndex"};
}

// Tells whether an undo would find anything to do after above, up to and including upTo. With
// points at 11 and 12, a brush creation at 13 and a stroke end at 14, the range from 10 to 14
// gives 1 and from 10 to 13 gives 0.
int CDatabase::HasUndoableEventsBetween(int above, int upTo) {
    // Looked for from upTo down: the walk back to a history position asks after every step it undoes, and a
    // search from the bottom passed over the same run of points and brush events each time.
    const int found = QueryIntOr(
        FormatSql("SELECT 1 FROM EventDataInfo WHERE EventIndex > %d AND EventIndex <= %d AND EventClass NOT IN (%d, "
                  "%d, %d, %d, %d, %d, %d) ORDER BY EventIndex DESC LIMIT 1",
                  {SqlInt(above), SqlInt(upTo), SqlInt(EVENT_BRUSH_CREATED), SqlInt(EVENT_BRUSH_RESERVED),
                   SqlInt(EVENT_STROKE_POINT), SqlInt(EVENT_BACKGROUND_EARLY), SqlInt(EVENT_BRUSH_DESTROYED),
                   SqlInt(EVENT_BRUSH_SETTING), SqlInt(kClassWithoutUndo)}),
        0);
    return found < 0 ? -1 : (found != 0 ? 1 : 0);
}
