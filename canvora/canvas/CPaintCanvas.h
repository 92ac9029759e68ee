// One open document behind a canvas handle: its store, its layers sorted bottom first, the canvas-sized
// display textures, the brushes it made, the registered plug-ins and the counters of the event log. Every
// handle-taking export ends in one of its operations. Main (GL) thread only. It builds on the store, the
// GL textures, the brush engine and the plug-in registry.
#pragma once

#include "CPluginRegistry.h"
#include "CTempSignManagerment.h"
#include "CVirtualLayer.h"
#include "StoreTypes.h"

#include <canvora/canvora.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CDatabase;
#include "CDisplayTexture.h"
class CMovingBackgroundTexture;
class CPaintLayer;
class CTextLayer;
class CVirtualLayer;

enum enumPAINTING_STATUS { PAINTING_STATUS_PAINTING = 1, PAINTING_STATUS_UNDOING = 2, PAINTING_STATUS_REDOING = 3 };

// Refresh states of the canvas.
constexpr int REFRESH_RUNNING = 1;
constexpr int REFRESH_ACTIVE_DONE = 3;
constexpr int REFRESH_COMPLETE = 4;
constexpr int REFRESH_VIEW_MOVED = 6;

// Thrown by the constructor when the document cannot be opened; the open exports turn it into null.
class CanvasOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CPaintCanvas {
    // Replays a recording through the canvas's own operations, its counters and its refresh.
    friend class CPlayBackPaintCanvas;

public:
    CPaintCanvas(const char* documentPath, XR_RECT& viewRect, int (*refreshCallback)(int, int), int canvasWidth,
                 int canvasHeight);
    CPaintCanvas(const CPaintCanvas&) = delete;
    CPaintCanvas& operator=(const CPaintCanvas&) = delete;
    virtual ~CPaintCanvas();

    // ---- Layer list ----
    CVirtualLayer* GetActiveLayer();
    CVirtualLayer* GetRealActiveLayer();
    int Layer_GetActive();
    CVirtualLayer* GetLayerFromLayerID(int layerID);
    CVirtualLayer* GetSelectionLayer();
    int Layer_GetCountNoMask();
    int GetCanvasSize(int* width, int* height);
    double GetInsertValueForNewLayer(int position);
    void PrepareForNextStroke();
    static bool LayerSortComparefunction(CVirtualLayer* a, CVirtualLayer* b);
    // layerID -1 allocates one; mode 1 restores the stored row, -1 makes a new one; stroke -1 shows the newest
    // cells. Type 3 makes the selection mask.
    int Layer_Add(int position, int type, int layerID, int stroke, int mode);
    int Layer_CreateSelectionMask(int stroke, int layerID, int mode);
    int EnableSeletionLayerOperation(bool enable);
    int GetSelectionMaskID();
    int Layer_Copy(int sourceID, int newID, int stroke);
    int Layer_Convert(int layerID, int newType, int newID, int stroke);
    int Layer_Delete(int layerID);
    // Import coordinates are layer pixels.
    int LayerPaint_ImportImageData(int layerID, const unsigned char* rgba, int width, int height, int left, int top);
    // Adds an image layer and imports into it.
    int Layer_Add_ImageData(int position, const unsigned char* rgba, int width, int height, int left, int top);

    // ---- Layer properties ----
    int Layer_SetActive(int layerID);
    int Layer_ChangeOrder(int layerID, int newPosition);
    int Layer_SetVisible(int layerID, bool visible);
    int Layer_SetAlpha(int layerID, int alpha, bool record);
    int Layer_GetAlpha(int layerID);
    int Layer_SetOffset(int layerID, int x, int y);
    int Layer_Clear(int layerID);

    // ---- Cells of a layer ----
    unsigned char* Layer_GetCellBuffer(int layerID, int cellX, int cellY, int readOnly);
    int Layer_UpdateCell(int layerID, int cellX, int cellY, int flag);
    int Layer_SaveCellInfo(int layerID, int cellX, int cellY);
    int SetCellsColor(int layerID, int cellX, int cellY, unsigned colour, int countX, int countY);
    int Layer_CopyToImageBuf(int layerID, unsigned char* rgba, int* width, int* height);

