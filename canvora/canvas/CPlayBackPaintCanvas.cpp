// The playback canvas (see CPlayBackPaintCanvas.h): reads the recording's events and cells over its own
// SQLite connection and replays them through the canvas's own operations, the layers and the brush engine's calls.
#include "CPlayBackPaintCanvas.h"

#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageLayer.h"
#include "CMovingBackgroundTexture.h"
#include "CPaintLayer.h"
#include "CSqlStatement.h"
#include "CTextLayer.h"
#include "DocumentCopy.h"
#include "PlatformHelpers.h"
#include "TextForms.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecordCacheSize = 2000;
constexpr float kSettingUnset = -5.0f;
// Events looked at ahead of a stroke begin to tell what the bracket holds.
constexpr int kBracketScan = 64;
// A wait for the refresh ends after this long even if a layer never finishes.
constexpr std::chrono::seconds kWaitBound{10};
constexpr double kWaitPoll = 0.001;
constexpr long long kMaxCellCoordinate = INT_MAX / CELL_SIDE - 2;

// An integer carried in an event's float: finite and in the int range, truncated toward zero.
bool AsInt(float value, int& out)
{
    if (!std::isfinite(value) || value >= 2147483648.0f || value <= -2147483649.0f)
        return false;
    out = static_cast<int>(value);
    return true;
}

int ClampToInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// A private file beside the target for the copy of the recording; empty when none can be made.
std::string MakeCopyPath(const std::string& target)
{
    std::string pattern = target + ".playback-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return "";
    close(fd);
    return std::string(name.data());
}

void RemoveCopy(const std::string& path)
{
    if (path.empty())
        return;
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

}  // namespace

// The recording's event log read in order, a batch at a time, and the snapshots of one stroke, over a
// read-only connection of its own with statements prepared once: live replay reads every event, and a look-up
// prepared per event would cost more than painting the point it carries. Events whose index lies beyond the
// int range are not read.
class CRecordingReader {
public:
    explicit CRecordingReader(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return;
        }
        // The snapshots are read straight from the mapped file instead of page by page.
        sqlite3_exec(m_db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        const std::string columns = "SELECT EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, "
                                    "Para6, Para7, Para8, Para9, FileName, FileNameFrom FROM EventDataInfo WHERE "
                                    "EventIndex > ?1 AND EventIndex <= 2147483647 ";
        if (m_batch.Prepare(m_db, columns + "ORDER BY EventIndex LIMIT 1024") != SQLITE_OK ||
            m_first.Prepare(m_db, columns + "ORDER BY EventIndex LIMIT 1") != SQLITE_OK ||
            m_notPoint.Prepare(m_db, columns + "AND EventClass <> 5 ORDER BY EventIndex LIMIT 1") != SQLITE_OK) {
            Close();
            return;
        }
        // The cells' rows tell where each blob lies and whether it is a cell without reading it (typeof and
        // length leave a blob's pages alone); the blob is then read straight into a cell buffer. A table
        // without row ids, or with a column that hides them, has its blobs read with their rows.
        const std::string where = " FROM StrokesDataInfo WHERE StrokeID = ?1";
        m_bDirectCells = HasOwnRowIDs() &&
                         m_cells.Prepare(m_db, "SELECT rowid, posX, posY, layerID, typeof(getData) = 'blob' AND "
                                               "length(getData) = " +
                                                   std::to_string(CELL_BYTES) + where) == SQLITE_OK;
        if (!m_bDirectCells && m_cells.Prepare(m_db, "SELECT 0, posX, posY, layerID, 0, getData" + where) != SQLITE_OK)
            Close();
    }
    ~CRecordingReader() { Close(); }
    CRecordingReader(const CRecordingReader&) = delete;
    CRecordingReader& operator=(const CRecordingReader&) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    int LastIndex()
    {
        CSqlStatement st;
        if (!m_db || st.Prepare(m_db, "SELECT MAX(EventIndex) FROM EventDataInfo WHERE EventIndex <= 2147483647") !=
                         SQLITE_OK ||
            st.Step() != SQLITE_ROW)
            return 0;
        return int(std::clamp<sqlite3_int64>(sqlite3_column_int64(st.Get(), 0), 0, INT_MAX));
    }

    // The first event after index. Stepping through a stroke's points reads the log a batch at a time;
    // a reader that passes over the points (sparse) looks up the one event instead, so the points it skips
    // are never read.
    bool After(int index, EVENT_INFO& event, bool sparse)
    {
        if (!m_db)
            return false;
        const bool covered = m_bFilled && index >= m_nFrom;
        if (covered && !m_events.empty() && index < m_events.back().EventIndex) {
            auto it = std::upper_bound(m_events.begin(), m_events.end(), index,
                                       [](int i, const EVENT_INFO& e) { return i < e.EventIndex; });
            event = *it;
            return true;
        }
        if (covered && m_bToEnd)
            return false;
        if (sparse) {
            switch (ReadOne(m_first, index, event)) {
            case Row::Read:
                return true;
            case Row::None:
                return false;
            case Row::Unreadable:
                break; // the batch passes over it
            }
        }
        Fill(index);
        if (m_events.empty())
            return false;
        event = m_events.front();
        return true;
    }

    // The first event after index that is not a stroke point.
    bool NextNotPoint(int index, EVENT_INFO& event)
    {
        if (!m_db)
            return false;
        // In live replay mostly within the batch: a stroke's points are read with it.
        if (m_bFilled && index >= m_nFrom) {
            auto it = std::upper_bound(m_events.begin(), m_events.end(), index,
                                       [](int i, const EVENT_INFO& e) { return i < e.EventIndex; });
            it = std::find_if(it, m_events.end(), [](const EVENT_INFO& e) { return e.EventClass != EVENT_STROKE_POINT; });
            if (it != m_events.end()) {
                event = *it;
                return true;
            }
            if (m_bToEnd)
                return false;
            if (!m_events.empty())
                index = std::max(index, m_events.back().EventIndex);
        }
        switch (ReadOne(m_notPoint, index, event)) {
        case Row::Read:
            return true;
        case Row::None:
            return false;
        case Row::Unreadable:
            break;
        }
        // The batches pass over a row whose index does not follow.
        while (After(index, event, false)) {
            if (event.EventClass != EVENT_STROKE_POINT)
                return true;
            index = event.EventIndex;
        }
        return false;
    }

