// The canvas's open, its counters and event log, strokes, the undo and redo walks and the display of its
// layer groups. It calls the store, the GL textures, the brush engine and the base helpers below it.
#include "CPaintCanvas.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageLayer.h"
#include "CMovingBackgroundTexture.h"
#include "CPaintLayer.h"
#include "CSelectionLayer.h"
#include "CTextLayer.h"
#include "CTRContextInfo.h"
#include "DocumentCopy.h"
#include "FloatToInt.h"
#include "GLHelpers.h"
#include "LayerOrder.h"
#include "PathNames.h"
#include "PlatformHelpers.h"
#include "XRBrushLayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDocumentCacheSize = 8000;
constexpr int kMaxCanvasSide = 16384;
constexpr int kBrushSettingCount = 38;
// The application's working and last-run copies, which a saved copy must never replace.
constexpr const char* kWorkingFileName = "1374142160.064110.trdb";
constexpr const char* kLastRunFileName = "1374142160.000000.trdb";
// The files SQLite keeps beside a database, named after it.
constexpr const char* kSQLiteCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// A layer id (or other integer) carried in an event's float; -1 when it is no integer we could hold.
int ParaInt(float value) { return TruncToInt(value, -1); }

// Counters read from a document must leave room to count on.
constexpr int kCounterCeiling = 2147483646;

// The pause between refresh steps while a caller waits for the refresh and no layer could finish.
constexpr double kRefreshPoll = 0.0005;
// One refresh step finishes layers for at most this long, so a frame stays short.
constexpr std::chrono::milliseconds kRefreshStepBudget{8};
// Layers above the one being drawn whose cells are loaded meanwhile.
constexpr size_t kWorkersAhead = 8;
// Window parts up to this many pixels are composed from the layer groups in the window itself.
constexpr double kComposedInWindowArea = 256.0 * 256.0;

}  // namespace

CPaintCanvas::CPaintCanvas(const char* documentPath, XR_RECT& viewRect, int (*refreshCallback)(int, int),
                           int canvasWidth, int canvasHeight)
    : m_registryRelease(this), m_nStrokeID(0), m_nEventIndex(0), m_nMaxEventIndex(0), m_bRecord(false),
      m_ePaintingStatus(PAINTING_STATUS_PAINTING), m_rcView(viewRect), m_rcTargetView(viewRect),
      m_pfnRefreshCallback(nullptr), m_nRefreshState(REFRESH_COMPLETE), m_nCanvasWidth(canvasWidth),
      m_nCanvasHeight(canvasHeight), m_strDocumentPath(documentPath ? documentPath : ""),
      m_bStrokeInProgress(false), m_nLastRefreshedLayer(-1)
{
    // A construction that throws part-way releases what it made through the members, in their order.
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(this);
    CheckOpenArguments(documentPath, viewRect, canvasWidth, canvasHeight);
    OpenDocument(documentPath);
    MakeDisplayTextures();
    // The background is read before a new document's first layer is written: once the store's thread is
    // committing that layer, every read here would wait for its sync.
    RestoreBackground();
    std::vector<tr_layer_info> rows;
    m_pDatabase->GetLayerInfo(-1, rows);
    m_bRecord = true;
    m_pfnRefreshCallback = refreshCallback;
    MakeStoredLayers(rows);
    if (rows.empty())
        Layer_Add(0, PAINT_LAYER, -1, -1, -1);
    SortLayers();
    ActivateTopPaintLayerIfNone();
    AttachMask();
    ++m_nStrokeID;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    m_pDatabase->EndNewDocument();
    ReturnToHistoryPosition();
}

void CPaintCanvas::CheckOpenArguments(const char* documentPath, const XR_RECT& viewRect, int canvasWidth,
                                      int canvasHeight)
{
    if (!documentPath || !*documentPath)
        throw CanvasOpenError("no document path");
    if (canvasWidth <= 0 || canvasHeight <= 0 || canvasWidth > kMaxCanvasSide || canvasHeight > kMaxCanvasSide)
        throw CanvasOpenError("canvas size out of range");
    if (viewRect.width <= 0 || viewRect.height <= 0)
        throw CanvasOpenError("empty view rect");
}

void CPaintCanvas::OpenDocument(const char* documentPath)
{
    // A new document's schema reaches the file in one transaction with the first layer made below.
    m_pDatabase = std::make_unique<CDatabase>(documentPath, kDocumentCacheSize, true);
    if (!m_pDatabase->IsOpen())
        throw CanvasOpenError("the document cannot be opened");
    m_nRefreshState = REFRESH_COMPLETE;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    m_nStrokeID = std::max(0, m_pDatabase->GetMaxStroke(-1));
    m_nEventIndex = m_nMaxEventIndex = std::max(0, m_pDatabase->GetMaxEventIndex());
    if (m_nStrokeID >= kCounterCeiling || m_nEventIndex >= kCounterCeiling ||
        m_pDatabase->GetMaxLayerID(true) >= kCounterCeiling)
        throw CanvasOpenError("the document's counters leave no room");
}

void CPaintCanvas::MakeDisplayTextures()
{
    for (std::unique_ptr<CDisplayTexture>* texture : {&m_pMaskTexture, &m_pActiveTexture, &m_pAboveTexture,
                                                      &m_pBelowTexture, &m_pScratchTexture, &m_pCompositeTexture}) {
        *texture = std::make_unique<CDisplayTexture>(m_nCanvasWidth, m_nCanvasHeight);
        (*texture)->ClearFBO(0, 0, 0, 0);
    }
}

void CPaintCanvas::MakeStoredLayers(const std::vector<tr_layer_info>& rows)
{
    // Only the last mask row is the mask; the rows come in ascending id.
    size_t maskRow = rows.size();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].layerType == SELECTION_LAYER)
            maskRow = i;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].layerType == SELECTION_LAYER && i != maskRow)
            continue;
        if (std::unique_ptr<CVirtualLayer> layer = MakeLayerForRow(rows[i], -1))
            m_vecLayers.push_back(std::move(layer));
    }
}

void CPaintCanvas::ActivateTopPaintLayerIfNone()
{
    // A document whose active flag was lost still paints: its topmost paint layer becomes the active one.
    if (Layer_GetActive() >= 0)
        return;
    for (auto it = m_vecLayers.rbegin(); it != m_vecLayers.rend(); ++it)
        if ((*it)->GetLayerType() == PAINT_LAYER) {
            (*it)->SetActive(true);
            (*it)->SaveLayerInfo();
            return;
        }
}

void CPaintCanvas::ReturnToHistoryPosition()
{
    // Without events there is no history to stand inside; the look-up would wait for a new document's
    // commit, which the open leaves to the store's thread.
    if (m_nMaxEventIndex <= 0)
        return;
    const int position = m_pDatabase->GetHistoryPosition();
    if (position < 0 || position >= m_nMaxEventIndex)
        return;
    // The layers show their newest snapshots and their rows the state the user last saw: undo walks the
    // snapshots and everything else recorded above the position back to it, as the user's own undo did.
    m_bReturningToPosition = true;
    const int walkedFrom = m_nEventIndex;
    // A redo stops at a step's last event, an undo below the first event of the next: brush events between
    // the two belong to neither, and the walk stops before it would pass over them into the step below.
    // Nothing at or below the position is undone: a redo can stop inside a run of events that an undo takes
    // whole (a brush selection's closing mask switch is left above its stroke), and passing it would undo the
    // step the user redid.
    while (m_nEventIndex > position && m_pDatabase->HasUndoableEventsBetween(position, m_nEventIndex) == 1) {
        const int before = m_nEventIndex;
        CWriteGroup group(m_pDatabase.get());
        bool stepped = false;
        const int result = UndoSteps(stepped, position);
        if (result == -1 || m_nEventIndex >= before)
            break;
    }
    m_bReturningToPosition = false;
    if (m_nEventIndex != walkedFrom)
        StartRefreshing(false);
}

