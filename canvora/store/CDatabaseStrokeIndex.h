// The in-memory index of the snapshot rows' keys and layers, private to the store. It may call canvora/base,
// canvora/filters and SQLite: no GL.
#pragma once

#include "CDatabase.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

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

    // ReadyStrokeIndex's steps. A built index is dropped once writes fail.
    void DropBuilt();
    // Whether the index is to be built now; current when it is built and up to date.
    bool BeginBuilding(long long version, bool& current);
    // Where the four columns are; false when one of them is missing.
    static bool FindColumns(sqlite3* db, int columns[4]);
    static bool ReadRows(sqlite3* db, std::vector<Change>& read);
    // The rows read, with what was committed meanwhile; false when the index cannot be used.
    bool FinishBuilding(bool plain, const int found[4], const std::vector<Change>& read, long long version);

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
