// The snapshot index follows the connection's row changes through the pre-update hook, which the
// system SQLite is built with.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "CDatabase.h"

#include "FloatToInt.h"
#include "CSqlStatement.h"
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

// Items the save thread writes in one transaction (8 MiB of cells at most): big enough to keep up with a
// plain SQLite loop, small enough that a layer write waiting for the batch is not held up long.
constexpr std::size_t kBatchCells = 512;
constexpr std::size_t kBatchEvents = 512;

// A failed batch is retried after a pause that doubles each time, so a full disk is not hammered and the
// work still reaches the file within seconds of the disk having room again.
constexpr std::chrono::milliseconds kFirstRetryPause{10};
constexpr std::chrono::milliseconds kLongestRetryPause{2000};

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

const char* const kInsertCell =
    "INSERT OR REPLACE INTO StrokesDataInfo(StrokeID,posX,posY,layerID, getData) VALUES(?,?,?,?,?);";
const char* const kInsertEvent =
    "INSERT OR REPLACE INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID , FileName, Para1, Para2, Para3, "
    "Para4, Para5, Para6, Para7, Para8,Para9, FileNameFrom) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
const char* const kInsertLayer =
    "INSERT OR REPLACE INTO Layer(layerID , layerType, dOrder ,bVisible ,nOffsetX ,nOffsetY ,nAlpha ,nMethod, "
    "bActive,bDelete, nLeft, nTop, nWidth, nHeight) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

const char* const kEventColumns =
    "SELECT EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, Para6, Para7, Para8, Para9, "
    "FileName, FileNameFrom FROM EventDataInfo ";
// The forward look-ups' text has no space after "Para8,".
const char* const kEventColumnsForward =
    "SELECT EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, Para6, Para7, Para8,Para9, "
    "FileName, FileNameFrom FROM EventDataInfo ";
const char* const kLayerColumns =
    "SELECT layerID , layerType, dOrder ,bVisible ,nOffsetX ,nOffsetY ,nAlpha ,nMethod, bActive, bDelete, nLeft, "
    "nTop, nWidth, nHeight FROM Layer ";

// The single-cell look-ups; their numbers are bound.
const char* const kCellDirect = "SELECT getData FROM StrokesDataInfo WHERE StrokeID = %d AND posX = %d AND posY = %d";
const char* const kCellWithData =
    "SELECT StrokeID, getData FROM StrokesDataInfo WHERE StrokeID = (SELECT MAX(StrokeID) AS MAXVALUE FROM "
    "StrokesDataInfo WHERE StrokeID <= %d AND posX = %d AND posY = %d AND layerID = %d) AND posX = %d AND posY = %d";
const char* const kCellStrokeOnly =
    "SELECT StrokeID FROM StrokesDataInfo WHERE StrokeID = (SELECT MAX(StrokeID) AS MAXVALUE FROM StrokesDataInfo "
    "WHERE StrokeID <= %d AND posX = %d AND posY = %d AND layerID = %d) AND posX = %d AND posY = %d";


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

// The values bound into SQL texts: integers go through 64 bits, so "id + 1" cannot overflow.
SqlArg SqlInt(int64_t v) { return SqlArg(v); }
SqlArg SqlReal(double v) { return SqlArg(v); }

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

// Keys (StrokeID, posX, posY) of the snapshot rows with their layers, and per layer and cell the stroke ids
// of its snapshots. The connection's changes to the rows are gathered per transaction and applied when it
// commits; a rollback drops them.
struct CDatabase::StrokeRowIndex {
    enum class State { Empty, Building, Built, Unusable };
    struct Change {
        bool insert;
        int stroke, posX, posY, layer;
    };
    using Key = std::tuple<int, int, int>;

    void Apply(const Change& c) {
        const Key key{c.stroke, c.posX, c.posY};
        auto row = rows.find(key);
        if (row != rows.end()) {
            auto cell = cells.find(Key{row->second, c.posX, c.posY});
            if (cell != cells.end()) {
                cell->second.erase(c.stroke);
                if (cell->second.empty())
                    cells.erase(cell);
            }
            rows.erase(row);
        }
        if (c.insert) {
            rows.emplace(key, c.layer);
            cells[Key{c.layer, c.posX, c.posY}].insert(c.stroke);
        }
    }
    void Clear(State next) {
        rows.clear();
        cells.clear();
        staged.clear();
        gathered.clear();
        state = next;
    }

    std::mutex mutex;
    State state = State::Empty;
    bool rolledBackWhileBuilding = false;
    // Where the four columns are in this file's rows (an upgraded file has layerID last).
    int columns[4] = {0, 1, 2, 3};
    long long dataVersion = -1;
    std::map<Key, int> rows;               // (StrokeID, posX, posY) -> layerID
    std::map<Key, std::set<int>> cells;    // (layerID, posX, posY) -> StrokeIDs
    std::vector<Change> staged;            // the open transaction's changes
    std::vector<Change> gathered;          // committed while the index was being built
};

namespace {

// A column value as an int; false for anything else (NULL, text, real, out of range).
bool PlainInt(sqlite3_value* value, int& out) {
    if (!value || sqlite3_value_type(value) != SQLITE_INTEGER)
        return false;
    const sqlite3_int64 v = sqlite3_value_int64(value);
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    return true;
}

}  // namespace

void CDatabase::OnPreUpdate(void* context, sqlite3* db, int op, const char* dbName, const char* table, sqlite3_int64,
                            sqlite3_int64) {
    if (sqlite3_stricmp(dbName, "main") != 0 || sqlite3_stricmp(table, "StrokesDataInfo") != 0)
        return;
    auto* index = static_cast<StrokeRowIndex*>(context);
    std::lock_guard<std::mutex> lock(index->mutex);
    if (index->state != StrokeRowIndex::State::Built && index->state != StrokeRowIndex::State::Building)
        return;
    auto read = [&](bool newRow, StrokeRowIndex::Change& change) {
        int values[4];
        for (int i = 0; i < 4; ++i) {
            sqlite3_value* value = nullptr;
            const int rc = newRow ? sqlite3_preupdate_new(db, index->columns[i], &value)
                                  : sqlite3_preupdate_old(db, index->columns[i], &value);
            if (rc != SQLITE_OK || !PlainInt(value, values[i]))
                return false;
        }
        change = StrokeRowIndex::Change{newRow, values[0], values[1], values[2], values[3]};
        return true;
    };
    StrokeRowIndex::Change change{};
    if (op == SQLITE_DELETE || op == SQLITE_UPDATE) {
        if (!read(false, change)) {
            index->Clear(StrokeRowIndex::State::Unusable);
            return;
        }
        index->staged.push_back(change);
    }
    if (op == SQLITE_INSERT || op == SQLITE_UPDATE) {
        if (!read(true, change)) {
            index->Clear(StrokeRowIndex::State::Unusable);
            return;
        }
        index->staged.push_back(change);
    }
}

