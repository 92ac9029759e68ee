// Reading many cells' snapshots at once, for the export of a whole painting: a statement per cell costs far
// more than the blobs themselves. It may call canvora/base, canvora/filters and SQLite: no GL.

#include "CDatabase.h"

#include "CSqlStatement.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

CCellBuffer CDatabase::GetQueuedCell(int posX, int posY, int strokeID) {
    if (!IsOpen())
        return CCellBuffer();
    return m_queue.FindCellBuffer(posX, posY, strokeID);
}

int CDatabase::ForEachStoredCell(int layerID, const XR_RECT& cells, size_t expected,
                                 const std::function<bool(int, int, int)>& wanted,
                                 const std::function<void(int, int, int, const unsigned char*)>& use) {
    if (!IsOpen() || !wanted || !use || cells.width < 0 || cells.height < 0)
        return -1;
    // The file's snapshots above a queued cut are as good as gone.
    const int cut = m_queue.LowestQueuedCut();
    // Nothing queued now is nothing queued under these keys until the read ends: snapshots queued meanwhile
    // are of strokes the caller does not pick.
    const bool anyQueued = m_queue.QueuedBytes() > 0;
    const long long right = (long long)cells.left + cells.width, bottom = (long long)cells.top + cells.height;
    auto bindRect = [&](CSqlStatement& st) {
        st.BindInt(1, cells.left);
        st.BindInt(2, int(std::min<long long>(right, INT_MAX)));
        st.BindInt(3, cells.top);
        st.BindInt(4, int(std::min<long long>(bottom, INT_MAX)));
        st.BindInt(5, layerID);
    };
    long long stored = 0, everything = 0;
    if (!CountStoredRows(layerID, stored, everything))
        return -1;
    // Read through a memory map for the length of the read: each page of a blob is then used where it lies
    // instead of being copied in by a system call. A connection mapping already is left as it is.
    const bool mapped = MapFileForReading(true);
    const int result = stored <= 2 * (long long)expected
                           ? ReadLayerCellsInOnePass(2 * stored >= everything, cut, anyQueued, bindRect, wanted, use)
                           : ReadPickedCells(cut, anyQueued, bindRect, wanted, use);
    if (mapped)
        MapFileForReading(false);
    return result;
}

// A stored snapshot the read hands on: under the cut, wanted, and with no queued snapshot of its key.
bool CDatabase::IsPickedStoredCell(int cut, bool anyQueued, const std::function<bool(int, int, int)>& wanted, int x,
                                   int y, int stroke) {
    return stroke <= cut && wanted(x, y, stroke) && !(anyQueued && m_queue.FindCellBuffer(x, y, stroke));
}

// The layer's rows and all rows, from the indexes alone.
bool CDatabase::CountStoredRows(int layerID, long long& stored, long long& everything) {
    for (const char* sql : {"SELECT COUNT(*) FROM StrokesDataInfo INDEXED BY StrokesDataInfoIndex2 WHERE layerID = ?1",
                            "SELECT COUNT(*) FROM StrokesDataInfo INDEXED BY StrokesDataInfoIndex2"}) {
        CSqlStatement st;
        if (st.Prepare(m_pDB, sql) != SQLITE_OK) {
            std::printf("Error2:%s", ErrorMessage());
            return false;
        }
        if (sqlite3_bind_parameter_count(st.Get()) > 0)
            st.BindInt(1, layerID);
        if (st.Step() != SQLITE_ROW)
            return false;
        (sqlite3_bind_parameter_count(st.Get()) > 0 ? stored : everything) = sqlite3_column_int64(st.Get(), 0);
    }
    return true;
}