    // Calls event(index, class, para1, para2, formatText) for each event in (from, to] that is not a stroke
    // point, nor a background event before lastBackground, nor a ratio event before lastRatio, in order;
    // formatText is the FileName of a text-format event and empty for every other class, so long texts are
    // not read.
    template <typename Event>
    void ForEachEventBetween(int from, int to, int lastBackground, int lastRatio, Event event)
    {
        if (!m_db || to <= from)
            return;
        CSqlStatement st;
        const auto n = [](int v) { return std::to_string(v); };
        if (st.Prepare(m_db, "SELECT EventIndex, EventClass, Para1, Para2, CASE WHEN EventClass = " +
                                 n(EVENT_TEXT_FORMAT) +
                                 " THEN FileName END FROM EventDataInfo WHERE EventIndex > ?1 AND EventIndex <= ?2 "
                                 "AND EventClass <> " +
                                 n(EVENT_STROKE_POINT) + " AND NOT (EventClass IN (" + n(EVENT_BACKGROUND_EARLY) +
                                 ", " + n(EVENT_BACKGROUND) + ") AND EventIndex < ?3) AND NOT (EventClass = " +
                                 n(EVENT_BACKGROUND_RATIO) + " AND EventIndex < ?4) ORDER BY EventIndex") != SQLITE_OK)
            return;
        st.BindInt(1, from);
        st.BindInt(2, to);
        st.BindInt(3, lastBackground);
        st.BindInt(4, lastRatio);
        int last = from;
        static const std::string kNoText;
        while (st.Step() == SQLITE_ROW) {
            const sqlite3_int64 at = sqlite3_column_int64(st.Get(), 0);
            // A key that is not an integer in order is left to the replay itself.
            if (at <= last || at > to)
                continue;
            last = int(at);
            const int eventClass = st.ColumnInt(1);
            event(last, eventClass, st.ColumnFloat(2), st.ColumnFloat(3),
                  eventClass == EVENT_TEXT_FORMAT ? st.ColumnText(4) : kNoText);
        }
    }

    // The indexes in (from, to] of the events of the classes (a list for SQL), newest first; at most limit.
    std::vector<int> IndexesOf(int from, int to, const std::string& classes, int limit)
    {
        std::vector<int> out;
        CSqlStatement st;
        if (!m_db || st.Prepare(m_db, "SELECT EventIndex FROM EventDataInfo WHERE EventIndex > ?1 AND EventIndex <= "
                                      "?2 AND EventClass IN (" +
                                          classes + ") ORDER BY EventIndex DESC LIMIT ?3") != SQLITE_OK)
            return out;
        st.BindInt(1, from);
        st.BindInt(2, to);
        st.BindInt(3, limit);
        while (st.Step() == SQLITE_ROW) {
            const sqlite3_int64 at = sqlite3_column_int64(st.Get(), 0);
            if (at > from && at <= to)
                out.push_back(int(at));
        }
        return out;
    }

    // The event at exactly index; false when there is none.
    bool At(int index, EVENT_INFO& event)
    {
        return index > 0 && ReadOne(m_first, index - 1, event) == Row::Read && event.EventIndex == index;
    }

    // Calls cell(posX, posY, layerID, read) for each snapshot under the stroke id; read() gives the snapshot's
    // bytes in a buffer of its own, or an empty buffer for a blob that is not a cell. A snapshot the callback
    // does not want is not read.
    template <typename Cell>
    void ForEachCell(int strokeID, Cell cell)
    {
        if (!m_db)
            return;
        m_cells.Reset();
        m_cells.BindInt(1, strokeID);
        while (m_cells.Step() == SQLITE_ROW) {
            cell(m_cells.ColumnInt(1), m_cells.ColumnInt(2), m_cells.ColumnInt(3), [this]() {
                if (!m_bDirectCells) {
                    const unsigned char* data = m_cells.ColumnCell(5);
                    return data ? CCellBuffer::Copy(data) : CCellBuffer();
                }
                return m_cells.ColumnInt(4) != 0 ? ReadCell(sqlite3_column_int64(m_cells.Get(), 0)) : CCellBuffer();
            });
        }
        m_cells.Reset();
    }

private:
    static constexpr int kBatch = 1024;

    // Whether "rowid" names the snapshot table's row ids.
    bool HasOwnRowIDs()
    {
        CSqlStatement st;
        if (st.Prepare(m_db, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = 'StrokesDataInfo' "
                             "AND type = 'table'") != SQLITE_OK ||
            st.Step() != SQLITE_ROW || st.ColumnInt(0) != 0)
            return false;
        CSqlStatement columns;
        if (columns.Prepare(m_db, "SELECT COUNT(*) FROM pragma_table_info('StrokesDataInfo') WHERE lower(name) = "
                                  "'rowid'") != SQLITE_OK ||
            columns.Step() != SQLITE_ROW)
            return false;
        return columns.ColumnInt(0) == 0;
    }

    // The snapshot blob of the row, read once, straight into a new buffer; empty when it cannot be read.
    CCellBuffer ReadCell(sqlite3_int64 row)
    {
        const int rc = m_blob ? sqlite3_blob_reopen(m_blob, row)
                              : sqlite3_blob_open(m_db, "main", "StrokesDataInfo", "getData", row, 0, &m_blob);
        if (rc != SQLITE_OK) {
            // A handle whose move failed is of no further use.
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
            return CCellBuffer();
        }
        if (sqlite3_blob_bytes(m_blob) != int(CELL_BYTES))
            return CCellBuffer();
        CCellBuffer cell = CCellBuffer::Allocate();
        if (sqlite3_blob_read(m_blob, cell.Data(), int(CELL_BYTES), 0) != SQLITE_OK)
            return CCellBuffer();
        return cell;
    }