int CDatabase::OnCommit(void* context) {
    auto* index = static_cast<StrokeRowIndex*>(context);
    std::lock_guard<std::mutex> lock(index->mutex);
    if (index->state == StrokeRowIndex::State::Built) {
        for (const StrokeRowIndex::Change& change : index->staged)
            index->Apply(change);
    } else if (index->state == StrokeRowIndex::State::Building) {
        index->gathered.insert(index->gathered.end(), index->staged.begin(), index->staged.end());
    }
    index->staged.clear();
    return 0;
}

void CDatabase::OnRollback(void* context) {
    auto* index = static_cast<StrokeRowIndex*>(context);
    std::lock_guard<std::mutex> lock(index->mutex);
    // A statement that failed inside a transaction that then rolled back may have left its changes
    // staged; they never reached the file.
    index->staged.clear();
    if (index->state == StrokeRowIndex::State::Building)
        index->rolledBackWhileBuilding = true;
}

CDatabase::StrokeRowIndex* CDatabase::ReadyStrokeIndex() {
    StrokeRowIndex* index = m_pStrokeIndex.get();
    if (!index || !m_queue.IsEmpty() || m_queue.FailingCount() > 0) {
        // Failed writes may have left changes staged that a later commit applied without their rows.
        if (index && m_queue.FailingCount() > 0) {
            std::lock_guard<std::mutex> lock(index->mutex);
            if (index->state == StrokeRowIndex::State::Built)
                index->Clear(StrokeRowIndex::State::Empty);
        }
        return nullptr;
    }
    // Another connection's commit changes the data version; this connection's own do not.
    long long version = -1;
    {
        CSqlStatement st;
        if (st.Prepare(m_pDB, "PRAGMA data_version") != SQLITE_OK || st.Step() != SQLITE_ROW)
            return nullptr;
        version = sqlite3_column_int64(st.Get(), 0);
    }
    {
        std::lock_guard<std::mutex> lock(index->mutex);
        if (index->state == StrokeRowIndex::State::Unusable || index->state == StrokeRowIndex::State::Building)
            return nullptr;
        if (index->state == StrokeRowIndex::State::Built && index->dataVersion == version && index->staged.empty())
            return index;
        index->Clear(StrokeRowIndex::State::Building);
        index->rolledBackWhileBuilding = false;
    }
    // Read without the index's mutex: the save thread's changes arrive meanwhile through the hooks, and
    // replaying them over what was read gives the rows as they are once it is done.
    int columns[4] = {-1, -1, -1, -1};
    bool plain = true;
    std::vector<StrokeRowIndex::Change> read;
    {
        CSqlStatement st;
        if (st.Prepare(m_pDB, "SELECT name FROM pragma_table_info('StrokesDataInfo')") == SQLITE_OK) {
            const char* names[4] = {"StrokeID", "posX", "posY", "layerID"};
            for (int cid = 0; st.Step() == SQLITE_ROW; ++cid) {
                const unsigned char* name = sqlite3_column_text(st.Get(), 0);
                for (int i = 0; i < 4; ++i)
                    if (name && sqlite3_stricmp(reinterpret_cast<const char*>(name), names[i]) == 0)
                        columns[i] = cid;
            }
        }
    }
    plain = std::all_of(std::begin(columns), std::end(columns), [](int c) { return c >= 0; });
    if (plain) {
        CSqlStatement st;
        if (st.Prepare(m_pDB, "SELECT StrokeID, posX, posY, layerID FROM StrokesDataInfo") != SQLITE_OK) {
            plain = false;
        } else {
            int rc = SQLITE_DONE;
            while (plain && (rc = st.Step()) == SQLITE_ROW) {
                int v[4];
                for (int i = 0; i < 4 && plain; ++i)
                    plain = PlainInt(sqlite3_column_value(st.Get(), i), v[i]);
                if (plain)
                    read.push_back(StrokeRowIndex::Change{true, v[0], v[1], v[2], v[3]});
            }
            plain = plain && rc == SQLITE_DONE;
        }
    }
    std::lock_guard<std::mutex> lock(index->mutex);
    if (index->state != StrokeRowIndex::State::Building)
        return nullptr;  // found unusable by the hooks meanwhile
    if (!plain) {
        // A key that is not a plain integer compares as SQL does, not as an int.
        index->Clear(StrokeRowIndex::State::Unusable);
        return nullptr;
    }
    if (index->rolledBackWhileBuilding) {
        index->Clear(StrokeRowIndex::State::Empty);
        return nullptr;
    }
    std::copy(std::begin(columns), std::end(columns), index->columns);
    for (const StrokeRowIndex::Change& change : read)
        index->Apply(change);
    for (const StrokeRowIndex::Change& change : index->gathered)
        index->Apply(change);
    index->gathered.clear();
    index->dataVersion = version;
    index->state = StrokeRowIndex::State::Built;
    return index;
}

bool CDatabase::StrokesInfoFromIndex(int fromStroke, const MAX_STROKE_MAP& fromMap, int toStroke,
                                     MAX_STROKE_MAP& outMap, int layerID) {
    StrokeRowIndex* index = ReadyStrokeIndex();
    if (!index)
        return false;
    std::lock_guard<std::mutex> lock(index->mutex);
    if (index->state != StrokeRowIndex::State::Built)
        return false;
    MAX_STROKE_MAP result = fromMap;  // outMap may be fromMap itself
    const int low = std::min(fromStroke, toStroke), high = std::max(fromStroke, toStroke);
    // The rows with low < StrokeID <= high, in stroke order.
    const auto first = index->rows.upper_bound(StrokeRowIndex::Key{low, INT_MAX, INT_MAX});
    const auto last = index->rows.upper_bound(StrokeRowIndex::Key{high, INT_MAX, INT_MAX});
    if (toStroke < fromStroke) {
        std::set<STROKE_POSXY, stroke_posxy_cmp> undone;
        for (auto it = first; it != last; ++it)
            if (it->second == layerID)
                undone.insert(STROKE_POSXY{std::get<1>(it->first), std::get<2>(it->first)});
        for (const STROKE_POSXY& pos : undone) {
            result.erase(pos);
            auto cell = index->cells.find(StrokeRowIndex::Key{layerID, pos.posX, pos.posY});
            if (cell == index->cells.end())
                continue;
            auto newer = cell->second.upper_bound(toStroke);
            if (newer != cell->second.begin())
                result[pos] = *std::prev(newer);
        }
    } else {
        for (auto it = first; it != last; ++it)
            if (it->second == layerID)
                result[STROKE_POSXY{std::get<1>(it->first), std::get<2>(it->first)}] = std::get<0>(it->first);
    }
    outMap = std::move(result);
    return true;
}