// The members then go in their declared order reversed, which is the teardown order.
CPaintCanvas::~CPaintCanvas()
{
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(this);
    ReleasePlugins();
}

CPaintCanvas::RegistryRelease::~RegistryRelease() { CTRContextInfo::GetCTRContextInfo()->FreeAll(m_pCanvas); }

std::vector<CVirtualLayer*> CPaintCanvas::GetLayers() const
{
    std::vector<CVirtualLayer*> layers;
    layers.reserve(m_vecLayers.size());
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layers.push_back(layer.get());
    return layers;
}

std::unique_ptr<CVirtualLayer> CPaintCanvas::MakeLayerForRow(const tr_layer_info& row, int stroke, bool nothingStored)
{
    std::unique_ptr<CVirtualLayer> layer;
    switch (row.layerType) {
    case PAINT_LAYER:
        layer = std::make_unique<CPaintLayer>(&row, m_rcView, m_pDatabase.get(), MyNotifyRefreshCB, this, stroke,
                                              nothingStored);
        break;
    case IMAGE_LAYER:
        layer = std::make_unique<CImageLayer>(&row, m_rcView, m_pDatabase.get(), MyNotifyRefreshCB, this, stroke,
                                              nothingStored);
        break;
    case SELECTION_LAYER:
        layer = std::make_unique<CSelectionLayer>(&row, m_rcView, m_pDatabase.get(), MyNotifyRefreshCB, this, stroke);
        break;
    case TEXT_LAYER:
        layer = std::make_unique<CTextLayer>(&row, m_rcView, m_pDatabase.get(), MyNotifyRefreshCB, this, stroke);
        break;
    default:
        break;
    }
    if (layer) {
        layer->SetRecord(m_bRecord);
        layer->SetMask(dynamic_cast<CSelectionLayer*>(GetSelectionLayer()));
        return layer;
    }
    // Rows of types this build does not know stay in the document.
    std::printf("layer %d of type %d is not shown\n", row.layerID, row.layerType);
    return nullptr;
}

// ---- Layer list ----

bool CPaintCanvas::LayerSortComparefunction(CVirtualLayer* a, CVirtualLayer* b)
{
    const bool maskA = a->GetLayerType() == SELECTION_LAYER, maskB = b->GetLayerType() == SELECTION_LAYER;
    if (maskA != maskB)
        return maskB;
    if (a->GetOrderPara() != b->GetOrderPara())
        return a->GetOrderPara() < b->GetOrderPara();
    // Equal keys come only from stored files; the id keeps their order stable across opens.
    return a->GetLayerID() < b->GetLayerID();
}

void CPaintCanvas::SortLayers()
{
    std::sort(m_vecLayers.begin(), m_vecLayers.end(),
              [](const std::unique_ptr<CVirtualLayer>& a, const std::unique_ptr<CVirtualLayer>& b) {
                  return LayerSortComparefunction(a.get(), b.get());
              });
}

CVirtualLayer* CPaintCanvas::GetActiveLayer()
{
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        if (layer->bActived())
            return layer.get();
    return nullptr;
}

CVirtualLayer* CPaintCanvas::GetRealActiveLayer()
{
    CVirtualLayer* mask = GetSelectionLayer();
    if (mask && mask->bActived())
        return mask;
    return GetActiveLayer();
}

int CPaintCanvas::Layer_GetActive()
{
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        if (layer->bActived() && layer->GetLayerType() != SELECTION_LAYER)
            return layer->GetLayerID();
    return -1;
}

CVirtualLayer* CPaintCanvas::GetLayerFromLayerID(int layerID)
{
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        if (layer->GetLayerID() == layerID)
            return layer.get();
    return nullptr;
}

CVirtualLayer* CPaintCanvas::GetSelectionLayer()
{
    if (m_vecLayers.empty() || m_vecLayers.back()->GetLayerType() != SELECTION_LAYER)
        return nullptr;
    return m_vecLayers.back().get();
}

int CPaintCanvas::Layer_GetCountNoMask() { return int(m_vecLayers.size()) - (GetSelectionLayer() ? 1 : 0); }

int CPaintCanvas::GetCanvasSize(int* width, int* height)
{
    if (width)
        *width = m_nCanvasWidth;
    if (height)
        *height = m_nCanvasHeight;
    return 0;
}

double CPaintCanvas::GetInsertValueForNewLayer(int position)
{
    auto keys = [this] {
        std::vector<double> k;
        for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
            if (layer->GetLayerType() != SELECTION_LAYER)
                k.push_back(layer->GetOrderPara());
        return k;
    };
    double key = 1.0;
    if (OrderKeyForPosition(keys(), position, key))
        return key;
    RenumberOrderKeys();
    OrderKeyForPosition(keys(), position, key);
    return key;
}

void CPaintCanvas::RenumberOrderKeys()
{
    double next = 1.0;
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        if (layer->GetLayerType() != SELECTION_LAYER) {
            layer->SetOrderPara(next);
            next += 1.0;
        }
}

void CPaintCanvas::PrepareForNextStroke()
{
    ++m_nStrokeID;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
}

// ---- Event log ----

void CPaintCanvas::WriteEvent(EVENT_INFO& event, bool raiseMaxIndex)
{
    if (!m_bRecord)
        return;
    BeginRecordedChange();
    event.EventIndex = ++m_nEventIndex;
    if (raiseMaxIndex)
        m_nMaxEventIndex = m_nEventIndex;
    event.StrokeID = m_nStrokeID;
    m_pDatabase->SaveEventInfo(event);
}

int CPaintCanvas::MyNotifyRefreshCB(int layerID, REFRESH_NOTICE notice, void* canvas)
{
    return canvas ? static_cast<CPaintCanvas*>(canvas)->NotifyRefreshCB(layerID, notice) : 0;
}

int CPaintCanvas::NotifyRefreshCB(int, REFRESH_NOTICE notice)
{
    if (m_pfnRefreshCallback)
        m_pfnRefreshCallback(notice.what, notice.arg);
    return 0;
}

// ---- Brushes ----

void* CPaintCanvas::CreateBrush(const char* brushFilePath)
{
    return CreateRecordedBrush(brushFilePath, XR_CreateBrush);
}

void* CPaintCanvas::CreateBrushFromPackage(const char* entryName)
{
    return CreateRecordedBrush(entryName, XR_CreateBrushFromPackage);
}

void* CPaintCanvas::CreateRecordedBrush(const char* source, void* (*make)(void*, const char*))
{
    const std::string name = source ? source : "";
    EVENT_INFO event;
    event.EventClass = EVENT_BRUSH_CREATED;
    event.FileName = name;
    WriteEvent(event, true);
    void* brush = source ? make(nullptr, source) : nullptr;
    if (brush)
        m_BrushNameTable[brush] = name;
    return brush;
}

void CPaintCanvas::SetBrushParam(void* brush, int setting, float value)
{
    // Settings outside the table can come from a document; the brush ignores them and so does the log.
    if (!brush || setting < 0 || setting >= kBrushSettingCount)
        return;
    if (m_bRecord) {
        EVENT_INFO event;
        event.EventClass = EVENT_BRUSH_SETTING;
        event.Para1 = float(setting);
        event.Para2 = value;
        event.Para3 = XR_GetBrushParam(nullptr, brush, setting);
        auto it = m_BrushNameTable.find(brush);
        if (it != m_BrushNameTable.end())
            event.FileName = it->second;
        WriteEvent(event, true);
    }
    XR_SetBrushParam(nullptr, brush, setting, value);
}

