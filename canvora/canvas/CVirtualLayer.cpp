/*
 * Holds the state that layers share and copies it to the document: the setters for row properties
 * change a member and then write the whole row through SaveLayerInfo. The constructor fills the
 * members from a stored row and, unless told nothing is stored, rebuilds the filter chain from its
 * newest event. Changes to view, visibility, opacity, offset or filters first call
 * BringInChangedCells, so that waiting cells are drawn under the old state. Undo, redo and replay
 * move the chain by single steps in StepChainTowards. The refresh methods are mostly empty
 * defaults around m_nStatus, left for derived layers to override.
 */
#include "CVirtualLayer.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageFilter.h"
#include "CImageFilterInfo.h"
#include "TextForms.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kThumbSide = 256;
// The event class of a layer's filter chain change.
constexpr int kFilterChainEvent = 70;

// A layer row's opacity is outside input: one beyond 0..255 is read as the nearest the layer can have.
int OpacityFromRow(int stored) { return std::clamp(stored, 0, 255); }

// Values are copied by position and the two algorithms are not compared. With three parameters in
// the filter and two in the record, the first two are set and the third keeps its value.
void SetValuesFrom(CImageFilter* filter, const _structAlgorithmItem& record)
{
    _structAlgorithmItem current;
    filter->GetAlgorithm(&current);
    // A record of another algorithm may have fewer parameters than the filter.
    const size_t count = std::min(current.vectorParam.size(), record.vectorParam.size());
    for (size_t j = 0; j < count; ++j)
        filter->SetValue(int(j), record.vectorParam[j].value);
}
}  // namespace

// The row must not be null. A stored opacity of 300 becomes 255 in both the current and the last
// saved value, while the row itself keeps 300 until the next SaveLayerInfo.
CVirtualLayer::CVirtualLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db,
                             LAYER_REFRESH_CALLBACK callback, void* user, bool nothingStored)
    : m_pDatabase(db), layerID(row->layerID), layerType(row->layerType), dOrder(row->dOrder),
      bVisibleFlag(row->bVisible), nOffsetX(row->nOffsetX), nOffsetY(row->nOffsetY), nAlpha(OpacityFromRow(row->nAlpha)),
      nMethod(row->nMethod), bActive(row->bActive), m_nLastSavedAlpha(OpacityFromRow(row->nAlpha)), nLeft(row->nLeft),
      nTop(row->nTop), nWidth(row->nWidth), nHeight(row->nHeight), m_bRecord(true), m_pThumbTexture(nullptr),
      m_rcView(viewRect), m_rcTargetView(viewRect), m_pfnRefreshCallback(callback), m_pCallbackUser(user),
      m_nStatus(LAYER_REFRESHED), m_bPreviewOffset(false), m_ptPreviewOffset{0.0f, 0.0f},
      m_bPreviewTransform(false), m_tfPreview{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, m_pSelectionLayer(nullptr)
{
    m_pThumbTexture = new CDisplayTexture(kThumbSide, kThumbSide);
    m_pThumbTexture->ClearFBO(0, 0, 0, 0);
    if (!nothingStored)
        RestoreRecordedChain();
}

// Starts from the constructor's empty chain, so three records normally take three steps, inserting
// at positions 0, 1 and 2. A filter that cannot be made ends the loop and leaves the shorter
// chain.
void CVirtualLayer::RestoreRecordedChain()
{
    if (!m_pDatabase)
        return;
    // No event (-1) leaves the chain empty and its text ""; so does a store that cannot answer (-2).
    EVENT_INFO event;
    if (m_pDatabase->GetMaxEventFromClass(event, kFilterChainEvent, layerID, -1) != 0)
        return;
    std::vector<_structAlgorithmItem> records;
    if (DecodeStringToAlgorithms(event.FileName, records) == 0) {
        // Each step adds one filter; all of them are restored, not only the first.
        while (m_vecImageFilters.size() < records.size() && StepChainTowards(records)) {
        }
    }
    // Taken from the chain as rebuilt, not from the event, so a filter that could not be made is
    // missing from this text too.
    m_strLastSavedFilters = GetImgFiltersSerialString();
}

// The layer owns its thumbnail and filters. The database and the selection mask are borrowed and
// are not freed here.
CVirtualLayer::~CVirtualLayer()
{
    delete m_pThumbTexture;
    for (CImageFilter* filter : m_vecImageFilters)
        delete filter;
}

// Returns the value just set, not the previous one.
bool CVirtualLayer::SetRecord(bool record)
{
    m_bRecord = record;
    return m_bRecord;
}

XR_RECT CVirtualLayer::GetViewPos() { return m_rcView; }

void CVirtualLayer::SetViewPos(XR_RECT rect)
{
    BringInChangedCells();
    m_rcView = rect;
    m_rcTargetView = rect;
    SetNeedRefresh();
}

int CVirtualLayer::GetLayerID() { return layerID; }

// Changes this layer's flag alone; the flag of a layer that was active before has to be cleared by
// a separate call.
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
    BringInChangedCells();
    bVisibleFlag = visible ? 1 : 0;
    SaveLayerInfo();
}