CDatabase::CDatabase(const char* path, int cacheSize)
    : m_nQueueBound(kDefaultQueueBound), m_pInsertCell(std::make_unique<CSqlStatement>()),
      m_pInsertEvent(std::make_unique<CSqlStatement>()) {
    ConfigureSQLiteOnce();
    KeepFreedMemoryOnce();
    // One more try for a passing failure; a file that keeps failing leaves the store closed.
    if (OpenDB(path, cacheSize) != 0)
        OpenDB(path, cacheSize);
}

CDatabase::~CDatabase() {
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

int CDatabase::OpenDB(const char* path, int cacheSize) {
    if (m_pDB || !path)
        return -1;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::printf("Error1:%s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return -1;
    }
    // The store writes behind the painter; a file it cannot write would lose every stroke.
    if (sqlite3_db_readonly(db, "main") == 1) {
        std::printf("Error1:%s\n", "the document is read-only");
        sqlite3_close_v2(db);
        return -1;
    }
    m_pDB = db;
    if (!m_pStrokeIndex)
        m_pStrokeIndex = std::make_unique<StrokeRowIndex>();
    sqlite3_preupdate_hook(db, &CDatabase::OnPreUpdate, m_pStrokeIndex.get());
    sqlite3_commit_hook(db, &CDatabase::OnCommit, m_pStrokeIndex.get());
    sqlite3_rollback_hook(db, &CDatabase::OnRollback, m_pStrokeIndex.get());

    // A power cut must leave the rollback journal able to undo a half-written transaction.
    Exec(g_bSyncWrites ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
    Exec(FormatSql("PRAGMA cache_size = %d", {SqlInt(cacheSize)}));

    // Nothing is written to a file before it is known to be a document: another program's database
    // must come out of a mistaken open exactly as it went in.
    if (!IsDocumentOrEmpty()) {
        CloseDB();
        return -1;
    }
    int version = GetVersion();
    if (version < 0) {
        CloseDB();
        return -1;
    }
    for (const char* sql : kCreateStatements) {
        if (Exec(sql) != SQLITE_OK) {
            std::printf("Error1:%s\n", ErrorMessage());
            CloseDB();
            return -1;
        }
    }
    if (version == 1 && ConvertVersion1() != 0) {
        CloseDB();
        return -1;
    }
    try {
        m_threadSave = std::thread(&CDatabase::SaveThread, this);
    } catch (const std::system_error& e) {
        std::printf("Error1:%s\n", e.what());
        CloseDB();
        return -1;
    }
    return 0;
}

int CDatabase::GetVersion() {
    // Whether the table exists; false when the probe fails or answers with another name.
    auto probe = [this](const char* sql, const char* name, bool& found) {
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
    };
    auto alter = [this](const char* sql) {
        if (Exec(sql) == SQLITE_OK)
            return true;
        std::printf("Error1:%s\n", ErrorMessage());
        return false;
    };

    bool hasStrokes = false;
    if (!probe("SELECT name FROM sqlite_master WHERE type='table' AND name='StrokesDataInfo';", "StrokesDataInfo",
               hasStrokes))
        return -1;
    if (!hasStrokes)
        return 0;
    bool hasLayer = false;
    if (!probe("SELECT name FROM sqlite_master WHERE type='table' AND name='Layer';", "Layer", hasLayer))
        return -1;
    int version = hasLayer ? 2 : 1;
    if (version == 1 && !alter("ALTER TABLE StrokesDataInfo ADD COLUMN layerID INTEGER default 1;"))
        return -1;

    if (TableExisted("EventDataInfo")) {
        if (!ColumnExisted("EventDataInfo", "Para7")) {
            if (!alter("ALTER TABLE EventDataInfo ADD COLUMN Para7 Double default 0.0;") ||
                !alter("ALTER TABLE EventDataInfo ADD COLUMN Para8 Double default 0.0;"))
                return -1;
        }
        if (!ColumnExisted("EventDataInfo", "Para9") &&
            !alter("ALTER TABLE EventDataInfo ADD COLUMN Para9 Double default 0.0;"))
            return -1;
        if (!ColumnExisted("EventDataInfo", "FileNameFrom") &&
            !alter("ALTER TABLE EventDataInfo ADD COLUMN FileNameFrom VARCHAR"))
            return -1;
    }
    if (hasLayer) {
        if (!ColumnExisted("Layer", "layerType") && !alter("ALTER TABLE Layer ADD COLUMN layerType INTEGER default 0;"))
            return -1;
        if (!ColumnExisted("Layer", "nWidth")) {
            if (!alter("ALTER TABLE Layer ADD COLUMN nWidth INTEGER default 0;") ||
                !alter("ALTER TABLE Layer ADD COLUMN nHeight INTEGER default 0;") ||
                !alter("ALTER TABLE Layer ADD COLUMN nLeft INTEGER default 0;") ||
                !alter("ALTER TABLE Layer ADD COLUMN nTop INTEGER default 0;"))
                return -1;
        }
    }
    return version;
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

bool CDatabase::IsDocumentOrEmpty() {
    int objects = 0;
    if (QueryInt("SELECT count(*) FROM sqlite_master", objects) != 0) {
        std::printf("Error1:%s\n", ErrorMessage()); // not a database SQLite can read
        return false;
    }
    if (objects == 0)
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
    default:
        return Exec(write.sql) == SQLITE_OK ? 0 : -1;
    }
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

// ---- Write path ----

int CDatabase::SaveCellInfo(const unsigned char* data, int posX, int posY, int strokeID, int layerID) {
    if (!IsOpen() || !data)
        return -1;
    m_queue.PutCell(data, posX, posY, strokeID, layerID);
    return 0;
}

int CDatabase::SaveCellInfo(CCellBuffer cell, int posX, int posY, int strokeID, int layerID) {
    if (!IsOpen() || !cell)
        return -1;
    m_queue.PutCell(std::move(cell), posX, posY, strokeID, layerID);
    return 0;
}

int CDatabase::SaveCellInfos(std::vector<CSaveQueue::CELL_PUT>& cells) {
    if (!IsOpen())
        return -1;
    // A null buffer would stand for no cell at all: those are left out, as SaveCellInfo refuses them.
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const CSaveQueue::CELL_PUT& c) { return !c.cell; }),
                cells.end());
    m_queue.PutCells(cells);
    return 0;
}