    // ---- Brushes ----
    void* CreateBrush(const char* brushFilePath);
    void* CreateBrushFromPackage(const char* entryName);
    void SetBrushParam(void* brush, int setting, float value);
    float GetBrushParam(void* brush, int setting);
    void DestroyBursh(void* brush);

    // ---- Strokes and the event log ----
    int BeginOneStroke();
    int StrokeTo(void* brush, unsigned colour, int x, int y, float pressure, float seconds, STROKE_POS_MAP& touched);
    int EndOneStroke();
    int Layer_SetLimited(int layerID, XR_RECT rect);

    // ---- Tool plug-ins ----
    // handleCell is the client's handle for this canvas, which the plug-in keeps for its own calls.
    int RegisterPlugin(TR_PLUGIN_MODULE* module, void* handleCell, void* parentWindow);
    int RunPlugin(const char* name);
    int StopPlugin(const char* name);
    int UnregisterPlugin(const char* name);
    TR_PLUGIN_MODULE* GetPluginModuleFromPluginName(const char* name) const;
    // Appends a plug-in's event and writes its EventIndex and StrokeID back; nothing while not recording.
    int RecordEvent(myeventinfo* event);
    // Replays one class-90 event through the play slot of the plug-in it names; false when it is of another
    // class or no registered plug-in has that name.
    bool PlayPluginEvent(const EVENT_INFO& event);
    // Destroys the plug-in contexts still registered. The destructor does it too; a derived canvas calls it
    // first in its own destructor, so that a plug-in calling back while it goes finds the canvas whole.
    void ReleasePlugins();

    // ---- Undo and redo ----
    int UndoStroke();
    int RedoStroke();
    void setPaintingStatus(enumPAINTING_STATUS status);
    // Where a recorded change begins: a pending undo or redo ends here, cutting the undone history, and
    // nowhere else. Every event goes through it; a change that writes before its first event calls it first.
    void BeginRecordedChange();

    // For the length of one call of an editing export: recording is on, so that a change the call makes is
    // recorded (and cuts at BeginRecordedChange). A call that records nothing, such as a look, a refused call
    // or a preview, leaves a pending undo or redo as it was, with all of its history.
    class RecordingCall {
    public:
        explicit RecordingCall(CPaintCanvas& canvas);
        ~RecordingCall();
        RecordingCall(const RecordingCall&) = delete;
        RecordingCall& operator=(const RecordingCall&) = delete;

    private:
        CPaintCanvas& m_canvas;
        bool m_bPending;
    };

    // ---- Display and progressive refresh ----
    int ContinueRefresh();
    // covered: view rectangles (y down) the caller hides afterwards with opaque pixels, which may be left out.
    int Display2(trpoint srcTopLeft, trpoint srcBottomRight, trpoint dstTopLeft, trpoint dstBottomRight,
                 const std::vector<XR_RECT>& covered = {});
    // Draws the mask's outline over the moved picture, placed as the picture is (x, y, w, h in window
    // pixels) in a window showing the texture's src rect at X, Y, Wd x Hd.
    void ShowMovedMask(float x, float y, float w, float h, float X, float Y, float Wd, float Hd, trpoint srcTopLeft,
                       trpoint srcBottomRight);
    int Display(int x, int y, int width, int height);
    int StartRefreshing(bool activeLayerOnly);
    // The picture the groups show, with the selection's outline, into the composite that a refresh shows. The
    // caller says which groups it clears next: one of those that alone holds anything is handed over whole.
    enum class GroupsCleared { None, Active, All };
    void ComposeShownPicture(GroupsCleared cleared);
    int WaitRefreshedOnly();
    int RefreshLayerIntoGroup(CVirtualLayer* layer, CDisplayTexture* group);
    int WaitRefreshed(CDisplayTexture* target);
    int CancelRefreshing();
    int RefreshFrameBuffer();
    // Draws every layer's changed cells into the targets; everything that reads the targets runs it first.
    void BringInChangedCells();

