// The canvas operations that add, copy, convert and delete layers, the selection mask and its switch, image
// import, the layer properties and the plug-ins' cell access. Undo, redo and playback call the same
// operations with recording off. It calls the store and the GL textures below it.
#include "CPaintCanvas.h"

#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageLayer.h"
#include "CPaintLayer.h"
#include "CSelectionLayer.h"
#include "CTextLayer.h"
#include "LayerOrder.h"
#include "PlatformHelpers.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

constexpr int kOpaqueAlpha = 255;

bool IsRaster(CVirtualLayer* layer)
{
    const int type = layer->GetLayerType();
    return type == PAINT_LAYER || type == IMAGE_LAYER || type == SELECTION_LAYER;
}

bool ImageArgumentsValid(const unsigned char* rgba, int width, int height)
{
    return rgba && width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// A new layer's row: shown, opaque, combined normally, at no offset and not limited.
tr_layer_info NewLayerRow(int layerID, int type, double order, bool active)
{
    tr_layer_info row{};
    row.layerID = layerID;
    row.layerType = type;
    row.dOrder = order;
    row.bVisible = 1;
    row.nAlpha = 255;
    row.bActive = active ? 1 : 0;
    return row;
}

// The stored row of a deleted layer that undo or redo brings back, no longer marked deleted; false when the
// document holds no row of that id and type.
bool RestoreStoredRow(CDatabase* db, int layerID, int type, tr_layer_info& row)
{
    std::vector<tr_layer_info> rows;
    db->UpdateDeleteLayer(0, layerID);
    if (db->GetLayerInfo(layerID, rows) != 0 || rows.empty() || rows.front().layerType != type)
        return false;
    row = rows.front();
    return true;
}

// The id a new layer takes: the one a redo or a replay names, else the next free one; false when none is left.
bool TakeLayerID(CDatabase* db, int& layerID, bool mask)
{
    if (layerID != -1)
        return true;
    layerID = AllocateLayerID(db, mask);
    return layerID >= 0;
}

// A redo (mode 1) brings back the row the layer had; otherwise the row is made anew, and only then, since
// finding a new layer's order key may renumber the others.
template <class MakeRow>
bool RowForLayer(CDatabase* db, int layerID, int type, int mode, tr_layer_info& row, MakeRow makeRow)
{
    if (mode == 1)
        return RestoreStoredRow(db, layerID, type, row);
    row = makeRow();
    return true;
}

// An event about one layer: Para1 is its id, the values follow from Para2 on.
EVENT_INFO LayerEvent(int eventClass, int layerID, std::initializer_list<float> values)
{
    EVENT_INFO event;
    event.EventClass = eventClass;
    event.Para1 = float(layerID);
    float* const paras[] = {&event.Para2, &event.Para3, &event.Para4, &event.Para5,
                            &event.Para6, &event.Para7, &event.Para8, &event.Para9};
    size_t i = 0;
    for (float value : values)
        if (i < std::size(paras))
            *paras[i++] = value;
    return event;
}

}  // namespace

void CPaintCanvas::AttachMask()
{
    CSelectionLayer* mask = dynamic_cast<CSelectionLayer*>(GetSelectionLayer());
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layer->SetMask(layer.get() == mask ? nullptr : mask);
}

int CPaintCanvas::PositionOf(CVirtualLayer* layer)
{
    int position = 0;
    for (const std::unique_ptr<CVirtualLayer>& l : m_vecLayers) {
        if (l.get() == layer)
            return position;
        if (l->GetLayerType() != SELECTION_LAYER)
            ++position;
    }
    return -1;
}

void CPaintCanvas::DeactivateActiveLayer()
{
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        if (layer->bActived() && layer->GetLayerType() != SELECTION_LAYER)
            layer->SetActive(false);
}

void CPaintCanvas::StopRefreshOf(CVirtualLayer* layer)
{
    if (layer && layer != GetRealActiveLayer())
        layer->CancelRefreshing();
}

void CPaintCanvas::BeginWrappedStroke(int layerID)
{
    EVENT_INFO event = LayerEvent(EVENT_STROKE_BEGIN, layerID, {});
    WriteEvent(event, true);
}

