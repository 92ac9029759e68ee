// Opening and closing a document: the connection, its layout checked and brought up to date, and the schema. It may
// call canvora/base, canvora/filters and SQLite: no GL.

// The snapshot index follows the connection's row changes through the pre-update hook, which the
// system SQLite is built with.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "CDatabase.h"

#include "FloatToInt.h"
#include "CSqlStatement.h"
#include "CDatabaseSql.h"
#include "CDatabaseStrokeIndex.h"
#include "SqlFormat.h"
#include "TextForms.h"

#include <malloc.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <system_error>

namespace {

// What the queue may hold before painting is refused: minutes of painting while the disk refuses writes.
constexpr std::size_t kDefaultQueueBound = std::size_t(256) << 20;

std::atomic<bool> g_bSyncWrites{true};

const char* const kCreateStatements[6] = {
    "CREATE TABLE IF NOT EXISTS Layer(layerID INTEGER, layerType INTEGER, dOrder Double,bVisible INTEGER,nOffsetX "
    "INTEGER,nOffsetY INTEGER,nAlpha INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER,nLeft INTEGER,nTop "
    "INTEGER,nWidth INTEGER,nHeight INTEGER, PRIMARY KEY(layerID));",
    "CREATE TABLE IF NOT EXISTS StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,layerID INTEGER,getData "
    "BLOB,PRIMARY KEY(StrokeID,posX,posY));",
    "CREATE index IF NOT EXISTS StrokesDataInfoIndex1 on StrokesDataInfo(StrokeID);",
    "CREATE index IF NOT EXISTS StrokesDataInfoIndex2 on StrokesDataInfo(layerID);",
    "CREATE index IF NOT EXISTS StrokesDataInfoIndex3 on StrokesDataInfo(posX,posY,layerID);",
    "CREATE TABLE IF NOT EXISTS EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID INTEGER "
    ",FileName VARCHAR, Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 Double,Para6 Double,Para7 "
    "Double,Para8 Double,Para9 Double, FileNameFrom VARCHAR, PRIMARY KEY(EventIndex));",
};

const char* const kInsertLayer =
    "INSERT OR REPLACE INTO Layer(layerID , layerType, dOrder ,bVisible ,nOffsetX ,nOffsetY ,nAlpha ,nMethod, "
    "bActive,bDelete, nLeft, nTop, nWidth, nHeight) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?);";


std::once_flag g_onceConfigure;
std::once_flag g_onceKeepFreedMemory;

// A document's save thread and connection allocate and free megabytes (the page cache, blobs being written,
// pictures), and by default the C library hands the top of a heap back to the system as soon as 128 KiB
// lie free there, only to fault the same pages in again for the next batch or document. Each hand-back
// also flushes the address translations of every processor running one of the engine's threads, the
// painting thread among them. Freed memory is kept for reuse up to a bound instead, and blocks of up to
// 32 MiB (a 2048 x 2048 picture) come from the heaps, where a freed one serves the next.
void KeepFreedMemoryOnce() {
    std::call_once(g_onceKeepFreedMemory, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
}

} // namespace

// ---- Opening ----

void CDatabase::ConfigureSQLiteOnce() {
    std::call_once(g_onceConfigure, [] {
        sqlite3_shutdown();
        int nRet = sqlite3_config(SQLITE_CONFIG_SERIALIZED);
        assert(SQLITE_OK == nRet);
        if (nRet != SQLITE_OK)
            std::printf("Error1:%s\n", sqlite3_errstr(nRet)); // each connection is opened serialized anyway
        // Nothing reads SQLite's memory statistics, and keeping them takes a process-wide lock on every
        // allocation, which the save thread and the main thread then fight over.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

void CDatabase::SetSyncWrites(bool sync) { g_bSyncWrites = sync; }


CDatabase::CDatabase(const char* path, int cacheSize, bool holdNewDocument)
    : m_nQueueBound(kDefaultQueueBound), m_pInsertCell(std::make_unique<CSqlStatement>()),
      m_pInsertEvent(std::make_unique<CSqlStatement>()) {
    ConfigureSQLiteOnce();
    KeepFreedMemoryOnce();
    // One more try for a passing failure; a file that keeps failing leaves the store closed.
    if (OpenDB(path, cacheSize, holdNewDocument) != 0)
        OpenDB(path, cacheSize, holdNewDocument);
}

void CDatabase::EndNewDocument() {
    if (!m_bHoldingNewDocument)
        return;
    m_bHoldingNewDocument = false;
    // The save thread commits the creation with those rows, synced as every commit is, while the caller
    // goes on: a new document's open does not wait for the disk. The store answers from the queue and the
    // connection meanwhile, and WaitFinfishSaving, which a reader through another connection uses, waits
    // for the commit.
    m_queue.EndGroup();
}

CDatabase::~CDatabase() {
    EndNewDocument(); // a caller that failed before its first rows: the schema alone is committed
    if (m_threadSave.joinable()) {
        WaitFinfishSaving();
        m_queue.SignalExit();
        m_threadSave.join();
    }
    m_pInsertCell->Finalize();
    m_pInsertEvent->Finalize();
    m_poolStatements.Clear();
    CloseDB();
}

void CDatabase::CloseDB() {
    if (m_pDB) {
        sqlite3_close_v2(m_pDB);
        m_pDB = nullptr;
    }
}

const char* CDatabase::ErrorMessage() const {
    return m_pDB ? sqlite3_errmsg(m_pDB) : "the document is not open";
}

namespace {

// The file opened for reading and writing; null (the failure printed) when it cannot be.
sqlite3* OpenWritableConnection(const char* path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::printf("Error1:%s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The store writes behind the painter; a file it cannot write would lose every stroke.
    if (sqlite3_db_readonly(db, "main") == 1) {
        std::printf("Error1:%s\n", "the document is read-only");
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

}  // namespace

int CDatabase::OpenDB(const char* path, int cacheSize, bool holdNewDocument) {
    if (m_pDB || !path)
        return -1;
    m_pDB = OpenWritableConnection(path);
    if (!m_pDB)
        return -1;
    HookStrokeIndex();

    // A power cut must leave the rollback journal able to undo a half-written transaction.
    Exec(g_bSyncWrites ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
    Exec(FormatSql("PRAGMA cache_size = %d", {SqlInt(cacheSize)}));

    // Nothing is written to a file before it is known to be a document: another program's database
    // must come out of a mistaken open exactly as it went in.
    if (!IsDocumentOrEmpty()) {
        CloseDB();
        return -1;
    }
    STORE_WRITE schema;
    schema.kind = STORE_WRITE::SCHEMA;
    bool hold = false;
    if (!ReadySchema(holdNewDocument, schema, hold)) {
        CloseDB();
        return -1;
    }
    m_bHistoryInMemory = IsHistoryTableForeign();
    // Before the save thread runs, so that its first batch finds the schema's transaction parked.
    if (hold) {
        m_queue.BeginGroupInOpenTransaction(std::move(schema));
        m_bHoldingNewDocument = true;
    }
    if (!StartSaveThread(hold)) {
        CloseDB();
        return -1;
    }
    return 0;
}

void CDatabase::HookStrokeIndex() {
    if (!m_pStrokeIndex)
        m_pStrokeIndex = std::make_unique<StrokeRowIndex>();
    sqlite3_preupdate_hook(m_pDB, &CDatabase::OnPreUpdate, m_pStrokeIndex.get());
    sqlite3_commit_hook(m_pDB, &CDatabase::OnCommit, m_pStrokeIndex.get());
    sqlite3_rollback_hook(m_pDB, &CDatabase::OnRollback, m_pStrokeIndex.get());
}

// The columns an older layout lacks and the schema in one transaction: a kill leaves no tables of ours or
// all of them, and a document refused part-way (a damaged table the schema cannot index) keeps its layout.
// A new document's may stay open for the first rows (the save thread commits it with them): hold says so.
bool CDatabase::ReadySchema(bool holdNewDocument, STORE_WRITE& schema, bool& hold) {
    if (Exec("BEGIN TRANSACTION;") != SQLITE_OK) {
        std::printf("Error1:%s\n", ErrorMessage());
        return false;
    }
    // A creation cut off part-way is completed as a new document would be made.
    int version = IsInterruptedCreation() ? 0 : GetVersion();
    if (version < 0) {
        Exec("ROLLBACK;");
        return false;
    }
    hold = holdNewDocument && version == 0;
    // A new document carries our application id ("Tavr" at offset 68 of the file), so the desktop knows it by
    // its content; documents made before it open without one.
    bool created = (version != 0 || Exec("PRAGMA application_id = 1415673458;") == SQLITE_OK) &&
                   RunWrite(schema) == 0;
    std::string failure;
    if (!created) {
        failure = ErrorMessage();
        if (!sqlite3_get_autocommit(m_pDB))
            Exec("ROLLBACK;");
    } else if (!hold) {
        created = CommitBatch(failure);
    }
    if (!created) {
        std::printf("Error1:%s\n", failure.c_str());
        return false;
    }
    return !(version == 1 && ConvertVersion1() != 0);
}

bool CDatabase::StartSaveThread(bool hold) {
    try {
        m_threadSave = std::thread(&CDatabase::SaveThread, this);
    } catch (const std::system_error& e) {
        std::printf("Error1:%s\n", e.what());
        if (hold) {
            m_bHoldingNewDocument = false;
            m_queue.EndGroup();
            m_queue.DropAll();
        }
        return false;
    }
    return true;
}

// Whether the table exists; false when the probe fails or answers with another name.
bool CDatabase::ProbeTable(const char* sql, const char* name, bool& found) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK) {
        std::printf("Error1:%s\n", ErrorMessage());
        return false;
    }
    int rc = st.Step();
    if (rc == SQLITE_DONE) {
        found = false;
        return true;
    }
    if (rc != SQLITE_ROW || st.ColumnText(0) != name) {
        std::printf("Error1:%s\n", rc == SQLITE_ROW ? "unexpected table name" : ErrorMessage());
        return false;
    }
    found = true;
    return true;
}

bool CDatabase::AlterTable(const char* sql) {
    if (Exec(sql) == SQLITE_OK)
        return true;
    std::printf("Error1:%s\n", ErrorMessage());
    return false;
}

int CDatabase::GetVersion() {
    bool hasStrokes = false;
    if (!ProbeTable("SELECT name FROM sqlite_master WHERE type='table' AND name='StrokesDataInfo';",
                    "StrokesDataInfo", hasStrokes))
        return -1;
    if (!hasStrokes)
        return 0;
    bool hasLayer = false;
    if (!ProbeTable("SELECT name FROM sqlite_master WHERE type='table' AND name='Layer';", "Layer", hasLayer))
        return -1;
    int version = hasLayer ? 2 : 1;
    if (version == 1 && !AlterTable("ALTER TABLE StrokesDataInfo ADD COLUMN layerID INTEGER default 1;"))
        return -1;
    if (TableExisted("EventDataInfo") && !AddLaterEventColumns())
        return -1;
    if (hasLayer && !AddLaterLayerColumns())
        return -1;
    return version;
}

bool CDatabase::AddLaterEventColumns() {
    if (!ColumnExisted("EventDataInfo", "Para7")) {
        if (!AlterTable("ALTER TABLE EventDataInfo ADD COLUMN Para7 Double default 0.0;") ||
            !AlterTable("ALTER TABLE EventDataInfo ADD COLUMN Para8 Double default 0.0;"))
            return false;
    }
    if (!ColumnExisted("EventDataInfo", "Para9") &&
        !AlterTable("ALTER TABLE EventDataInfo ADD COLUMN Para9 Double default 0.0;"))
        return false;
    return ColumnExisted("EventDataInfo", "FileNameFrom") ||
           AlterTable("ALTER TABLE EventDataInfo ADD COLUMN FileNameFrom VARCHAR");
}

bool CDatabase::AddLaterLayerColumns() {
    if (!ColumnExisted("Layer", "layerType") &&
        !AlterTable("ALTER TABLE Layer ADD COLUMN layerType INTEGER default 0;"))
        return false;
    if (!ColumnExisted("Layer", "nWidth")) {
        if (!AlterTable("ALTER TABLE Layer ADD COLUMN nWidth INTEGER default 0;") ||
            !AlterTable("ALTER TABLE Layer ADD COLUMN nHeight INTEGER default 0;") ||
            !AlterTable("ALTER TABLE Layer ADD COLUMN nLeft INTEGER default 0;") ||
            !AlterTable("ALTER TABLE Layer ADD COLUMN nTop INTEGER default 0;"))
            return false;
    }
    return true;
}

namespace {

// The primary key every document table has had in every layout the store reads.
struct DOCUMENT_TABLE {
    const char* name;
    bool required; // old documents may lack the layer or the event table; the snapshots make a document
    std::vector<std::string> key;
    std::vector<std::string> columns; // further columns the store reads without adding them
};

const DOCUMENT_TABLE kDocumentTables[] = {
    {"StrokesDataInfo", true, {"StrokeID", "posX", "posY"}, {"getData"}},
    {"Layer", false, {"layerID"}, {"dOrder", "bVisible", "bDelete"}},
    {"EventDataInfo", false, {"EventIndex"}, {"EventClass", "StrokeID", "FileName"}},
};

} // namespace

namespace {

// Every table and index a new document is made with (and the table written when the history is first
// stepped through), with their columns in order: what a creation cut off part-way can have left.
struct SCHEMA_OBJECT {
    const char* name;
    const char* table; // the table an index is on; null for a table
    std::vector<std::string> columns;
    std::vector<std::string> key; // a table's primary key
};

const SCHEMA_OBJECT kSchemaObjects[] = {
    {"Layer", nullptr,
     {"layerID", "layerType", "dOrder", "bVisible", "nOffsetX", "nOffsetY", "nAlpha", "nMethod", "bActive",
      "bDelete", "nLeft", "nTop", "nWidth", "nHeight"},
     {"layerID"}},
    {"StrokesDataInfo", nullptr, {"StrokeID", "posX", "posY", "layerID", "getData"}, {"StrokeID", "posX", "posY"}},
    {"StrokesDataInfoIndex1", "StrokesDataInfo", {"StrokeID"}, {}},
    {"StrokesDataInfoIndex2", "StrokesDataInfo", {"layerID"}, {}},
    {"StrokesDataInfoIndex3", "StrokesDataInfo", {"posX", "posY", "layerID"}, {}},
    {"EventDataInfo", nullptr,
     {"EventIndex", "Time", "EventClass", "StrokeID", "FileName", "Para1", "Para2", "Para3", "Para4", "Para5",
      "Para6", "Para7", "Para8", "Para9", "FileNameFrom"},
     {"EventIndex"}},
    {"HistoryPosition", nullptr, {"EventIndex"}, {}},
};

} // namespace

bool CDatabase::IsInterruptedCreation() {
    CSqlStatement st;
    if (st.Prepare(m_pDB, "SELECT type, name, tbl_name FROM sqlite_master") != SQLITE_OK)
        return false;
    std::vector<const SCHEMA_OBJECT*> found;
    bool complete = true;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        const std::string type = st.ColumnText(0), name = st.ColumnText(1), table = st.ColumnText(2);
        // SQLite's own index of a table's primary key comes with the table.
        if (type == "index" && name.rfind("sqlite_autoindex_", 0) == 0)
            continue;
        const SCHEMA_OBJECT* object = nullptr;
        for (const SCHEMA_OBJECT& o : kSchemaObjects)
            if (name == o.name && type == (o.table ? "index" : "table") && table == (o.table ? o.table : o.name))
                object = &o;
        if (!object)
            return false; // something that is none of ours
        found.push_back(object);
    }
    if (rc != SQLITE_DONE || found.empty())
        return false;
    st.Finalize();
    for (const SCHEMA_OBJECT& o : kSchemaObjects)
        if (std::string(o.name) != "HistoryPosition" && std::find(found.begin(), found.end(), &o) == found.end())
            complete = false;
    // A whole schema is a document already, an empty one; only a part of it needs completing.
    if (complete)
        return false;
    for (const SCHEMA_OBJECT* object : found) {
        // Each object is made by one statement, so a part of ours has exactly our columns and key.
        std::vector<std::string> columns, key;
        if (object->table) {
            CSqlStatement info;
            if (info.Prepare(m_pDB, FormatSql("pragma index_info('%s')", {SqlArg(std::string_view(object->name))})) !=
                SQLITE_OK)
                return false;
            while ((rc = info.Step()) == SQLITE_ROW)
                columns.push_back(info.ColumnText(2));
            if (rc != SQLITE_DONE || columns != object->columns)
                return false;
        } else if (!ReadTableLayout(object->name, key, columns) || columns != object->columns || key != object->key) {
            return false;
        }
        // A creation writes its rows only after the whole schema: a table of ours holding rows is not one.
        if (!object->table) {
            int rows = 0;
            if (QueryInt(FormatSql("SELECT EXISTS(SELECT 1 FROM \"%s\")", {SqlArg(std::string_view(object->name))}),
                         rows) != 0 ||
                rows != 0)
                return false;
        }
    }
    return true;
}

bool CDatabase::IsDocumentOrEmpty() {
    int objects = 0;
    if (QueryInt("SELECT count(*) FROM sqlite_master", objects) != 0) {
        std::printf("Error1:%s\n", ErrorMessage()); // not a database SQLite can read
        return false;
    }
    if (objects == 0 || IsInterruptedCreation())
        return true;
    for (const DOCUMENT_TABLE& table : kDocumentTables) {
        std::vector<std::string> key, columns;
        if (!ReadTableLayout(table.name, key, columns))
            return false;
        const bool present = !columns.empty();
        if (!present && !table.required)
            continue;
        bool matches = present && key == table.key;
        for (const std::string& column : table.columns)
            matches = matches && std::find(columns.begin(), columns.end(), column) != columns.end();
        if (!matches) {
            std::printf("Error1:%s\n", "not a document: its tables are another program's");
            return false;
        }
    }
    return true;
}

bool CDatabase::ReadTableLayout(const std::string& table, std::vector<std::string>& key,
                                std::vector<std::string>& columns) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, FormatSql("pragma table_info('%s')", {SqlArg(std::string_view(table))})) != SQLITE_OK) {
        std::printf("Error1:%s\n", ErrorMessage());
        return false;
    }
    std::vector<std::pair<int, std::string>> keyed;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        columns.push_back(st.ColumnText(1));
        if (const int position = st.ColumnInt(5); position > 0)
            keyed.emplace_back(position, columns.back());
    }
    if (rc != SQLITE_DONE) {
        std::printf("Error1:%s\n", ErrorMessage());
        return false;
    }
    std::sort(keyed.begin(), keyed.end());
    for (auto& [position, name] : keyed)
        key.push_back(std::move(name));
    return true;
}

bool CDatabase::ColumnExisted(const std::string& table, const std::string& column) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, FormatSql("pragma table_info('%s')", {SqlArg(std::string_view(table))})) != SQLITE_OK)
        return false;
    while (st.Step() == SQLITE_ROW) {
        if (st.ColumnText(1) == column)
            return true;
    }
    return false;
}

