#pragma once
#include "CCApplication.h"

class MainView;

// The scene side's application object: it starts the director with the main view as the scene's only child
// and carries the shell's commands to the main view.
class AppDelegate : public cocos2d::CCApplication {
public:
    AppDelegate();
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    virtual void windowDidResize(float x, float y, float width, float height);

    // Takes the main view down (its canvas view closes the document); the GL context must be current.
    // The destructor then has nothing left to do.
    void shutdown();

    void undo();
    void redo();
    void play();

    int copy(unsigned char* buffer, int* width, int* height);
    int paste(char* path);
    void showToolPanel(bool show);
    void showColorPanel(bool show);
    void showLayerPanel(bool show);
    void showPropertyPanel(bool show);
    bool isToolPanelShow();
    bool isColorPanelShow();
    bool isLayerPanelShow();
    bool isPropertyPanelShow();
    int saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath);
    void newImage();
    int openImage(const char* path);
    void importImage(const char* path, bool atDropPoint);
    void importBackgroundImage(const char* path);
    bool doesNeedSave();
    void setNeedSave(bool needSave);
    const char* getTempFilePath();
    void setSaveFilePath(const char* path);
    const char* getSaveFilePath();
    int saveDocumentCopy(const char* path);
    int failedWriteCount();
    void canvasZoomLeft();
    void canvasZoomRight();
    void canvasZoomUp();
    void canvasZoomDown();
    void layerZoomLeft();
    void layerZoomRight();
    void layerZoomUp();
    void layerZoomDown();
    void toolBrush();
    void toolEraser();
    void toolText();
    void toolImage();
    void toolPlay();
    void toolPickColor();
    void toolCanvasZoom();
    void clearLayer();
    void applyTransform(bool apply);

    int cancelSelection();
    void loadPlugin(void* module, void* window);
    void* getPluginAtIndex(int index);
    void dealKeyDown(unsigned long modifierFlags, unsigned char* characters);

    MainView* getMainView() const { return m_pMainView; }

private:
    MainView* m_pMainView = nullptr;
};

bool ifCanUndo();
bool ifCanRedo();