int CDatabase::SaveEventInfo(const EVENT_INFO& event) {
    if (!IsOpen())
        return -1;
    m_queue.PutEvent(event);
    return 0;
}

int CDatabase::WaitFinfishSaving() {
    if (m_threadSave.joinable())
        m_queue.WaitUntilSaved();
    return 1;
}

bool CDatabase::BeSaved() { return m_queue.IsEmpty(); }

int CDatabase::SaveThread(CDatabase* store) {
    store->SaveInThread();
    return 0;
}

int CDatabase::SaveInThread() {
    CSaveQueue::BATCH batch;
    std::chrono::milliseconds pause = kFirstRetryPause;
    while (m_queue.TakeBatch(batch, kBatchCells, kBatchEvents)) {
        const bool finalTry = m_queue.IsExitSignalled();
        const bool written = WriteBatch(batch);
        m_queue.FinishBatch(batch);
        if (written) {
            pause = kFirstRetryPause;
            continue;
        }
        // The store is closing and the disk still refuses the items: nobody is left to write them.
        if (finalTry) {
            const std::size_t lost = m_queue.DropAll();
            ReportWriteFailure(("closed with " + std::to_string(lost) + " items unwritten").c_str());
            break;
        }
        m_queue.PauseBeforeRetry(pause);
        pause = std::min(pause * 2, kLongestRetryPause);
    }
    return 0;
}

void CDatabase::ReportWriteFailure(const char* message) {
    std::printf("Error5:%s\n", message);
    std::fflush(stdout);
}

int CDatabase::WriteCell(const CSaveQueue::BATCH_CELL& cell) {
    CSqlStatement& st = *m_pInsertCell;
    if (!st.IsPrepared() && st.Prepare(m_pDB, kInsertCell) != SQLITE_OK)
        return -1;
    st.BindInt(1, cell.key.StrokeID);
    st.BindInt(2, cell.key.posX);
    st.BindInt(3, cell.key.posY);
    st.BindInt(4, cell.layerID);
    st.BindStaticBlob(5, cell.pData, static_cast<int>(CELL_BYTES));
    int rc = st.Step();
    st.Reset();
    return rc == SQLITE_DONE ? 0 : -1;
}

int CDatabase::SaveEventInfoInThread(const EVENT_INFO& event) {
    CSqlStatement& st = *m_pInsertEvent;
    if (!st.IsPrepared() && st.Prepare(m_pDB, kInsertEvent) != SQLITE_OK)
        return -1;
    st.BindInt(1, event.EventIndex);
    st.BindDouble(2, event.Time);
    st.BindInt(3, event.EventClass);
    st.BindInt(4, event.StrokeID);
    st.BindText(5, event.FileName);
    const float paras[9] = {event.Para1, event.Para2, event.Para3, event.Para4, event.Para5,
                            event.Para6, event.Para7, event.Para8, event.Para9};
    for (int i = 0; i < 9; ++i)
        st.BindDouble(6 + i, paras[i]);
    st.BindText(15, event.FileNameFrom);
    int rc = st.Step();
    st.Reset();
    return rc == SQLITE_DONE ? 0 : -1;
}

bool CDatabase::WriteBatch(CSaveQueue::BATCH& batch) {
    // Every other writer takes this mutex too, so the transaction holds the save thread's rows alone and
    // rolling it back touches nobody else's work.
    std::lock_guard<std::mutex> lock(m_mutexWrite);
    std::string failure;
    // The batch reaches the file whole or not at all, so the file always holds a prefix of the queue;
    // nothing after a failed item is tried, as it may depend on it (a cut after the cells it removes).
    bool ok = Exec("BEGIN TRANSACTION;") == SQLITE_OK;
    std::size_t cell = 0, event = 0;
    for (const CSaveQueue::BATCH_PART& part : batch.parts) {
        for (; ok && cell < part.cellEnd; ++cell)
            ok = WriteCell(batch.cells[cell]) == 0;
        for (; ok && event < part.eventEnd; ++event)
            ok = SaveEventInfoInThread(batch.events[event].event) == 0;
        if (ok && part.writeIndex >= 0)
            ok = RunWrite(batch.writes[part.writeIndex].write) == 0;
        if (!ok)
            break;
    }
    if (!ok) {
        failure = ErrorMessage();
        if (!sqlite3_get_autocommit(m_pDB))
            Exec("ROLLBACK;");
    } else if (CommitBatch(failure)) {
        for (CSaveQueue::BATCH_CELL& c : batch.cells)
            c.written = true;
        for (CSaveQueue::BATCH_EVENT& e : batch.events)
            e.written = true;
        for (CSaveQueue::BATCH_WRITE& w : batch.writes)
            w.written = true;
        return true;
    }
    MarkUnwritten(batch);
    ReportWriteFailure(failure.c_str());
    return false;
}

bool CDatabase::CommitBatch(std::string& failure) {
    int rc = Exec("COMMIT;");
    // A reader elsewhere can hold the file for a moment; give it time before the batch is retried.
    for (int tries = 0; rc != SQLITE_OK && (rc & 0xff) == SQLITE_BUSY && tries < 1000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rc = Exec("COMMIT;");
    }
    if (rc == SQLITE_OK)
        return true;
    if (failure.empty())
        failure = ErrorMessage();
    Exec("ROLLBACK;");
    return false;
}

void CDatabase::MarkUnwritten(CSaveQueue::BATCH& batch) {
    for (CSaveQueue::BATCH_CELL& cell : batch.cells)
        cell.written = false;
    for (CSaveQueue::BATCH_EVENT& item : batch.events)
        item.written = false;
    for (CSaveQueue::BATCH_WRITE& item : batch.writes)
        item.written = false;
}

// ---- Cells and strokes ----

int CDatabase::GetCellInfoDirect(unsigned char* dst, int posX, int posY, int strokeID) {
    if (!dst || !IsOpen())
        return -1;
    if (m_queue.FindCell(posX, posY, strokeID, dst))
        return 0;
    return ReadCellDirect(dst, posX, posY, strokeID);
}

CCellBuffer CDatabase::GetCellBufferDirect(int posX, int posY, int strokeID) {
    if (!IsOpen())
        return CCellBuffer();
    if (CCellBuffer queued = m_queue.FindCellBuffer(posX, posY, strokeID))
        return queued;
    CCellBuffer cell = CCellBuffer::Allocate();
    if (ReadCellDirect(cell.Data(), posX, posY, strokeID) != 0)
        return CCellBuffer();
    return cell;
}