bool CDatabase::TableExisted(const std::string& table) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, FormatSql("pragma table_info('%s')", {SqlArg(std::string_view(table))})) != SQLITE_OK)
        return false;
    return st.Step() == SQLITE_ROW;
}

int CDatabase::ConvertVersion1() {
    tr_layer_info layer{};
    layer.layerID = 1;
    layer.layerType = PAINT_LAYER;
    layer.dOrder = 1.0;
    layer.bVisible = 1;
    layer.nAlpha = 255;
    layer.bActive = 1;
    UpdateOrCreateLayer(layer);
    int m = GetMaxStroke(-1);
    if (m < 0)
        return -1;
    if (DeleteBelowStrokes(m, -1) != 0)
        return -1;
    // The stroke ids of an old file are below INT_MAX unless it was made to break us.
    if (m < INT_MAX)
        DeleteBelowEvents(m + 1);
    return 0;
}

// ---- Statement helpers ----

int CDatabase::Exec(const std::string& sql) {
    CSqlStatement st;
    int rc = st.Prepare(m_pDB, sql);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int CDatabase::QueueWrite(STORE_WRITE write) {
    if (!IsOpen())
        return -1;
    if (m_threadSave.joinable()) {
        m_queue.PutWrite(std::move(write));
        return 0;
    }
    // Opening: the caller goes on only when the change is in the file.
    std::lock_guard<std::mutex> lock(m_mutexWrite);
    std::string failure;
    if (Exec("BEGIN TRANSACTION;") != SQLITE_OK || RunWrite(write) != 0) {
        failure = ErrorMessage();
        if (!sqlite3_get_autocommit(m_pDB))
            Exec("ROLLBACK;");
    } else if (CommitBatch(failure)) {
        return 0;
    }
    ReportWriteFailure(failure.c_str());
    return -1;
}

int CDatabase::RunWrite(const STORE_WRITE& write) {
    switch (write.kind) {
    case STORE_WRITE::LAYER_ROW:
        return WriteLayerRow(write.layer);
    case STORE_WRITE::CELLS_COMPACTED:
        return CompactCells(write.a);
    case STORE_WRITE::HISTORY_POSITION:
        return WriteHistoryPosition(write.a);
    case STORE_WRITE::CELLS_ABOVE_CUT:
        if (write.a == INT_MIN)
            return DeleteAllCells();
        return Exec(write.sql) == SQLITE_OK ? 0 : -1;
    case STORE_WRITE::SCHEMA:
        for (const char* sql : kCreateStatements)
            if (Exec(sql) != SQLITE_OK)
                return -1;
        return 0;
    default:
        return Exec(write.sql) == SQLITE_OK ? 0 : -1;
    }
}

int CDatabase::DeleteAllCells() {
    // SQLite drops a table's rows page by page only when no pre-update hook watches them; row by row it reads
    // every snapshot's pages first. The snapshot index is told instead: it is built again from the file.
    // The system SQLite overwrites freed pages with zeros by default, which for a whole table of snapshots
    // writes (and journals) all of it once more; the freed pages of the snapshots' overflow chains are left as
    // they are instead. Every other delete keeps the connection's setting.
    int secure = -1;
    {
        CSqlStatement st;
        if (st.Prepare(m_pDB, "PRAGMA secure_delete") == SQLITE_OK && st.Step() == SQLITE_ROW)
            secure = st.ColumnInt(0);
    }
    if (secure > 0)
        Exec("PRAGMA secure_delete = FAST;");
    sqlite3_preupdate_hook(m_pDB, nullptr, nullptr);
    const int rc = Exec("DELETE FROM StrokesDataInfo;");
    sqlite3_preupdate_hook(m_pDB, &CDatabase::OnPreUpdate, m_pStrokeIndex.get());
    if (secure > 0)
        Exec("PRAGMA secure_delete = " + std::to_string(secure) + ";");
    if (StrokeRowIndex* index = m_pStrokeIndex.get()) {
        std::lock_guard<std::mutex> lock(index->mutex);
        if (index->state == StrokeRowIndex::State::Building)
            index->rolledBackWhileBuilding = true;
        else if (index->state == StrokeRowIndex::State::Built)
            index->Clear(StrokeRowIndex::State::Empty);
        // The transaction's earlier changes are gone with the rows.
        index->staged.clear();
    }
    return rc == SQLITE_OK ? 0 : -1;
}

int CDatabase::DiscardQueuedWrites() {
    if (!IsOpen())
        return -1;
    m_queue.DropPending();
    // The highest layer ids known may come from rows that were dropped: they are read again.
    m_pLayerIDsOf = nullptr;
    return 0;
}

int CDatabase::WriteLayerRow(const tr_layer_info& layer) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, kInsertLayer) != SQLITE_OK)
        return -1;
    st.BindInt(1, layer.layerID);
    st.BindInt(2, layer.layerType);
    st.BindDouble(3, layer.dOrder);
    const int32_t rest[11] = {layer.bVisible, layer.nOffsetX, layer.nOffsetY, layer.nAlpha,
                              layer.nMethod,  layer.bActive,  layer.bDelete,  layer.nLeft,
                              layer.nTop,     layer.nWidth,   layer.nHeight};
    for (int i = 0; i < 11; ++i)
        st.BindInt(4 + i, rest[i]);
    return st.Step() == SQLITE_DONE ? 0 : -1;
}

