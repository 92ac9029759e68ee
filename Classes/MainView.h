#pragma once
#include "DrawViewParent.h"
#include "cocos2d.h"

#include <string>
#include <vector>

// The root layer of the scene. For now it holds only the canvas view, which fills the window; the bars and
// panels join it later behind this same surface. Operations that need the canvas view do nothing, or answer
// -1, false or null, when it does not exist; those of the bars and panels do nothing yet.
class DrawView;

class MainView : public cocos2d::CCLayer, public DrawViewParent {
public:
    // One reference for the caller (not autoreleased), or null when initialisation fails.
    static MainView* create();
    ~MainView() override;
    bool init() override;

    void onUndo(cocos2d::CCObject* sender);
    void onRedo(cocos2d::CCObject* sender);
    void openPlayPanel(cocos2d::CCObject* sender);
    void playBarAppear(cocos2d::CCObject* sender);
    void setStatePlay(cocos2d::CCObject* sender);
    void scrollWheel(cocos2d::CCObject* sender);

    int onCopy(unsigned char* buffer, int* width, int* height);
    int onPaste(char* path);

    void showToolPanel(bool show);
    void showColorPanel(bool show);
    void showLayerPanel(bool show);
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

    int canvasZoomLeft();
    int canvasZoomRight();
    int canvasZoomUp();
    int canvasZoomDown();
    void layerZoomLeft() {}
    void layerZoomRight() {}
    void layerZoomUp() {}
    void layerZoomDown() {}

    void toolBrush() override;
    void toolEraser();
    void toolText() override;
    void toolImage();
    void toolPlay();
    void toolPickColor();
    void toolCanvasZoom();

    void applyTransform(bool apply);
    void windowDidResize(float x, float y, float width, float height);
    int cancelSelection();
    void loadPlugin(void* module, void* window);
    TR_PLUGIN_MODULE* getPluginAtIndex(int index) override;
    int getPluginCount() override { return static_cast<int>(m_plugins.size()); }
    void* getPluginMainWindow() override { return m_pPluginWindow; }
    // The colour picked on the canvas goes to the colour panel, which this root does not hold yet.
    void setColor(int r, int g, int b) override;
    // The text caret on the canvas; the edit box's focus comes with the text bar.
    void addFocusOnCanvas(cocos2d::CCPoint point) override;
    void removeFocusOnCanvas() override;
    bool getFocusOnCanvas(cocos2d::CCPoint* point) override;
    void dealKeyDown(unsigned long modifierFlags, unsigned char* characters);

    DrawView* getDrawView() const { return m_pDrawView; }

protected:
    MainView();

private:
    DrawView* m_pDrawView = nullptr;
    bool m_bToolPanelShow = true;
    bool m_bColorPanelShow = true;
    bool m_bLayerPanelShow = true;
    bool m_bPropertyPanelShow = true;
    std::vector<TR_PLUGIN_MODULE*> m_plugins;
    void* m_pPluginWindow = nullptr;
};
