#pragma once

// What the canvas-view benchmarks share: the probe plug-in that hands a bench the canvas the view opens, the
// view's parent, the host with the view in its scene, and the timing helpers.
#include "CCFileUtils.h"
#include "CocosTestHost.h"
#include "DrawView.h"
#include "DrawViewParent.h"
#include "TempDir.h"
#include "TextCaret.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// The canvas the probe plug-in was last created on for the parent's main window; canvases that register it for
// another window (the playback view registers the list without one) leave it as it is.
extern TRContext* g_canvas;
extern TR_PLUGIN_MODULE g_probe;
extern void* g_probeWindow;

// The canvas view's parent: the probe as its only plug-in and the text caret on the parent, as the main view has.
class BenchParent : public cocos2d::CCLayer, public DrawViewParent {
public:
    void toolBrush() override {}
    void toolText() override {}
    void setColor(int, int, int) override {}
    int getPluginCount() override { return 1; }
    TR_PLUGIN_MODULE* getPluginAtIndex(int) override { return &g_probe; }
    void* getPluginMainWindow() override { return g_probeWindow; }
    void addFocusOnCanvas(cocos2d::CCPoint point) override { TextCaret::place(this, point); }
    void removeFocusOnCanvas() override { TextCaret::remove(this); }
    bool getFocusOnCanvas(cocos2d::CCPoint* point) override
    {
        cocos2d::CCSprite* caret = TextCaret::find(this);
        if (caret && point)
            *point = caret->getPosition();
        return caret != nullptr;
    }
};

// A host of width x height running a scene with the parent and a canvas view holding the probe; caches and
// temporary documents go to a folder of its own while it lasts. Nothing is stepped yet.
struct CanvasStage {
    CanvasStage(int width, int height, void* mainWindow = nullptr)
    {
        tavrin::test::GLTestContext::shared().makeCurrent();
        tavrin::test::ensureGuiApplication();
        ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
        if (const char* tmp = std::getenv("TMPDIR"))
            m_tmpBefore = tmp;
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        host = std::make_unique<tavrin::test::CocosTestHost>(width, height);
        cocos2d::CCScene* scene = cocos2d::CCScene::create();
        host->run(scene);
        g_probeWindow = mainWindow;
        parent = new BenchParent();
        parent->init();
        scene->addChild(parent);
        parent->release();
        view = DrawView::create();
        parent->addChild(view);
        view->registPlugin();
    }
    ~CanvasStage()
    {
        view->unRegistPlugin();
        view->removeFromParentAndCleanup(true);
        view->release();
        host.reset();
        // The next stage's folder is made under the folder there was before this one.
        if (m_tmpBefore)
            ::setenv("TMPDIR", m_tmpBefore->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    CanvasStage(const CanvasStage&) = delete;
    CanvasStage& operator=(const CanvasStage&) = delete;

    tavrin::test::TempDir dir;
    std::unique_ptr<tavrin::test::CocosTestHost> host;
    BenchParent* parent = nullptr;
    DrawView* view = nullptr;

private:
    std::optional<std::string> m_tmpBefore;
};

} // namespace tavrin::bench