    void Close()
    {
        sqlite3_blob_close(m_blob);
        m_blob = nullptr;
        m_first.Finalize();
        m_batch.Finalize();
        m_notPoint.Finalize();
        m_cells.Finalize();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    enum class Row { Read, None, Unreadable };
    // The one row a look-up after index gives.
    static Row ReadOne(CSqlStatement& st, int index, EVENT_INFO& event)
    {
        st.Reset();
        st.BindInt(1, index);
        Row row = Row::None;
        if (st.Step() == SQLITE_ROW)
            row = Read(st, index, event) ? Row::Read : Row::Unreadable;
        st.Reset();
        return row;
    }

    // False for a row whose index does not follow index (a file whose key is not an integer).
    static bool Read(const CSqlStatement& st, int index, EVENT_INFO& event)
    {
        const sqlite3_int64 at = sqlite3_column_int64(st.Get(), 0);
        if (at <= index || at > INT_MAX)
            return false;
        event = EVENT_INFO{};
        event.EventIndex = int(at);
        event.Time = st.ColumnFloat(1);
        event.EventClass = st.ColumnInt(2);
        event.StrokeID = st.ColumnInt(3);
        float* para[9] = {&event.Para1, &event.Para2, &event.Para3, &event.Para4, &event.Para5,
                          &event.Para6, &event.Para7, &event.Para8, &event.Para9};
        for (int i = 0; i < 9; ++i)
            *para[i] = st.ColumnFloat(4 + i);
        event.FileName = st.ColumnText(13);
        event.FileNameFrom = st.ColumnText(14);
        return true;
    }

    void Fill(int index)
    {
        m_events.clear();
        m_batch.Reset();
        m_batch.BindInt(1, index);
        int rows = 0;
        int last = index;
        while (rows < kBatch && m_batch.Step() == SQLITE_ROW) {
            ++rows;
            EVENT_INFO event;
            if (Read(m_batch, last, event)) {
                last = event.EventIndex;
                m_events.push_back(std::move(event));
            }
        }
        m_batch.Reset();
        m_nFrom = index;
        m_bFilled = true;
        m_bToEnd = rows < kBatch;
    }

    sqlite3* m_db = nullptr;
    CSqlStatement m_batch;
    CSqlStatement m_first;
    CSqlStatement m_notPoint;
    sqlite3_blob* m_blob = nullptr;
    CSqlStatement m_cells;
    bool m_bDirectCells = false;
    // Every event of the log in (m_nFrom, back's index], in order; with m_bToEnd, none follows.
    std::vector<EVENT_INFO> m_events;
    int m_nFrom = 0;
    bool m_bFilled = false;
    bool m_bToEnd = false;
};

CPlayBackPaintCanvas::CPlayBackPaintCanvas(const char* targetPath, const char* recordedPath, XR_RECT viewRect,
                                           int (*refreshCallback)(int, int))
    : CPaintCanvas(targetPath, viewRect, refreshCallback, viewRect.width, viewRect.height), m_rcOpenView(viewRect)
{
    m_szPlayBrushName[0] = '\0';
    std::fill(std::begin(m_fPlaySettings), std::end(m_fPlaySettings), kSettingUnset);
    // The replay empties the target; a recording that is the target itself would be lost.
    if (!recordedPath || !*recordedPath || IsSameFile(targetPath, recordedPath))
        throw CanvasOpenError("no recording, or the recording is the target");
    // The store may bring an older layout up to date and writes to what it opens: it gets a copy, so the
    // recording stays as it is, and a read-only recording plays too.
    m_strRecordCopy = MakeCopyPath(targetPath);
    if (m_strRecordCopy.empty() || CopyDocumentFile(recordedPath, m_strRecordCopy) != 0) {
        RemoveCopy(m_strRecordCopy);
        throw CanvasOpenError("the recording cannot be read");
    }
    m_pRecordDatabase = std::make_unique<CDatabase>(m_strRecordCopy.c_str(), kRecordCacheSize);
    if (!m_pRecordDatabase->IsOpen()) {
        m_pRecordDatabase.reset();
        RemoveCopy(m_strRecordCopy);
        throw CanvasOpenError("the recording is not a document");
    }
    m_pRecordEvents = std::make_unique<CRecordingReader>(m_strRecordCopy);
    if (!m_pRecordEvents->IsOpen()) {
        m_pRecordEvents.reset();
        m_pRecordDatabase.reset();
        RemoveCopy(m_strRecordCopy);
        throw CanvasOpenError("the recording's events cannot be read");
    }
    m_nRecordLastEvent = m_pRecordEvents->LastIndex();
    // A recording left while undoing ends where its user stood: what lies above was taken back.
    const int position = m_pRecordDatabase->GetHistoryPosition();
    if (position >= 0 && position < m_nRecordLastEvent)
        m_nRecordLastEvent = position;
    StartFromEmptyTarget();
}

CPlayBackPaintCanvas::~CPlayBackPaintCanvas()
{
    ReleasePlugins();
    // Leaving playback is not an edit of the target.
    m_bRecord = false;
    ReleasePlayBrush();
    m_pRecordEvents.reset();
    m_pRecordDatabase.reset();
    RemoveCopy(m_strRecordCopy);
}

// ---- Starting over ----

void CPlayBackPaintCanvas::StartFromEmptyTarget()
{
    m_eBracket = Bracket::None;
    m_nBracketLayer = -1;
    m_bStrokeInProgress = false;
    m_bStrokeRefused = false;
    // Each layer stops its worker as it goes.
    m_vecLayers.clear();
    // What an earlier pass (or the file) left would show "future" content once the target is edited. What it
    // queued and is not yet written goes unwritten: it would only be written to be deleted.
    m_pDatabase->DiscardQueuedWrites();
    m_pDatabase->DeleteAboveAllEvents(INT_MIN);
    m_pDatabase->DeleteAboveStrokes(INT_MIN);
    m_pDatabase->DeleteLayersInfo();
    m_pDatabase->SaveHistoryPosition(-1);
    m_nEventIndex = m_nMaxEventIndex = 0;
    m_nStrokeID = 1;
    m_bRecord = true;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    m_nRefreshState = REFRESH_COMPLETE;
    SetBackground("null", 0, 0, false);
    if (m_pMovingBackgroundTexture->SetBackgroundRatio(1.0f) == 0)
        m_pMovingBackgroundTexture->SetBackgroundSavedRatio(1.0f);
    m_nPlayEventIndex = 0;
    AddFirstLayer();
}

void CPlayBackPaintCanvas::AddFirstLayer()
{
    // A recording whose first event adds its first layer: that event is carried out here and counts as
    // replayed. Otherwise the target starts with paint layer 1 and the first event is still to come.
    EVENT_INFO first;
    if (ReadEventAfter(0, first) && first.EventClass == EVENT_LAYER_ADDED) {
        int id = 0, position = 0, type = 0;
        if (AsInt(first.Para1, id) && AsInt(first.Para2, position) && AsInt(first.Para3, type) && id > 0 &&
            Layer_Add(position, type, id, 0, -1) == id) {
            m_nPlayEventIndex = first.EventIndex;
            return;
        }
    }
    Layer_Add(0, PAINT_LAYER, 1, 0, -1);
    m_nPlayEventIndex = 0;
}

int CPlayBackPaintCanvas::PlayAgain()
{
    StartFromEmptyTarget();
    MoivingToPos(m_rcOpenView);
    StartRefreshing(false);
    return m_nPlayEventIndex;
}

int CPlayBackPaintCanvas::PlayBackSeekTo(int index)
{
    if (index < m_nPlayEventIndex) {
        StartFromEmptyTarget();
        StartRefreshing(false);
    }
    // Nothing between here and the target is shown: what a later event of the stretch replaces is passed over.
    PlanOverwrittenEvents(m_nPlayEventIndex, std::min(index, m_nRecordLastEvent));
    // Nor is any picture on the way: strokes shown from their cells leave their layers to one refresh at the
    // target, and the view follows them in numbers alone until it moves there once.
    m_bSeeking = true;
    m_bSeekRefresh = m_bSeekViewMoved = false;
    GetPos(&m_rcSeekView.left, &m_rcSeekView.top, &m_rcSeekView.width, &m_rcSeekView.height);
    while (m_nPlayEventIndex < index && m_nPlayEventIndex < m_nRecordLastEvent) {
        const int before = m_nPlayEventIndex;
        ProcessEvent(false);
        if (m_nPlayEventIndex <= before)
            break;
    }
    m_bSeeking = false;
    if (m_bSeekViewMoved)
        MoivingToPos(m_rcSeekView);
    if (m_bSeekViewMoved || m_bSeekRefresh) {
        StartRefreshing(false);
        Wait();
    }
    m_vecOverwritten.clear();
    m_vecKept.clear();
    m_mapReplaces.clear();
    m_nSeekFrom = m_nSeekTo = 0;
    return m_nPlayEventIndex;
}

namespace {

// The events that set one thing whole, so that a later one of the same kind on the same target leaves
// nothing of an earlier one to see: the background image (both forms), its ratio, and a text layer's font,
// text and format.
enum class Overwrite { None, Background, Ratio, Font, Text, Format };

Overwrite OverwriteKind(int eventClass)
{
    switch (eventClass) {
    case EVENT_BACKGROUND_EARLY:
    case EVENT_BACKGROUND:
        return Overwrite::Background;
    case EVENT_BACKGROUND_RATIO:
        return Overwrite::Ratio;
    case EVENT_TEXT_FONT:
        return Overwrite::Font;
    case EVENT_TEXT:
        return Overwrite::Text;
    case EVENT_TEXT_FORMAT:
        return Overwrite::Format;
    default:
        return Overwrite::None;
    }
}

// Events that neither read nor replace a text layer's look, whatever layer they name.
bool LeavesTextLooksAlone(int eventClass)
{
    switch (eventClass) {
    case EVENT_BRUSH_CREATED:
    case EVENT_BRUSH_DESTROYED:
    case EVENT_BRUSH_SETTING:
    case EVENT_STROKE_END:
    case EVENT_BACKGROUND_EARLY:
    case EVENT_BACKGROUND:
    case EVENT_BACKGROUND_RATIO:
    case EVENT_MASK_OPERATION:
    case EVENT_LAYER_ACTIVE:
    case EVENT_LAYER_ORDER:
    case EVENT_LAYER_VISIBLE:
    case EVENT_LAYER_OFFSET:
    case EVENT_LAYER_ALPHA:
    case EVENT_LIMIT_RECT:
    case EVENT_TEXT_FONT:
    case EVENT_TEXT:
    case EVENT_TEXT_FORMAT:
    case EVENT_FILTER_CHAIN:
        return true;
    default:
        return false;
    }
}

// A format text that sets every field: replayed formats keep the fields a text leaves out.
bool SetsEveryFormatField(const std::string& text)
{
    DRAWING_TEXT_FORMAT zeros, ones;
    std::memset(&zeros, 0, sizeof zeros);
    std::memset(&ones, 0xFF, sizeof ones);
    DecodeStringToDrawingTextFormat(text, zeros);
    DecodeStringToDrawingTextFormat(text, ones);
    return std::memcmp(&zeros, &ones, sizeof zeros) == 0;
}


// The seek's text-look events in order, with whether each is passed over: per kind and layer, the positions in
// order of the text-look events of that kind since the last event that may read them, and the place in that run
// of the last one that sets the look whole.
class LookRuns {
public:
    explicit LookRuns(std::unordered_map<int, std::vector<int>>& replaces) : m_replaces(replaces) {}