void CPaintCanvas::EndWrappedStroke(int layerID)
{
    EVENT_INFO event = LayerEvent(EVENT_STROKE_END, layerID, {});
    WriteEvent(event, true);
    ++m_nStrokeID;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
}

// ---- Lifecycle ----

int CPaintCanvas::Layer_Add(int position, int type, int layerID, int stroke, int mode)
{
    if (type == SELECTION_LAYER)
        return Layer_CreateSelectionMask(stroke, layerID, mode);
    if (type != PAINT_LAYER && type != IMAGE_LAYER && type != TEXT_LAYER)
        return -1;
    // An id given out here is above every stored one (deleted rows keep theirs, and the undone history is cut
    // before an edit): the new layer has nothing in the document to read back, so it does not wait on the
    // store to find nothing. A redo or a replay names the id it had.
    const bool nothingStored = layerID == -1 && mode != 1;
    if (!TakeLayerID(m_pDatabase.get(), layerID, false))
        return TR_STATUS_NO_LAYER_ID;
    if (GetLayerFromLayerID(layerID))
        return -1;
    tr_layer_info row{};
    if (!RowForLayer(m_pDatabase.get(), layerID, type, mode, row,
                     [&] { return NewLayerRow(layerID, type, GetInsertValueForNewLayer(position), true); }))
        return -1;
    std::unique_ptr<CVirtualLayer> made = MakeLayerForRow(row, stroke, nothingStored);
    if (!made)
        return -1;
    if (row.bActive)
        DeactivateActiveLayer();
    CVirtualLayer* layer = made.get();
    m_vecLayers.push_back(std::move(made));
    SortLayers();
    EVENT_INFO event = LayerEvent(EVENT_LAYER_ADDED, layerID, {float(position), float(type)});
    WriteEvent(event, true);
    layer->SaveLayerInfo();
    StartRefreshing(false);
    return layerID;
}

int CPaintCanvas::Layer_CreateSelectionMask(int stroke, int layerID, int mode)
{
    if (GetSelectionLayer())
        return -1;
    if (!TakeLayerID(m_pDatabase.get(), layerID, true))
        return TR_STATUS_NO_LAYER_ID;
    if (layerID < MASK_LAYER_ID || GetLayerFromLayerID(layerID))
        return -1;
    tr_layer_info row{};
    if (!RowForLayer(m_pDatabase.get(), layerID, SELECTION_LAYER, mode, row,
                     [&] { return NewLayerRow(layerID, SELECTION_LAYER, double(layerID), false); }))
        return -1;
    std::unique_ptr<CVirtualLayer> made = MakeLayerForRow(row, stroke);
    if (!made)
        return -1;
    CVirtualLayer* mask = made.get();
    m_vecLayers.push_back(std::move(made));
    SortLayers();
    AttachMask();
    EVENT_INFO event = LayerEvent(EVENT_MASK_CREATED, layerID, {float(layerID), float(SELECTION_LAYER)});
    WriteEvent(event, true);
    mask->SaveLayerInfo();
    StartRefreshing(true);
    return layerID;
}

int CPaintCanvas::EnableSeletionLayerOperation(bool enable)
{
    CVirtualLayer* mask = GetSelectionLayer();
    if (!mask) {
        if (Layer_CreateSelectionMask(-1, -1, -1) < 0)
            return 0;
        mask = GetSelectionLayer();
        if (!mask)
            return 0;
    }
    if (mask->bActived() != enable) {
        mask->SetActive(enable);
        EVENT_INFO event = LayerEvent(EVENT_MASK_OPERATION, mask->GetLayerID(), {enable ? 1.0f : 0.0f});
        WriteEvent(event, true);
    }
    return 0;
}

int CPaintCanvas::GetSelectionMaskID()
{
    CVirtualLayer* mask = GetSelectionLayer();
    return mask ? mask->GetLayerID() : -1;
}