    // ---- Layer queries, filters and text ----
    int Layer_GetOrder(int layerID);
    int Layer_GetIDWithOrder(int position);
    int Layer_GetType(int layerID);
    int Layer_GetOffset(int layerID, int* x, int* y);
    int Layer_IsVisible(int layerID);
    int Layer_GetThumbSize(int layerID, int* width, int* height);
    int Layer_GetThumbData(int layerID, unsigned char* rgba);
    XR_RECT Layer_GetLimited(int layerID);
    // One layer's bounds, or for -1 the union over all layers but the mask; all zero when there are none.
    XR_RECT GetBoundRect(int layerID);
    int Layer_AddImageFilter(int layerID, const std::string& name);
    int Layer_RemoveImageFilter(int layerID, int index);
    int Layer_SetFilterParam(int layerID, int filterIndex, int paramIndex, VARIABLE_VALUE value, bool record);
    int LayerText_SetFont(int layerID, const std::string& fontFile, int size, int style);
    int LayerText_SetText(int layerID, const std::string& text);
    int LayerText_SetDrawingTextFormat(int layerID, const DRAWING_TEXT_FORMAT* format, bool record);
    int EventSave_SetFilter(const std::string& newChain, const std::string& oldChain, int layerID);
    int EventSave_SetFontInfo(const std::string& newFontFile, int newSize, int newStyle, const std::string& oldFontFile,
                              int oldSize, int oldStyle, int layerID);
    int EventSave_SetText(const std::string& newText, const std::string& oldText, int layerID);
    int EventSave_SetFormat(const DRAWING_TEXT_FORMAT& newFormat, const DRAWING_TEXT_FORMAT& oldFormat, int layerID);
    // ---- View geometry and layer transforms (CanvasView.cpp) ----
    int GetPos(int* x, int* y, int* width, int* height);
    int MoivingToPos(XR_RECT rect);
    // Logical canvas pixels to view-window pixels (y up) over the displayed rect; withoutWindowOffset gives
    // texture pixels instead.
    TRAffineTransform TransformConvertLogicalToView(bool withoutWindowOffset);
    TRAffineTransform TransformConvertViewToLogical(bool withoutWindowOffset);
    int ConvertLogicalToView(trpoint* point);
    int ConvertViewToLogical(trpoint* point);
    int SetContorllerPoints(bool show, const trpoint* corners, const trpoint* centre, int selected);
    int Layer_PreviewMovingOffset(int layerID, int dx, int dy);
    int Layer_PreviewMovingTransform(int layerID, const TRAffineTransform& transform);
    int Layer_GetPreviewMovingTransform(int layerID, TRAffineTransform& transform);
    int Layer_CancelPreviewTransform(int layerID);
    int Layer_ApplyTransform(int layerID, const TRAffineTransform& transform);
    void GetPosCellCenter(int& cellX, int& cellY);

    // ---- Background (CanvasBackground.cpp) ----
    int SetBackground(const char* name, int isNamedResource, int tile, bool record);
    int GetBackground(char* buffer, size_t capacity);
    int SetBackgroundRatio(float ratio, bool record);
    float GetBackgroundRatio();
    CMovingBackgroundTexture* GetMovingBackground() const { return m_pMovingBackgroundTexture.get(); }

    // ---- Export (CanvasExport.cpp) ----
    int ExportAllToImageBuf(unsigned char* rgba, int* width, int* height);
    int ExportToImageBuf(unsigned char* rgba, int column, int row, int* width, int* height, int tileWidth,
                         int tileHeight);
    int GetExprotImageCount(int* columns, int* rows, int tileWidth, int tileHeight);

    // ---- Saving ----
    int SaveDocumentCopy(const char* path);
    int GetEventIndex() const { return m_nEventIndex; }
    int GetFailedWriteCount() const;

    // The engine's layer callback: drops the layer id and forwards the pair to the client.
    static int MyNotifyRefreshCB(int layerID, REFRESH_NOTICE notice, void* canvas);
    int NotifyRefreshCB(int layerID, REFRESH_NOTICE notice);

