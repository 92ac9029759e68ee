#pragma once
// The one layer of the scene and the root of the interface: it holds the canvas view, the tool panel and the
// playback view, lays them out for the visible size, keeps the loaded plug-in modules, observes the interface's
// notifications and carries the shell's commands to the canvas view. Commands that need the canvas view do
// nothing, or answer -1, false or null, when it does not exist.
#include "CIPanel.h"
#include "DrawViewParent.h"
#include "cocos2d.h"

#include <map>
#include <string>
#include <vector>

class AddBrushPanel;
class BackgroundPanel;
class BrushesBar;
class ColorPanel;
class DrawView;
class EraserBar;
class ImageFiltersBar;
class ImageFiltersNamePanel;
class LayerPanel;
class LayerPosBar;
class PlayBar;
class PlayView;
class PointBezierPathPanel;
class TextAdvancedFeaturesPanel;
class TextBar;
class ToolPanel;
class TransformBar;
class ZoomBar;

// The node tags by which the main view tells whether a panel or bar is shown (a child with the tag).
enum tagMainViewChild {
    kTagBackgroundPanel = 101,
    kTagBrushSelectorPanel = 102,
    kTagToolPanel = 103,
    kTagColorPanel = 104,
    kTagLayerPanel = 105,
    kTagTextPathPanel = 106,
    kTagTextEffectsPanel = 107,
    kTagFilterListPanel = 108,
    kTagBrushBar = 201,
    kTagZoomBar = 202,
    kTagTextBar = 203,
    kTagEraserBar = 204,
    kTagPlayBar = 205,
    kTagImageFilterBar = 206,
    kTagTransformBar = 207,
    kTagLayerPosBar = 208,
    kTagTextCaret = 1000,
};

// The wheel panel map's keys.
inline constexpr const char* kWheelLayerPanel = "LayerPanel";
inline constexpr const char* kWheelBackgroundPanel = "BackgroundPanel";

class MainView : public cocos2d::CCLayer, public CIPanelDelegate, public DrawViewParent {
public:
    // One reference for the caller (not autoreleased), or null when initialisation fails.
    static MainView* create();
    ~MainView() override;
    bool init() override;

    // CIPanelDelegate
    void closePanel(cocos2d::CCNode* panel) override;
    void minimizePanel(cocos2d::CCNode* panel) override;
    void resizePanel(cocos2d::CCNode* panel) override;
    void donePanel(cocos2d::CCNode* panel) override;

    // The rest of the interface, on the first frame.
    void delayInit(float dt);
    void addObservers();
    // The layout follows the director's visible size, not the window frame given.
    void windowDidResize(float x, float y, float width, float height);

    // Tool states, each the observer of its notification.
    void setStatePlugin(cocos2d::CCObject* name);
    void setStateLayerPos(cocos2d::CCObject* sender = nullptr);
    void setStateTransform(cocos2d::CCObject* sender = nullptr);
    void setStateDraw(cocos2d::CCObject* sender = nullptr);
    void setStateEraser(cocos2d::CCObject* sender = nullptr);
    void setStateText(cocos2d::CCObject* sender = nullptr);
    void setStateCanvasZoom(cocos2d::CCObject* sender = nullptr);
    void setStateLayerZoom(cocos2d::CCObject* sender = nullptr);
    void setStatePickColor(cocos2d::CCObject* sender = nullptr);
    void setStateImage(cocos2d::CCObject* sender = nullptr);
    void setStatePlay(cocos2d::CCObject* sender = nullptr);

    // Property bars, each the observer of its notification: detach every bar, then attach this one. All but the
    // playback bar's do nothing while the property-bar flag is off.
    void brushBarAppear(cocos2d::CCObject* sender = nullptr);
    void eraserBarAppear(cocos2d::CCObject* sender = nullptr);
    void appearLayerPosBar(cocos2d::CCObject* sender = nullptr);
    void transformBarAppear(cocos2d::CCObject* sender = nullptr);
    void zoomBarAppear(cocos2d::CCObject* sender = nullptr);
    void textBarAppear(cocos2d::CCObject* sender = nullptr);
    void imageFiltersBarAppear(cocos2d::CCObject* sender = nullptr);
    void playBarAppear(cocos2d::CCObject* sender = nullptr);
    // Detaches every attached property bar; each keeps its state for the next time.
    void allBarDisappear();
    // Observer of "notificationScrollWheel": the layer panel, the background panel or the zoom, in that order.
    void scrollWheel(cocos2d::CCObject* info);

    // The colour panel's colour becomes the stroke colour.
    void colorPickerValueChanged(cocos2d::CCObject* sender = nullptr);
    // Popups: opened by their notifications, closed at every press on the canvas.
    void openBgImagPanel(cocos2d::CCObject* sender = nullptr);
    // The brush selector: made on the first request, slid in under the bar strip; slid out again, then detached.
    void openAddBrushPanel(cocos2d::CCObject* sender = nullptr);
    void CloseAddBrushPanel();
    void CloseAddBrushNow();
    void openImageFiltersNamePanel(cocos2d::CCObject* sender = nullptr);
    // The text panels also show the active text layer's base line while they are open.
    void openPointBezierPathPanel(cocos2d::CCObject* sender = nullptr);
    void openAdvancedFeaturesPanel(cocos2d::CCObject* sender = nullptr);
    void setPopUpPanelDisapper(cocos2d::CCObject* sender = nullptr);
    // Observer of "notificationBackgroundPanelDone": the payload is the panel.
    void donePanelObserved(cocos2d::CCObject* panel);