int CPaintCanvas::Layer_Copy(int sourceID, int newID, int stroke)
{
    CVirtualLayer* source = GetLayerFromLayerID(sourceID);
    if (!source)
        return -1;
    if (source->GetLayerType() == SELECTION_LAYER)
        return -2;
    if (m_pDatabase->GetMaxStroke(sourceID) < 0)
        return -1;
    if (!IsRaster(source))
        return -2;
    if (!TakeLayerID(m_pDatabase.get(), newID, false))
        return TR_STATUS_NO_LAYER_ID;
    if (newID >= MASK_LAYER_ID || GetLayerFromLayerID(newID))
        return -1;
    const tr_layer_info row = CopiedLayerRow(source, newID);
    // The copied cells carry the stroke id that the cut gives.
    BeginRecordedChange();
    if (m_bRecord)
        CopyNewestCells(sourceID, newID);
    DeactivateActiveLayer();
    std::unique_ptr<CVirtualLayer> made = MakeLayerForRow(row, stroke);
    if (!made)
        return -1;
    return AddMadeLayer(std::move(made), LayerEvent(EVENT_LAYER_COPIED, sourceID, {float(newID)}));
}

tr_layer_info CPaintCanvas::CopiedLayerRow(CVirtualLayer* source, int newID)
{
    const double order = GetInsertValueForNewLayer(PositionOf(source) + 1);
    tr_layer_info row = NewLayerRow(newID, source->GetLayerType(), order, true);
    row.bVisible = source->bVisible() ? 1 : 0;
    row.nMethod = source->GetMothodToCombine();
    source->GetOffsetPos(row.nOffsetX, row.nOffsetY);
    if (row.layerType == IMAGE_LAYER) {
        const XR_RECT limit = source->GetLayerLimited();
        row.nLeft = limit.left;
        row.nTop = limit.top;
        row.nWidth = limit.width;
        row.nHeight = limit.height;
    }
    return row;
}

void CPaintCanvas::CopyNewestCells(int sourceID, int newID)
{
    // The source's newest content, every cell, as the new layer's first stroke.
    const int newest = m_pDatabase->GetMaxStroke(sourceID);
    MAX_STROKE_MAP cells;
    if (newest < 0 || m_pDatabase->GetMaxStrokesInfo(newest, cells, sourceID) != 0)
        return;
    // Each snapshot is read once and shared by the new layer's snapshot.
    for (const auto& [pos, cellStroke] : cells)
        if (CCellBuffer cell = m_pDatabase->GetCellBufferDirect(pos.posX, pos.posY, cellStroke))
            m_pDatabase->SaveCellInfo(std::move(cell), pos.posX, pos.posY, m_nStrokeID, newID);
}

int CPaintCanvas::AddMadeLayer(std::unique_ptr<CVirtualLayer> made, EVENT_INFO event)
{
    made->SaveLayerInfo();
    m_vecLayers.push_back(std::move(made));
    SortLayers();
    AttachMask();
    WriteEvent(event, true);
    // A redo shows the new layer under the recorded stroke and leaves the counters to the walk.
    if (m_bRecord) {
        ++m_nStrokeID;
        m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    }
    StartRefreshing(false);
    return 0;
}