bool CVirtualLayer::bVisible() { return bVisibleFlag != 0; }

// An uncommitted change leaves the last saved value alone, so a drag can be logged with its start.
// Dragging from 255 to 120 keeps GetLastSavedAlpha at 255 until a call with commit makes both 120.
void CVirtualLayer::SetAlpha(int alpha, bool commit)
{
    BringInChangedCells();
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

// The arguments replace the stored offset and are not added to it: x = 25 on a layer at 10 gives
// 25. Setting the real offset also ends the offset preview.
void CVirtualLayer::MoveOffsetPos(int x, int y)
{
    BringInChangedCells();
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

// Waiting cells are drawn first so that the thumbnail read back includes them. The buffer must
// have room for the full kThumbSide square.
int CVirtualLayer::GetThumbBuffer(unsigned char* rgba)
{
    BringInChangedCells();
    if (!rgba)
        return -1;
    return m_pThumbTexture->GetPixelData(rgba);
}

void CVirtualLayer::SetNeedRefresh() { m_nStatus = LAYER_NEED_REFRESH; }

int CVirtualLayer::StartRefresh(bool)
{
    // Cancelling comes before the status change, so an overriding layer can end its running
    // refresh first. Nothing in this base later sets LAYER_REFRESHED; a derived layer has to do
    // that.
    CancelRefreshing();
    m_nStatus = LAYER_REFRESHING;
    return 0;
}

int CVirtualLayer::UpdateInfoToTexture(CDisplayTexture*, bool) { return m_nStatus; }

int CVirtualLayer::DrawingTempSignToTexture(CDisplayTexture*) { return 0; }

int CVirtualLayer::PostCancelRefreshing() { return 0; }

int CVirtualLayer::CancelRefreshing() { return 0; }

int CVirtualLayer::WaitForRefreshed(CDisplayTexture*) { return 0; }

int CVirtualLayer::RefreshInThread() { return 0; }

int CVirtualLayer::GetStatus() { return m_nStatus; }

int CVirtualLayer::GetLayerType() { return layerType; }

XR_RECT CVirtualLayer::GetLayerLimited() { return XR_RECT{nLeft, nTop, nWidth, nHeight}; }

void CVirtualLayer::SetLayerLimited(XR_RECT rect)
{
    nLeft = rect.left;
    nTop = rect.top;
    nWidth = rect.width;
    nHeight = rect.height;
    SaveLayerInfo();
}

int CVirtualLayer::ApplyTransform(CDisplayTexture*, TRAffineTransform&, int) { return 0; }

// Writes all columns at once, so a change to one property also stores the current value of the
// others. Returns -1 without a database; the setters ignore the result.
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
    // A save marks the row as not deleted, whatever it held before.
    row.bDelete = 0;
    row.nLeft = nLeft;
    row.nTop = nTop;
    row.nWidth = nWidth;
    row.nHeight = nHeight;
    return m_pDatabase->UpdateOrCreateLayer(row);
}

// The new filter goes to the end of the chain. The last saved text is replaced here, so a caller
// that needs the old chain must read that text before the call.
int CVirtualLayer::AddImageFilter(const std::string& name)
{
    BringInChangedCells();
    CImageFilter* filter = new CImageFilter(0, name);
    if (!filter->IsValid()) {
        delete filter;
        return -1;
    }
    m_vecImageFilters.push_back(filter);
    filter->Use();
    m_strLastSavedFilters = GetImgFiltersSerialString();
    return 0;
}

int CVirtualLayer::RemoveImageFilter(int index)
{
    // Waiting cells may still be drawn through the filter about to be deleted, so this must come
    // first.
    BringInChangedCells();
    if (index < 0 || index >= GetImageFiltersCount())
        return -1;
    delete m_vecImageFilters[size_t(index)];
    m_vecImageFilters.erase(m_vecImageFilters.begin() + index);
    // Refreshed here too, so a later committed parameter change does not log the removed filter as old chain.
    m_strLastSavedFilters = GetImgFiltersSerialString();
    return 0;
}

std::string CVirtualLayer::GetFilterName(int index) const
{
    if (index < 0 || index >= GetImageFiltersCount())
        return "";
    return m_vecImageFilters[size_t(index)]->GetFilterName();
}

int CVirtualLayer::SetFilterParam(int index, int param, VARIABLE_VALUE value, bool commit)
{
    BringInChangedCells();
    if (index < 0 || index >= GetImageFiltersCount())
        return -1;
    m_vecImageFilters[size_t(index)]->SetValue(param, value);
    // Uncommitted changes (a slider being dragged) keep the text of the chain before the drag.
    if (commit)
        m_strLastSavedFilters = GetImgFiltersSerialString();
    return 0;
}

VARIABLE_VALUE CVirtualLayer::GetFilterParam(int index, int param) const
{
    VARIABLE_VALUE value;
    // A bad index gives a value whose bytes are all zero, with no separate sign of failure.
    std::memset(&value, 0, sizeof value);
    if (index < 0 || index >= GetImageFiltersCount())
        return value;
    return m_vecImageFilters[size_t(index)]->GetValue(param);
}

// Reads the live filters, so uncommitted parameter changes are included, unlike in the last saved
// text.
std::string CVirtualLayer::GetImgFiltersSerialString() const
{
    std::vector<_structAlgorithmItem> chain(m_vecImageFilters.size());
    for (size_t i = 0; i < m_vecImageFilters.size(); ++i)
        m_vecImageFilters[i]->GetAlgorithm(&chain[i]);
    return SerialStringAlgorithms(chain);
}

// Takes one step only: a text two filters longer than the chain needs two calls to reach the same
// length. The result is 0 for readable text even when the step could not make its filter.
int CVirtualLayer::SetImageFiltersFromSerialString(const std::string& text)
{
    BringInChangedCells();
    std::vector<_structAlgorithmItem> records;
    if (DecodeStringToAlgorithms(text, records) != 0)
        return -1;
    StepChainTowards(records);
    // After every step, structural or not: undo, redo and replay leave the text of the chain they made.
    m_strLastSavedFilters = GetImgFiltersSerialString();
    return 0;
}

bool CVirtualLayer::StepChainTowards(const std::vector<_structAlgorithmItem>& records)
{
    const size_t n = records.size(), m = m_vecImageFilters.size();
    if (n == m) {
        // Equal lengths are taken to mean the same algorithms in the same order, so only
        // parameters are copied.
        for (size_t i = 0; i < m; ++i)
            SetValuesFrom(m_vecImageFilters[i], records[i]);
        return false;
    }
    // The first position where the chain and the records differ. The text keeps six decimals, coarser than
    // the comparison's 1e-7 for some values (the Hue default reads back 2.4e-7 off), so the chain is compared
    // as its own text reads back.
    std::vector<_structAlgorithmItem> current;
    // If the chain's own text does not read back to the same length, the filters' exact values are
    // compared instead.
    if (DecodeStringToAlgorithms(GetImgFiltersSerialString(), current) != 0 || current.size() != m) {
        current.assign(m, _structAlgorithmItem());
        for (size_t k = 0; k < m; ++k)
            m_vecImageFilters[k]->GetAlgorithm(&current[k]);
    }
    // When the shorter list is a prefix of the longer, i ends at the shorter length, which is
    // still a valid position in the longer one.
    size_t i = 0;
    for (const size_t shorter = std::min(n, m); i < shorter; ++i) {
        if (!IsAlgorithmEqual(current[i], records[i]))
            break;
    }
    // Going from A, B, C to A, C stops at i = 1 and removes B; going from A, C to A, B, C also
    // stops at 1 and inserts B there.
    if (n < m) {
        delete m_vecImageFilters[i];
        m_vecImageFilters.erase(m_vecImageFilters.begin() + std::ptrdiff_t(i));
        return true;
    }
    CImageFilter* filter = new CImageFilter(0, records[i].eAlgorithm);
    // The chain is still untouched here, and the false result is what stops the loop in
    // RestoreRecordedChain.
    if (!filter->IsValid()) {
        delete filter;
        return false;
    }
    SetValuesFrom(filter, records[i]);
    m_vecImageFilters.insert(m_vecImageFilters.begin() + std::ptrdiff_t(i), filter);
    return true;
}

// Neither the stored offset nor the row changes; the preview lasts until MoveOffsetPos.
int CVirtualLayer::PreviewMovingOffset(int x, int y)
{
    m_ptPreviewOffset = trpoint{float(x), float(y)};
    m_bPreviewOffset = true;
    return 0;
}

int CVirtualLayer::GetPreviewMovingOffset(int& x, int& y) const
{
    // Without a preview the caller's x and y are left as they were.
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

// Drops the transform preview only; an offset preview has its own flag and stays.
int CVirtualLayer::CancelPreviewTransform()
{
    m_bPreviewTransform = false;
    return 0;
}

// The mask is borrowed, so it must outlive its use here or be replaced first.
int CVirtualLayer::SetMask(CSelectionLayer* mask)
{
    m_pSelectionLayer = mask;
    return 0;
}