    void onUndo(cocos2d::CCObject* sender = nullptr);
    void onRedo(cocos2d::CCObject* sender = nullptr);
    void openPlayPanel(cocos2d::CCObject* sender = nullptr);
    void playEdit(cocos2d::CCObject* sender = nullptr);
    void playExit(cocos2d::CCObject* sender = nullptr);
    void toolBrushObserved(cocos2d::CCObject* sender) { (void)sender; toolBrush(); }

    int onCopy(unsigned char* buffer, int* width, int* height);
    int onPaste(char* path);

    void showToolPanel(bool show);
    void showColorPanel(bool show);
    void showLayerPanel(bool show);
    // Attach the panel (the layer panel also takes the wheel again).
    void showToolPanel();
    void showColorPanel();
    void showLayerPanel();
    void showPropertyPanel(bool show);
    bool isToolPanelShow() const { return m_bToolPanelShow; }
    bool isColorPanelShow() const { return m_bColorPanelShow; }
    bool isLayerPanelShow() const { return m_bLayerPanelShow; }
    bool isPropertyPanelShow() const { return m_bPropertyPanelShow; }

    // The whole picture into buffer; 0 or -1.
    int saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath);
    void newImage();
    // 0 when the file became the working document, -1 when it could not be opened (the current one stays).
    int openImage(const char* path);
    void importImage(const char* path, bool atDropPoint);
    void importBackgroundImage(const char* path);
    void clearLayer();
    bool doesNeedSave() const;
    void setNeedSave(bool needSave);
    const char* getTempFilePath() const;
    void setSaveFilePath(const char* path);
    const char* getSaveFilePath() const;
    // A consistent copy of the open document at path; 0 or -1.
    int saveDocumentCopy(const char* path);
    // Writes of the document that do not reach its file now; 0 when all is written or there is no canvas view.
    int failedWriteCount() const;

    // The pan commands answer 1 when the canvas view took them, 0 without one.
    int canvasZoomLeft();
    int canvasZoomRight();
    int canvasZoomUp();
    int canvasZoomDown();
    void layerZoomLeft();
    void layerZoomRight();
    void layerZoomUp();
    void layerZoomDown();

    // As the tool panel's button would; nothing before the panel exists.
    void toolBrush() override;
    void toolEraser();
    void toolText() override;
    void toolImage();
    void toolPlay();
    void toolPickColor();
    void toolCanvasZoom();

    void applyTransform(bool apply);
    // 1 when the canvas view dropped its selection, 0 without a canvas view.
    int cancelSelection();
    void loadPlugin(void* module, void* window);
    // Throws std::out_of_range for an index outside the list.
    TR_PLUGIN_MODULE* getPluginAtIndex(int index) override;
    int getPluginCount() override { return static_cast<int>(m_plugins.size()); }
    void* getPluginMainWindow() override { return m_pPluginWindow; }
    // The colour picked on the canvas; it goes through the colour panel, so nothing happens without one.
    void setColor(int r, int g, int b) override;
    // The text caret on the canvas; placing it gives the text bar's edit box the keyboard.
    void addFocusOnCanvas(cocos2d::CCPoint point) override;
    void removeFocusOnCanvas() override;
    bool getFocusOnCanvas(cocos2d::CCPoint* point) override;
    void dealKeyDown(unsigned long modifierFlags, unsigned char* characters);

    // Where an imported file is copied: Documents/<seconds>.<extension as written>; "" when the path would
    // exceed 1023 bytes.
    static std::string importCopyPath(const std::string& documents, const char* source, double seconds);

    DrawView* getDrawView() const { return m_pDrawView; }
    ToolPanel* getToolPanel() const { return m_pToolPanel; }
    ColorPanel* getColorPanel() const { return m_pColorPanel; }
    LayerPanel* getLayerPanel() const { return m_pLayerPanel; }
    BackgroundPanel* getBackgroundPanel() const { return m_pBackgroundPanel; }
    BrushesBar* getBrushBar() const { return m_pBrushBar; }
    EraserBar* getEraserBar() const { return m_pEraserBar; }
    AddBrushPanel* getAddBrushPanel() const { return m_pAddBrushPanel; }
    LayerPosBar* getLayerPosBar() const { return m_pLayerPosBar; }
    TransformBar* getTransformBar() const { return m_pTransformBar; }
    ZoomBar* getZoomBar() const { return m_pZoomBar; }
    PlayBar* getPlayBar() const { return m_pPlayBar; }
    PlayView* getPlayView() const { return m_pPlayView; }
    TextBar* getTextBar() const { return m_pTextBar; }
    ImageFiltersBar* getImageFiltersBar() const { return m_pImageFiltersBar; }
    PointBezierPathPanel* getPointBezierPathPanel() const { return m_pPointBezierPathPanel; }
    TextAdvancedFeaturesPanel* getTextAdvancedFeaturesPanel() const { return m_pTextAdvancedFeaturesPanel; }
    ImageFiltersNamePanel* getImageFiltersNamePanel() const { return m_pImageFiltersNamePanel; }
    // The panels that take the wheel now, by name.
    const std::map<std::string, CIPanel*>& getWheelPanels() const { return m_wheelPanels; }