int CDatabase::ReadCellDirect(unsigned char* dst, int posX, int posY, int strokeID) {
    // The file's snapshots above a queued cut are as good as gone.
    if (strokeID > m_queue.LowestQueuedCut())
        return -1;
    static const std::string sql = SqlWithParameters(kCellDirect);
    CPooledStatement st(m_poolStatements, m_pDB, CStatementPool::CELL_DIRECT, sql);
    if (!st.IsPrepared()) {
        std::printf("Error2:%s", ErrorMessage());
        return -1;
    }
    st->BindInt(1, strokeID);
    st->BindInt(2, posX);
    st->BindInt(3, posY);
    if (st->Step() != SQLITE_ROW)
        return -1;
    const unsigned char* cell = st->ColumnCell(0);
    if (!cell)
        return -1;
    std::memcpy(dst, cell, CELL_BYTES);
    return 0;
}

int CDatabase::GetCellInfo(unsigned char* dst, int posX, int posY, int strokeID, int layerID, int* outStroke) {
    if (!IsOpen())
        return -1;
    // A queued snapshot is newer than the file's row under the same key and may not be in the file yet.
    const int queued = m_queue.FindNewestCell(posX, posY, strokeID, layerID, dst);
    auto useQueued = [&] {
        if (queued < 0)
            return -1;
        if (outStroke)
            *outStroke = queued;
        return 0;
    };
    if (queued == strokeID)
        return useQueued();
    // Read after the queue: a cut still queued then was queued at the earlier look, with every snapshot
    // queued after it. The file's snapshots above it are as good as gone.
    const int cut = m_queue.LowestQueuedCut();

    static const std::string withData = SqlWithParameters(kCellWithData);
    static const std::string strokeOnly = SqlWithParameters(kCellStrokeOnly);
    for (int64_t below = std::min(strokeID, cut);;) {
        CPooledStatement st(m_poolStatements, m_pDB, dst ? CStatementPool::CELL_WITH_DATA : CStatementPool::CELL_STROKE_ONLY,
                            dst ? withData : strokeOnly);
        if (!st.IsPrepared()) {
            std::printf("Error3:%s", ErrorMessage());
            return useQueued();
        }
        st->BindInt64(1, below);
        st->BindInt(2, posX);
        st->BindInt(3, posY);
        st->BindInt(4, layerID);
        st->BindInt(5, posX);
        st->BindInt(6, posY);
        if (st->Step() != SQLITE_ROW)
            return useQueued();
        const int stored = st->ColumnInt(0);
        if (queued >= stored)
            return useQueued();
        // A queued write of this key for another layer is about to replace the row.
        int queuedLayer = 0;
        if (m_queue.FindCellLayer(posX, posY, stored, queuedLayer) && queuedLayer != layerID) {
            below = int64_t(stored) - 1;
            if (below <= queued)
                return useQueued();
            continue;
        }
        if (dst) {
            const unsigned char* cell = st->ColumnCell(1);
            if (!cell)
                return -1; // the newest snapshot is unreadable: the cell is empty at this stroke id
            std::memcpy(dst, cell, CELL_BYTES);
        }
        if (outStroke)
            *outStroke = stored;
        return 0;
    }
}

int CDatabase::GetMaxStroke(int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    if (layerID == -1)
        return QueryIntOr("SELECT MAX(StrokeID) AS MAXVALUE FROM StrokesDataInfo", 0);
    return QueryIntOr(FormatSql("SELECT StrokeID FROM  StrokesDataInfo WHERE StrokeID = (SELECT MAX(StrokeID) AS "
                                "MAXVALUE FROM StrokesDataInfo where layerID = %d)",
                                {SqlInt(layerID)}), -1);
}

int CDatabase::GetMaxStrokesInfo(int strokeID, MAX_STROKE_MAP& map, int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    std::string sql = layerID < 0 ? FormatSql("SELECT MAX(StrokeID), posX,  posY FROM StrokesDataInfo WHERE StrokeID "
                                              "<= %d  group by posX, posY",
                                              {SqlInt(strokeID)})
                                  : FormatSql("SELECT MAX(StrokeID), posX,  posY FROM StrokesDataInfo WHERE StrokeID "
                                              "<= %d  AND layerID = %d group by posX, posY",
                                              {SqlInt(strokeID), SqlInt(layerID)});
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK)
        return -1;
    while (st.Step() == SQLITE_ROW)
        map[STROKE_POSXY{st.ColumnInt(1), st.ColumnInt(2)}] = st.ColumnInt(0);
    return 0;
}

int CDatabase::GetStrokesInfoFrom(int fromStroke, const MAX_STROKE_MAP& fromMap, int toStroke, MAX_STROKE_MAP& outMap,
                                  int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    if (toStroke == fromStroke) {
        outMap = fromMap;
        return 0;
    }
    if (StrokesInfoFromIndex(fromStroke, fromMap, toStroke, outMap, layerID))
        return 0;
    MAX_STROKE_MAP result = fromMap; // outMap may be fromMap itself
    CSqlStatement st;
    if (toStroke < fromStroke) {
        if (st.Prepare(m_pDB, FormatSql("SELECT StrokeID, posX, posY FROM StrokesDataInfo WHERE StrokeID > %d AND "
                                        "StrokeID <= %d AND layerID = %d order by StrokeID",
                                        {SqlInt(toStroke), SqlInt(fromStroke), SqlInt(layerID)})) != SQLITE_OK)
            return -1;
        std::set<STROKE_POSXY, stroke_posxy_cmp> undone;
        while (st.Step() == SQLITE_ROW)
            undone.insert(STROKE_POSXY{st.ColumnInt(1), st.ColumnInt(2)});
        st.Finalize();
        for (const STROKE_POSXY& pos : undone) {
            result.erase(pos);
            int stroke = -1;
            if (GetCellInfo(nullptr, pos.posX, pos.posY, toStroke, layerID, &stroke) == 0)
                result[pos] = stroke;
        }
    } else {
        if (st.Prepare(m_pDB, FormatSql("SELECT StrokeID, posX, posY FROM StrokesDataInfo WHERE StrokeID > %d AND "
                                        "StrokeID < %d AND layerID = %d order by StrokeID",
                                        {SqlInt(fromStroke), SqlInt(int64_t(toStroke) + 1), SqlInt(layerID)})) != SQLITE_OK)
            return -1;
        while (st.Step() == SQLITE_ROW)
            result[STROKE_POSXY{st.ColumnInt(1), st.ColumnInt(2)}] = st.ColumnInt(0);
    }
    outMap = std::move(result);
    return 0;
}

namespace {
const char* const kBoundColumns = "SELECT MIN(PosX) AS MINPosX, MIN(PosY) AS MINPosY, MAX(PosX) AS MAXPosX,MAX(PosY) "
                                  "AS MAXPosY FROM StrokesDataInfo ";
}