    void Add(int index, int eventClass, float para1, float para2, const std::string& format)
    {
        const size_t at = m_order.size();
        m_order.push_back(index);
        m_over.push_back(0);
        if (!LeavesTextLooksAlone(eventClass)) {
            EndRunsOf(eventClass, para1, para2);
            return;
        }
        const Overwrite kind = OverwriteKind(eventClass);
        int layer = 0;
        if (kind == Overwrite::None || kind == Overwrite::Background || kind == Overwrite::Ratio ||
            !AsInt(para1, layer))
            return;
        Run& run = m_runs[{kind, layer}];
        // A format that leaves fields out builds on the ones before it.
        if (kind != Overwrite::Format || SetsEveryFormatField(format)) {
            run.whole = run.events.size();
            run.anyWhole = true;
        }
        run.events.push_back(at);
    }

    // Ends every run and splits the events into those passed over and those replayed, each in order.
    void Finish(std::vector<int>& overwritten, std::vector<int>& kept)
    {
        for (auto& entry : m_runs)
            Settle(entry.second);
        for (size_t i = 0; i < m_order.size(); ++i)
            (m_over[i] ? overwritten : kept).push_back(m_order[i]);
    }

private:
    struct Run {
        std::vector<size_t> events;
        size_t whole = 0;
        bool anyWhole = false;
    };