protected:
    MainView();

private:
    void postState(int state, const char* name);
    bool importCopy(const char* path, std::string* copy) const;
    void closePlayView();
    void propertyBarArea();
    // The brush bar's favourite becomes the stroke brush of a document just made or opened.
    void applyCurrentBrush();

    // The rows of the layout table, each making its object once, in the table's order.
    void makeBrushBar(const cocos2d::CCSize& visible);
    void makeLayerPosBar(const cocos2d::CCSize& visible);
    void makeTransformBar(const cocos2d::CCSize& visible);
    void makeToolPanel(const cocos2d::CCSize& visible);
    void makeColorPanel(const cocos2d::CCSize& visible);
    void makeLayerPanel(const cocos2d::CCSize& visible);
    void makeBackgroundPanel(const cocos2d::CCSize& visible);
    void makeZoomBar(const cocos2d::CCSize& visible);
    void makePlayBar(const cocos2d::CCSize& visible);
    // A bar's place and size for the visible size: along the top, 2048 wide (the playback bar the window's width).
    void placeBar(cocos2d::CCNode* bar, const cocos2d::CCSize& visible, bool resize);
    void makeEraserBar(const cocos2d::CCSize& visible);
    void makeTextBar(const cocos2d::CCSize& visible);
    void makeImageFiltersBar(const cocos2d::CCSize& visible);
    void makeTextEffectsPanel(const cocos2d::CCSize& visible);
    void makeTextPathPanel(const cocos2d::CCSize& visible);
    void makeFilterListPanel(const cocos2d::CCSize& visible);
    // The text and image filter bars at the top of the visible area; the text bar shown again when attached.
    void placeTextAndFilterBars(const cocos2d::CCSize& visible);
    // A panel's place in the layout for the visible size, by its tag.
    cocos2d::CCPoint panelPosition(int tag, const cocos2d::CCSize& visible) const;
    // The left edge of the image filter bar's drop-down box, under which the filter list hangs.
    float filterBoxX() const;
    // Moves an attached panel with its tracking area and tool tips; a detached one only gets its coordinates.
    void placePanel(CIPanel* panel, const cocos2d::CCSize& visible);
    // The panel's owner side: the delegate, the title where it has one, attached; hidden panels go again.
    void adoptPanel(CIPanel* panel, int tag, const char* title, bool shown);
    // Detaches every bar and attaches this one; false when it does not exist.
    bool showBar(cocos2d::CCNode* bar, int z);
    // Registers an observer and remembers it, so the destructor removes exactly what was registered.
    void observe(cocos2d::CCObject* target, cocos2d::SEL_CallFuncO selector, const char* name);
    bool isShown(int tag, cocos2d::CCNode* node) const;

    DrawView* m_pDrawView = nullptr;
    ToolPanel* m_pToolPanel = nullptr;
    ColorPanel* m_pColorPanel = nullptr;
    LayerPanel* m_pLayerPanel = nullptr;
    BrushesBar* m_pBrushBar = nullptr;
    BackgroundPanel* m_pBackgroundPanel = nullptr;
    LayerPosBar* m_pLayerPosBar = nullptr;
    TransformBar* m_pTransformBar = nullptr;
    ZoomBar* m_pZoomBar = nullptr;
    PlayBar* m_pPlayBar = nullptr;
    AddBrushPanel* m_pAddBrushPanel = nullptr;
    EraserBar* m_pEraserBar = nullptr;
    ImageFiltersBar* m_pImageFiltersBar = nullptr;
    TextBar* m_pTextBar = nullptr;
    PointBezierPathPanel* m_pPointBezierPathPanel = nullptr;
    ImageFiltersNamePanel* m_pImageFiltersNamePanel = nullptr;
    PlayView* m_pPlayView = nullptr;
    TextAdvancedFeaturesPanel* m_pTextAdvancedFeaturesPanel = nullptr;
    bool m_bPropertyPanelShow = true;
    bool m_bToolPanelShow = true;
    bool m_bColorPanelShow = true;
    bool m_bLayerPanelShow = true;
    // The panels that take the wheel while shown, by name.
    std::map<std::string, CIPanel*> m_wheelPanels;
    std::vector<TR_PLUGIN_MODULE*> m_plugins;
    void* m_pPluginWindow = nullptr;
    // Every observer addObservers registered, with its target.
    std::vector<std::pair<cocos2d::CCObject*, std::string>> m_observers;
};