int CPaintCanvas::Layer_Convert(int layerID, int newType, int newID, int stroke)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    if (newType == layer->GetLayerType())
        return Layer_Copy(layerID, newID, stroke);
    if (layer->GetLayerType() == PAINT_LAYER)
        return -2;
    // Only a text layer converts, to paint; any other pair is refused.
    CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
    if (!text || newType != PAINT_LAYER)
        return -1;
    const XR_RECT bound = text->GetBoundRect();
    if (text->GetText().empty() || bound.width <= 0 || bound.height <= 0)
        return -3;
    // A document's format can place the text anywhere; its raster stays within the engine's side limit.
    if (bound.width > kMaxImageSide || bound.height > kMaxImageSide)
        return -1;
    // An id given out here is above every stored one; a redo or a replay names the id it had.
    const bool nothingStored = newID == -1;
    if (!TakeLayerID(m_pDatabase.get(), newID, false))
        return TR_STATUS_NO_LAYER_ID;
    if (newID >= MASK_LAYER_ID || GetLayerFromLayerID(newID))
        return -1;
    // The raster's cells carry the stroke id that the cut gives.
    BeginRecordedChange();
    if (stroke == -1)
        stroke = m_nStrokeID;
    tr_layer_info row = NewLayerRow(newID, PAINT_LAYER, GetInsertValueForNewLayer(PositionOf(text) + 1), true);
    row.bVisible = text->bVisible() ? 1 : 0;
    row.nMethod = text->GetMothodToCombine();
    // Made before it has cells, so it has none to read; the raster's cells are handed to it as they are. A
    // redo finds the cells stored the first time.
    std::unique_ptr<CVirtualLayer> made;
    auto makeLayer = [&]() -> CPaintLayer* {
        made = MakeLayerForRow(row, stroke, nothingStored);
        return dynamic_cast<CPaintLayer*>(made.get());
    };
    CPaintLayer* paint = m_bRecord ? RasteriseText(text, bound, stroke, makeLayer) : makeLayer();
    if (!paint)
        return -1;
    DeactivateActiveLayer();
    return AddMadeLayer(std::move(made),
                        LayerEvent(EVENT_LAYER_CONVERTED, layerID, {float(newID), float(PAINT_LAYER)}));
}

int CPaintCanvas::Layer_Delete(int layerID)
{
    auto it = std::find_if(m_vecLayers.begin(), m_vecLayers.end(),
                           [layerID](const std::unique_ptr<CVirtualLayer>& l) { return l->GetLayerID() == layerID; });
    if (it == m_vecLayers.end())
        return -1;
    CVirtualLayer* layer = it->get();
    const int position = PositionOf(layer);
    const bool visible = layer->bVisible(), active = layer->bActived();
    const int type = layer->GetLayerType();
    // No layer may keep the mask it is about to lose.
    if (type == SELECTION_LAYER)
        for (const std::unique_ptr<CVirtualLayer>& l : m_vecLayers)
            l->SetMask(nullptr);
    m_vecLayers.erase(it);
    if (active && type != SELECTION_LAYER) {
        const int count = Layer_GetCountNoMask();
        const int next = position < count ? position : count - 1;
        if (next >= 0)
            m_vecLayers[size_t(next)]->SetActive(true);
    }
    AttachMask();
    StartRefreshing(false);
    EVENT_INFO event = LayerEvent(EVENT_LAYER_DELETED, layerID,
                                  {float(position), visible ? 1.0f : 0.0f, active ? 1.0f : 0.0f, float(type)});
    WriteEvent(event, true);
    m_pDatabase->UpdateDeleteLayer(1, layerID);
    return 0;
}

int CPaintCanvas::LayerPaint_ImportImageData(int layerID, const unsigned char* rgba, int width, int height, int left,
                                             int top)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint)
        return -2;
    if (!ImageArgumentsValid(rgba, width, height) || (long long)left + width > INT32_MAX - CELL_SIDE ||
        (long long)top + height > INT32_MAX - CELL_SIDE)
        return -1;
    StopRefreshOf(layer);
    CVirtualLayer* real = GetRealActiveLayer();
    // Into a stroke under way on this layer the picture joins it, so a picture imported in parts is one stroke
    // and one undo step; otherwise it is a stroke of its own.
    const bool joined = m_bStrokeInProgress && layer == real;
    if (!joined)
        BeginWrappedStroke(layerID);
    CDisplayTexture* target = layer->GetLayerType() == SELECTION_LAYER ? m_pMaskTexture.get()
                              : layer == real                          ? StrokeTarget(layer)
                                                                       : nullptr;
    paint->ImportImageData(target, rgba, width, height, left, top, m_nStrokeID);
    if (layer != real)
        StartRefreshing(false);
    EVENT_INFO event =
        LayerEvent(EVENT_IMAGE_IMPORTED, layerID, {float(width), float(height), float(left), float(top)});
    WriteEvent(event, true);
    if (!joined)
        EndWrappedStroke(layerID);
    return 0;
}