float CPaintCanvas::GetBrushParam(void* brush, int setting)
{
    if (!brush || setting < 0 || setting >= kBrushSettingCount)
        return 0.0f;
    return XR_GetBrushParam(nullptr, brush, setting);
}

void CPaintCanvas::DestroyBursh(void* brush)
{
    auto it = m_BrushNameTable.find(brush);
    if (it == m_BrushNameTable.end())
        return;
    EVENT_INFO event;
    event.EventClass = EVENT_BRUSH_DESTROYED;
    event.FileName = it->second;
    m_BrushNameTable.erase(it);
    if (m_bRecord) {
        event.Para1 = XR_GetBrushParam(nullptr, brush, 0);
        event.Para2 = XR_GetBrushParam(nullptr, brush, 1);
        event.Para3 = XR_GetBrushParam(nullptr, brush, 2);
        event.Para4 = XR_GetBrushParam(nullptr, brush, 3);
        WriteEvent(event, true);
    }
    XR_DestroyBursh(nullptr, brush);
}

// ---- Strokes ----

CDisplayTexture* CPaintCanvas::StrokeTarget(CVirtualLayer* layer)
{
    if (layer->GetLayerType() == SELECTION_LAYER)
        return m_pMaskTexture.get();
    return m_nRefreshState == REFRESH_COMPLETE ? m_pActiveTexture.get() : m_pScratchTexture.get();
}

int CPaintCanvas::BeginOneStroke()
{
    // While the disk refuses writes the queue keeps every stroke; past its bound a new stroke is refused
    // rather than one already painted being given up.
    m_bStrokeRefused = m_pDatabase->IsQueueOverBound();
    if (m_bStrokeRefused)
        return -1;
    CVirtualLayer* layer = GetRealActiveLayer();
    // Without any layer a stroke has nowhere to go: the caller hears so instead of painting into nothing.
    if (!layer)
        return -1;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint)
        return 0;
    // The stroke's cells carry the stroke id that the cut gives.
    BeginRecordedChange();
    paint->BeginOneStroke(m_nStrokeID);
    EVENT_INFO event;
    event.EventClass = EVENT_STROKE_BEGIN;
    event.Para1 = float(layer->GetLayerID());
    WriteEvent(event, true);
    if (m_nRefreshState != REFRESH_COMPLETE) {
        for (const std::unique_ptr<CVirtualLayer>& l : m_vecLayers)
            l->PostCancelRefreshing();
        // The painted layer's worker would copy the cells the brush is about to write: wait for it to stop.
        // It is left waiting, as a cancelled worker leaves it; the stroke's end refreshes it again.
        paint->CancelRefreshing();
        paint->SetNeedRefresh();
    }
    m_bStrokeInProgress = true;
    return 0;
}

int CPaintCanvas::StrokeTo(void* brush, unsigned colour, int x, int y, float pressure, float seconds,
                           STROKE_POS_MAP& touched)
{
    if (!brush || m_bStrokeRefused)
        return 0;
    // Outside a stroke while an undo is pending the brush would change cells that nothing records.
    if (!m_bStrokeInProgress && m_ePaintingStatus != PAINTING_STATUS_PAINTING)
        return 0;
    CVirtualLayer* layer = GetRealActiveLayer();
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    if (!paint)
        return 0;
    paint->StrokeTo(StrokeTarget(layer), brush, colour, x, y, pressure, seconds, touched);
    EVENT_INFO event;
    event.EventClass = EVENT_STROKE_POINT;
    // 24 bits fit a float exactly; the application never sends an alpha byte.
    event.Para2 = float(colour & 0xFFFFFFu);
    event.Para3 = float(x);
    event.Para4 = float(y);
    // What the brush made of a non-finite value is what playback must see again.
    event.Para5 = std::isfinite(pressure) ? pressure : 0.0f;
    event.Para6 = std::isfinite(seconds) ? seconds : 0.0f;
    WriteEvent(event, false);
    return 0;
}

int CPaintCanvas::EndOneStroke()
{
    if (m_bStrokeRefused) {
        m_bStrokeRefused = false;
        return -1;
    }
    // An end that no begin started ends nothing: it must not leave a pending undo looking like painting.
    if (!m_bStrokeInProgress && m_ePaintingStatus != PAINTING_STATUS_PAINTING)
        return -1;
    CVirtualLayer* layer = GetRealActiveLayer();
    if (!layer)
        return -1;
    if (layer->GetLayerType() == TEXT_LAYER)
        return 1;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    m_bStrokeInProgress = false;
    if (!paint)
        return 0;
    if (paint->EndOneStroke() == 1) {
        if (CImageLayer* image = dynamic_cast<CImageLayer*>(paint)) {
            XR_RECT grown{0, 0, 0, 0};
            if (image->bNeedRefreshLimited(grown))
                Layer_SetLimited(layer->GetLayerID(), grown);
            image->RefreshDataToTexture();
        }
    }
    EVENT_INFO event;
    event.EventClass = EVENT_STROKE_END;
    event.Para1 = float(layer->GetLayerID());
    WriteEvent(event, true);
    ++m_nStrokeID;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    if (m_nRefreshState == REFRESH_COMPLETE)
        return m_nStrokeID;
    StartRefreshing(false);
    return 0;
}

int CPaintCanvas::Layer_SetLimited(int layerID, XR_RECT rect)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    const XR_RECT old = layer->GetLayerLimited();
    layer->SetLayerLimited(rect);
    EVENT_INFO event;
    event.EventClass = EVENT_LIMIT_RECT;
    event.Para1 = float(layerID);
    event.Para2 = float(rect.left);
    event.Para3 = float(rect.top);
    event.Para4 = float(rect.width);
    event.Para5 = float(rect.height);
    event.Para6 = float(old.left);
    event.Para7 = float(old.top);
    event.Para8 = float(old.width);
    event.Para9 = float(old.height);
    WriteEvent(event, true);
    return 0;
}

// ---- Undo and redo ----

void CPaintCanvas::setPaintingStatus(enumPAINTING_STATUS status)
{
    if (status != PAINTING_STATUS_PAINTING) {
        m_bRecord = false;
        m_ePaintingStatus = status;
        return;
    }
    m_bRecord = true;
    if (m_ePaintingStatus == PAINTING_STATUS_PAINTING)
        return;
    if (m_nEventIndex < m_nMaxEventIndex) {
        m_pDatabase->WaitFinfishSaving();
        const int stroke = m_pDatabase->GetStrokeFromEventIndex(m_nEventIndex);
        if (stroke >= 0)
            m_nStrokeID = stroke;
        const int kept = m_pDatabase->GetMaxStrokeClassFromEventIndex(m_nEventIndex);
        // Only a cut we can compute is made: a failed query must never wipe the history.
        if (kept >= 0) {
            // Behind the cut in the queue: a cut that reached the file leaves no undone part to return to.
            CWriteGroup group(m_pDatabase.get());
            m_pDatabase->DeleteAboveStrokes(kept);
            m_pDatabase->DeleteAboveEvents(m_nEventIndex);
            m_pDatabase->SaveHistoryPosition(-1);
            m_pDatabase->WaitFinfishSaving(); // the event look-ups read the file
            const int highest = m_pDatabase->GetMaxEventIndex();
            if (highest >= 0)
                m_nEventIndex = m_nMaxEventIndex = highest;
        }
    } else {
        // A redo stops before plug-in events that end the log (they do not raise the limit). They belong to
        // the redone action: new events go after them instead of replacing them.
        m_pDatabase->WaitFinfishSaving();
        m_nEventIndex = std::max(m_nEventIndex, m_pDatabase->GetMaxEventIndex());
        m_pDatabase->SaveHistoryPosition(-1);
    }
    // Layers made while recording was off record again.
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layer->SetRecord(true);
    // Painting goes back to the layers: the mask operation ends (a canvas without a mask gets an empty one).
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    EnableSeletionLayerOperation(false);
    ++m_nStrokeID;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
}

