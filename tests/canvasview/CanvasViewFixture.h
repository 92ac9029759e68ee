#pragma once
// The canvas view in the headless host, as the main view holds it: a recording parent with one fake plug-in,
// the main view's observers on the view, recorders on what the view posts, Caches in a temporary folder and
// the bundle's real brush package.
#include "CCMessageBoxPresenter.h"
#include "CocosTestHost.h"
#include "DrawView.h"
#include "DrawViewParent.h"
#include "TempDir.h"

#include <canvora/canvora.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace canvasview_test {

// The fake plug-in's calls in order ("create", "run", "stop", "destroy") and the canvas it was last made on.
struct FakePluginLog {
    std::vector<std::string> calls;
    TRContext* canvas = nullptr;
};
FakePluginLog& fakePlugin();
TR_PLUGIN_MODULE* fakePluginModule();
inline constexpr const char* kFakePluginName = "FakeSelectionTool";

// Every call the view made of its parent.
class RecordingParent : public cocos2d::CCLayer, public DrawViewParent {
public:
    void toolBrush() override { ++toolBrushCalls; }
    void toolText() override { ++toolTextCalls; }
    void setColor(int r, int g, int b) override { colours.push_back({r, g, b}); }
    int getPluginCount() override { return static_cast<int>(modules.size()); }
    TR_PLUGIN_MODULE* getPluginAtIndex(int i) override { return modules.at(static_cast<size_t>(i)); }
    void* getPluginMainWindow() override { return &window; }
    // The real caret, as the main view shows it; each call counted.
    void addFocusOnCanvas(cocos2d::CCPoint point) override;
    void removeFocusOnCanvas() override;
    bool getFocusOnCanvas(cocos2d::CCPoint* point) override;

    int toolBrushCalls = 0;
    int toolTextCalls = 0;
    std::vector<std::vector<int>> colours;
    std::vector<TR_PLUGIN_MODULE*> modules;
    int window = 0;
    int addFocusCalls = 0;
    int removeFocusCalls = 0;
};

using tavrin::test::Heard;

// One value of a posted dictionary: its kind ('i' CCInteger, 'f' CCFloat, 'b' CCBool, 's' CCString) and value.
struct PostedValue {
    char kind = '?';
    double number = 0;
    std::string text;
    bool operator==(const PostedValue&) const = default;
};
using PostedDictionary = std::map<std::string, PostedValue>;
PostedValue integerValue(int value);
PostedValue floatValue(double value);
PostedValue boolValue(bool value);

// The posts of one notification name with dictionaries kept whole; a CCString payload is one "" key, anything
// else an empty dictionary.
class HeardDictionaries : public cocos2d::CCObject {
public:
    void heard(cocos2d::CCObject* payload);
    std::vector<PostedDictionary> payloads;
};

// How many times the view asked the shell's apply-transform question.
int applyQuestions();

// How many GL context pairs the view asked for (the shell's GetCGLContextObject, recorded here).
int contextRequests();

// The warnings of CCMessageBox, (message, informative text) each.
class MessageRecorder : public cocos2d::CCMessageBoxPresenter {
public:
    void showMessageBox(const std::string& message, const std::string& title) override
    {
        shown.emplace_back(message, title);
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

class CanvasViewTest : public tavrin::test::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Host size; the display tests vary it.
    virtual std::pair<int, int> hostSize() const { return {800, 600}; }

    // The canvas the view opened last, as the fake plug-in was handed it.
    TRContext* canvas() const { return fakePlugin().canvas; }
    // Waits for the engine's refresh, then draws one frame.
    void showFrame();
    // Frames until the view has nothing more to show (a refresh finished and drawn).
    void settle();
    // Posts of a name since the start or the last clear.
    const std::vector<std::string>& posts(const std::string& name) { return m_heard.at(name)->payloads; }
    void clearPosts();
    // Starts keeping the dictionaries posted under a name (until the test ends); the kept ones so far.
    void listenForDictionaries(const std::string& name);
    std::vector<PostedDictionary>& dictionaries(const std::string& name) { return m_dictionaries.at(name)->payloads; }
    // The warnings shown: (message, title).
    const std::vector<std::pair<std::string, std::string>>& messages() const;
    // Posted as the shell does: the pressure first, then the touch.
    void tabletPressure(float pressure);
    void rightMouse(const char* name, float x, float y);
    // A drag through the points as touches of the host, in GL coordinates.
    void drag(const std::vector<std::pair<float, float>>& points, const std::vector<float>& pressures = {});
    // A copy of the open document read back as rows of (EventClass, Para3, Para4, Para5, Para6).
    std::vector<std::vector<double>> documentEvents();
    // The entry name of the brush the open document logged as created last.
    std::string lastCreatedBrush();
    // The first column of each row of a query on a copy of the open document.
    std::vector<std::string> queryDocument(const std::string& sql);
    std::string workingPath() const { return m_view->getTempFilePath(); }
    std::string editPath() const;

    tavrin::test::TempDir m_home;
    std::string m_cache;
    std::unique_ptr<tavrin::test::CocosTestHost> m_host;
    cocos2d::CCScene* m_scene = nullptr;
    RecordingParent* m_parent = nullptr;
    DrawView* m_view = nullptr;
    std::map<std::string, Heard*> m_heard;
    std::unique_ptr<MessageRecorder> m_messages;
    std::map<std::string, HeardDictionaries*> m_dictionaries;
};

} // namespace canvasview_test