// Little history: one pass in the file's order, every blob of the layer in the rect read; over the
// whole table when the layer holds most of it (no seek per row), otherwise through the layer index.
int CDatabase::ReadLayerCellsInOnePass(bool wholeTable, int cut, bool anyQueued,
                                       const std::function<void(CSqlStatement&)>& bindRect,
                                       const std::function<bool(int, int, int)>& wanted,
                                       const std::function<void(int, int, int, const unsigned char*)>& use) {
    const std::string sql = std::string("SELECT posX, posY, StrokeID, getData FROM StrokesDataInfo ") +
                            (wholeTable ? "NOT INDEXED" : "INDEXED BY StrokesDataInfoIndex2") +
                            " WHERE layerID = ?5 AND posX >= ?1 AND posX <= ?2 AND posY >= ?3 AND posY <= ?4";
    return StepPickedRows(sql, cut, anyQueued, bindRect, wanted, [&](CSqlStatement& st, int x, int y, int stroke) {
        if (const unsigned char* data = st.ColumnCell(3))
            use(x, y, stroke, data);
    });
}

int CDatabase::StepPickedRows(const std::string& sql, int cut, bool anyQueued,
                              const std::function<void(CSqlStatement&)>& bindRect,
                              const std::function<bool(int, int, int)>& wanted,
                              const std::function<void(CSqlStatement&, int, int, int)>& take) {
    CSqlStatement st;
    if (st.Prepare(m_pDB, sql) != SQLITE_OK) {
        std::printf("Error2:%s", ErrorMessage());
        return -1;
    }
    bindRect(st);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        const int x = st.ColumnInt(0), y = st.ColumnInt(1), stroke = st.ColumnInt(2);
        if (IsPickedStoredCell(cut, anyQueued, wanted, x, y, stroke))
            take(st, x, y, stroke);
    }
    return rc == SQLITE_DONE ? 0 : -1;
}

bool CDatabase::MapFileForReading(bool map) {
    if (!map)
        return Exec("PRAGMA mmap_size = 0") == SQLITE_OK;
    CSqlStatement st;
    if (st.Prepare(m_pDB, "PRAGMA mmap_size") != SQLITE_OK || st.Step() != SQLITE_ROW || st.ColumnInt(0) != 0)
        return false;
    st.Finalize();
    return Exec("PRAGMA mmap_size = " + std::to_string(kReadMapBytes)) == SQLITE_OK;
}

int CDatabase::ReadPickedCells(int cut, bool anyQueued, const std::function<void(CSqlStatement&)>& bindRect,
                               const std::function<bool(int, int, int)>& wanted,
                               const std::function<void(int, int, int, const unsigned char*)>& use) {
    struct Row {
        sqlite3_int64 rowid;
        int x, y, stroke;
    };
    std::vector<Row> rows;
    // The keys first, through the position index: a row's blob is read only when it is picked.
    if (StepPickedRows("SELECT posX, posY, StrokeID, rowid FROM StrokesDataInfo INDEXED BY StrokesDataInfoIndex3 "
                       "WHERE posX >= ?1 AND posX <= ?2 AND posY >= ?3 AND posY <= ?4 AND layerID = ?5",
                       cut, anyQueued, bindRect, wanted, [&](CSqlStatement& st, int x, int y, int stroke) {
                           rows.push_back(Row{sqlite3_column_int64(st.Get(), 3), x, y, stroke});
                       }) != 0)
        return -1;
    if (rows.empty())
        return 0;
    // In the file's order, one handle moved from row to row.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.rowid < b.rowid; });
    std::vector<unsigned char> cell(CELL_BYTES);
    sqlite3_blob* blob = nullptr;
    for (const Row& row : rows) {
        const int rc = blob ? sqlite3_blob_reopen(blob, row.rowid)
                            : sqlite3_blob_open(m_pDB, "main", "StrokesDataInfo", "getData", row.rowid, 0, &blob);
        if (rc != SQLITE_OK) {
            // A row gone or holding no blob (an empty cell) leaves the handle aborted: the next row opens anew.
            if (blob)
                sqlite3_blob_close(blob);
            blob = nullptr;
            continue;
        }
        if (sqlite3_blob_bytes(blob) != int(CELL_BYTES) ||
            sqlite3_blob_read(blob, cell.data(), int(CELL_BYTES), 0) != SQLITE_OK)
            continue;
        use(row.x, row.y, row.stroke, cell.data());
    }
    if (blob)
        sqlite3_blob_close(blob);
    return 0;
}