    // An event that may read a layer's look (a copy, a conversion, a plug-in) or put another layer in its place
    // ends the runs of that layer; one that names no layer clearly ends them all.
    void EndRunsOf(int eventClass, float para1, float para2)
    {
        int first = 0, second = 0;
        const bool named = eventClass != EVENT_PLUGIN && AsInt(para1, first);
        const bool alsoNamed = named && AsInt(para2, second);
        for (auto it = m_runs.begin(); it != m_runs.end();) {
            if (!named || it->first.second == first || (alsoNamed && it->first.second == second)) {
                Settle(it->second);
                it = m_runs.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Everything before the last whole one is replaced by it.
    void Settle(Run& run)
    {
        if (!run.anyWhole || run.whole == 0)
            return;
        std::vector<int>& replaced = m_replaces[m_order[run.events[run.whole]]];
        for (size_t i = 0; i < run.whole; ++i) {
            m_over[run.events[i]] = 1;
            replaced.push_back(m_order[run.events[i]]);
        }
    }

    std::unordered_map<int, std::vector<int>>& m_replaces;
    // Every event of the stretch but stroke points, in order, with whether it is passed over.
    std::vector<int> m_order;
    std::vector<char> m_over;
    std::map<std::pair<Overwrite, int>, Run> m_runs;
};

// The event classes that set the background, as a list for the reader's look-ups.
std::string BackgroundClasses()
{
    return std::to_string(EVENT_BACKGROUND_EARLY) + ", " + std::to_string(EVENT_BACKGROUND);
}
}  // namespace

void CPlayBackPaintCanvas::PlanOverwrittenEvents(int from, int to)
{
    m_vecOverwritten.clear();
    m_vecKept.clear();
    m_mapReplaces.clear();
    m_nSeekFrom = from;
    m_nSeekTo = to;
    m_nLastBackground = m_nLastRatio = INT_MIN;
    // A stroke being painted live paints the points between the events passed over: nothing is.
    if (m_eBracket == Bracket::Live || to <= from)
        return;
    FindLastBackgroundAndRatio(from, to);
    LookRuns runs(m_mapReplaces);
    m_pRecordEvents->ForEachEventBetween(
        from, to, std::max(m_nLastBackground, 0), std::max(m_nLastRatio, 0),
        [&](int index, int eventClass, float para1, float para2, const std::string& format) {
            runs.Add(index, eventClass, para1, para2, format);
        });
    runs.Finish(m_vecOverwritten, m_vecKept);
}

void CPlayBackPaintCanvas::FindLastBackgroundAndRatio(int from, int to)
{
    // The background and its ratio name no layer and nothing reads them: the last of each wins. Found from
    // the end of the stretch, so the ones before it are never read.
    const std::vector<int> background = m_pRecordEvents->IndexesOf(from, to, BackgroundClasses(), 1);
    const std::vector<int> ratio = m_pRecordEvents->IndexesOf(from, to, std::to_string(EVENT_BACKGROUND_RATIO), 1);
    m_nLastBackground = background.empty() ? INT_MIN : background.front();
    m_nLastRatio = ratio.empty() ? INT_MIN : ratio.front();
}

bool CPlayBackPaintCanvas::PassedOver(const EVENT_INFO& e) const
{
    if (e.EventIndex <= m_nSeekFrom || e.EventIndex > m_nSeekTo)
        return false;
    if (e.EventClass == EVENT_BACKGROUND_EARLY || e.EventClass == EVENT_BACKGROUND)
        return e.EventIndex < m_nLastBackground;
    if (e.EventClass == EVENT_BACKGROUND_RATIO)
        return e.EventIndex < m_nLastRatio;
    return std::binary_search(m_vecOverwritten.begin(), m_vecOverwritten.end(), e.EventIndex);
}

void CPlayBackPaintCanvas::ReplayReplaced(const EVENT_INFO& e)
{
    std::vector<int> earlier;
    if ((e.EventClass == EVENT_BACKGROUND_EARLY || e.EventClass == EVENT_BACKGROUND) && e.EventIndex == m_nLastBackground)
        earlier = m_pRecordEvents->IndexesOf(m_nSeekFrom, e.EventIndex - 1, BackgroundClasses(), INT_MAX);
    else if (e.EventClass == EVENT_BACKGROUND_RATIO && e.EventIndex == m_nLastRatio)
        earlier = m_pRecordEvents->IndexesOf(m_nSeekFrom, e.EventIndex - 1, std::to_string(EVENT_BACKGROUND_RATIO),
                                             INT_MAX);
    else if (const auto it = m_mapReplaces.find(e.EventIndex); it != m_mapReplaces.end())
        earlier.assign(it->second.rbegin(), it->second.rend());
    // Oldest first, as they were recorded.
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        EVENT_INFO before;
        if (m_pRecordEvents->At(*it, before))
            Replay(before, false);
    }
}

int CPlayBackPaintCanvas::GetRecordMaxStroke() { return m_pRecordDatabase->GetMaxStroke(-1); }

// ---- Reading the recording ----

bool CPlayBackPaintCanvas::ReadEventAfter(int index, EVENT_INFO& event)
{
    return index < m_nRecordLastEvent && m_pRecordEvents->After(index, event, !m_bLiveReplay) &&
           event.EventIndex <= m_nRecordLastEvent;
}

// ---- Replay ----

int CPlayBackPaintCanvas::PlayBackNextEvent(bool live)
{
    if (m_nPlayEventIndex >= m_nRecordLastEvent)
        return -1;
    ProcessEvent(live);
    return m_nPlayEventIndex;
}

int CPlayBackPaintCanvas::ProcessEvent(bool live)
{
    m_bLiveReplay = live;
    EVENT_INFO event;
    if (!ReadEventAfter(m_nPlayEventIndex, event)) {
        // Nothing is left to replay up to the end: the replay is over.
        m_nPlayEventIndex = m_nRecordLastEvent;
        return -1;
    }
    m_nPlayEventIndex = event.EventIndex;
    if (PassedOver(event)) {
        // On to just before the next event the seek replays: only passed-over events and points lie between.
        const auto next = std::upper_bound(m_vecKept.begin(), m_vecKept.end(), event.EventIndex);
        m_nPlayEventIndex = next == m_vecKept.end() ? m_nSeekTo : *next - 1;
        return event.StrokeID;
    }
    // Every replayed event is an edit of the target: a client's undo on the playback handle ends here.
    setPaintingStatus(PAINTING_STATUS_PAINTING);
    m_bTookEffect = false;
    const int result = Replay(event, live);
    // One that failed (an image that cannot be read, a refused text) leaves what it was to replace showing.
    if (!m_bTookEffect && OverwriteKind(event.EventClass) != Overwrite::None && event.EventIndex > m_nSeekFrom &&
        event.EventIndex <= m_nSeekTo)
        ReplayReplaced(event);
    return result;
}

int CPlayBackPaintCanvas::RefreshOf(int layerID)
{
    RefreshAfterChange(GetLayerFromLayerID(layerID));
    return 0;
}

int CPlayBackPaintCanvas::Replay(const EVENT_INFO& e, bool live)
{
    switch (e.EventClass) {
    case EVENT_BRUSH_CREATED:
    case EVENT_BRUSH_DESTROYED:
    case EVENT_BRUSH_SETTING:
        return ReplayBrushEvent(e);
    case EVENT_STROKE_POINT:
        return ReplayStrokePoint(e);
    case EVENT_STROKE_BEGIN:
        return ReplayStrokeBegin(e, live);
    case EVENT_STROKE_END:
        return ReplayStrokeEnd(e);
    case EVENT_BACKGROUND_EARLY:
    case EVENT_BACKGROUND:
    case EVENT_BACKGROUND_RATIO:
        return ReplayBackground(e);
    case EVENT_MASK_OPERATION:
        return ReplayMaskOperation(e);
    case EVENT_LAYER_ADDED:
    case EVENT_LAYER_COPIED:
    case EVENT_LAYER_DELETED:
    case EVENT_LAYER_ORDER:
    case EVENT_LAYER_CONVERTED:
    case EVENT_MASK_CREATED:
        return ReplayLayerListEvent(e);
    case EVENT_LAYER_ACTIVE:
    case EVENT_LAYER_VISIBLE:
    case EVENT_LAYER_OFFSET:
    case EVENT_LAYER_ALPHA:
    case EVENT_LAYER_CLEARED:
    case EVENT_LIMIT_RECT:
        return ReplayLayerStateEvent(e);
    case EVENT_TEXT_FONT:
    case EVENT_TEXT:
    case EVENT_TEXT_FORMAT:
        return ReplayTextLook(e);
    case EVENT_FILTER_CHAIN:
        return ReplayFilterChain(e);
    case EVENT_IMAGE_IMPORTED:
        return ReplayLoneImport(e);
    case EVENT_PLUGIN:
        if (PlayPluginKeepingPixels(e, live))
            Wait();
        return e.StrokeID;
    default:
        return e.StrokeID;
    }
}

int CPlayBackPaintCanvas::ReplayBrushEvent(const EVENT_INFO& e)
{
    int a = 0;
    switch (e.EventClass) {
    case EVENT_BRUSH_CREATED:
        ReleasePlayBrush();
        SetPlayBrushName(e.FileName);
        m_pPlayBrush = CreateBrushFromPackage(m_szPlayBrushName);
        std::fill(std::begin(m_fPlaySettings), std::end(m_fPlaySettings), kSettingUnset);
        return e.StrokeID;
    case EVENT_BRUSH_DESTROYED:
        ReleasePlayBrush();
        return e.StrokeID;
    case EVENT_BRUSH_SETTING:
        if (!m_pPlayBrush)
            return -1;
        if (!AsInt(e.Para1, a) || !std::isfinite(e.Para2))
            return -1;
        SetBrushParam(m_pPlayBrush, a, e.Para2);
        if (a >= 0 && a < 5)
            m_fPlaySettings[a] = e.Para2;
        return e.StrokeID;
    default:
        return e.StrokeID;
    }
}

int CPlayBackPaintCanvas::ReplayStrokePoint(const EVENT_INFO& e)
{
    int a = 0, b = 0;
    // Points are painted inside a live bracket; a bracket replayed from its cells has passed them over.
    if (m_eBracket != Bracket::Live || !m_pPlayBrush)
        return -1;
    if (!AsInt(e.Para3, a) || !AsInt(e.Para4, b) || !std::isfinite(e.Para2) || std::fabs(e.Para2) >= 9.2e18f)
        return -1;
    const unsigned colour = static_cast<unsigned>(static_cast<long long>(e.Para2) & 0xFFFFFFFFll);
    STROKE_POS_MAP touched;
    StrokeTo(m_pPlayBrush, colour, a, b, e.Para5, e.Para6, touched);
    return e.StrokeID;
}

int CPlayBackPaintCanvas::ReplayStrokeEnd(const EVENT_INFO& e)
{
    if (m_eBracket == Bracket::None)
        return e.StrokeID;
    CloseBracket();
    if (!m_bSeeking)
        Wait();
    return e.StrokeID;
}

int CPlayBackPaintCanvas::ReplayBackground(const EVENT_INFO& e)
{
    switch (e.EventClass) {
    case EVENT_BACKGROUND_EARLY:
        if (SetBackground(e.FileName.c_str(), e.Para2 != 0.0f, e.Para3 != 0.0f, true) == 0) {
            m_bTookEffect = true;
            StartRefreshing(false);
            Wait();
        }
        return e.StrokeID;
    case EVENT_BACKGROUND:
        m_bTookEffect = SetBackground(e.FileName.c_str(), e.Para2 != 0.0f, e.Para3 != 0.0f, true) == 0;
        return e.StrokeID;
    case EVENT_BACKGROUND_RATIO:
        m_bTookEffect = SetBackgroundRatio(e.Para2, true) == 0;
        return e.StrokeID;
    default:
        return e.StrokeID;
    }
}

int CPlayBackPaintCanvas::ReplayMaskOperation(const EVENT_INFO& e)
{
    int a = 0;
    if (const int plugin = PluginActionAfter(e); plugin > 0) {
        HoldForPlugin(e.EventIndex, plugin);
        return e.StrokeID;
    }
    if (!AsInt(e.Para2, a))
        return -1;
    EnableSeletionLayerOperation(a != 0);
    Wait();
    return e.StrokeID;
}

int CPlayBackPaintCanvas::ReplayLayerListEvent(const EVENT_INFO& e)
{
    int a = 0, b = 0, c = 0;
    switch (e.EventClass) {
    case EVENT_LAYER_ADDED:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || !AsInt(e.Para3, c) || a <= 0)
            return -1;
        Layer_Add(b, c, a, std::max(0, m_nStrokeID - 1), -1);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_COPIED:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || b <= 0)
            return -1;
        Layer_Copy(a, b, -1);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_DELETED:
        if (!AsInt(e.Para1, a))
            return -1;
        if (a == m_nBracketLayer && m_eBracket != Bracket::None)
            CloseBracket();
        Layer_Delete(a);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_ORDER:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || b < 0)
            return -1;
        Layer_ChangeOrder(a, b);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_CONVERTED:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || !AsInt(e.Para3, c) || b <= 0)
            return -1;
        Layer_Convert(a, c, b, -1);
        Wait();
        return e.StrokeID;
    case EVENT_MASK_CREATED:
        if (!AsInt(e.Para1, a))
            return -1;
        Layer_CreateSelectionMask(std::max(0, m_nStrokeID - 1), a, -1);
        Wait();
        return e.StrokeID;
    default:
        return e.StrokeID;
    }
}