int CDatabase::GetBoundRect(int& outMinX, int& outMinY, int& outMaxX, int& outMaxY, int layerID, int strokeID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    std::string sql = kBoundColumns;
    if (layerID != -1) {
        sql += FormatSql(" WHERE layerID = %d ", {SqlInt(layerID)});
        if (strokeID != -1)
            sql += FormatSql(" AND StrokeID <= %d ", {SqlInt(strokeID)});
    } else if (strokeID != -1) {
        sql += FormatSql(" WHERE StrokeID <= %d ", {SqlInt(strokeID)});
    }
    return QueryBoundRect(sql, outMinX, outMinY, outMaxX, outMaxY);
}

int CDatabase::GetStrokeBoundRect(int strokeID, int& outMinX, int& outMinY, int& outMaxX, int& outMaxY) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryBoundRect(kBoundColumns + FormatSql("WHERE StrokeID = %d", {SqlInt(strokeID)}), outMinX, outMinY,
                          outMaxX, outMaxY);
}

int CDatabase::QueryBoundRect(const std::string& sql, int& outMinX, int& outMinY, int& outMaxX, int& outMaxY) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK)
        return -1;
    outMinX = outMinY = outMaxX = outMaxY = 0;
    if (st.Step() == SQLITE_ROW) {
        outMinX = st.ColumnInt(0);
        outMinY = st.ColumnInt(1);
        outMaxX = st.ColumnInt(2);
        outMaxY = st.ColumnInt(3);
    }
    return 0;
}

int CDatabase::DeleteAboveStrokes(int strokeID) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::CELLS_ABOVE_CUT;
    write.sql = FormatSql("DELETE FROM StrokesDataInfo WHERE StrokeID > %d", {SqlInt(strokeID)});
    write.a = strokeID;
    return QueueWrite(std::move(write));
}

int CDatabase::DeleteBelowStrokes(int strokeID, int layerID) {
    // The deletes are not limited to a layer, so compacting one layer would drop other layers' cells.
    if (!IsOpen() || layerID != -1)
        return -1;
    STORE_WRITE write;
    write.kind = STORE_WRITE::CELLS_COMPACTED;
    write.a = strokeID;
    return QueueWrite(std::move(write));
}

int CDatabase::CopyLayer(int fromLayerID, int toLayerID) {
    if (fromLayerID == toLayerID)
        return 0;
    if (!IsOpen())
        return -1;
    int maxStroke = GetMaxStroke(-1);
    if (maxStroke < 0 || maxStroke == INT_MAX)
        return -1;
    int newStroke = maxStroke + 1;
    int sourceStroke = GetMaxStroke(fromLayerID);
    if (sourceStroke < 0)
        return -1;
    std::vector<tr_layer_info> vectorLayerInfo;
    if (GetLayerInfo(fromLayerID, vectorLayerInfo) != 0 || vectorLayerInfo.empty())
        return -1;
    MAX_STROKE_MAP map;
    if (GetMaxStrokesInfo(sourceStroke, map, fromLayerID) != 0)
        return -1;
    for (const auto& [pos, stroke] : map) {
        // An unreadable snapshot is an empty cell, and empty cells are not copied.
        if (CCellBuffer cell = GetCellBufferDirect(pos.posX, pos.posY, stroke))
            SaveCellInfo(std::move(cell), pos.posX, pos.posY, newStroke, toLayerID);
    }
    return 0;
}

int CDatabase::PasteImageDataToLayer(int x, int y, int layerID, const unsigned char* data, int width, int height,
                                     int strokeID) {
    if (!IsOpen() || !data || width <= 0 || height <= 0)
        return -1;
    const int64_t x0 = x, y0 = y;
    // Both ends included, so an edge on a multiple of 64 also visits the cells just beyond the image.
    const int firstCol = CellOfPixel(x0), lastCol = CellOfPixel(x0 + width);
    const int firstRow = CellOfPixel(y0), lastRow = CellOfPixel(y0 + height);
    MAX_STROKE_MAP map;
    if (GetMaxStrokesInfo(strokeID, map, layerID) != 0)
        return -1;
    std::unique_ptr<unsigned char[]> cell(new unsigned char[CELL_BYTES]);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            auto it = map.find(STROKE_POSXY{col, row});
            // An unreadable snapshot counts as an empty cell.
            bool fresh = it == map.end() || GetCellInfoDirect(cell.get(), col, row, it->second) != 0;
            bool replace = fresh || (col == firstCol && (x & 63) != 0);
            if (fresh)
                std::memset(cell.get(), 0, CELL_BYTES);
            for (int r = 0; r < CELL_SIDE; ++r) {
                const int64_t iy = int64_t(row) * CELL_SIDE + r - y0;
                if (iy < 0 || iy >= height)
                    continue;
                for (int c = 0; c < CELL_SIDE; ++c) {
                    const int64_t ix = int64_t(col) * CELL_SIDE + c - x0;
                    if (ix < 0 || ix >= width)
                        continue;
                    const unsigned char* src = data + (iy * width + ix) * 4;
                    unsigned char* dst = cell.get() + (r * CELL_SIDE + c) * 4;
                    if (replace) {
                        std::memcpy(dst, src, 4);
                    } else if (src[3] != 0) {
                        // The cell over the image.
                        const int a = dst[3];
                        for (int k = 0; k < 3; ++k)
                            dst[k] = static_cast<unsigned char>(std::min(255, dst[k] + ((src[k] * (255 - a)) >> 8)));
                        dst[3] = static_cast<unsigned char>(255 - (((255 - src[3]) * (255 - a)) >> 8));
                    }
                }
            }
            SaveCellInfo(cell.get(), col, row, strokeID, layerID);
        }
    }
    return 0;
}

int CDatabase::GetMinStroke(int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return layerID == -1 ? QueryIntOr("SELECT MIN(StrokeID) AS MINVALUE FROM StrokesDataInfo", 0)
                         : QueryIntOr(FormatSql("SELECT MIN(StrokeID) AS MINVALUE FROM StrokesDataInfo where layerID = %d",
                                                {SqlInt(layerID)}),
                                      0);
}

int CDatabase::GetStrokeInfo(int strokeID, bool withData, STROKE_CELL_MAP& cells) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    CSqlStatement st;
    if (st.Prepare(m_pDB, FormatSql(withData ? "SELECT posX, posY, getData FROM StrokesDataInfo WHERE StrokeID = %d"
                                             : "SELECT posX, posY FROM StrokesDataInfo WHERE StrokeID = %d",
                                    {SqlInt(strokeID)})) != SQLITE_OK)
        return -1;
    while (st.Step() == SQLITE_ROW) {
        STROKE_POS key{strokeID, st.ColumnInt(0), st.ColumnInt(1)};
        std::unique_ptr<unsigned char[]> copy;
        if (withData) {
            const unsigned char* cell = st.ColumnCell(2);
            if (!cell)
                continue; // an empty cell
            copy.reset(new unsigned char[CELL_BYTES]);
            std::memcpy(copy.get(), cell, CELL_BYTES);
        }
        cells[key] = std::move(copy);
    }
    return 0;
}