int CPaintCanvas::Layer_Add_ImageData(int position, const unsigned char* rgba, int width, int height, int left,
                                      int top)
{
    if (!ImageArgumentsValid(rgba, width, height) || (long long)left + width > INT32_MAX - CELL_SIDE ||
        (long long)top + height > INT32_MAX - CELL_SIDE)
        return -1;
    const int layerID = Layer_Add(position, IMAGE_LAYER, -1, -1, -1);
    if (layerID < 0)
        return -1;
    Layer_SetLimited(layerID, XR_RECT{left, top, width, height});
    return LayerPaint_ImportImageData(layerID, rgba, width, height, left, top);
}

// ---- Properties ----

int CPaintCanvas::Layer_SetActive(int layerID)
{
    CVirtualLayer* target = GetLayerFromLayerID(layerID);
    if (!target || target->GetLayerType() == SELECTION_LAYER || Layer_GetActive() == layerID)
        return -1;
    const int previous = Layer_GetActive();
    DeactivateActiveLayer();
    target->SetActive(true);
    AttachMask();
    StartRefreshing(false);
    EVENT_INFO event = LayerEvent(EVENT_LAYER_ACTIVE, layerID, {float(previous)});
    WriteEvent(event, true);
    return 0;
}

int CPaintCanvas::Layer_ChangeOrder(int layerID, int newPosition)
{
    auto it = std::find_if(m_vecLayers.begin(), m_vecLayers.end(),
                           [layerID](const std::unique_ptr<CVirtualLayer>& l) { return l->GetLayerID() == layerID; });
    if (it == m_vecLayers.end() || (*it)->GetLayerType() == SELECTION_LAYER)
        return -1;
    const int n = Layer_GetCountNoMask();
    if (newPosition >= n || n < 2)
        return -1;
    const int old = PositionOf(it->get());
    if (newPosition == old)
        return 0;
    std::unique_ptr<CVirtualLayer> moving = std::move(*it);
    m_vecLayers.erase(it);
    // The key is found among the others, as a new layer's is.
    moving->SetOrderPara(GetInsertValueForNewLayer(newPosition));
    m_vecLayers.push_back(std::move(moving));
    SortLayers();
    StartRefreshing(false);
    EVENT_INFO event = LayerEvent(EVENT_LAYER_ORDER, layerID, {float(newPosition), float(old)});
    WriteEvent(event, true);
    return 0;
}

int CPaintCanvas::Layer_SetVisible(int layerID, bool visible)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    if (layer->bVisible() == visible)
        return 0;
    layer->SetVisible(visible);
    StartRefreshing(false);
    EVENT_INFO event = LayerEvent(EVENT_LAYER_VISIBLE, layerID, {visible ? 1.0f : 0.0f});
    WriteEvent(event, true);
    return 0;
}

int CPaintCanvas::Layer_SetAlpha(int layerID, int alpha, bool record)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    // A caller's or a document's value: an opacity is 0 to 255.
    alpha = std::clamp(alpha, 0, kOpaqueAlpha);
    const int lastRecorded = layer->GetLastSavedAlpha();
    if (alpha == lastRecorded) {
        // A commit back to the recorded value still ends the preview that moved away from it.
        if (record && layer->GetAlpha() != alpha) {
            layer->SetAlpha(alpha, true);
            RefreshAfterChange(layer);
        }
        return -1;
    }
    layer->SetAlpha(alpha, record);
    RefreshAfterChange(layer);
    if (record) {
        EVENT_INFO event = LayerEvent(EVENT_LAYER_ALPHA, layerID, {float(alpha), float(lastRecorded)});
        WriteEvent(event, true);
    }
    return 0;
}

int CPaintCanvas::Layer_GetAlpha(int layerID)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    return layer ? layer->GetAlpha() : -1;
}

int CPaintCanvas::Layer_SetOffset(int layerID, int x, int y)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    int oldX = 0, oldY = 0;
    layer->GetOffsetPos(oldX, oldY);
    layer->MoveOffsetPos(x, y);
    EVENT_INFO event = LayerEvent(EVENT_LAYER_OFFSET, layerID, {float(x), float(y), float(oldX), float(oldY)});
    WriteEvent(event, true);
    return 0;
}