int CPlayBackPaintCanvas::ReplayLayerStateEvent(const EVENT_INFO& e)
{
    int a = 0, b = 0, c = 0, d = 0, f = 0;
    switch (e.EventClass) {
    case EVENT_LAYER_ACTIVE:
        if (!AsInt(e.Para1, a))
            return -1;
        Layer_SetActive(a);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_VISIBLE:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b))
            return -1;
        Layer_SetVisible(a, b != 0);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_OFFSET:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || !AsInt(e.Para3, c))
            return -1;
        if (Layer_SetOffset(a, b, c) == 0)
            RefreshOf(a);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_ALPHA:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || b < 0 || b > 255)
            return -1;
        Layer_SetAlpha(a, b, true);
        Wait();
        return e.StrokeID;
    case EVENT_LAYER_CLEARED:
        if (!AsInt(e.Para1, a))
            return -1;
        Layer_Clear(a);
        Wait();
        return e.StrokeID;
    case EVENT_LIMIT_RECT:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2, b) || !AsInt(e.Para3, c) || !AsInt(e.Para4, d) ||
            !AsInt(e.Para5, f) || d < 0 || f < 0)
            return -1;
        Layer_SetLimited(a, XR_RECT{b, c, d, f});
        return e.StrokeID;
    default:
        return e.StrokeID;
    }
}

int CPlayBackPaintCanvas::ReplayTextLook(const EVENT_INFO& e)
{
    int a = 0, b = 0, c = 0;
    switch (e.EventClass) {
    case EVENT_TEXT_FONT:
        if (!AsInt(e.Para1, a) || !AsInt(e.Para2 + 0.001f, b) || !AsInt(e.Para3 + 0.001f, c))
            return -1;
        m_bTookEffect = LayerText_SetFont(a, e.FileName, b, c) == 0;
        if (m_bTookEffect)
            RefreshOf(a);
        return e.StrokeID;
    case EVENT_TEXT:
        if (!AsInt(e.Para1, a))
            return -1;
        m_bTookEffect = LayerText_SetText(a, e.FileName) == 0;
        if (m_bTookEffect)
            RefreshOf(a);
        return e.StrokeID;
    case EVENT_TEXT_FORMAT:
        return ReplayTextFormat(e);
    default:
        return e.StrokeID;
    }
}

int CPlayBackPaintCanvas::ReplayTextFormat(const EVENT_INFO& e)
{
    int a = 0;
    if (!AsInt(e.Para1, a))
        return -1;
    CTextLayer* text = dynamic_cast<CTextLayer*>(GetLayerFromLayerID(a));
    if (!text)
        return -1;
    // The fields the text leaves out keep the layer's current values.
    DRAWING_TEXT_FORMAT format = *text->GetLastSavedDrawngTextFormat();
    DecodeStringToDrawingTextFormat(e.FileName, format);
    m_bTookEffect = LayerText_SetDrawingTextFormat(a, &format, true) == 0;
    if (m_bTookEffect)
        RefreshOf(a);
    return e.StrokeID;
}