void CPaintCanvas::BeginRecordedChange()
{
    if (m_bRecord && m_ePaintingStatus != PAINTING_STATUS_PAINTING)
        setPaintingStatus(PAINTING_STATUS_PAINTING);
}

CPaintCanvas::RecordingCall::RecordingCall(CPaintCanvas& canvas)
    : m_canvas(canvas), m_bPending(canvas.m_ePaintingStatus != PAINTING_STATUS_PAINTING && !canvas.m_bRecord)
{
    if (m_bPending)
        m_canvas.m_bRecord = true;
}

CPaintCanvas::RecordingCall::~RecordingCall()
{
    if (m_bPending && m_canvas.m_ePaintingStatus != PAINTING_STATUS_PAINTING)
        m_canvas.m_bRecord = false;
}

bool CPaintCanvas::CanShowInPlace(CVirtualLayer* layer)
{
    // The real active layer alone fills its target, so its changed cells can be drawn over what it shows;
    // any other layer shares a group texture and is refreshed with the others.
    if (m_nRefreshState != REFRESH_COMPLETE || m_bStrokeInProgress || layer != GetRealActiveLayer())
        return false;
    if (layer->GetLayerType() != SELECTION_LAYER && layer != GetActiveLayer())
        return false;
    const XR_RECT shown = layer->GetViewPos();
    return layer->GetStatus() == LAYER_REFRESHED && shown.left == m_rcTargetView.left &&
           shown.top == m_rcTargetView.top && shown.width == m_rcTargetView.width &&
           shown.height == m_rcTargetView.height;
}

void CPaintCanvas::ShowChange(CVirtualLayer* layer, bool inPlace)
{
    if (!inPlace) {
        RefreshAfterChange(layer);
        return;
    }
    // The picture is complete as soon as the next frame brings the cells in; the client hears so at once, as
    // it would at the end of a refresh.
    NotifyRefreshCB(0, REFRESH_NOTICE_ALL_DONE);
}

void CPaintCanvas::BringInChangedCells()
{
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layer->BringInChangedCells();
}

void CPaintCanvas::RefreshAfterChange(CVirtualLayer* layer)
{
    // The walk back to the stored position refreshes once, as it ends: a refresh after each of thousands of
    // text or filter events waited for the one before.
    if (m_bReturningToPosition)
        return;
    StartRefreshing(layer == GetRealActiveLayer());
}

bool CPaintCanvas::StepEvent(const EVENT_INFO& event, bool undo, int& result)
{
    result = 0;
    switch (event.EventClass) {
    case EVENT_STROKE_BEGIN:
        // Walking back the stroke is undone at its start; walking forward it is redone at its end.
        return undo ? StepStroke(event, true, result) : PassStrokeStart(event);
    case EVENT_STROKE_END:
        return undo || StepStroke(event, false, result);
    case EVENT_BRUSH_CREATED:
    case EVENT_BRUSH_DESTROYED:
        return undo || PassStrokeStart(event);
    case EVENT_BRUSH_SETTING:
    case EVENT_LAYER_CLEARED:
    case EVENT_IMAGE_IMPORTED:
        return true;
    case EVENT_LIMIT_RECT:
        return StepLimitRect(event, undo);
    case EVENT_TEXT_FONT:
    case EVENT_TEXT:
    case EVENT_TEXT_FORMAT:
    case EVENT_FILTER_CHAIN:
        ApplyTextOrFilterEvent(event, undo);
        return false;
    case EVENT_BACKGROUND:
        StepBackground(event, undo);
        return false;
    case EVENT_BACKGROUND_RATIO:
        StepBackgroundRatio(event, undo);
        return false;
    case EVENT_PLUGIN:
        // The event of a plug-in not registered here is passed over, as the markers are.
        return !CallPluginSlot(event, undo);
    case EVENT_MASK_OPERATION:
        return StepMaskSwitch(event, undo);
    default:
        return StepLayerEvent(event, undo);
    }
}

bool CPaintCanvas::StepStroke(const EVENT_INFO& event, bool undo, int& result)
{
    CVirtualLayer* layer = GetLayerFromLayerID(ParaInt(event.Para1));
    if (!layer) {
        std::printf("undo for END_ONE_STROKE error\n");
        result = undo ? TR_STATUS_UNDO_LAYER_MISSING : TR_STATUS_REDO_LAYER_MISSING;
        return false;
    }
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer);
    // A transform folded the layer's offset away and kept it here; the whole layer moves back, so its
    // changed cells alone cannot show the change.
    const bool transform = undo && event.Para4 == 1.0f;
    const bool inPlace = paint && !transform && CanShowInPlace(layer);
    if (paint)
        StepStrokeCells(paint, event, undo, inPlace);
    if (transform && std::isfinite(event.Para2) && std::isfinite(event.Para3) && std::fabs(event.Para2) < 2e9f &&
        std::fabs(event.Para3) < 2e9f)
        layer->MoveOffsetPos(int(event.Para2), int(event.Para3));
    ShowChange(layer, inPlace);
    return false;
}

void CPaintCanvas::StepStrokeCells(CPaintLayer* paint, const EVENT_INFO& event, bool undo, bool inPlace)
{
    const bool mask = paint->GetLayerType() == SELECTION_LAYER;
    CDisplayTexture* target = !inPlace ? nullptr : mask ? m_pMaskTexture.get() : m_pActiveTexture.get();
    if (undo)
        paint->UndoOneStroke(target, event.StrokeID - 1);
    else if (mask)
        paint->UndoOneStroke(target, event.StrokeID);
    else
        paint->RedoOneStroke(target, event.StrokeID);
}

bool CPaintCanvas::PassStrokeStart(const EVENT_INFO& event)
{
    // A transform's stroke: its new cells sit at offset 0. The layer as a whole moves, so the stroke's end
    // refreshes it instead of drawing its changed cells over what it shows.
    if (event.Para4 == 1.0f)
        if (CVirtualLayer* layer = GetLayerFromLayerID(ParaInt(event.Para1))) {
            layer->MoveOffsetPos(0, 0);
            layer->SetNeedRefresh();
        }
    return true;
}

bool CPaintCanvas::StepLimitRect(const EVENT_INFO& event, bool undo)
{
    // The rectangle before the change is in Para6-9, the one the change set in Para2-5.
    if (CVirtualLayer* layer = GetLayerFromLayerID(ParaInt(event.Para1))) {
        const XR_RECT before{ParaInt(event.Para6), ParaInt(event.Para7), ParaInt(event.Para8), ParaInt(event.Para9)};
        const XR_RECT after{ParaInt(event.Para2), ParaInt(event.Para3), ParaInt(event.Para4), ParaInt(event.Para5)};
        layer->SetLayerLimited(undo ? before : after);
    }
    return true;
}

void CPaintCanvas::StepBackground(const EVENT_INFO& event, bool undo)
{
    // The picture before the change is FileNameFrom with its flags in Para5-6; the one it set is FileName with
    // its flags in Para2-3.
    if (undo)
        m_pMovingBackgroundTexture->SetBackground(event.FileNameFrom, event.Para5 != 0.0f, event.Para6 != 0.0f);
    else
        m_pMovingBackgroundTexture->SetBackground(event.FileName, event.Para2 != 0.0f, event.Para3 != 0.0f);
}

void CPaintCanvas::StepBackgroundRatio(const EVENT_INFO& event, bool undo)
{
    const float ratio = undo ? event.Para3 : event.Para2;
    if (m_pMovingBackgroundTexture->SetBackgroundRatio(ratio) == 0)
        m_pMovingBackgroundTexture->SetBackgroundSavedRatio(ratio);
}

