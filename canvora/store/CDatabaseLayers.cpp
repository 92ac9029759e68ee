// The layer rows: one per layer the document ever had, deleted ones kept for the history.
// It may call canvora/base, canvora/filters and SQLite: no GL.

#include "CDatabase.h"

#include "CDatabaseSql.h"
#include "CSqlStatement.h"
#include "SqlFormat.h"

#include <algorithm>
#include <climits>

namespace {

const char* const kLayerColumns =
    "SELECT layerID , layerType, dOrder ,bVisible ,nOffsetX ,nOffsetY ,nAlpha ,nMethod, bActive, bDelete, nLeft, "
    "nTop, nWidth, nHeight FROM Layer ";

} // namespace

// ---- Layers ----

int CDatabase::QueueLayerWrite(STORE_WRITE write) {
    std::lock_guard<std::mutex> lock(m_mutexLayerIDs);
    const STORE_WRITE::KIND kind = write.kind;
    const int layerID = kind == STORE_WRITE::LAYER_ROW ? write.layer.layerID : write.a;
    const int result = QueueWrite(std::move(write));
    // Queued, the write counts as stored: one that fails stays queued and is retried before anything newer.
    // One refused at the opening reached neither; the ids known stay as the file has them.
    if (result != 0 || m_pLayerIDsOf != m_pDB)
        return result;
    auto raise = [layerID](std::optional<int>& highest) {
        if (!highest || *highest < layerID)
            highest = layerID;
    };
    switch (kind) {
    case STORE_WRITE::LAYER_ROW:
        raise(m_nHighestLayerID);
        if (layerID < MASK_LAYER_ID)
            raise(m_nHighestOrdinaryLayerID);
        break;
    case STORE_WRITE::LAYER_REMOVED:
        // Only the removal of a row at the top lowers an answer, to what the remaining rows tell.
        if (m_nHighestLayerID == layerID || m_nHighestOrdinaryLayerID == layerID)
            m_pLayerIDsOf = nullptr;
        break;
    case STORE_WRITE::LAYERS_REMOVED:
        // What is queued before goes with it; only rows queued from now on count.
        m_nHighestLayerID.reset();
        m_nHighestOrdinaryLayerID.reset();
        break;
    default:
        break;
    }
    return result;
}

int CDatabase::UpdateOrCreateLayer(const tr_layer_info& layer) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYER_ROW;
    write.layer = layer;
    return QueueLayerWrite(std::move(write));
}

int CDatabase::UpdateDeleteLayer(int bDelete, int layerID) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYER_DELETED;
    write.sql = FormatSql("UPDATE Layer SET bDelete = %d WHERE LayerID = %d", {SqlInt(bDelete), SqlInt(layerID)});
    write.a = layerID;
    write.b = bDelete;
    return QueueLayerWrite(std::move(write));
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

bool CDatabase::ReadHighestLayerIDs(std::optional<int>& all, std::optional<int>& ordinary) {
    all.reset();
    ordinary.reset();
    if (m_queue.HasQueuedLayerWrites()) {
        std::map<int, tr_layer_info> rows;
        if (!LayerRowsWithQueued(rows))
            return false;
        for (const auto& [id, info] : rows) {
            all = id; // the map is in ascending ids
            if (id < MASK_LAYER_ID)
                ordinary = id;
        }
        return true;
    }
    int value = 0;
    int r = QueryInt("SELECT MAX(layerID) FROM Layer", value);
    if (r < 0)
        return false;
    if (r == 0)
        all = value;
    r = QueryInt(FormatSql("SELECT MAX(layerID) FROM Layer where layerID < %d", {SqlInt(MASK_LAYER_ID)}), value);
    if (r < 0)
        return false;
    if (r == 0)
        ordinary = value;
    return true;
}

int CDatabase::GetMaxLayerID(bool includeMask) {
    if (!IsOpen())
        return -1;
    std::lock_guard<std::mutex> lock(m_mutexLayerIDs);
    if (m_pLayerIDsOf != m_pDB) {
        if (!ReadHighestLayerIDs(m_nHighestLayerID, m_nHighestOrdinaryLayerID)) {
            std::printf("Error4:%s\n", ErrorMessage());
            return -1;
        }
        m_pLayerIDsOf = m_pDB;
    }
    const std::optional<int>& highest = includeMask ? m_nHighestLayerID : m_nHighestOrdinaryLayerID;
    return highest.value_or(0);
}

int CDatabase::DeleteLayersInfo() {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYERS_REMOVED;
    write.sql = "DELETE FROM Layer";
    return QueueLayerWrite(std::move(write));
}

int CDatabase::DeleteLayer(int layerID) {
    STORE_WRITE write;
    write.kind = STORE_WRITE::LAYER_REMOVED;
    write.sql = FormatSql("DELETE FROM Layer WHERE layerID = %d", {SqlInt(layerID)});
    write.a = layerID;
    return QueueLayerWrite(std::move(write));
}
