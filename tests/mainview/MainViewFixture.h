#pragma once
// The main view in the headless host on the real canvas view: the shell's bridges recorded, two test plug-in
// modules handed over by the shell's loadPlugins, Caches and Documents in a temporary home.
#include "CocosTestHost.h"
#include "DrawView.h"
#include "MainView.h"
#include "RecordingBridges.h"
#include "TempDir.h"
#include "ToolPanel.h"

#include <canvora/canvora.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mainview_test {

using tavrin::test::Heard;

class MainViewTest : public tavrin::test::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the host, the scene and the main view, then runs the first frames (delayInit among them).
    void start(int width, int height, std::vector<TR_PLUGIN_MODULE*> modules = {alphaModule(), betaModule()});
    // Releases the main view as the shell does at exit.
    void destroyMainView();
    // Changes the visible size as a window resize does and tells the main view.
    void resize(int width, int height);
    // Waits for the engine's refresh, then draws one frame.
    void showFrame();
    void listen(const std::string& name);
    // One wheel event of the shell's view at (x, y), scene coordinates.
    static void wheel(float x, float y, float dx, float dy);
    // A drag from x0 to x1 along y in steps of 4 points, then the frames that show it.
    void stroke(float x0, float x1, float y);
    const std::vector<std::string>& heard(const std::string& name) { return m_heard.at(name)->payloads; }
    // The centre of a node in scene coordinates.
    static cocos2d::CCPoint centreOf(cocos2d::CCNode* node);
    DrawView* drawView() const { return m_main->getDrawView(); }
    ToolPanel* toolPanel() const { return m_main->getToolPanel(); }
    // The main view's children with these tags that are attached now.
    std::vector<int> attachedTags(const std::vector<int>& tags) const;
    // A text layer made by the engine on the plug-ins' canvas above the others and made active, its base line
    // starting at the canvas point; no bar or panel is filled.
    static int engineText(const char* text, float canvasX, float canvasY);

    tavrin::test::TempDir m_home;
    std::unique_ptr<tavrin::test::CocosTestHost> m_host;
    cocos2d::CCScene* m_scene = nullptr;
    MainView* m_main = nullptr;
    std::map<std::string, Heard*> m_heard;
};

} // namespace mainview_test