int CDatabase::CompactCells(int strokeID) {
    // The snapshots written before this point are all in the file: the save thread writes in order.
    CSqlStatement st;
    if (st.Prepare(m_pDB, FormatSql("SELECT MAX(StrokeID), posX,  posY FROM StrokesDataInfo WHERE StrokeID <= %d  "
                                    "group by posX, posY",
                                    {SqlInt(strokeID)})) != SQLITE_OK)
        return -1;
    MAX_STROKE_MAP map;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
        map[STROKE_POSXY{st.ColumnInt(1), st.ColumnInt(2)}] = st.ColumnInt(0);
    if (rc != SQLITE_DONE)
        return -1;
    st.Finalize();
    for (const auto& [pos, stroke] : map) {
        if (Exec(FormatSql("delete from StrokesDataInfo where StrokeID <> %d AND posX = %d AND posY =%d",
                           {SqlInt(stroke), SqlInt(pos.posX), SqlInt(pos.posY)})) != SQLITE_OK)
            return -1;
    }
    return 0;
}

int CDatabase::QueryIntOr(const std::string& sql, int noValue) {
    if (!IsOpen())
        return -1;
    int value = noValue;
    return QueryInt(sql, value) < 0 ? -1 : value;
}

int CDatabase::QueryInt(const std::string& sql, int& value) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK)
        return -1;
    if (st.Step() != SQLITE_ROW)
        return 1;
    if (st.IsNull(0))
        return 1;
    value = st.ColumnInt(0);
    return 0;
}

void CDatabase::ReadEvent(const CSqlStatement& st, EVENT_INFO& event) {
    event.EventIndex = st.ColumnInt(0);
    event.Time = st.ColumnFloat(1);
    event.EventClass = st.ColumnInt(2);
    event.StrokeID = st.ColumnInt(3);
    event.Para1 = st.ColumnFloat(4);
    event.Para2 = st.ColumnFloat(5);
    event.Para3 = st.ColumnFloat(6);
    event.Para4 = st.ColumnFloat(7);
    event.Para5 = st.ColumnFloat(8);
    event.Para6 = st.ColumnFloat(9);
    event.Para7 = st.ColumnFloat(10);
    event.Para8 = st.ColumnFloat(11);
    event.Para9 = st.ColumnFloat(12);
    event.FileName = st.ColumnText(13);
    event.FileNameFrom = st.ColumnText(14);
}

// 1 found (event filled), 0 none (event unchanged), -1 not prepared.
int CDatabase::QueryEvent(const std::string& sql, EVENT_INFO& event) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK)
        return -1;
    if (st.Step() != SQLITE_ROW)
        return 0;
    ReadEvent(st, event);
    return 1;
}
