#pragma once
// The shell's bridges recorded, for tests of the main view, its bars and its panels: every bridge call kept in
// order (ShellBridge.h, PanelBridges.h, the GL context), and two test plug-in modules that loadPlugins hands to the
// main view under test.
#include <canvora/canvora.h>

#include <string>
#include <vector>

class MainView;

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
// Forgets every call and plug-in record, as at the start of a test.
void resetRecordedShell();

} // namespace mainview_test
