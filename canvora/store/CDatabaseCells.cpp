// The snapshots of the cells: what a cell held after a stroke, the strokes of a layer, and their cuts.
// It may call canvora/base, canvora/filters and SQLite: no GL.

#include "CDatabase.h"

#include "CDatabaseSql.h"
#include "CSqlStatement.h"
#include "SqlFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

namespace {

// The single-cell look-ups; their numbers are bound.
const char* const kCellDirect = "SELECT getData FROM StrokesDataInfo WHERE StrokeID = %d AND posX = %d AND posY = %d";
// The inner query finds the newest stroke id at or below the first number that left a snapshot of
// this cell in the layer. The outer one repeats the position because the same stroke usually has
// rows for other cells too. The cell's numbers therefore have to be bound twice, as the fifth and
// sixth as well.
const char* const kCellWithData =
    "SELECT StrokeID, getData FROM StrokesDataInfo WHERE StrokeID = (SELECT MAX(StrokeID) AS MAXVALUE FROM "
    "StrokesDataInfo WHERE StrokeID <= %d AND posX = %d AND posY = %d AND layerID = %d) AND posX = %d AND posY = %d";
// Picks its row by the same rule but leaves the blob out, for callers that want only the stroke
// id.
const char* const kCellStrokeOnly =
    "SELECT StrokeID FROM StrokesDataInfo WHERE StrokeID = (SELECT MAX(StrokeID) AS MAXVALUE FROM StrokesDataInfo "
    "WHERE StrokeID <= %d AND posX = %d AND posY = %d AND layerID = %d) AND posX = %d AND posY = %d";

} // namespace

// ---- Cells and strokes ----

int CDatabase::GetCellInfoDirect(unsigned char* dst, int posX, int posY, int strokeID) {
    if (!dst || !IsOpen())
        return -1;
    // The queue is asked first because a queued snapshot is newer than a file row of the same key
    // and may not have been written yet.
    if (m_queue.FindCell(posX, posY, strokeID, dst))
        return 0;
    return ReadCellDirect(dst, posX, posY, strokeID);
}

// The buffer returned may be the one the save queue is still to write, so the caller must treat it
// as read-only. A missing and an unreadable snapshot both come back as null.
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

// Looks past the queue's snapshots, so callers have to ask the queue before coming here. With a
// cut queued at 10, stroke 10 is still read but stroke 12 counts as deleted although its row may
// still be there. On -1 dst is left as it was.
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
    // The blob's memory belongs to the statement and lasts only while it stays on this row, so the
    // bytes are copied out before st goes out of scope.
    std::memcpy(dst, cell, CELL_BYTES);
    return 0;
}

// Finds the newest snapshot of the cell in the layer at or below strokeID by weighing the queue's
// best candidate against the file's. A null dst asks for the stroke id alone. Both outputs count
// only when 0 is returned: dst may have been written on the way to a failure.
int CDatabase::GetCellInfo(unsigned char* dst, int posX, int posY, int strokeID, int layerID, int* outStroke) {
    if (!IsOpen())
        return -1;
    // A queued snapshot is newer than the file's row under the same key and may not be in the file yet.
    const int queued = m_queue.FindNewestCell(posX, posY, strokeID, layerID, dst);
    // FindNewestCell was already given dst, so choosing the queue's snapshot only means reporting
    // its stroke id. A negative id means the queue had no candidate, and the look-up fails.
    auto useQueued = [&] {
        if (queued < 0)
            return -1;
        if (outStroke)
            *outStroke = queued;
        return 0;
    };
    // Nothing at or below strokeID can be newer than strokeID itself, so the file need not be
    // read.
    if (queued == strokeID)
        return useQueued();
    // Read after the queue: a cut still queued then was queued at the earlier look, with every snapshot
    // queued after it. The file's snapshots above it are as good as gone.
    const int cut = m_queue.LowestQueuedCut();

    static const std::string withData = SqlWithParameters(kCellWithData);
    static const std::string strokeOnly = SqlWithParameters(kCellStrokeOnly);
    // Each turn asks the file for its newest row at or below the bound. Say strokeID is 20, the
    // cut 15 and the queue's best 8: the first query is bound to 15. If it finds 12, but a queued
    // write gives that key to another layer, the bound becomes 11. A 9 found next beats 8 and is
    // used. The bound is 64 bits wide so that stepping below the smallest int cannot overflow.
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
        // On equal ids the queue wins, since its snapshot will replace the file's row.
        if (queued >= stored)
            return useQueued();
        // A queued write of this key for another layer is about to replace the row.
        int queuedLayer = 0;
        if (m_queue.FindCellLayer(posX, posY, stored, queuedLayer) && queuedLayer != layerID) {
            below = int64_t(stored) - 1;
            // From here down the file could at best equal the queue's candidate, so another query
            // cannot change the answer.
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

// Waits for the queue because the query sees only the file. Layer -1 means the whole table and
// gives 0 when it is empty, while a single layer without cells gives -1. CopyLayer relies on the
// difference: an empty store still yields a first stroke id, but an empty source layer stops the
// copy.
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

// Fills in the newest stroke at or below strokeID for each cell position, over all layers when
// layerID is negative. Entries already in the map are kept unless the same position is found, so
// pass an empty map for a clean answer.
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

// Moves a map of each cell's newest stroke from one point of the history to another, touching only
// the cells that the strokes between them changed. It is right only if fromMap describes this same
// layer at fromStroke. The in-memory index answers when it can, otherwise the queries below do.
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
        // A set, so a cell changed by several of the undone strokes is looked up only once.
        std::set<STROKE_POSXY, stroke_posxy_cmp> undone;
        while (st.Step() == SQLITE_ROW)
            undone.insert(STROKE_POSXY{st.ColumnInt(1), st.ColumnInt(2)});
        st.Finalize();
        for (const STROKE_POSXY& pos : undone) {
            // Erased before the look-up, so a cell with nothing left at toStroke drops out of the
            // map. Going from 9 back to 5, a cell with snapshots 3, 7 and 9 ends at 3, and one
            // with only 7 disappears.
            result.erase(pos);
            int stroke = -1;
            if (GetCellInfo(nullptr, pos.posX, pos.posY, toStroke, layerID, &stroke) == 0)
                result[pos] = stroke;
        }
    } else {
        // Going forward, the rows come in rising stroke order, so a later stroke overwrites an
        // earlier one: from 5 to 9, a cell with 7 and 9 ends at 9. The upper bound is computed in
        // 64 bits because toStroke + 1 may not fit an int.
        if (st.Prepare(m_pDB, FormatSql("SELECT StrokeID, posX, posY FROM StrokesDataInfo WHERE StrokeID > %d AND "
                                        "StrokeID < %d AND layerID = %d order by StrokeID",
                                        {SqlInt(fromStroke), SqlInt(int64_t(toStroke) + 1), SqlInt(layerID)})) != SQLITE_OK)
            return -1;
        while (st.Step() == SQLITE_ROW)
            result[STROKE_POSXY{st.ColumnInt(1), st.ColumnInt(2)}] = st.ColumnInt(0);
    }
    // The queries work on a copy up to here, so a statement that cannot be prepared does not leave
    // a half-changed map.
    outMap = std::move(result);
    return 0;
}

