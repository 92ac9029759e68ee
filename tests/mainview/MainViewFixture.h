#pragma once
// The main view in the headless host on the real canvas view: the shell's bridges recorded, two test plug-in
// modules handed over by the shell's loadPlugins, Caches and Documents in a temporary home.
#include "CocosTestHost.h"
#include "DrawView.h"
#include "MainView.h"
#include "TempDir.h"
#include "ToolPanel.h"

#include <canvora/canvora.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mainview_test {

// One call of a bridge: its name, the key or text it carried, a number and a rectangle where it has them.
struct ShellCall {
    std::string fn;
    std::string text;
    int value = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

struct RecordedShell {
    std::vector<ShellCall> calls;
    // What loadPlugins hands to this main view.
    MainView* target = nullptr;
    std::vector<TR_PLUGIN_MODULE*> modules;
    int window = 0;
    // Seen by unloadPlugins: the modules the main view still lists and the observers it still had.
    std::vector<TR_PLUGIN_MODULE*> listAtUnload;
    int observersAtUnload = -1;
    int unloads = 0;
    // Plug-in contexts the test tools made and ended, on any canvas.
    int pluginCreates = 0;
    int pluginDestroys = 0;
};
RecordedShell& shell();

// The calls of one bridge, in order.
std::vector<ShellCall> callsOf(const std::string& fn);
// The last rectangle registered under key, or a call with an empty fn.
ShellCall lastArea(const std::string& key);

// The two test tools: names differ from their tool tips.
inline constexpr const char* kAlphaName = "TestToolAlpha";
inline constexpr const char* kBetaName = "TestToolBeta";
TR_PLUGIN_MODULE* alphaModule();
TR_PLUGIN_MODULE* betaModule();
// The canvas the test tools were last created on (the canvas view's while no playback has run).
TRContext* pluginCanvas();
// The test tools' icon files (drawn at start-up).
void writePluginIcons(const std::string& folder);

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
    const std::vector<std::string>& heard(const std::string& name) { return m_heard.at(name)->payloads; }
    // The centre of a node in scene coordinates.
    static cocos2d::CCPoint centreOf(cocos2d::CCNode* node);
    DrawView* drawView() const { return m_main->getDrawView(); }
    ToolPanel* toolPanel() const { return m_main->getToolPanel(); }
    // The main view's children with these tags that are attached now.
    std::vector<int> attachedTags(const std::vector<int>& tags) const;

    tavrin::test::TempDir m_home;
    std::unique_ptr<tavrin::test::CocosTestHost> m_host;
    cocos2d::CCScene* m_scene = nullptr;
    MainView* m_main = nullptr;
    std::map<std::string, Heard*> m_heard;
};

} // namespace mainview_test