    // Read-only views for the engine's own tests and tools.
    int GetStrokeID() const { return m_nStrokeID; }
    int GetMaxEventIndex() const { return m_nMaxEventIndex; }
    int GetRefreshState() const { return m_nRefreshState; }
    enumPAINTING_STATUS GetPaintingStatus() const { return m_ePaintingStatus; }
    bool IsRecording() const { return m_bRecord; }
    // Bottom first, the mask last.
    std::vector<CVirtualLayer*> GetLayers() const;
    CDatabase* GetDatabase() const { return m_pDatabase.get(); }
    CDisplayTexture* GetActiveTexture() const { return m_pActiveTexture.get(); }
    CDisplayTexture* GetBelowTexture() const { return m_pBelowTexture.get(); }
    CDisplayTexture* GetAboveTexture() const { return m_pAboveTexture.get(); }
    // The flattened picture, rebuilt when a refresh completes.
    CDisplayTexture* GetCompositeTexture() const { return m_pCompositeTexture.get(); }
    XR_RECT GetDisplayedRect() const { return m_rcView; }

private:
    void SortLayers();
    // Gives every layer the current mask (or none).
    void AttachMask();
    // Index among the non-mask layers, bottom 0; -1 when absent.
    int PositionOf(CVirtualLayer* layer);
    void DeactivateActiveLayer();
    // Writes the begin and end events of a stroke that an operation makes on one layer (clear, import).
    void BeginWrappedStroke(int layerID);
    void EndWrappedStroke(int layerID);
    // Before the main thread changes an inactive layer's cells: its worker may drop them as its last step.
    void StopRefreshOf(CVirtualLayer* layer);
    // Numbers the non-mask layers 1.0, 2.0, ... bottom first, writing their rows.
    void RenumberOrderKeys();
    // Fills in index, stroke id and counters and queues the event; nothing while recording is off.
    void WriteEvent(EVENT_INFO& event, bool raiseMaxIndex);
    std::unique_ptr<CVirtualLayer> MakeLayerForRow(const tr_layer_info& row, int stroke, bool nothingStored = false);
    // Restarts the refresh of the layer alone when it is the real active layer, otherwise of all layers.
    void RefreshAfterChange(CVirtualLayer* layer);
    // Whether undo or redo on the layer may draw just the cells it changes instead of refreshing.
    bool CanShowInPlace(CVirtualLayer* layer);
    // After undo or redo moved the layer: its changed cells are drawn by the next frame, or it is refreshed.
    void ShowChange(CVirtualLayer* layer, bool inPlace);
    // Undoes (undo) or redoes one event of the walk; true when the walk goes on to the next event.
    // An event of one layer whose new and old values are texts, in FileName and FileNameFrom.
    int EventSave_TextPair(int eventClass, const std::string& newValue, const std::string& oldValue, int layerID);
    // The texture's part a frame shows and the window rect it shows it in; the window rect in whole pixels.
    struct ShownPlace {
        trpoint srcTopLeft, srcBottomRight, dstTopLeft, dstBottomRight;
        float X() const { return float(int(dstTopLeft.x)); }
        float Y() const { return float(int(dstTopLeft.y)); }
        float Wd() const { return float(int(dstBottomRight.x - dstTopLeft.x)); }
        float Hd() const { return float(int(dstBottomRight.y - dstTopLeft.y)); }
    };
    // The steps of a frame: the layer groups once the picture is complete, else the picture composed when
    // the refresh started.
    void ShowLayerGroups(const ShownPlace& place, const std::vector<XR_RECT>& covered);
    void ShowRefreshingPicture(const ShownPlace& place);
    // The real active layer's previewed move in pixels of a W x H texture over the view; true when a
    // transform is previewed.
    bool PreviewedMove(CVirtualLayer* real, long long W, long long H, float& offX, float& offY);
    // Logs the brush's creation, then makes it from the file or package entry source names.
    void* CreateRecordedBrush(const char* source, void* (*make)(void*, const char*));
    // The steps of opening a document; a failing one throws CanvasOpenError.
    static void CheckOpenArguments(const char* documentPath, const XR_RECT& viewRect, int canvasWidth,
                                   int canvasHeight);
    void OpenDocument(const char* documentPath);
    void MakeDisplayTextures();
    // The layers of the stored rows, one mask at the most.
    void MakeStoredLayers(const std::vector<tr_layer_info>& rows);
    void ActivateTopPaintLayerIfNone();
    // The steps of a layer copy, and the end a copy and a conversion share: the layer joins the canvas and
    // its event is written.
    tr_layer_info CopiedLayerRow(CVirtualLayer* source, int newID);
    void CopyNewestCells(int sourceID, int newID);
    int AddMadeLayer(std::unique_ptr<CVirtualLayer> made, EVENT_INFO event);
    bool StepEvent(const EVENT_INFO& event, bool undo, int& result);
    // The steps of one event, each for both directions. A stroke is undone at its start, redone at its end.
    bool StepStroke(const EVENT_INFO& event, bool undo, int& result);
    void StepStrokeCells(CPaintLayer* paint, const EVENT_INFO& event, bool undo, bool inPlace);
    // Redo passing a stroke's start or a brush event: readies a transform's layer for the stroke's end.
    bool PassStrokeStart(const EVENT_INFO& event);
    bool StepLimitRect(const EVENT_INFO& event, bool undo);
    void StepBackground(const EVENT_INFO& event, bool undo);
    void StepBackgroundRatio(const EVENT_INFO& event, bool undo);
    bool StepMaskSwitch(const EVENT_INFO& event, bool undo);
    bool StepLayerEvent(const EVENT_INFO& event, bool undo);
    // A layer added, copied, converted or a mask made: undo deletes it, redo makes it again.
    bool UndoLayerMade(const EVENT_INFO& event);
    bool RedoLayerMade(const EVENT_INFO& event);
    // The walks of one undo or redo call; stepped tells whether the position moved.
    // Undoes back to the start of a step, never undoing an event at or below floor.
    int UndoSteps(bool& stepped, int floor = 0);
    int RedoSteps(bool& stepped);
    // Queues the position an undo or redo call left, behind the call's own writes.
    void RememberHistoryPosition(bool stepped);
    // At open: walks undo down to the position the document remembers, when it lies below the newest event.
    void ReturnToHistoryPosition();
    void RedoClosingMaskSwitches();
    bool CallPluginSlot(const EVENT_INFO& event, bool undo);
    // Inside a plug-in's undo or redo: the walk it starts ends before the next plug-in event, so one press
    // acts on one action and the hand-backs never nest.
    bool StopsNestedWalk(const EVENT_INFO& event) const;
    // Undo (the old value) or redo (the new value) of a font, text, format or filter chain event.
    void ApplyTextOrFilterEvent(const EVENT_INFO& event, bool undo);
    CDisplayTexture* StrokeTarget(CVirtualLayer* layer);
    // Renders the text layer over bound (canvas pixels) block by block through the scratch texture and gives
    // the pixels as cells under the stroke to the paint layer that makeLayer returns, called while the
    // renderer draws the first blocks; the text layer's view is given back. The layer made (null: nothing).
    CPaintLayer* RasteriseText(CTextLayer* text, const XR_RECT& bound, int stroke,
                               const std::function<CPaintLayer*()>& makeLayer);
    CDisplayTexture* GroupTextureFor(size_t index, size_t activeIndex, CVirtualLayer* layer);
    // The background as the newest background events of the document left it.
    void RestoreBackground();
    // The corner transform that draws the active texture through the layer's preview transform: view to
    // logical, the preview, logical to view (texture pixels with withoutWindowOffset). Identity without one.
    TRAffineTransform PreviewCornerTransform(CVirtualLayer* layer, bool withoutWindowOffset);
    // Renders the logical rect r into the active texture (background and every visible layer) and reads it
    // back, rows bottom first, into tile.
    void RenderExportTile(const XR_RECT& r, unsigned char* tile);
    // During a scaled export, each paint layer's max-stroke map, read at its first tile.
    std::map<CPaintLayer*, MAX_STROKE_MAP> m_mapExportCells;
    // Whether every layer shows the target rect and is refreshed.
    bool AllLayersShowTarget();
    // Moves the marks of what changed in the background and the three groups into the shown picture's record.
    void NoteShownChanges();
    // Shows the background and the groups through one picture made of them, remade only where they changed,
    // when that shows exactly what drawing them one by one would: an opaque background, the window rectangle
    // X, Y, Wd x Hd taking the texture pixels from srcTopLeft one for one. False, with nothing drawn, otherwise.
    bool ShowComposed(float X, float Y, float Wd, float Hd, trpoint srcTopLeft, trpoint srcBottomRight,
                      const std::vector<XR_RECT>& covered);