bool CPaintCanvas::StepMaskSwitch(const EVENT_INFO& event, bool undo)
{
    const bool switchedOn = ParaInt(event.Para2) != 0;
    if (!undo)
        EnableSeletionLayerOperation(switchedOn);
    // Returning to the stored position, a mask the rows no longer hold is not made anew.
    else if (!m_bReturningToPosition || GetSelectionLayer())
        EnableSeletionLayerOperation(!switchedOn);
    return true;
}

bool CPaintCanvas::StepLayerEvent(const EVENT_INFO& event, bool undo)
{
    const int layerID = ParaInt(event.Para1);
    switch (event.EventClass) {
    case EVENT_LAYER_ADDED:
    case EVENT_MASK_CREATED:
    case EVENT_LAYER_COPIED:
    case EVENT_LAYER_CONVERTED:
        return undo ? UndoLayerMade(event) : RedoLayerMade(event);
    case EVENT_LAYER_DELETED:
        if (undo)
            Layer_Add(0, ParaInt(event.Para5), layerID, -1, 1);
        else
            Layer_Delete(layerID);
        return false;
    case EVENT_LAYER_ACTIVE:
        Layer_SetActive(ParaInt(undo ? event.Para2 : event.Para1));
        return false;
    case EVENT_LAYER_ORDER:
        // The rows' order keys are those of the stored position already; a move by position would upset them.
        if (!undo || !m_bReturningToPosition)
            Layer_ChangeOrder(layerID, ParaInt(undo ? event.Para3 : event.Para2));
        return false;
    case EVENT_LAYER_VISIBLE:
        Layer_SetVisible(layerID, (ParaInt(event.Para2) != 0) != undo);
        return false;
    case EVENT_LAYER_OFFSET:
        if (Layer_SetOffset(layerID, ParaInt(undo ? event.Para4 : event.Para2),
                            ParaInt(undo ? event.Para5 : event.Para3)) == 0)
            RefreshAfterChange(GetLayerFromLayerID(layerID));
        return false;
    case EVENT_LAYER_ALPHA:
        Layer_SetAlpha(layerID, ParaInt(undo ? event.Para3 : event.Para2), true);
        return false;
    default:
        return false;
    }
}

bool CPaintCanvas::UndoLayerMade(const EVENT_INFO& event)
{
    // A copy or a conversion names the layer it made second; an added layer or mask first.
    const bool madeFromAnother = event.EventClass == EVENT_LAYER_COPIED || event.EventClass == EVENT_LAYER_CONVERTED;
    Layer_Delete(ParaInt(madeFromAnother ? event.Para2 : event.Para1));
    return false;
}

bool CPaintCanvas::RedoLayerMade(const EVENT_INFO& event)
{
    const int first = ParaInt(event.Para1);
    switch (event.EventClass) {
    case EVENT_LAYER_ADDED:
        Layer_Add(ParaInt(event.Para2), ParaInt(event.Para3), first, event.StrokeID - 1, 1);
        return false;
    case EVENT_MASK_CREATED:
        Layer_CreateSelectionMask(event.StrokeID - 1, first, 1);
        return true;
    case EVENT_LAYER_COPIED:
        Layer_Copy(first, ParaInt(event.Para2), event.StrokeID);
        return false;
    default:
        Layer_Convert(first, ParaInt(event.Para3), ParaInt(event.Para2), event.StrokeID);
        return false;
    }
}

void CPaintCanvas::RememberHistoryPosition(bool stepped)
{
    // The walk back at open leaves the stored position as it is.
    if (stepped && !m_bReturningToPosition)
        m_pDatabase->SaveHistoryPosition(m_nEventIndex);
}

int CPaintCanvas::UndoStroke()
{
    // The step's writes and the position it leaves reach the file together.
    CWriteGroup group(m_pDatabase.get());
    bool stepped = false;
    const int result = UndoSteps(stepped);
    RememberHistoryPosition(stepped);
    return result;
}

int CPaintCanvas::RedoStroke()
{
    CWriteGroup group(m_pDatabase.get());
    bool stepped = false;
    const int result = RedoSteps(stepped);
    RememberHistoryPosition(stepped);
    return result;
}

int CPaintCanvas::UndoSteps(bool& stepped, int floor)
{
    // A loop, not recursion: brush events survive every cut, so runs of skipped events can be long.
    for (;;) {
        const int position = m_nEventIndex;
        if (position < 3)
            return stepped ? 0 : -1;
        m_pDatabase->WaitFinfishSaving();
        EVENT_INFO event;
        event.EventIndex = -1;
        if (m_pDatabase->GetLastEventInfo(event, position + 1, true) <= 0 || event.EventIndex <= 0 ||
            event.EventIndex > position || event.EventIndex <= floor || StopsNestedWalk(event))
            return stepped ? 0 : -1;
        if (m_ePaintingStatus == PAINTING_STATUS_PAINTING)
            m_bRecord = false;
        m_ePaintingStatus = PAINTING_STATUS_UNDOING;
        m_nEventIndex = event.EventIndex - 1;
        stepped = true;
        int result = 0;
        if (!StepEvent(event, true, result))
            return result;
    }
}

int CPaintCanvas::RedoSteps(bool& stepped)
{
    for (;;) {
        const int position = m_nEventIndex;
        if (position <= 0 || position >= m_nMaxEventIndex)
            return stepped ? 0 : -1;
        m_pDatabase->WaitFinfishSaving();
        EVENT_INFO event;
        event.EventIndex = -1;
        if (m_pDatabase->GetNextEventInfo(event, position, true) <= 0 || event.EventIndex <= position ||
            StopsNestedWalk(event))
            return stepped ? 0 : -1;
        m_ePaintingStatus = PAINTING_STATUS_REDOING;
        m_nEventIndex = event.EventIndex;
        stepped = true;
        int result = 0;
        if (!StepEvent(event, false, result)) {
            RedoClosingMaskSwitches();
            return result;
        }
    }
}

void CPaintCanvas::RedoClosingMaskSwitches()
{
    // A selection tool's action ends with the mask switched back, then the tool's own event past the redo
    // limit. The switches belong to the step just redone: left above the position, the next stroke would cut
    // them and the tool's event with them, as if they were still undone.
    std::vector<EVENT_INFO> switches;
    int position = m_nEventIndex;
    for (;;) {
        EVENT_INFO next;
        next.EventIndex = -1;
        if (m_pDatabase->GetNextEventInfo(next, position, true) <= 0 || next.EventIndex <= position)
            return;
        if (next.EventClass != EVENT_MASK_OPERATION)
            break;
        switches.push_back(next);
        position = next.EventIndex;
    }
    if (switches.empty() || position != m_nMaxEventIndex)
        return;
    EVENT_INFO after;
    after.EventIndex = -1;
    if (m_pDatabase->GetNextEventInfo(after, position, true) <= 0 || after.EventClass != EVENT_PLUGIN)
        return;
    for (const EVENT_INFO& event : switches) {
        m_nEventIndex = event.EventIndex;
        int ignored = 0;
        StepEvent(event, false, ignored);
    }
}

// ---- Display and progressive refresh ----

CDisplayTexture* CPaintCanvas::GroupTextureFor(size_t index, size_t activeIndex, CVirtualLayer* layer)
{
    if (index < activeIndex)
        return m_pBelowTexture.get();
    if (index == activeIndex)
        return m_pActiveTexture.get();
    return layer->GetLayerType() == SELECTION_LAYER ? m_pMaskTexture.get() : m_pAboveTexture.get();
}

