/*
 * Holds one layer's settings in memory and writes them to the database as a whole row whenever a
 * setting is committed. Previews of alpha, offset and transform change only memory, so a drag can
 * be shown without a write for each step. The refresh calls here draw nothing and at most move the
 * status between its values. The layer owns its thumbnail texture and its image filters, while the
 * database, the mask and the callback's user pointer are merely borrowed.
 */
#include "CVirtualLayer.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageFilter.h"

#include <cstring>

namespace {
constexpr int kThumbSide = 256;
}

// The row is read without a check and must not be null. The layer starts as refreshed, so it does
// not ask for a redraw until SetNeedRefresh or SetViewPos is called.
CVirtualLayer::CVirtualLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db,
                             LAYER_REFRESH_CALLBACK callback, void* user)
    : m_pDatabase(db), layerID(row->layerID), layerType(row->layerType), dOrder(row->dOrder),
      bVisibleFlag(row->bVisible), nOffsetX(row->nOffsetX), nOffsetY(row->nOffsetY), nAlpha(row->nAlpha),
      nMethod(row->nMethod), bActive(row->bActive), m_nLastSavedAlpha(row->nAlpha), nLeft(row->nLeft),
      nTop(row->nTop), nWidth(row->nWidth), nHeight(row->nHeight), m_bRecord(true), m_pThumbTexture(nullptr),
      m_rcView(viewRect), m_rcTargetView(viewRect), m_pfnRefreshCallback(callback), m_pCallbackUser(user),
      m_nStatus(LAYER_REFRESHED), m_bPreviewOffset(false), m_ptPreviewOffset{0.0f, 0.0f},
      m_bPreviewTransform(false), m_tfPreview{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, m_pSelectionLayer(nullptr)
{
    m_pThumbTexture = new CDisplayTexture(kThumbSide, kThumbSide);
    // Cleared at once so that the thumbnail has defined contents before anything is drawn into it.
    m_pThumbTexture->ClearFBO(0, 0, 0, 0);
}

CVirtualLayer::~CVirtualLayer()
{
    delete m_pThumbTexture;
    for (CImageFilter* filter : m_vecImageFilters)
        delete filter;
}

bool CVirtualLayer::SetRecord(bool record)
{
    m_bRecord = record;
    return m_bRecord;
}

XR_RECT CVirtualLayer::GetViewPos() { return m_rcView; }

// Sets the current and the target view together, so no difference remains between them. The view
// is not part of the database row, hence no save here.
void CVirtualLayer::SetViewPos(XR_RECT rect)
{
    m_rcView = rect;
    m_rcTargetView = rect;
    SetNeedRefresh();
}

int CVirtualLayer::GetLayerID() { return layerID; }

void CVirtualLayer::SetActive(bool active)
{
    bActive = active ? 1 : 0;
    SaveLayerInfo();
}

bool CVirtualLayer::bActived() { return bActive != 0; }

void CVirtualLayer::SetOrderPara(double order)
{
    dOrder = order;
    SaveLayerInfo();
}

double CVirtualLayer::GetOrderPara() { return dOrder; }

void CVirtualLayer::SetVisible(bool visible)
{
    bVisibleFlag = visible ? 1 : 0;
    SaveLayerInfo();
}

bool CVirtualLayer::bVisible() { return bVisibleFlag != 0; }

// Without commit only the working alpha changes. From a committed 255, SetAlpha(100, false) makes
// GetAlpha return 100 while GetLastSavedAlpha still returns 255; SetAlpha(100, true) then brings
// both to 100 and writes the row.
void CVirtualLayer::SetAlpha(int alpha, bool commit)
{
    nAlpha = alpha;
    if (commit) {
        m_nLastSavedAlpha = alpha;
        SaveLayerInfo();
    }
}

int CVirtualLayer::GetAlpha() { return nAlpha; }

int CVirtualLayer::GetLastSavedAlpha() { return m_nLastSavedAlpha; }

void CVirtualLayer::SetMethodToCombine(int method)
{
    nMethod = method;
    SaveLayerInfo();
}

int CVirtualLayer::GetMothodToCombine() { return nMethod; }

// The offset is absolute and replaces the old one; it is not added to it. Storing it also ends the
// offset preview, so GetPreviewMovingOffset returns -1 afterwards.
void CVirtualLayer::MoveOffsetPos(int x, int y)
{
    nOffsetX = x;
    nOffsetY = y;
    SaveLayerInfo();
    m_bPreviewOffset = false;
}

void CVirtualLayer::GetOffsetPos(int& x, int& y)
{
    x = nOffsetX;
    y = nOffsetY;
}

void CVirtualLayer::GetThumbSize(int& width, int& height)
{
    width = kThumbSide;
    height = kThumbSide;
}

int CVirtualLayer::GetThumbBuffer(unsigned char* rgba)
{
    if (!rgba)
        return -1;
    return m_pThumbTexture->GetPixelData(rgba);
}

void CVirtualLayer::SetNeedRefresh() { m_nStatus = LAYER_NEED_REFRESH; }

// Cancels first and then sets the status, so a cancel that changes the status cannot overwrite the
// refreshing state.
int CVirtualLayer::StartRefresh(bool)
{
    CancelRefreshing();
    m_nStatus = LAYER_REFRESHING;
    return 0;
}

// Leaves the texture alone and only reports the current status.
int CVirtualLayer::UpdateInfoToTexture(CDisplayTexture*, bool) { return m_nStatus; }

int CVirtualLayer::DrawingTempSignToTexture(CDisplayTexture*) { return 0; }

int CVirtualLayer::PostCancelRefreshing() { return 0; }

int CVirtualLayer::CancelRefreshing() { return 0; }

int CVirtualLayer::WaitForRefreshed(CDisplayTexture*) { return 0; }

int CVirtualLayer::RefreshInThread() { return 0; }

int CVirtualLayer::GetStatus() { return m_nStatus; }

int CVirtualLayer::GetLayerType() { return layerType; }

XR_RECT CVirtualLayer::GetLayerLimited() { return XR_RECT{nLeft, nTop, nWidth, nHeight}; }

// Stores the limits and saves them without marking the layer for refresh; a caller that needs a
// redraw must ask for it.
void CVirtualLayer::SetLayerLimited(XR_RECT rect)
{
    nLeft = rect.left;
    nTop = rect.top;
    nWidth = rect.width;
    nHeight = rect.height;
    SaveLayerInfo();
}

int CVirtualLayer::ApplyTransform(CDisplayTexture*, TRAffineTransform&, int) { return 0; }

// Writes every column from memory, so a column added to the row must be copied here too, or each
// save resets it to zero. Returns -1 without a database; the setters ignore the result and keep
// the new value in memory.
int CVirtualLayer::SaveLayerInfo()
{
    if (!m_pDatabase)
        return -1;
    tr_layer_info row{};
    row.layerID = layerID;
    row.layerType = layerType;
    row.dOrder = dOrder;
    row.bVisible = bVisibleFlag;
    row.nOffsetX = nOffsetX;
    row.nOffsetY = nOffsetY;
    row.nAlpha = nAlpha;
    row.nMethod = nMethod;
    row.bActive = bActive;
    // Saving always writes the row as not deleted, so a layer marked deleted in the database must
    // not be saved again from here.
    row.bDelete = 0;
    row.nLeft = nLeft;
    row.nTop = nTop;
    row.nWidth = nWidth;
    row.nHeight = nHeight;
    return m_pDatabase->UpdateOrCreateLayer(row);
}

int CVirtualLayer::AddImageFilter(const std::string& name)
{
    CImageFilter* filter = new CImageFilter(0, name);
    // An invalid filter never enters the list, so the indexes of the existing filters stay as they
    // are.
    if (!filter->IsValid()) {
        delete filter;
        return -1;
    }
    m_vecImageFilters.push_back(filter);
    filter->Use();
    return 0;
}

// Later filters move down by one: after removing index 1 of three, the former index 2 is reached
// as 1. Callers must not keep old indexes.
int CVirtualLayer::RemoveImageFilter(int index)
{
    if (index < 0 || index >= GetImageFiltersCount())
        return -1;
    // The list holds raw pointers and erasing one frees nothing, so the filter is deleted first.
    delete m_vecImageFilters[size_t(index)];
    m_vecImageFilters.erase(m_vecImageFilters.begin() + index);
    return 0;
}

std::string CVirtualLayer::GetFilterName(int index) const
{
    if (index < 0 || index >= GetImageFiltersCount())
        return "";
    return m_vecImageFilters[size_t(index)]->GetFilterName();
}

// Only the filter index is checked here; the parameter number goes to the filter as it is, and 0
// means no more than that the index was valid.
int CVirtualLayer::SetFilterParam(int index, int param, VARIABLE_VALUE value, bool)
{
    if (index < 0 || index >= GetImageFiltersCount())
        return -1;
    m_vecImageFilters[size_t(index)]->SetValue(param, value);
    return 0;
}

VARIABLE_VALUE CVirtualLayer::GetFilterParam(int index, int param) const
{
    VARIABLE_VALUE value;
    // Zeroed so that an index out of range returns defined bytes; the result alone does not tell
    // this from a parameter that is really zero.
    std::memset(&value, 0, sizeof value);
    if (index < 0 || index >= GetImageFiltersCount())
        return value;
    return m_vecImageFilters[size_t(index)]->GetValue(param);
}

int CVirtualLayer::PreviewMovingOffset(int x, int y)
{
    // Kept as floats, which hold whole numbers exactly up to 16777216 in either direction, so
    // ordinary offsets come back unchanged.
    m_ptPreviewOffset = trpoint{float(x), float(y)};
    m_bPreviewOffset = true;
    return 0;
}

// Returns -1 and leaves x and y untouched while no offset preview is active, so the result must be
// checked before they are used.
int CVirtualLayer::GetPreviewMovingOffset(int& x, int& y) const
{
    if (!m_bPreviewOffset)
        return -1;
    x = int(m_ptPreviewOffset.x);
    y = int(m_ptPreviewOffset.y);
    return 0;
}

int CVirtualLayer::PreviewMovingTransform(const TRAffineTransform& transform)
{
    m_tfPreview = transform;
    m_bPreviewTransform = true;
    return 0;
}

int CVirtualLayer::GetPreviewMovingTransform(TRAffineTransform& transform) const
{
    if (!m_bPreviewTransform)
        return -1;
    transform = m_tfPreview;
    return 0;
}

// Drops only the transform preview; an offset preview stays active until MoveOffsetPos.
int CVirtualLayer::CancelPreviewTransform()
{
    m_bPreviewTransform = false;
    return 0;
}

int CVirtualLayer::SetMask(CSelectionLayer* mask)
{
    // The mask is not owned: the destructor leaves it alone, and whoever deletes it must first
    // replace it here, for instance with null.
    m_pSelectionLayer = mask;
    return 0;
}