int CDatabase::GetStrokeLayerID(int strokeID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryIntOr(FormatSql("SELECT layerID FROM StrokesDataInfo WHERE StrokeID = %d ", {SqlInt(strokeID)}), -1);
}

int CDatabase::GetLastStroke(int strokeID, int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryIntOr(FormatSql("SELECT MAX(StrokeID) FROM StrokesDataInfo WHERE StrokeID < %d AND layerID = %d",
                                {SqlInt(strokeID), SqlInt(layerID)}), 0);
}

int CDatabase::GetNextStroke(int strokeID, int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryIntOr(FormatSql("SELECT MIN(StrokeID) FROM StrokesDataInfo WHERE StrokeID > %d AND layerID = %d",
                                {SqlInt(strokeID), SqlInt(layerID)}), 0);
}

sqlite3_stmt* CDatabase::BeginGetCellsInfo(int strokeID, const XR_RECT& rect) {
    if (!IsOpen())
        return nullptr;
    WaitFinfishSaving();
    std::string sql = FormatSql("SELECT MAX(StrokeID), posX,  posY, getData FROM StrokesDataInfo WHERE StrokeID <= %d "
                                "AND posX>= %d AND posX <= %d AND posY >= %d AND posY <= %d group by posX, posY",
                                {SqlInt(strokeID), SqlInt(rect.left), SqlInt(int64_t(rect.left) + rect.width), SqlInt(rect.top),
                                 SqlInt(int64_t(rect.top) + rect.height)});
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_pDB, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::printf("Error0:%s", ErrorMessage());
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

int CDatabase::GetNextCellsInfo(sqlite3_stmt* statement, std::vector<CELL_ITEM>& items, int count,
                                std::mutex& vectorMutex, std::mutex& cancelMutex) {
    // A finished read has run but is no longer busy; stepping it again would start it over.
    if (!statement || (!sqlite3_stmt_busy(statement) && sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0) > 0))
        return 0;
    int appended = 0;
    while (appended < count) {
        // Whoever started the read keeps this mutex locked; releasing it cancels.
        if (cancelMutex.try_lock()) {
            cancelMutex.unlock();
            return -1;
        }
        if (sqlite3_step(statement) != SQLITE_ROW)
            break;
        if (sqlite3_column_type(statement, 3) != SQLITE_BLOB ||
            static_cast<std::size_t>(sqlite3_column_bytes(statement, 3)) != CELL_BYTES)
            continue; // an empty cell
        const void* blob = sqlite3_column_blob(statement, 3);
        if (!blob)
            continue;
        std::lock_guard<std::mutex> lock(vectorMutex);
        CELL_ITEM& item = items.emplace_back();
        item.nStrokeID = sqlite3_column_int(statement, 0);
        item.posX = sqlite3_column_int(statement, 1);
        item.posY = sqlite3_column_int(statement, 2);
        std::memcpy(item.data, blob, CELL_BYTES);
        ++appended;
    }
    return appended;
}

int CDatabase::EndGetCellsInfo(sqlite3_stmt* statement) {
    sqlite3_finalize(statement);
    return 0;
}

// ---- Events ----

int CDatabase::GetLastEventInfo(EVENT_INFO& event, int index, bool skipPoints) {
    if (!IsOpen())
        return -1;
    std::string sql = kEventColumns;
    sql += skipPoints ? FormatSql("WHERE EventIndex = (SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo WHERE "
                                  "EventIndex <%d AND EventClass <> %d) ",
                                  {SqlInt(index), SqlInt(EVENT_STROKE_POINT)})
                      : FormatSql("WHERE EventIndex = (SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo WHERE "
                                  "EventIndex <%d) ",
                                  {SqlInt(index)});
    if (QueryEvent(sql, event) < 0)
        return -1;
    return event.EventIndex;
}

int CDatabase::GetNextEventInfo(EVENT_INFO& event, int index, bool skipPoints) {
    if (!IsOpen())
        return -1;
    std::string sql = kEventColumnsForward;
    sql += skipPoints ? FormatSql("WHERE EventIndex = (SELECT MIN(EventIndex) AS MINVALUE FROM EventDataInfo WHERE "
                                  "EventIndex >%d AND EventClass <> %d) ",
                                  {SqlInt(index), SqlInt(EVENT_STROKE_POINT)})
                      : FormatSql("WHERE EventIndex = %d ", {SqlInt(int64_t(index) + 1)});
    if (QueryEvent(sql, event) < 0)
        return -1;
    return event.EventIndex;
}

int CDatabase::GetMaxEventFromClass(EVENT_INFO& event, int eventClass, int layerID, int strokeID) {
    if (!IsOpen())
        return -2;
    std::string sql = kEventColumns;
    sql += FormatSql("WHERE EventIndex = (SELECT MAX(EventIndex) AS MAXVALUE FROM EventDataInfo WHERE EventClass = %d ",
                     {SqlInt(eventClass)});
    if (layerID != -1) {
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

int CDatabase::GetMaxStrokeClassFromEventIndex(int index) {
    return QueryIntOr(FormatSql("SELECT MAX(StrokeID) FROM EventDataInfo WHERE EventIndex <= %d AND (EventClass = %d OR "
                                "EventClass = %d)",
                                {SqlInt(index), SqlInt(EVENT_STROKE_END), SqlInt(EVENT_LAYER_COPIED)}), 0);
}

int CDatabase::GetEventClassFromEventIndex(int index) {
    return QueryIntOr(FormatSql("SELECT EventClass FROM EventDataInfo WHERE EventIndex = %d", {SqlInt(index)}), -1);
}

int CDatabase::DeleteAboveEvents(int index) {
    if (!IsOpen())
        return -1;
    return QueueEventWrite(FormatSql("DELETE FROM EventDataInfo WHERE EventIndex > %d AND EventClass != %d AND EventClass != "
                               "%d AND EventClass != %d AND EventClass != %d",
                               {SqlInt(index), SqlInt(EVENT_BRUSH_CREATED), SqlInt(EVENT_BRUSH_RESERVED),
                                SqlInt(EVENT_BRUSH_DESTROYED), SqlInt(EVENT_BRUSH_SETTING)}));
}

int CDatabase::DeleteBelowEvents(int strokeID) {
    if (!IsOpen())
        return -1;
    return QueueEventWrite(FormatSql("DELETE FROM EventDataInfo WHERE StrokeID < %d AND EventClass != %d AND EventClass != %d "
                               "AND EventClass != %d AND EventClass != %d AND EventClass != %d AND EventClass != %d",
                               {SqlInt(strokeID), SqlInt(EVENT_EARLY_1), SqlInt(EVENT_EARLY_2),
                                SqlInt(EVENT_BACKGROUND_EARLY), SqlInt(EVENT_BACKGROUND_EARLIER),
                                SqlInt(EVENT_BRUSH_CREATED), SqlInt(EVENT_BRUSH_DESTROYED)}));
}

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
    if (r != 0) {
        fontName.clear();
        size = 72;
        style = 0;
        return 0;
    }
    fontName = event.FileName;
    size = TruncToInt(event.Para2 + 0.001, 72);
    style = TruncToInt(event.Para3 + 0.001, 0);
    return 0;
}

int CDatabase::TEXT_GetFormat(DRAWING_TEXT_FORMAT& format, int layerID, int strokeID) {
    EVENT_INFO event;
    int r = GetMaxEventFromClass(event, EVENT_TEXT_FORMAT, layerID, strokeID);
    if (r == -2)
        return -1;
    if (r == 0)
        DecodeStringToDrawingTextFormat(event.FileName, format);
    return 0;
}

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

// ---- Layers ----

int CDatabase::UpdateOrCreateLayer(const tr_layer_info& layer) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYER_ROW;
    write.layer = layer;
    return QueueWrite(std::move(write));
}