int CPaintCanvas::ContinueRefresh()
{
    BringInChangedCells();
    if (m_nRefreshState == REFRESH_COMPLETE || m_nRefreshState == REFRESH_VIEW_MOVED)
        return 6;
    CVirtualLayer* active = GetActiveLayer();
    if (active) {
        const auto isActive = [active](const std::unique_ptr<CVirtualLayer>& layer) { return layer.get() == active; };
        const size_t b = size_t(std::find_if(m_vecLayers.begin(), m_vecLayers.end(), isActive) - m_vecLayers.begin());
        const auto deadline = std::chrono::steady_clock::now() + kRefreshStepBudget;
        for (size_t i = 0; i < m_vecLayers.size(); ++i) {
            CVirtualLayer* layer = m_vecLayers[i].get();
            if (layer->GetStatus() == LAYER_REFRESHED)
                continue;
            // Workers never run mid-stroke, when they would read the cells the brush is writing.
            if (!m_bStrokeInProgress) {
                // A waiting layer with no worker would stall the refresh: start it, and the next few waiting
                // layers with it, so their cells are loaded while this one is drawn.
                size_t started = 0;
                for (size_t j = i; j < m_vecLayers.size() && started <= kWorkersAhead; ++j) {
                    CVirtualLayer* next = m_vecLayers[j].get();
                    if (next->GetStatus() == LAYER_REFRESHED)
                        continue;
                    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(next);
                    if (next->GetStatus() == LAYER_NEED_REFRESH && !(paint && paint->IsRefreshRunning()))
                        next->StartRefresh(false);
                    ++started;
                }
            }
            // Cells go straight into the layer's group: source-over of each cell onto the group is the same
            // as compositing the layer drawn alone, without a canvas-sized clear and blend on every step.
            const int r = RefreshLayerIntoGroup(layer, GroupTextureFor(i, b, layer));
            if (i == b && r == LAYER_JUST_FINISHED)
                m_nRefreshState = REFRESH_ACTIVE_DONE;
            if (r != LAYER_JUST_FINISHED)
                return r;
            if (i > 0 && int(i) != m_nLastRefreshedLayer + 1)
                std::printf("its not continuous refresh error!\n");
            std::printf("refreshed %d layer\n", int(i));
            m_nLastRefreshedLayer = int(i);
            if (std::chrono::steady_clock::now() > deadline)
                return r;
        }
        for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
            if (layer->GetStatus() != LAYER_REFRESHED)
                return layer->GetStatus();
    }
    m_rcView = m_rcTargetView;
    std::printf("display prepare :refreshed\n");
    m_nRefreshState = REFRESH_COMPLETE;
    NotifyRefreshCB(0, REFRESH_NOTICE_ALL_DONE);
    // The picture shown while the next refresh runs is composed when that refresh starts: most refreshes are
    // never followed by another before the picture changes, and strokes painted meanwhile belong in it.
    m_bMovedMaskShown = false;
    return 0;
}