namespace {
const char* const kBoundColumns = "SELECT MIN(PosX) AS MINPosX, MIN(PosY) AS MINPosY, MAX(PosX) AS MAXPosX,MAX(PosY) "
                                  "AS MAXPosY FROM StrokesDataInfo ";
}

// The bounds are in cells, not pixels. A layerID of -1 covers all layers and a strokeID of -1 the
// whole history; otherwise only strokes up to and including strokeID count.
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
    // MIN and MAX without a GROUP BY give one row even when no cell matches, and its NULLs read as
    // 0. A single cell at 0,0 gives the same four zeros, so the result alone does not tell whether
    // there are cells.
    if (st.Step() == SQLITE_ROW) {
        outMinX = st.ColumnInt(0);
        outMinY = st.ColumnInt(1);
        outMaxX = st.ColumnInt(2);
        outMaxY = st.ColumnInt(3);
    }
    return 0;
}

// The cut is queued behind the snapshots saved earlier, so it also removes those of them above
// strokeID once they are written. Stroke strokeID itself stays. The id goes along in a, beside the
// SQL text.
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
    // No SQL text is set here: the kind and the stroke id are all this write carries.
    write.kind = STORE_WRITE::CELLS_COMPACTED;
    write.a = strokeID;
    return QueueWrite(std::move(write));
}