int CPlayBackPaintCanvas::ReplayFilterChain(const EVENT_INFO& e)
{
    int a = 0;
    if (!AsInt(e.Para1, a))
        return -1;
    CVirtualLayer* layer = GetLayerFromLayerID(a);
    if (!layer)
        return -1;
    const std::string old = layer->GetLastSavedImgFiltersSerialString();
    if (layer->SetImageFiltersFromSerialString(e.FileName) != 0)
        return -1;
    EventSave_SetFilter(layer->GetImgFiltersSerialString(), old, a);
    RefreshAfterChange(layer);
    return e.StrokeID;
}

int CPlayBackPaintCanvas::ReplayLoneImport(const EVENT_INFO& e)
{
    int a = 0;
    if (!AsInt(e.Para1, a))
        return -1;
    // Inside a bracket the import is copied with the bracket's cells (or made by the clear or the plug-in
    // that bracket stands for); a lone one gets a bracket of its own in the target.
    if (m_eBracket != Bracket::None)
        return e.StrokeID;
    EVENT_INFO begin;
    begin.EventClass = EVENT_STROKE_BEGIN;
    begin.StrokeID = e.StrokeID;
    begin.Para1 = e.Para1;
    if (!OpenCopiedBracket(begin, a, true, false))
        return -1;
    CloseBracket();
    Wait();
    return e.StrokeID;
}

CPlayBackPaintCanvas::BracketInfo CPlayBackPaintCanvas::AnalyseBracket(const EVENT_INFO& begin)
{
    BracketInfo info;
    EVENT_INFO first;
    info.points = ReadEventAfter(begin.EventIndex, first) && first.EventClass == EVENT_STROKE_POINT;
    EVENT_INFO next;
    next.EventIndex = begin.EventIndex;
    info.unterminated = true;
    for (int step = 0; step < kBracketScan; ++step) {
        if (next.EventIndex >= m_nRecordLastEvent || !m_pRecordEvents->NextNotPoint(next.EventIndex, next) ||
            next.EventIndex > m_nRecordLastEvent)
            break;
        if (step == 0)
            info.afterPoints = next.EventIndex;
        if (next.EventClass == EVENT_STROKE_BEGIN)
            break;
        if (next.EventClass == EVENT_IMAGE_IMPORTED)
            info.import = true;
        if (next.EventClass == EVENT_LAYER_CLEARED)
            info.clear = true;
        if (next.EventClass == EVENT_STROKE_END || step + 1 == kBracketScan) {
            // One whose end lies past the scan is taken as ended, as it was painted.
            info.unterminated = false;
            break;
        }
    }
    return info;
}

int CPlayBackPaintCanvas::PluginActionAfter(const EVENT_INFO& first)
{
    auto next = [this](const EVENT_INFO& from, EVENT_INFO& out) {
        return from.EventIndex < m_nRecordLastEvent && m_pRecordEvents->NextNotPoint(from.EventIndex, out);
    };
    // The held bracket is being replayed as recorded.
    if (m_bReplayingHeld)
        return 0;
    EVENT_INFO current = first;
    if (current.EventClass == EVENT_MASK_OPERATION && !next(first, current))
        return 0;
    if (current.EventClass != EVENT_STROKE_BEGIN)
        return 0;
    // A plug-in action paints no points of its own.
    EVENT_INFO point;
    if (ReadEventAfter(current.EventIndex, point) && point.EventClass == EVENT_STROKE_POINT)
        return 0;
    int step = 0;
    do {
        EVENT_INFO following;
        if (!next(current, following) || ++step > kBracketScan || following.EventClass == EVENT_STROKE_BEGIN)
            return 0;
        current = following;
    } while (current.EventClass != EVENT_STROKE_END);
    EVENT_INFO after;
    if (!next(current, after))
        return 0;
    if (after.EventClass == EVENT_MASK_OPERATION) {
        current = after;
        if (!next(current, after))
            return 0;
    }
    if (after.EventClass != EVENT_PLUGIN || !GetPluginModuleFromPluginName(after.FileNameFrom.c_str()))
        return 0;
    return after.EventIndex;
}

int CPlayBackPaintCanvas::ReplayStrokeBegin(const EVENT_INFO& e, bool live)
{
    // A bracket left open by the recording ends before the next one begins.
    if (m_eBracket != Bracket::None)
        CloseBracket();
    int layerID = 0;
    if (!AsInt(e.Para1, layerID))
        return -1;
    // The plug-in's play makes and records this bracket again.
    if (const int plugin = PluginActionAfter(e); plugin > 0) {
        HoldForPlugin(e.EventIndex, plugin);
        return e.StrokeID;
    }
    const BracketInfo info = AnalyseBracket(e);
    if (info.clear) {
        // The clear makes its own bracket.
        m_eBracket = Bracket::Passive;
        m_nBracketLayer = layerID;
        return e.StrokeID;
    }
    CVirtualLayer* real = GetRealActiveLayer();
    // A stroke that never ended (the application was cut off inside it) has only the cells the document kept,
    // as the reopened document shows it: those are copied, like a replay that is not live does.
    if (live && info.points && !info.unterminated && m_pPlayBrush && real && real->GetLayerID() == layerID) {
        if (BeginOneStroke() != 0)
            return -1;
        m_eBracket = Bracket::Live;
        m_nBracketLayer = layerID;
        return e.StrokeID;
    }
    // Not painted again: the stroke (or import, or transform) is shown from the recording's cells in one step.
    if (!OpenCopiedBracket(e, layerID, true, info.points)) {
        m_eBracket = Bracket::Passive;
        m_nBracketLayer = layerID;
        return -1;
    }
    if (info.points) {
        // Its points are passed over; a recording that ends inside the stroke ends here.
        m_nPlayEventIndex = info.afterPoints > 0 ? info.afterPoints - 1 : m_nRecordLastEvent;
    }
    return e.StrokeID;
}

bool CPlayBackPaintCanvas::OpenCopiedBracket(const EVENT_INFO& recordedBegin, int layerID, bool copyCells,
                                             bool movesView)
{
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(GetLayerFromLayerID(layerID));
    if (!paint)
        return false;
    // The begin names the layer and, for a transform, keeps the offset it folds away (undo restores it).
    const bool transform = recordedBegin.Para4 == 1.0f;
    EVENT_INFO begin;
    begin.EventClass = EVENT_STROKE_BEGIN;
    begin.Para1 = float(layerID);
    int oldX = 0, oldY = 0;
    if (transform) {
        paint->GetOffsetPos(oldX, oldY);
        begin.Para2 = float(oldX);
        begin.Para3 = float(oldY);
        begin.Para4 = 1.0f;
    }
    WriteEvent(begin, true);
    m_eBracket = Bracket::Copied;
    m_nBracketLayer = layerID;
    m_bBracketMovesLayer = transform;
    // Image layers rebuild their picture from the cells afterwards, and a moved layer shows whole again.
    m_bBracketInPlace = !m_bSeeking && !transform && paint->GetLayerType() != IMAGE_LAYER && CanShowInPlace(paint);
    // A worker would load the cells being replaced.
    if (paint->IsRefreshRunning())
        paint->CancelRefreshing();
    if (transform)
        paint->MoveOffsetPos(0, 0);
    XR_RECT cells{0, 0, 0, 0};
    if (copyCells && CopyRecordedCells(paint, recordedBegin.StrokeID, cells) > 0 && movesView)
        StrokeRequireMoving(cells);
    return true;
}

