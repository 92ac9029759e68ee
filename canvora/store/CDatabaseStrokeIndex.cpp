// The in-memory index of the snapshot rows' keys, kept from the connection's own writes. It may call canvora/base,
// canvora/filters and SQLite: no GL.

// The snapshot index follows the connection's row changes through the pre-update hook, which the
// system SQLite is built with.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "CDatabase.h"

#include "CDatabaseStrokeIndex.h"
#include "CSqlStatement.h"
#include "SqlFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>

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
        if (index && m_queue.FailingCount() > 0)
            index->DropBuilt();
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
    bool current = false;
    if (!index->BeginBuilding(version, current))
        return current ? index : nullptr;
    // Read without the index's mutex: the save thread's changes arrive meanwhile through the hooks, and
    // replaying them over what was read gives the rows as they are once it is done.
    int columns[4] = {-1, -1, -1, -1};
    std::vector<StrokeRowIndex::Change> read;
    const bool plain = StrokeRowIndex::FindColumns(m_pDB, columns) && StrokeRowIndex::ReadRows(m_pDB, read);
    return index->FinishBuilding(plain, columns, read, version) ? index : nullptr;
}

void CDatabase::StrokeRowIndex::DropBuilt() {
    std::lock_guard<std::mutex> lock(mutex);
    if (state == State::Built)
        Clear(State::Empty);
}

bool CDatabase::StrokeRowIndex::BeginBuilding(long long version, bool& current) {
    std::lock_guard<std::mutex> lock(mutex);
    current = false;
    if (state == State::Unusable || state == State::Building)
        return false;
    if (state == State::Built && dataVersion == version && staged.empty()) {
        current = true;
        return false;
    }
    Clear(State::Building);
    rolledBackWhileBuilding = false;
    return true;
}

bool CDatabase::StrokeRowIndex::FindColumns(sqlite3* db, int columns[4]) {
    CSqlStatement st;
    if (st.Prepare(db, "SELECT name FROM pragma_table_info('StrokesDataInfo')") == SQLITE_OK) {
        const char* names[4] = {"StrokeID", "posX", "posY", "layerID"};
        for (int cid = 0; st.Step() == SQLITE_ROW; ++cid) {
            const unsigned char* name = sqlite3_column_text(st.Get(), 0);
            for (int i = 0; i < 4; ++i)
                if (name && sqlite3_stricmp(reinterpret_cast<const char*>(name), names[i]) == 0)
                    columns[i] = cid;
        }
    }
    return std::all_of(columns, columns + 4, [](int c) { return c >= 0; });
}

// Every snapshot row's key and layer; false when one of them is not a plain integer or the read fails.
bool CDatabase::StrokeRowIndex::ReadRows(sqlite3* db, std::vector<Change>& read) {
    CSqlStatement st;
    if (st.Prepare(db, "SELECT StrokeID, posX, posY, layerID FROM StrokesDataInfo") != SQLITE_OK)
        return false;
    bool plain = true;
    int rc = SQLITE_DONE;
    while (plain && (rc = st.Step()) == SQLITE_ROW) {
        int v[4];
        for (int i = 0; i < 4 && plain; ++i)
            plain = PlainInt(sqlite3_column_value(st.Get(), i), v[i]);
        if (plain)
            read.push_back(Change{true, v[0], v[1], v[2], v[3]});
    }
    return plain && rc == SQLITE_DONE;
}

bool CDatabase::StrokeRowIndex::FinishBuilding(bool plain, const int found[4], const std::vector<Change>& read,
                                               long long version) {
    std::lock_guard<std::mutex> lock(mutex);
    if (state != State::Building)
        return false;  // found unusable by the hooks meanwhile
    if (!plain) {
        // A key that is not a plain integer compares as SQL does, not as an int.
        Clear(State::Unusable);
        return false;
    }
    if (rolledBackWhileBuilding) {
        Clear(State::Empty);
        return false;
    }
    std::copy(found, found + 4, columns);
    for (const Change& change : read)
        Apply(change);
    for (const Change& change : gathered)
        Apply(change);
    gathered.clear();
    dataVersion = version;
    state = State::Built;
    return true;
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