int CDatabase::UpdateDeleteLayer(int bDelete, int layerID) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYER_DELETED;
    write.sql = FormatSql("UPDATE Layer SET bDelete = %d WHERE LayerID = %d", {SqlInt(bDelete), SqlInt(layerID)});
    write.a = layerID;
    write.b = bDelete;
    return QueueWrite(std::move(write));
}

void CDatabase::ReadLayerRow(const CSqlStatement& st, tr_layer_info& info) {
    info = tr_layer_info{};
    info.layerID = st.ColumnInt(0);
    info.layerType = st.ColumnInt(1);
    info.dOrder = st.ColumnDouble(2);
    info.bVisible = st.ColumnInt(3);
    info.nOffsetX = st.ColumnInt(4);
    info.nOffsetY = st.ColumnInt(5);
    info.nAlpha = st.ColumnInt(6);
    info.nMethod = st.ColumnInt(7);
    info.bActive = st.ColumnInt(8);
    info.bDelete = st.ColumnInt(9);
    info.nLeft = st.ColumnInt(10);
    info.nTop = st.ColumnInt(11);
    info.nWidth = st.ColumnInt(12);
    info.nHeight = st.ColumnInt(13);
}

bool CDatabase::LayerRowsWithQueued(std::map<int, tr_layer_info>& rows) {
    // The queue first: a write the save thread finishes meanwhile is then in the file and is applied
    // twice, which changes nothing, as each one sets what it writes.
    const std::vector<STORE_WRITE> queued = m_queue.QueuedLayerWrites();
    CSqlStatement st;
    if (st.Prepare(m_pDB, kLayerColumns) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        tr_layer_info info;
        ReadLayerRow(st, info);
        rows[info.layerID] = info;
    }
    if (rc != SQLITE_DONE)
        return false;
    for (const STORE_WRITE& write : queued) {
        switch (write.kind) {
        case STORE_WRITE::LAYER_ROW:
            rows[write.layer.layerID] = write.layer;
            break;
        case STORE_WRITE::LAYER_DELETED:
            if (auto it = rows.find(write.a); it != rows.end())
                it->second.bDelete = write.b;
            break;
        case STORE_WRITE::LAYER_REMOVED:
            rows.erase(write.a);
            break;
        case STORE_WRITE::LAYERS_REMOVED:
            rows.clear();
            break;
        default:
            break;
        }
    }
    return true;
}

int CDatabase::GetLayerInfo(int layerID, std::vector<tr_layer_info>& layers) {
    layers.clear();
    if (!IsOpen())
        return -1;
    // Layer rows still queued answer as if they were in the file.
    if (m_queue.HasQueuedLayerWrites()) {
        std::map<int, tr_layer_info> rows;
        if (!LayerRowsWithQueued(rows))
            return -1;
        for (const auto& [id, info] : rows)
            if (info.bDelete == 0 && (layerID < 0 || id == layerID))
                layers.push_back(info);
        return layers.empty() ? -1 : 0;
    }
    std::string sql = kLayerColumns;
    sql += layerID < 0 ? std::string("where bDelete = 0")
                       : FormatSql("where layerID = %d AND bDelete = 0", {SqlInt(layerID)});
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK)
        return -1;
    while (st.Step() == SQLITE_ROW) {
        tr_layer_info info;
        ReadLayerRow(st, info);
        layers.push_back(info);
    }
    // Ascending ids whatever order the file's table gives.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const tr_layer_info& a, const tr_layer_info& b) { return a.layerID < b.layerID; });
    return layers.empty() ? -1 : 0;
}

int CDatabase::GetMaxLayerID(bool includeMask) {
    if (!IsOpen())
        return -1;
    if (m_queue.HasQueuedLayerWrites()) {
        std::map<int, tr_layer_info> rows;
        if (!LayerRowsWithQueued(rows)) {
            std::printf("Error4:%s\n", ErrorMessage());
            return -1;
        }
        int highest = 0;
        for (const auto& [id, info] : rows)
            if (includeMask || id < MASK_LAYER_ID)
                highest = std::max(highest, id);
        return highest;
    }
    int value = 0;
    int r = includeMask ? QueryInt("SELECT MAX(layerID) FROM Layer", value)
                        : QueryInt(FormatSql("SELECT MAX(layerID) FROM Layer where layerID < %d", {SqlInt(MASK_LAYER_ID)}),
                                   value);
    if (r < 0) {
        std::printf("Error4:%s\n", ErrorMessage());
        return -1;
    }
    return r == 0 ? value : 0;
}

int CDatabase::DeleteLayersInfo() {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYERS_REMOVED;
    write.sql = "DELETE FROM Layer";
    return QueueWrite(std::move(write));
}

int CDatabase::DeleteLayer(int layerID) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYER_REMOVED;
    write.sql = FormatSql("DELETE FROM Layer WHERE layerID = %d", {SqlInt(layerID)});
    write.a = layerID;
    return QueueWrite(std::move(write));
}

int CDatabase::QueueEventWrite(std::string sql) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::EVENTS;
    write.sql = std::move(sql);
    return QueueWrite(std::move(write));
}