    // Releases the registry records of this canvas (its per-context GL objects and set-up records) once
    // everything that used them has gone.
    class RegistryRelease {
    public:
        explicit RegistryRelease(CPaintCanvas* canvas) : m_pCanvas(canvas) {}
        RegistryRelease(const RegistryRelease&) = delete;
        RegistryRelease& operator=(const RegistryRelease&) = delete;
        ~RegistryRelease();

    private:
        CPaintCanvas* m_pCanvas;
    };

    // The owned parts are declared in the reverse of their teardown order, since members go last to first:
    // the mask texture, then the background, then the active, above, below, scratch, shown and composite textures;
    // then the layers, each of
    // which stops and joins its refresh worker, so nothing reads the store afterwards; then the store,
    // which writes what is still queued; last the registry records.
    RegistryRelease m_registryRelease;
    std::unique_ptr<CDatabase> m_pDatabase;
    std::vector<std::unique_ptr<CVirtualLayer>> m_vecLayers;
    std::unique_ptr<CDisplayTexture> m_pCompositeTexture;
    // The background and the groups as the window shows them, made on first use; m_ShownOutdated marks where
    // they changed since.
    std::unique_ptr<CDisplayTexture> m_pShownTexture;
    CChangedCells m_ShownOutdated;
    // Whether the picture was composed yet in the window (a small part) and through the shown texture.
    bool m_bComposeMet[2] = {false, false};
    std::unique_ptr<CDisplayTexture> m_pScratchTexture;
    std::unique_ptr<CDisplayTexture> m_pBelowTexture;
    std::unique_ptr<CDisplayTexture> m_pAboveTexture;
    std::unique_ptr<CDisplayTexture> m_pActiveTexture;
    std::unique_ptr<CMovingBackgroundTexture> m_pMovingBackgroundTexture;
    std::unique_ptr<CDisplayTexture> m_pMaskTexture;
    // While the view moves: the mask as the screen showed it when the move began, and the same laid where
    // the moved picture shows the old view, so its outline is drawn at the window's scale as a refreshed
    // mask is. Made on the first move with a mask in effect.
    std::unique_ptr<CDisplayTexture> m_pMovedMaskSource;
    std::unique_ptr<CDisplayTexture> m_pMovedMaskTexture;
    bool m_bMovedMaskShown = false;
    // Where the source was last laid in the moved mask (texture pixels: left, top, width, height).
    float m_fMovedMaskPlacement[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    int m_nStrokeID;
    int m_nEventIndex;
    int m_nMaxEventIndex;
    bool m_bRecord;
    enumPAINTING_STATUS m_ePaintingStatus;
    XR_RECT m_rcView;
    XR_RECT m_rcTargetView;
    int (*m_pfnRefreshCallback)(int, int);
    std::map<void*, std::string> m_BrushNameTable;
    int m_nRefreshState;
    int m_nCanvasWidth;
    int m_nCanvasHeight;
    CTempSignManagerment m_TempSignManagerment;
    CPluginRegistry m_PluginTable;
    // Undo or redo slots running now.
    int m_nPluginHandBacks = 0;

    std::string m_strDocumentPath;
    // Between BeginOneStroke and EndOneStroke: the refresh step then starts no worker, which would read the
    // cells the brush is writing.
    bool m_bStrokeInProgress;
    // The current stroke was refused (the save queue is past its bound): it paints and records nothing.
    bool m_bStrokeRefused = false;
    // While the open walks back to the remembered position.
    bool m_bReturningToPosition = false;
    // The layer the last refresh step finished, for the continuity diagnostic.
    int m_nLastRefreshedLayer;
};