int CPlayBackPaintCanvas::CopyRecordedCells(CPaintLayer* paint, int recordedStroke, XR_RECT& bounds)
{
    const int layerID = paint->GetLayerID();
    CDisplayTexture* display = m_bBracketInPlace ? StrokeTarget(paint) : nullptr;
    const int stroke = m_nStrokeID;
    paint->BeginOneStroke(stroke);
    int copied = 0, minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<CSaveQueue::CELL_PUT> recorded;
    m_pRecordEvents->ForEachCell(recordedStroke, [&](int x, int y, int cellLayer, auto read) {
        // Under one stroke id the snapshots belong to one layer; those of another (a damaged file) stay out.
        if (cellLayer != layerID)
            return;
        // A cell whose pixels lie beyond the int range of canvas pixels cannot be shown or painted.
        if (std::abs((long long)x) > kMaxCellCoordinate || std::abs((long long)y) > kMaxCellCoordinate)
            return;
        // One copy out of the recording, shared by the layer's cache and the queued snapshot.
        CCellBuffer cell = read();
        // A snapshot that is no cell stands for an empty one.
        if (!cell) {
            cell = CCellBuffer::Allocate();
            std::memset(cell.Data(), 0, CELL_BYTES);
        }
        if (paint->UpdateCellFromCellBuf(display, x, y, cell, false) != 0)
            return;
        if (m_bRecord)
            recorded.push_back(CSaveQueue::CELL_PUT{std::move(cell), x, y, stroke, layerID});
        minX = copied ? std::min(minX, x) : x;
        minY = copied ? std::min(minY, y) : y;
        maxX = copied ? std::max(maxX, x) : x;
        maxY = copied ? std::max(maxY, y) : y;
        ++copied;
    });
    if (!recorded.empty())
        m_pDatabase->SaveCellInfos(recorded);
    paint->EndOneStroke();
    bounds = XR_RECT{minX, minY, maxX, maxY};
    return copied;
}

void CPlayBackPaintCanvas::CloseBracket()
{
    const Bracket kind = m_eBracket;
    const int layerID = m_nBracketLayer;
    m_eBracket = Bracket::None;
    m_nBracketLayer = -1;
    if (kind == Bracket::Live) {
        EndOneStroke();
        return;
    }
    if (kind != Bracket::Copied)
        return;
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (CImageLayer* image = dynamic_cast<CImageLayer*>(layer))
        image->RedoOneStroke(nullptr, m_nStrokeID);
    EndWrappedStroke(layerID);
    if (!layer)
        return;
    if (m_bBracketMovesLayer)
        layer->SetNeedRefresh();
    if (m_bSeeking) {
        layer->SetNeedRefresh();
        m_bSeekRefresh = true;
        return;
    }
    ShowChange(layer, m_bBracketInPlace && !m_bBracketMovesLayer && CanShowInPlace(layer));
}

void CPlayBackPaintCanvas::StrokeRequireMoving(const XR_RECT& cells)
{
    const int minX = cells.left, minY = cells.top, maxX = cells.width, maxY = cells.height;
    int x = 0, y = 0, w = 0, h = 0;
    GetPos(&x, &y, &w, &h);
    if (m_bSeeking) {
        x = m_rcSeekView.left;
        y = m_rcSeekView.top;
    }
    if (w <= 0 || h <= 0)
        return;
    // One direction: recentred on a wide stroke, else moved just enough to bring the stroke's edge in.
    auto follow = [](long long lo, long long hi, long long start, long long size, long long& out) {
        if (hi - lo >= 16) {
            out = 64 * ((lo + hi) / 2) - size / 2;
            return true;
        }
        if (lo < start / 64) {
            out = 64 * lo;
            return true;
        }
        if (hi > (start + size - 64) / 64) {
            out = 64 * hi + 64 - size;
            return true;
        }
        return false;
    };
    long long nx = x, ny = y;
    const bool movedX = follow(minX, maxX, x, w, nx);
    const bool movedY = follow(minY, maxY, y, h, ny);
    if (!movedX && !movedY)
        return;
    if (m_bSeeking) {
        m_rcSeekView = XR_RECT{ClampToInt(nx), ClampToInt(ny), w, h};
        m_bSeekViewMoved = true;
        return;
    }
    MoivingToPos(XR_RECT{ClampToInt(nx), ClampToInt(ny), w, h});
    StartRefreshing(false);
    m_bBracketInPlace = false;
}

void CPlayBackPaintCanvas::Wait()
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    // A moved view waits for the client's start, mid-stroke no layer is started, and without an active
    // layer the refresh completes at once: none of these may hold the replay.
    while (m_nRefreshState != REFRESH_COMPLETE && m_nRefreshState != REFRESH_VIEW_MOVED && !m_bStrokeInProgress &&
           GetActiveLayer()) {
        ContinueRefresh();
        if (m_nRefreshState == REFRESH_COMPLETE || std::chrono::steady_clock::now() > deadline)
            break;
        MySleep(kWaitPoll);
    }
}

// ---- The playback brush ----

void CPlayBackPaintCanvas::ReleasePlayBrush()
{
    if (m_pPlayBrush)
        DestroyBursh(m_pPlayBrush);
    m_pPlayBrush = nullptr;
}

void CPlayBackPaintCanvas::SetPlayBrushName(const std::string& name)
{
    const size_t length = std::min(name.size(), sizeof m_szPlayBrushName - 1);
    std::memcpy(m_szPlayBrushName, name.data(), length);
    m_szPlayBrushName[length] = '\0';
}

// ---- Leaving playback ----

int CPlayBackPaintCanvas::Edit(int* x, int* y, int* width, int* height, char* brushName, float* settings)
{
    GetPos(x, y, width, height);
    if (brushName)
        std::memcpy(brushName, m_szPlayBrushName, std::strlen(m_szPlayBrushName) + 1);
    if (settings)
        std::copy(std::begin(m_fPlaySettings), std::end(m_fPlaySettings), settings);
    // A stroke (or a clear, or a replayed bracket) the replay stopped inside is ended.
    if (m_eBracket != Bracket::None)
        CloseBracket();
    // Without a mask the operation is off already; switching it off would make an empty one.
    const int result = GetSelectionLayer() ? EnableSeletionLayerOperation(false) : 0;
    m_pDatabase->WaitFinfishSaving();
    return result;
}