int CPaintCanvas::Layer_Clear(int layerID)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    // A text layer is cleared by emptying its text, which undo gives back.
    if (layer->GetLayerType() == TEXT_LAYER) {
        LayerText_SetText(layerID, "");
        RefreshAfterChange(layer);
        return 0;
    }
    CVirtualLayer* real = GetRealActiveLayer();
    // With the mask operation on, a clear empties the selection.
    CVirtualLayer* cleared = real && real->GetLayerType() == SELECTION_LAYER ? real : layer;
    if (!dynamic_cast<CPaintLayer*>(cleared))
        return -1;
    StopRefreshOf(cleared);
    BeginWrappedStroke(cleared->GetLayerID());
    if (cleared->GetLayerType() == SELECTION_LAYER) {
        cleared->Clear(m_pMaskTexture.get(), m_nStrokeID);
    } else if (cleared == real) {
        cleared->Clear(StrokeTarget(cleared), m_nStrokeID);
        NotifyRefreshCB(layerID, REFRESH_NOTICE_ALL_DONE);
    } else {
        cleared->Clear(nullptr, m_nStrokeID);
        StartRefreshing(false);
    }
    EVENT_INFO event = LayerEvent(EVENT_LAYER_CLEARED, layerID, {});
    WriteEvent(event, true);
    EndWrappedStroke(cleared->GetLayerID());
    return 0;
}

// ---- Cells ----

unsigned char* CPaintCanvas::Layer_GetCellBuffer(int layerID, int cellX, int cellY, int readOnly)
{
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(GetLayerFromLayerID(layerID));
    if (!paint)
        return nullptr;
    if (!readOnly)
        StopRefreshOf(paint);
    return paint->GetCellBuffer(cellX, cellY, readOnly);
}

int CPaintCanvas::Layer_UpdateCell(int layerID, int cellX, int cellY, int flag)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint)
        return -2;
    if (layer->GetLayerType() == SELECTION_LAYER)
        return paint->UpdateCellToDisplay(m_pMaskTexture.get(), cellX, cellY, flag != 0);
    if (layer == GetActiveLayer())
        return paint->UpdateCellToDisplay(m_pActiveTexture.get(), cellX, cellY, flag != 0);
    // Another layer's cell belongs in its own group: it is shown by a refresh, not drawn over the active one.
    StopRefreshOf(layer);
    const int result = paint->UpdateCellToDisplay(nullptr, cellX, cellY, flag != 0);
    StartRefreshing(false);
    return result;
}

int CPaintCanvas::Layer_SaveCellInfo(int layerID, int cellX, int cellY)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint)
        return -2;
    // A snapshot is a recorded change, stored under the stroke id that the cut gives.
    if (paint->CellHasDataNow(cellX, cellY))
        BeginRecordedChange();
    return paint->SaveCellInfo(cellX, cellY);
}

int CPaintCanvas::SetCellsColor(int layerID, int cellX, int cellY, unsigned colour, int countX, int countY)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint || layer->GetLayerType() != PAINT_LAYER)
        return -2;
    // The cells of one call stay within the side the rest of the engine keeps to, so a call cannot claim
    // gigabytes of cells.
    if (countX > kMaxImageSide / CELL_SIDE || countY > kMaxImageSide / CELL_SIDE)
        return -1;
    CVirtualLayer* real = GetRealActiveLayer();
    if (!real)
        return -1;
    if (layer == real) {
        paint->SetCellsColor(m_pActiveTexture.get(), cellX, cellY, colour, countX, countY);
        return 0;
    }
    StopRefreshOf(layer);
    paint->SetCellsColor(nullptr, cellX, cellY, colour, countX, countY);
    StartRefreshing(false);
    return 0;
}

int CPaintCanvas::Layer_CopyToImageBuf(int layerID, unsigned char* rgba, int* width, int* height)
{
    if (m_pDatabase->GetMaxStroke(layerID) < 0)
        return -1;
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -2;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint)
        return -3;
    if (!rgba || !width || !height)
        return -1;
    return paint->CopyToImageBuf(rgba, width, height);
}
