#pragma once
// The layer under every bar and panel that shows the painting and owns the open document: it opens and closes
// documents in the working file, draws the engine's display texture every frame, converts between view points
// and logical canvas pixels, zooms and pans, dispatches touches by tool state and turns drags into strokes.
#include "BrushDelegate.h"
#include "CITableView.h"
#include "TextPathGeometry.h"
#include "cocos2d.h"

#include <canvora/canvora.h>

#include <optional>
#include <string>
#include <vector>

class CITableViewCell;
class DrawViewParent;

enum tagTavrinState {
    kTavrinStatePlugin = 0,
    kTavrinStateLayerPos = 3,
    kTavrinStateTransform = 4,
    kTavrinStateDraw = 5,
    kTavrinStateEraser = 6,
    kTavrinStateText = 7,
    kTavrinStateCanvasZoom = 8,
    kTavrinStateLayerZoom = 9,
    kTavrinStatePickColor = 10,
    kTavrinStateImage = 11,
    kTavrinStatePlay = 12,
};

// The affine transform (a, b, c, d, tx, ty) taking (x, y) to (a x + c y + tx, b x + d y + ty), and whether the
// fourth point agreed with the three it was solved from.
struct DrawViewAffine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool consistent = true;
};

class DrawView : public cocos2d::CCLayer,
                 public CITableViewDataSource,
                 public CITableViewDelegate,
                 public BrushDelegate,
                 public cocos2d::CCKeypadDelegate {
public:
    // Not autoreleased: the caller holds the only reference. Null when init fails.
    static DrawView* create();
    // A view position or size as int, toward zero; what is not finite or far out of range (bounds read from a
    // document) stays inside int.
    static int truncated(float value);
    DrawView();
    ~DrawView() override;

    bool init() override;
    void draw() override;
    // Every tick: what the engine shows changed by calls that did not come through this view (plug-ins).
    void update(float dt) override;
    void ccTouchesBegan(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;
    void ccTouchesMoved(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;
    void ccTouchesEnded(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;
    void ccTouchesCancelled(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;

    // The layer table: row r shows the layer at order count - 1 - r.
    cocos2d::CCSize cellSizeForTable(cocos2d::extension::CCTableView* table) override;
    cocos2d::extension::CCTableViewCell* tableCellAtIndex(cocos2d::extension::CCTableView* table,
                                                          unsigned idx) override;
    unsigned numberOfCellsInTableView(cocos2d::extension::CCTableView* table) override;
    void scrollViewDidScroll(cocos2d::extension::CCScrollView*) override {}
    void scrollViewDidZoom(cocos2d::extension::CCScrollView*) override {}
    void tableCellTouched(cocos2d::extension::CCTableView* table, cocos2d::extension::CCTableViewCell* cell) override;
    void tableCellMoved(int from, int to) override;
    void onLayerVisible(cocos2d::CCObject* sender, unsigned event);
    void setTableViewCellSize(cocos2d::CCSize size) { m_cellSize = size; }

    // Layer commands.
    int getLayerCount();
    void addLayer();
    void addLayer2();
    void deleteLayer();
    void clearLayer();
    void cancelSeletion();
    void cbLayerswitched();
    int getActiveLayerOrder();
    void setLayerPreviewOffset(int dx, int dy);
    void setLayerOffset(int x, int y);
    void LayerPos_EnableAutoSlectLayer(bool on) { m_autoSelectLayer = on; }
    void LayerPos_SetAlpha(int alpha, bool record);
    int LayerPos_GetAlpha();
    void LayerPos_refreshBarInfo(int layerId);

    // Move and transform of the active layer.
    void movingWithTouchBegan(cocos2d::CCSet* touches);
    void movingWithTouchMoved(cocos2d::CCSet* touches);
    void movingWithTouchEnded(cocos2d::CCSet* touches);
    void Transform_EnableShowController(bool show);
    void Transform_ShowController(bool show);
    void Transform_PointsInit();
    int Transform_WhichControlPointSelected(cocos2d::CCPoint point);
    void Transform_Rotate(float degrees, bool apply);
    void Transform_Apply();
    void Transform_Translate(float dx, float dy, bool apply);
    // Answer to the apply-transform question; completes the tool switch it interrupted.
    void applyTransform(bool apply);
    bool isTransformPending() const { return m_transformPending; }
    bool isControllerShown() const { return m_controllerShown; }
    const cocos2d::CCPoint* transformPoints() const { return m_transformPoints; }
    const cocos2d::CCPoint* initialPoints() const { return m_initialPoints; }
    int selectedHandle() const { return m_selectedHandle; }
    // The two neighbours of corner k after it moved by (dx, dy): next is corner k + 1, previous corner k - 1.
    static void GetNewPoint(const cocos2d::CCPoint* points, int corner, float dx, float dy, cocos2d::CCPoint& next,
                            cocos2d::CCPoint& previous);
    // The two ends of the edge from corner m to m + 1 after its midpoint moved by (dx, dy).
    static void GetNewPoint2(const cocos2d::CCPoint* points, int edge, float dx, float dy, cocos2d::CCPoint& first,
                             cocos2d::CCPoint& second);
    static DrawViewAffine GetTransformPoints3(const cocos2d::CCPoint* from, const cocos2d::CCPoint* to);

    // Document commands. The buffers' sizes go in through width and height as their capacity in pixels.
    void onUndo();
    void onRedo();
    bool ifCanUndo() const { return true; }
    bool ifCanRedo() const { return false; }
    int onCopy(unsigned char* buffer, int* width, int* height);
    int onPaste(const char* path);
    void importImage(const char* path, bool isResource, bool atDropPoint);
    // 0 when the engine took the background (then the name is posted), -1 otherwise.
    int setBackgroundImage(const char* name, bool isResource, bool tile);
    int setBackgroundRatio(float ratio, bool record);
    float getBackgroundRatio();
    const std::string& getBackgroundName() const { return m_backgroundName; }
    int saveImage(unsigned char* buffer, int* width, int* height, const char** path);

    // BrushDelegate
    bool setBrush(const char* name) override;
    void setBrushProperty(int id, float value) override;

    // Document life. openImage keeps the current document when the file cannot be opened and answers -1.
    void initData(const char* source);
    void releaseData();
    int openImage(const char* path);
    void newImage();
    void playEdit(const char* path, XR_RECT* rect);
    void dealPlayEdit(float dt = 0);

    // Whether the document has changes not saved: a stroke since, or an engine record past the one noted at the
    // open or at the last setNeedSave(false).
    bool doesNeedSave();
    void setNeedSave(bool needSave);
    // A consistent copy of the document at path (0 or -1); the working and the edit file are refused.
    int saveDocumentCopy(const char* path);
    // Writes of the document the engine keeps retrying because its file refuses them now; 0 when all is written.
    int failedWriteCount() const;
    const char* getTempFilePath() const { return m_workingPath.c_str(); }
    const char* getEditFilePath() const { return m_editPath.c_str(); }
    void setSaveFilePath(const char* path) { m_savePath = path ? path : ""; }
    const char* getSaveFilePath() const { return m_savePath.c_str(); }

    // Geometry.
    void getPos(int* x, int* y, int* w, int* h);
    void getBoundsRect(int* x, int* y, int* w, int* h);
    cocos2d::CCPoint ConvertCocos2dxToCanvas(cocos2d::CCPoint point);
    cocos2d::CCPoint ConvertCanvasToCocos2dx(cocos2d::CCPoint point);
    void zoom(cocos2d::CCObject* percent);
    void startRefreshing(float dt = 0);
    void resizeWindow();
    void onZoomIn();
    void onZoomOut();
    void canvasZoomLeft();
    void canvasZoomRight();
    void canvasZoomUp();
    void canvasZoomDown();
    void layerZoomLeft() {}
    void layerZoomRight() {}
    void layerZoomUp() {}
    void layerZoomDown() {}

    // Tool states and plug-in tools.
    void setTavrinState(tagTavrinState state);
    tagTavrinState getTavrinState() const { return m_state; }
    void setCurPluginName(std::string name) { m_pluginToRun = std::move(name); }
    void registPlugin();
    void unRegistPlugin();

    // Observers of the shell's input notifications.
    void rightMouseDown(cocos2d::CCObject* touches);
    void rightMouseMove(cocos2d::CCObject* touches);
    void rightMouseUp(cocos2d::CCObject* touches);
    void dragInMousePosition(cocos2d::CCObject* touches);
    void pushPressure(cocos2d::CCObject* pressure);

    // Strokes, colour and the tools' touch handlers.
    void setCurrentColor(int r, int g, int b);
    unsigned getCurrentColor() const { return m_color; }
    void drawingWithTouchBegan(cocos2d::CCSet* touches);
    void drawingWithTouchMoved(cocos2d::CCSet* touches);
    void drawingWithTouchEnd(cocos2d::CCSet* touches);
    // The layer table's row of the last finished stroke, once the pen is up.
    void reloadStrokeRow();
    void pickColorWithTouchBegan(cocos2d::CCSet* touches);
    void pickColorWithTouchMoved(cocos2d::CCSet* touches);
    void pickColorWithTouchEnded(cocos2d::CCSet* touches);
    void dragCanvasWithTouchBegan(cocos2d::CCSet* touches);
    void dragCanvasWithTouchMoved(cocos2d::CCSet* touches);
    void dragCanvasWithTouchEnded(cocos2d::CCSet* touches);
    void dragLayerWithTouchBegan(cocos2d::CCSet*) {}
    void dragLayerWithTouchMoved(cocos2d::CCSet*) {}
    void dragLayerWithTouchEnded(cocos2d::CCSet*) {}
    void imageWithTouchBegan(cocos2d::CCSet* touches) { drawingWithTouchBegan(touches); }
    void imageWithTouchMoved(cocos2d::CCSet* touches) { drawingWithTouchMoved(touches); }
    void imageWithTouchEnded(cocos2d::CCSet* touches) { drawingWithTouchEnd(touches); }
    void onPickColor();

    // Text layers (tool state 7). The bars read the active layer's look with getLayerTextDrawingFormat(-1), change
    // it and write it back whole with setLayerTextDrawingFormat.
    void textWithTouchBegan(cocos2d::CCSet* touches);
    void textWithTouchMoved(cocos2d::CCSet* touches);
    void textWithTouchEnded(cocos2d::CCSet* touches);
    void setLayerText(cocos2d::CCString* text);
    // Observer of the font panel's choice: a dictionary of "fontName" (file path) and "fontSize" (points).
    void setLayerTextFont(cocos2d::CCObject* info);
    // -1 reads the active layer. A layer that is not a text layer gives a zero-filled record.
    DRAWING_TEXT_FORMAT getLayerTextDrawingFormat(int layerID);
    // commit false changes the look only (live previews); true records it as one undoable event. Always 0.
    int setLayerTextDrawingFormat(DRAWING_TEXT_FORMAT* format, bool commit);
    void setLayerTextShowBezier(bool show);
    // Whether the active layer is a text layer: the text look getter's zero-filled answer for any other layer
    // is no record to change and write back.
    bool isActiveLayerText();
    // The conversion of the text path between canvas pixels and view points at the current view.
    TextPathGeometry textPathGeometry();
    void getAndSetTextUIInfo(int layerID);
    void getAndSetTextBPathUI(int layerID);
    void setTextBarInitialDrawingFormat();
    void editBoxLostFocus();

    // Layer filters (tool state 11): the filter bar edits the last filter of the active layer's chain.
    void refreshImageFiltersBar();
    void layerChangeFilter(std::string name);
    int layerGetFilterParam(std::string name, int index);
    int layerSetFilterParam(int i, VARIABLE_VALUE value, bool record);
    int getFilterIndex() const { return m_filterIndex; }

private:
    // Side of the engine's display texture; the view shows its centre one texel per point.
    static constexpr int kDisplayTexture = 2048;

    DrawViewParent* parentView() const;
    cocos2d::CCSize visibleSize() const;
    void handOverGLContext();
    void noteSavedEvent();
    bool openCanvas();
    void reopened();
    void announceReopen();
    void startEngine();
    bool placeWorkingFile(const char* source);
    void openWorkingFile(const char* source);
    static bool canOpen(const std::string& path);
    void menuPan(int dx, int dy);
    void moveView(float x, float y, float w, float h);
    void scheduleRefresh();
    void leaveTextLayer();
    void enterState(tagTavrinState state);
    cocos2d::CCPoint flippedViewPoint(cocos2d::CCTouch* touch);
    void panTo(cocos2d::CCTouch* touch);
    void strokeTo(float seconds);
    void redrawStrokeSegment();
    // Sends the held pen's position again when no sample has come for a while (see strokeTo); every frame.
    void resendHeldPen(float dt);
    // Takes in what the engine shows now (see update); true when it changed since last seen.
    bool noteShownState();
    // Whether the picture is shown texel for texel with nothing previewed over it.
    bool showsPlainPicture(int displayStatus) const;
    // The view rectangles (y down) that what the frame draws after the canvas covers with opaque pixels.
    std::vector<XR_RECT> shownCovers(float viewHeight) const;
    void meetPartialFrames(const cocos2d::CCSize& visible);
    void takePressure();
    void pickColorAt(cocos2d::CCTouch* touch);
    void refreshActiveLayer();
    void afterUndo();
    void postReloadCell(int row);
    CITableViewCell* makeLayerCell();
    void showThumbnail(CITableViewCell* cell, int layerId);
    void finishSwitch();
    void pointsWithDrag(const cocos2d::CCPoint* from, cocos2d::CCPoint* to, cocos2d::CCPoint d) const;
    cocos2d::CCPoint dragVector(cocos2d::CCPoint viewPoint) const;
    bool controllerUsable() const;
    bool activeLayerHidden();
    bool activeLayerEmpty();
    cocos2d::CCPoint textViewPoint(cocos2d::CCTouch* touch);
    cocos2d::CCPoint viewToTextCanvas(cocos2d::CCPoint topDown);
    int textLayerUnder(cocos2d::CCPoint canvasPoint);
    void readViewRect();
    void postTextPath(const DRAWING_TEXT_FORMAT& format);
    void createTextAtCaret(cocos2d::CCPoint caret, const char* text);

    TRContext* m_canvas = nullptr;
    bool m_layerDragArmed = false;
    cocos2d::CCPoint m_downPoint;
    bool m_autoSelectLayer = false;
    cocos2d::CCPoint m_transformPoints[5];
    cocos2d::CCPoint m_initialPoints[5];
    cocos2d::CCPoint m_livePoints[5];
    int m_selectedHandle = -1;
    bool m_controllerShown = false;
    // Partial frames drawn since the canvas was first drawn, up to the two meetPartialFrames asks for, and its
    // asks.
    int m_partialFramesMet = 0;
    int m_partialFrameAsks = 0;
    float m_previewAngle = 0;
    bool m_livePointsShown = false;
    bool m_transformPending = false;
    bool m_pendingBeforeGesture = false;  // m_transformPending as the controller drag in progress found it
    void* m_brush = nullptr;
    float m_pressure = 0.5f;
    double m_lastPointTime = 0;
    cocos2d::CCPoint m_touchPoint;
    cocos2d::CCPoint m_anchorPoint;
    cocos2d::CCRect m_viewRect;
    cocos2d::CCSize m_cellSize;
    int m_layerCount = 0;
    int m_activeOrder = 0;
    int m_activeLayerId = -1;
    unsigned m_color = 0;
    bool m_needSave = false;
    int m_baseWidth = 2048;
    int m_baseHeight = 2048;
    std::string m_workingPath;
    std::string m_savePath;
    std::string m_editPath;
    tagTavrinState m_state = kTavrinStateDraw;
    std::vector<float> m_pressures;
    int m_filterIndex = -1;
    std::string m_backgroundName = "null";
    std::string m_pluginToRun;
    std::string m_runningPlugin;

    // The entry of the stroke brush, made again when a newly chosen entry cannot be loaded.
    std::string m_brushEntry;
    // The engine's event index when the document was opened or last saved.
    int m_savedEventIndex = 0;
    // The fixed last-run file, refused as a copy target even after a playback has replaced m_editPath.
    std::string m_lastRunPath;
    bool m_engineStarted = false;
    // A stroke began and was not refused: its moves and its end go to the engine.
    bool m_stroking = false;
    // The newest samples of the stroke in progress, oldest first: their view points (y down) and the layer
    // points sent for them. The brush may paint around the last few of them for the newest.
    struct StrokeSample {
        cocos2d::CCPoint view;
        int x = 0, y = 0;
    };
    std::vector<StrokeSample> m_strokeSamples;
    // Seconds since the newest sample while the brush holds it back, -1 when it holds none.
    float m_heldPenWait = -1;
    // The layer table's row (counted from the top) a finished stroke changed, shown anew by the next frame once
    // the pen is up; -1 when none. Remaking the row's picture waits for the GL work queued before it, and in the
    // release's handler that wait would hold back the input behind it, the next stroke's end among it.
    int m_rowToReload = -1;
    // A brush chosen while a stroke was being painted, with the settings given after it: taken when the stroke
    // ends. A brush made mid-stroke starts at the canvas's origin, and the stroke would jump there.
    std::optional<std::string> m_pendingBrush;
    std::vector<std::pair<int, float>> m_pendingBrushSettings;
    void takePendingBrush();
    // A pan began: its moves and its end move the view.
    bool m_panning = false;
    // The read-back of the layer rows' thumbnails, kept from row to row.
    std::vector<unsigned char> m_thumbBuffer;
    // A move or transform gesture began on a visible layer: its moves and its end act.
    bool m_moving = false;
    // The controller was set up on a layer with bounds: only then is it previewed or applied.
    bool m_controllerValid = false;
    // A text-tool touch began in state 7: its moves and its end act.
    bool m_textTouching = false;
    // What was last seen of the engine: event index, active layer, layer count and view rectangle.
    static constexpr int kShownStateSize = 7;
    // The layer whose moving offset was previewed and not yet applied, or -1: while one is, the whole picture
    // is shown, since a part of it may have moved.
    int m_previewedLayer = -1;
    int m_shownState[kShownStateSize] = {};
};