// Copies only the present look of the source layer, not its history: the newest snapshot of each
// cell is saved under one new stroke id above all others. If the store's highest stroke is 40 and
// the source has cells last changed by 5 and 31, both are saved as stroke 41. The target's layer
// row is not written here.
int CDatabase::CopyLayer(int fromLayerID, int toLayerID) {
    if (fromLayerID == toLayerID)
        return 0;
    if (!IsOpen())
        return -1;
    int maxStroke = GetMaxStroke(-1);
    // The next id would overflow at INT_MAX, so the copy is refused.
    if (maxStroke < 0 || maxStroke == INT_MAX)
        return -1;
    int newStroke = maxStroke + 1;
    int sourceStroke = GetMaxStroke(fromLayerID);
    if (sourceStroke < 0)
        return -1;
    std::vector<tr_layer_info> vectorLayerInfo;
    // The row's contents are not used; this only makes sure that the source layer exists.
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

// Merges an image into the layer cell by cell, placing it under what is already there, and saves
// the cells as stroke strokeID. x and y are the image's top left corner in pixels. data holds 4
// bytes a pixel with alpha last, in rows of exactly width pixels without padding.
int CDatabase::PasteImageDataToLayer(int x, int y, int layerID, const unsigned char* data, int width, int height,
                                     int strokeID) {
    if (!IsOpen() || !data || width <= 0 || height <= 0)
        return -1;
    // Widened to 64 bits so that adding the size or subtracting the origin cannot overflow. With x
    // = 100 and width = 28 the sum is 128, so columns 1 and 2 are visited although the last pixel,
    // 127, lies in column 1.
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
            // The buffer is reused and may still hold the previous cell, so it is cleared; pixels
            // the image does not cover then stay transparent.
            if (fresh)
                std::memset(cell.get(), 0, CELL_BYTES);
            for (int r = 0; r < CELL_SIDE; ++r) {
                // The image row that falls on row r of the cell, negative above the image. With y
                // = 100, cell row 1 starts at pixel 64, so r = 0 gives -36 and is skipped, and r =
                // 36 gives the image's row 0.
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
                        // The image adds only as much as the cell's alpha lets through, with
                        // colours taken as already multiplied by their alpha. A cell pixel of
                        // alpha 128 and colour 100 over an image colour of 200 gives 100 + (200 *
                        // 127 >> 8) = 199. An opaque cell pixel stays unchanged.
                        for (int k = 0; k < 3; ++k)
                            dst[k] = static_cast<unsigned char>(std::min(255, dst[k] + ((src[k] * (255 - a)) >> 8)));
                        // What stays transparent is the product of both transparencies: two alphas
                        // of 128 give 255 - (127 * 127 >> 8) = 192. It must come after the
                        // colours, which use the cell's old alpha.
                        dst[3] = static_cast<unsigned char>(255 - (((255 - src[3]) * (255 - a)) >> 8));
                    }
                }
            }
            // This overload copies the bytes, which it must, as the next cell reuses the buffer.
            // Cells visited just beyond the image are saved too, with their old content or all
            // zero.
            SaveCellInfo(cell.get(), col, row, strokeID, layerID);
        }
    }
    return 0;
}

// No cells gives 0 for a single layer as well, unlike GetMaxStroke, which answers -1 there.
int CDatabase::GetMinStroke(int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return layerID == -1 ? QueryIntOr("SELECT MIN(StrokeID) AS MINVALUE FROM StrokesDataInfo", 0)
                         : QueryIntOr(FormatSql("SELECT MIN(StrokeID) AS MINVALUE FROM StrokesDataInfo where layerID = %d",
                                                {SqlInt(layerID)}),
                                      0);
}

// Collects the stroke's cells from all layers, adding to what the map already holds. Without data
// each entry is a null pointer that only marks the position. With data, cells whose blob cannot be
// used are left out, so the two modes may list different cells.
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

// Takes the layer of whichever row comes first, which speaks for the whole stroke only if its
// cells share one layer. A stroke without cells gives -1, just as a closed store does.
int CDatabase::GetStrokeLayerID(int strokeID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryIntOr(FormatSql("SELECT layerID FROM StrokesDataInfo WHERE StrokeID = %d ", {SqlInt(strokeID)}), -1);
}

// Looks strictly below strokeID, so the stroke itself is never the answer; 0 means that the layer
// has no earlier one.
int CDatabase::GetLastStroke(int strokeID, int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryIntOr(FormatSql("SELECT MAX(StrokeID) FROM StrokesDataInfo WHERE StrokeID < %d AND layerID = %d",
                                {SqlInt(strokeID), SqlInt(layerID)}), 0);
}

// The counterpart going forward, strictly above strokeID; here too 0 means none.
int CDatabase::GetNextStroke(int strokeID, int layerID) {
    if (!IsOpen())
        return -1;
    WaitFinfishSaving();
    return QueryIntOr(FormatSql("SELECT MIN(StrokeID) FROM StrokesDataInfo WHERE StrokeID > %d AND layerID = %d",
                                {SqlInt(strokeID), SqlInt(layerID)}), 0);
}

// Starts a read that GetNextCellsInfo carries on in portions. The caller owns the statement and
// must end it with EndGetCellsInfo, also after cancelling. Null means that the store is closed or
// the query could not be prepared.
sqlite3_stmt* CDatabase::BeginGetCellsInfo(int strokeID, const XR_RECT& rect) {
    if (!IsOpen())
        return nullptr;
    WaitFinfishSaving();
    // SQLite takes the plain getData column from the row that supplied the MAX, so each position
    // comes with its newest blob. Layers are not told apart. Both ends of the rect are included:
    // left 3 and width 2 read columns 3 to 5.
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
    // Only cells actually appended count, so empty ones do not use up the portion. A result below
    // count means that the read has ended, and -1 that it was cancelled; cells appended before the
    // cancel stay in items.
    while (appended < count) {
        // Whoever started the read keeps this mutex locked; releasing it cancels.
        if (cancelMutex.try_lock()) {
            // Getting the lock was only the test, so it is given back at once. The check comes
            // before each row, which lets a cancel take effect within one step. The thread calling
            // this must not hold the mutex itself, as try_lock is undefined for its owner.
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
        // Taken only after the row has been read, so a thread emptying the vector never waits for
        // the database. It is held until the copy is done because item points into the vector,
        // which others may change once it is released.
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
    // Finalizing accepts null and a read stopped halfway, so the result of a failed
    // BeginGetCellsInfo may be passed as well.
    sqlite3_finalize(statement);
    return 0;
}