void CPaintCanvas::ComposeShownPicture(GroupsCleared cleared)
{
    // This composite holds the outline itself; the mask kept at an earlier move no longer belongs to it.
    m_bMovedMaskShown = false;
    CSelectionLayer* mask = dynamic_cast<CSelectionLayer*>(GetSelectionLayer());
    const bool masked = mask && mask->bEffect();
    // Where one group alone holds anything and the caller clears it next, that group's texture is the picture
    // already: it is handed over instead of copied, and the group is drawn anew into the old picture's texture.
    if (!masked && cleared != GroupsCleared::None) {
        std::unique_ptr<CDisplayTexture>* holding = nullptr;
        int holders = 0;
        for (std::unique_ptr<CDisplayTexture>* group : {&m_pBelowTexture, &m_pActiveTexture, &m_pAboveTexture})
            if (!(*group)->DrawsNothing()) {
                holding = group;
                ++holders;
            }
        if (holders == 1 && (cleared == GroupsCleared::All || holding == &m_pActiveTexture)) {
            std::swap(m_pCompositeTexture, *holding);
            return;
        }
    }
    const float w = float(m_pCompositeTexture->GetValidWidth()), h = float(m_pCompositeTexture->GetValidHeight());
    m_pCompositeTexture->ClearFBO(0, 0, 0, 0);
    for (CDisplayTexture* group : {m_pBelowTexture.get(), m_pActiveTexture.get(), m_pAboveTexture.get()})
        m_pCompositeTexture->UpdateTextureToFBOInRect(group, 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
    if (masked) {
        m_pMaskTexture->SetImageFilter(mask->GetMaskFilter(), 1.0f);
        m_pCompositeTexture->UpdateTextureToFBOInRect(m_pMaskTexture.get(), 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
        m_pMaskTexture->SetImageFilter(nullptr, 1.0f);
    }
}

void CPaintCanvas::NoteShownChanges()
{
    CDisplayTexture* background = m_pMovingBackgroundTexture ? m_pMovingBackgroundTexture->GetFrameBuffer() : nullptr;
    for (CDisplayTexture* source : {background, m_pBelowTexture.get(), m_pActiveTexture.get(), m_pAboveTexture.get()})
        if (source)
            source->TakeChangedCells(m_ShownOutdated);
}

bool CPaintCanvas::ShowComposed(float X, float Y, float Wd, float Hd, trpoint srcTopLeft, trpoint srcBottomRight,
                                const std::vector<XR_RECT>& covered)
{
    CDisplayTexture* background = m_pMovingBackgroundTexture ? m_pMovingBackgroundTexture->GetFrameBuffer() : nullptr;
    const int W = m_pActiveTexture->GetValidWidth(), H = m_pActiveTexture->GetValidHeight();
    // The picture is the layers over an opaque background, so it replaces what the window shows; it is shown
    // pixel for pixel, where sampling it gives what sampling each texture and blending them would.
    if (!background || !m_pMovingBackgroundTexture->IsOpaque() || background->GetValidWidth() != W ||
        background->GetValidHeight() != H)
        return false;
    const float sx = srcTopLeft.x, sy = srcTopLeft.y;
    if (sx != std::floor(sx) || sy != std::floor(sy) || srcBottomRight.x - sx != Wd || srcBottomRight.y - sy != Hd ||
        Wd <= 0.0f || Hd <= 0.0f)
        return false;
    if (!m_pShownTexture || m_pShownTexture->GetValidWidth() != W || m_pShownTexture->GetValidHeight() != H) {
        m_pShownTexture = std::make_unique<CDisplayTexture>(W, H);
        // Shown only texel for texel: the nearest texel is the exact one.
        cGLBindTexture2D(m_pShownTexture->GetName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_ShownOutdated.Resize(W, H);
    }
    const float left = sx / float(W), right = srcBottomRight.x / float(W);
    const float top = sy / float(H), bottom = srcBottomRight.y / float(H);
    // A small part of the window (a dab's box) is composed in the window itself, texel for texel as the
    // shown texture would hold it: no frame buffer of ours is bound in such a frame, which on a software
    // renderer ends a pass over it each time. The shown texture catches up when a larger part is shown.
    // A group that shows nothing is skipped; the first time each way runs, the active one is drawn all the same
    // (transparent over anything leaves it exactly as it is), so that the renderer meets the blend then and not
    // in the frames of the first stroke.
    if (double(Wd) * double(Hd) <= kComposedInWindowArea) {
        background->DrawReplacing(X, Y, Wd, Hd, left, right, top, bottom);
        if (!m_bComposeMet[0] && m_pActiveTexture->DrawsNothing())
            m_pActiveTexture->DrawEvenIfClear(X, Y, Wd, Hd, left, right, top, bottom);
        m_bComposeMet[0] = true;
        for (CDisplayTexture* group : {m_pBelowTexture.get(), m_pActiveTexture.get(), m_pAboveTexture.get()})
            group->Draw(X, Y, Wd, Hd, left, right, top, bottom);
        return true;
    }
    // Only what the window shows is brought up to date; the rest stays marked until it is shown.
    const XR_RECT visible{int(sx), int(sy), int(Wd), int(Hd)};
    for (const XR_RECT& r : m_ShownOutdated.TakeRects(visible)) {
        m_pShownTexture->CopyRect(background, r, false);
        for (CDisplayTexture* group : {m_pBelowTexture.get(), m_pActiveTexture.get(), m_pAboveTexture.get()})
            m_pShownTexture->CopyRect(group, r, true, !m_bComposeMet[1] && group == m_pActiveTexture.get());
        m_bComposeMet[1] = true;
    }
    m_pShownTexture->DrawReplacing(X, Y, Wd, Hd, left, right, top, bottom, covered);
    return true;
}

int CPaintCanvas::Display2(trpoint srcTopLeft, trpoint srcBottomRight, trpoint dstTopLeft, trpoint dstBottomRight,
                           const std::vector<XR_RECT>& covered)
{
    BringInChangedCells();
    if (!GetActiveLayer())
        return 0;
    const XR_RECT& D = m_rcView;
    const XR_RECT& T = m_rcTargetView;
    if (D.width <= 0 || D.height <= 0 || T.width <= 0 || T.height <= 0)
        return 0;
    for (float v : {srcTopLeft.x, srcTopLeft.y, srcBottomRight.x, srcBottomRight.y, dstTopLeft.x, dstTopLeft.y,
                    dstBottomRight.x, dstBottomRight.y})
        if (!std::isfinite(v) || std::fabs(v) > 1e8f)
            return 0;
    const ShownPlace place{srcTopLeft, srcBottomRight, dstTopLeft, dstBottomRight};
    NoteShownChanges();
    if (m_nRefreshState == REFRESH_COMPLETE)
        ShowLayerGroups(place, covered);
    else
        ShowRefreshingPicture(place);
    if (m_TempSignManagerment.IsShown())
        m_TempSignManagerment.ShowTransformControler(m_rcView);
    return 0;
}

void CPaintCanvas::ShowLayerGroups(const ShownPlace& place, const std::vector<XR_RECT>& covered)
{
    const long long W = m_pActiveTexture->GetValidWidth(), H = m_pActiveTexture->GetValidHeight();
    CVirtualLayer* real = GetRealActiveLayer();
    float offX = 0.0f, offY = 0.0f;
    const bool transformed = PreviewedMove(real, W, H, offX, offY);
    CSelectionLayer* mask = dynamic_cast<CSelectionLayer*>(GetSelectionLayer());
    const bool masked = mask && mask->bEffect();
    const bool plain = offX == 0.0f && offY == 0.0f && !transformed && !masked;
    const float X = place.X(), Y = place.Y(), Wd = place.Wd(), Hd = place.Hd();
    if (plain && ShowComposed(X, Y, Wd, Hd, place.srcTopLeft, place.srcBottomRight, covered))
        return;
    if (m_pMovingBackgroundTexture)
        m_pMovingBackgroundTexture->Display2(place.srcTopLeft, place.srcBottomRight, place.dstTopLeft,
                                             place.dstBottomRight);
    const float left = place.srcTopLeft.x / float(W), right = place.srcBottomRight.x / float(W);
    const float top = place.srcTopLeft.y / float(H), bottom = place.srcBottomRight.y / float(H);
    const TRAffineTransform corners = PreviewCornerTransform(real, false);
    m_pBelowTexture->Draw(X, Y, Wd, Hd, left, right, top, bottom);
    m_pActiveTexture->Draw(X + offX, Y + offY, Wd, Hd, left, right, top, bottom, transformed ? &corners : nullptr);
    m_pAboveTexture->Draw(X, Y, Wd, Hd, left, right, top, bottom);
    if (masked) {
        m_pMaskTexture->SetImageFilter(mask->GetMaskFilter(), 1.0f);
        m_pMaskTexture->Draw(X, Y, Wd, Hd, left, right, top, bottom);
        m_pMaskTexture->SetImageFilter(nullptr, 1.0f);
    }
}

bool CPaintCanvas::PreviewedMove(CVirtualLayer* real, long long W, long long H, float& offX, float& offY)
{
    offX = offY = 0.0f;
    int px = 0, py = 0;
    if (real && real->GetPreviewMovingOffset(px, py) == 0) {
        offX = float((long long)px * W / m_rcView.width);
        offY = float((long long)py * H / m_rcView.height);
    }
    TRAffineTransform preview;
    return real && real->GetPreviewMovingTransform(preview) == 0;
}

void CPaintCanvas::ShowRefreshingPicture(const ShownPlace& place)
{
    // The picture composed when the refresh started, placed where the view it was made for lies in the
    // view the refresh makes.
    const XR_RECT& D = m_rcView;
    const XR_RECT& T = m_rcTargetView;
    const long long W = m_pActiveTexture->GetValidWidth(), H = m_pActiveTexture->GetValidHeight();
    const long long sw = (long long)D.width * W / T.width, sh = (long long)D.height * H / T.height;
    const long long ox = ((long long)D.left + D.width / 2 - T.width / 2 - T.left) * W / T.width;
    const long long oy = ((long long)D.top + D.height / 2 - T.height / 2 - T.top) * H / T.height;
    if (m_pMovingBackgroundTexture)
        m_pMovingBackgroundTexture->Display2(place.srcTopLeft, place.srcBottomRight, place.dstTopLeft,
                                             place.dstBottomRight);
    const float X = place.X(), Y = place.Y(), Wd = place.Wd(), Hd = place.Hd();
    const float x = X + float(ox - sw / 2) + Wd / 2.0f, y = Y + float(oy - sh / 2) + Hd / 2.0f;
    m_pCompositeTexture->Draw(x, y, float(sw), float(sh), 0.0f, 1.0f, 0.0f, 1.0f);
    if (m_bMovedMaskShown)
        ShowMovedMask(x, y, float(sw), float(sh), X, Y, Wd, Hd, place.srcTopLeft, place.srcBottomRight);
}

void CPaintCanvas::ShowMovedMask(float x, float y, float w, float h, float X, float Y, float Wd, float Hd,
                                 trpoint srcTopLeft, trpoint srcBottomRight)
{
    CSelectionLayer* mask = dynamic_cast<CSelectionLayer*>(GetSelectionLayer());
    if (!mask || !m_pMovedMaskSource || !m_pMovedMaskTexture || Wd <= 0.0f || Hd <= 0.0f)
        return;
    const float W = float(m_pMovedMaskTexture->GetValidWidth()), H = float(m_pMovedMaskTexture->GetValidHeight());
    // The picture's window rect in pixels of the texture the window shows.
    const float scaleX = (srcBottomRight.x - srcTopLeft.x) / Wd, scaleY = (srcBottomRight.y - srcTopLeft.y) / Hd;
    const float placement[4] = {srcTopLeft.x + (x - X) * scaleX, srcTopLeft.y + (y - Y) * scaleY, w * scaleX,
                                h * scaleY};
    if (!std::equal(placement, placement + 4, m_fMovedMaskPlacement)) {
        m_pMovedMaskTexture->ClearFBO(0, 0, 0, 0);
        m_pMovedMaskTexture->UpdateTextureToFBOInRect(m_pMovedMaskSource.get(), placement[0], placement[1],
                                                      placement[2], placement[3], 1.0f, 1.0f, false);
        std::copy(placement, placement + 4, m_fMovedMaskPlacement);
    }
    m_pMovedMaskTexture->SetImageFilter(mask->GetMaskFilter(), 1.0f);
    m_pMovedMaskTexture->Draw(X, Y, Wd, Hd, srcTopLeft.x / W, srcBottomRight.x / W, srcTopLeft.y / H,
                              srcBottomRight.y / H);
    m_pMovedMaskTexture->SetImageFilter(nullptr, 1.0f);
}

int CPaintCanvas::Display(int x, int y, int width, int height)
{
    BringInChangedCells();
    if (!GetActiveLayer())
        return 0;
    const XR_RECT& D = m_rcView;
    const XR_RECT& T = m_rcTargetView;
    if (D.width <= 0 || D.height <= 0 || T.width <= 0 || T.height <= 0)
        return 0;
    const long long W = m_pActiveTexture->GetValidWidth(), H = m_pActiveTexture->GetValidHeight();
    const float wx = float((long long)x + width / 2 - W / 2), wy = float((long long)y + height / 2 - H / 2);
    if (m_pMovingBackgroundTexture)
        m_pMovingBackgroundTexture->Display(x, y, width, height);
    if (m_nRefreshState == REFRESH_COMPLETE) {
        for (CDisplayTexture* group : {m_pBelowTexture.get(), m_pActiveTexture.get(), m_pAboveTexture.get()})
            group->Draw(wx, wy, float(W), float(H), 0.0f, 1.0f, 0.0f, 1.0f);
        return 0;
    }
    const long long sw = (long long)D.width * W / T.width, sh = (long long)D.height * H / T.height;
    const long long ox = ((long long)D.left + D.width / 2 - T.width / 2 - T.left) * W / T.width;
    const long long oy = ((long long)D.top + D.height / 2 - T.height / 2 - T.top) * H / T.height;
    m_pCompositeTexture->Draw(float((long long)x + ox + width / 2 - sw / 2), float((long long)y + oy + height / 2 - sh / 2),
                              float(sw), float(sh), 0.0f, 1.0f, 0.0f, 1.0f);
    m_pScratchTexture->Draw(wx, wy, float(W), float(H), 0.0f, 1.0f, 0.0f, 1.0f);
    return 0;
}

int CPaintCanvas::StartRefreshing(bool activeLayerOnly)
{
    BringInChangedCells();
    if (activeLayerOnly) {
        // Mid-stroke no layer is started, so waiting would never end; the stroke's end restarts the refresh.
        while (m_nRefreshState != REFRESH_COMPLETE && m_nRefreshState != REFRESH_VIEW_MOVED && !m_bStrokeInProgress) {
            ContinueRefresh();
            if (m_nRefreshState == REFRESH_COMPLETE)
                break;
            MySleep(kRefreshPoll);
        }
        // The other layers still show an older view after a move: only a full refresh brings them along.
        if (!m_bStrokeInProgress && (m_nRefreshState == REFRESH_VIEW_MOVED || !AllLayersShowTarget()))
            return StartRefreshing(false);
        CVirtualLayer* layer = GetRealActiveLayer();
        // Only the active group is cleared below, and only for a layer other than the mask.
        if (m_nRefreshState == REFRESH_COMPLETE)
            ComposeShownPicture(!layer || layer->GetLayerType() == SELECTION_LAYER ? GroupsCleared::None
                                                                                    : GroupsCleared::Active);
        m_nRefreshState = REFRESH_RUNNING;
        if (!layer)
            return 0;
        (layer->GetLayerType() == SELECTION_LAYER ? m_pMaskTexture.get() : m_pActiveTexture.get())->ClearFBO(0, 0, 0, 0);
        layer->SetNeedRefresh();
        // A worker now would copy the cells the brush is writing; the stroke's end starts the refresh.
        if (!m_bStrokeInProgress)
            layer->StartRefresh(false);
        return 0;
    }
    // A refresh past the active layer still has workers running above it.
    if (m_nRefreshState == REFRESH_RUNNING || m_nRefreshState == REFRESH_ACTIVE_DONE)
        for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
            layer->CancelRefreshing();
    // What the refresh is to bring back shows meanwhile, as it was.
    if (m_nRefreshState == REFRESH_COMPLETE)
        ComposeShownPicture(GroupsCleared::All);
    m_nRefreshState = REFRESH_RUNNING;
    for (CDisplayTexture* texture :
         {m_pMaskTexture.get(), m_pActiveTexture.get(), m_pAboveTexture.get(), m_pBelowTexture.get()})
        texture->ClearFBO(0, 0, 0, 0);
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layer->SetNeedRefresh();
    m_nLastRefreshedLayer = -1;
    if (m_vecLayers.empty())
        return 0;
    if (!m_bStrokeInProgress)
        m_vecLayers.front()->StartRefresh(false);
    return 0;
}

int CPaintCanvas::WaitRefreshedOnly()
{
    BringInChangedCells();
    // A moved view waits for a start that only the client makes, and mid-stroke no layer is started.
    while (m_nRefreshState != REFRESH_COMPLETE && m_nRefreshState != REFRESH_VIEW_MOVED && !m_bStrokeInProgress) {
        ContinueRefresh();
        if (m_nRefreshState == REFRESH_COMPLETE)
            break;
        MySleep(kRefreshPoll);
    }
    return 0;
}

// A text layer draws whole and sets its filter and opacity on the texture it draws into, so it is drawn
// alone into the scratch texture and composited from there; paint layers go straight into their group.
int CPaintCanvas::RefreshLayerIntoGroup(CVirtualLayer* layer, CDisplayTexture* group)
{
    if (layer->GetLayerType() != TEXT_LAYER)
        return layer->UpdateInfoToTexture(group, false);
    m_pScratchTexture->ClearFBO(0, 0, 0, 0);
    const int r = layer->UpdateInfoToTexture(m_pScratchTexture.get(), false);
    if (r == LAYER_JUST_FINISHED)
        group->UpdateTextureToFBOInRect(m_pScratchTexture.get(), 0.0f, 0.0f, float(group->GetValidWidth()),
                                        float(group->GetValidHeight()), 1.0f, 1.0f, true);
    m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
    return r;
}

int CPaintCanvas::WaitRefreshed(CDisplayTexture* target)
{
    BringInChangedCells();
    if (!target)
        target = m_pActiveTexture.get();
    const float w = float(target->GetValidWidth()), h = float(target->GetValidHeight());
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers) {
        if (!layer->bVisible() || layer->GetLayerType() == SELECTION_LAYER)
            continue;
        layer->SetNeedRefresh();
        layer->StartRefresh(false);
        m_pScratchTexture->ClearFBO(0, 0, 0, 0);
        layer->WaitForRefreshed(m_pScratchTexture.get());
        target->UpdateTextureToFBOInRect(m_pScratchTexture.get(), 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
        m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
    }
    return 0;
}

int CPaintCanvas::CancelRefreshing()
{
    BringInChangedCells();
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layer->CancelRefreshing();
    return 0;
}

int CPaintCanvas::RefreshFrameBuffer()
{
    NotifyRefreshCB(0, REFRESH_NOTICE_ALL_DONE);
    return 0;
}

// ---- Saving ----

int CPaintCanvas::GetFailedWriteCount() const { return m_pDatabase->GetFailedWriteCount(); }

int CPaintCanvas::SaveDocumentCopy(const char* path)
{
    if (!path || !*path)
        return -1;
    const std::string target(path);
    if (IsSameFile(target, m_strDocumentPath))
        return -1;
    const std::string name = BaseNameOf(target);
    const bool besideDocument = IsSameFile(FolderOf(target), FolderOf(m_strDocumentPath));
    if ((name == kWorkingFileName || name == kLastRunFileName) && besideDocument)
        return -1;
    // The document's own journal and write-ahead files are SQLite's: a copy over one of them would be taken
    // for the document's unfinished transaction.
    for (const char* suffix : kSQLiteCompanionSuffixes)
        if (besideDocument && name == BaseNameOf(m_strDocumentPath) + suffix)
            return -1;
    if (m_pDatabase->IsWriteFailing())
        return -1;
    m_pDatabase->WaitFinfishSaving();
    if (m_pDatabase->IsWriteFailing())
        return -1;
    return CopyDocumentFile(m_strDocumentPath, target);
}
