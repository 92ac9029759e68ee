// The tool state machine, touch dispatch by state and the plug-in tools' registration, runs and stops.
#include "CanvasViewFixture.h"

#include <gtest/gtest.h>

using namespace canvasview_test;

namespace {

// Drives the view through its tool states with setTavrinState and injected touches, then checks
// the fake plug-in's call log, the posted notifications, the active layer and the event rows in
// the document. The log and the posts pile up, so a test empties them with takeCalls or clearPosts
// before the step it measures. Several tests pass through the canvas zoom state first, because
// setting a state that is already current does nothing, save for the plug-in state.
constexpr int kPaint = 0, kText = 1, kImage = 2;

class States : public CanvasViewTest {
protected:
    // Counts the event rows of class 10, the class a stroke begins with; the query gives its one
    // value as text.
    int strokeBegins()
    {
        return std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 10")[0]);
    }
    std::vector<std::string> takeCalls()
    {
        std::vector<std::string> calls;
        // The swap leaves the plug-in's log empty, so the next take holds only what was called
        // since this one.
        calls.swap(fakePlugin().calls);
        return calls;
    }
    // The position is the present layer count, which puts the new layer on top; the engine makes
    // it active and returns its id.
    int addLayer(int type) { return XRD_Layer_Add2(canvas(), XRD_Layer_GetCount(canvas()), type); }
};

TEST_F(States, Transitions)
{
    using Calls = std::vector<std::string>;
    struct Case {
        const char* what;
        tagTavrinState from;
        tagTavrinState to;
        int playExits;
        Calls plugin;
    };
    const Case cases[] = {
        {"the same state does nothing", kTavrinStateDraw, kTavrinStateDraw, 0, {}},
        {"playback to playback does nothing", kTavrinStatePlay, kTavrinStatePlay, 0, {}},
        {"a plug-in chosen again stops and runs again", kTavrinStatePlugin, kTavrinStatePlugin, 0, {"stop", "run"}},
        {"leaving playback posts its exit", kTavrinStatePlay, kTavrinStateDraw, 1, {}},
        {"leaving playback for a plug-in posts its exit too", kTavrinStatePlay, kTavrinStatePlugin, 1, {"run"}},
        {"leaving a plug-in stops it", kTavrinStatePlugin, kTavrinStateEraser, 0, {"stop"}},
        {"entering a plug-in runs it", kTavrinStateCanvasZoom, kTavrinStatePlugin, 0, {"run"}},
        {"other states touch no plug-in", kTavrinStateEraser, kTavrinStatePickColor, 0, {}},
    };
    m_view->setCurPluginName(kFakePluginName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The detour makes c.from a state newly entered, whatever the case before left behind.
        // Entering a plug-in here logs a run of its own, which is why the records are emptied
        // before the step under test.
        m_view->setTavrinState(kTavrinStateCanvasZoom);
        m_view->setTavrinState(c.from);
        takeCalls();
        clearPosts();
        m_view->setTavrinState(c.to);
        EXPECT_EQ(m_view->getTavrinState(), c.to);
        EXPECT_EQ(static_cast<int>(posts("notificationPlayExit").size()), c.playExits);
        EXPECT_EQ(takeCalls(), c.plugin);
    }
}

TEST_F(States, OnlyTheExactNameRunsThePlugIn)
{
    for (const char* name : {"fakeselectiontool", "FakeSelectionTool ", "Fake", ""}) {
        m_view->setCurPluginName(name);
        m_view->setTavrinState(kTavrinStatePlugin);
        m_view->setTavrinState(kTavrinStateDraw);
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"create"})) << '"' << name << '"';
        // The take above removed the create that the fixture's canvas had logged; putting it back
        // lets the next pass, and the check after the loop, expect the same beginning.
        fakePlugin().calls = {"create"};
    }
    m_view->setCurPluginName(kFakePluginName);
    m_view->setTavrinState(kTavrinStatePlugin);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"create", "run"}));
}

TEST_F(States, EachNewCanvasGetsThePlugInsAndAClosedOneLosesThem)
{
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"create"}));
    m_view->setCurPluginName(kFakePluginName);
    m_view->setTavrinState(kTavrinStatePlugin);
    takeCalls();
    m_view->newImage();
    // Stopped and unregistered before the close, registered with the new canvas; the brush is current again.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"stop", "destroy", "create"}));
    EXPECT_EQ(m_view->getTavrinState(), kTavrinStateDraw);
    // The new canvas starts with no plug-in chosen.
    m_view->setTavrinState(kTavrinStatePlugin);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{}));
    m_view->setCurPluginName(kFakePluginName);
    m_view->setTavrinState(kTavrinStatePlugin);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"run"}));
    const std::string copy = m_home.file("plugin-doc.trdb");
    ASSERT_EQ(m_view->saveDocumentCopy(copy.c_str()), 0);
    // Opening a file replaces the canvas as newImage does, and the plug-in is running at this
    // point, so the same three calls follow in the same order.
    EXPECT_EQ(m_view->openImage(copy.c_str()), 0);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"stop", "destroy", "create"}));
}

TEST_F(States, ABrushOrEraserLeavesATextLayerForTheTopmostPaintOrImageLayer)
{
    for (tagTavrinState state : {kTavrinStateDraw, kTavrinStateEraser}) {
        SCOPED_TRACE(state);
        m_view->newImage();
        const int paint = XRD_Layer_GetActive(canvas());
        const int image = addLayer(kImage);
        addLayer(kText);
        const int topText = addLayer(kText);
        ASSERT_EQ(XRD_Layer_GetActive(canvas()), topText);
        // A new image leaves the brush current, so setting the draw state straight away would be
        // no change and would not choose a layer.
        m_view->setTavrinState(kTavrinStateCanvasZoom);
        m_view->setTavrinState(state);
        // From the bottom the stack is paint, image, text, text; the topmost layer that is not
        // text is the image at order 1.
        EXPECT_EQ(XRD_Layer_GetActive(canvas()), image);
        // An active paint layer stays.
        XRD_Layer_SetActive(canvas(), paint);
        m_view->setTavrinState(kTavrinStateCanvasZoom);
        m_view->setTavrinState(state);
        EXPECT_EQ(XRD_Layer_GetActive(canvas()), paint);
    }
    EXPECT_EQ(XRD_Layer_GetType(canvas(), XRD_Layer_GetIDWithOrder(canvas(), 0)), kPaint);
}

TEST_F(States, WithOnlyTextLayersTheTextLayerStaysAndAStrokeIsRefused)
{
    const int paint = XRD_Layer_GetActive(canvas());
    const int text = addLayer(kText);
    // The text layer is added before the paint layer goes, so the canvas is never without a layer.
    ASSERT_EQ(XRD_Layer_Delete(canvas(), paint, 0), 0);
    ASSERT_EQ(XRD_Layer_GetCount(canvas()), 1);
    m_view->setTavrinState(kTavrinStateCanvasZoom);
    m_view->setTavrinState(kTavrinStateEraser);
    EXPECT_EQ(XRD_Layer_GetActive(canvas()), text);
    drag({{300, 300}, {350, 300}, {400, 300}});
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().first, "The current layer is Text Layer");
    EXPECT_EQ(messages().back().second, "Plese choose the painting layer!");
}

TEST_F(States, TouchesGoToTheToolOfTheStateAndEveryPressClosesThePopUps)
{
    struct Case {
        tagTavrinState state;
        bool paints;
    };
    const Case cases[] = {{kTavrinStatePlugin, false}, {kTavrinStateLayerZoom, false}, {kTavrinStatePlay, false},
                          {kTavrinStateCanvasZoom, false}, {kTavrinStatePickColor, false},
                          {kTavrinStateDraw, true}, {kTavrinStateEraser, true}, {kTavrinStateImage, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        m_view->newImage();
        m_view->setTavrinState(c.state);
        clearPosts();
        // The parent's list of picked colours grows from case to case, so the test compares the
        // growth and not the size.
        const size_t colours = m_parent->colours.size();
        drag({{300, 300}, {350, 320}, {400, 340}});
        m_host->tap(500, 200);
        // Two presses are made, one by the drag and one by the tap; moves and releases add no post
        // of this kind.
        EXPECT_EQ(posts("notificationPopUpPanelDisappear").size(), 2u);
        EXPECT_EQ(strokeBegins(), c.paints ? 2 : 0);
        // A pick at the press, the move and the release of the drag, and at both ends of the tap.
        EXPECT_EQ(m_parent->colours.size() - colours, c.state == kTavrinStatePickColor ? 5u : 0u);
        int x = 0, y = 0, w = 0, h = 0;
        m_view->getPos(&x, &y, &w, &h);
        // A new canvas lies at -1024, -1024, so any other position means that the drag has shifted
        // it.
        const bool moved = x != -1024 || y != -1024;
        EXPECT_EQ(moved, c.state == kTavrinStateCanvasZoom);
    }
}

TEST_F(States, ACancelledTouchEndsTheStroke)
{
    m_host->touchBegin(300, 300);
    m_host->touchMove(350, 300);
    m_host->touchCancel(400, 300);
    // Class 11 is the end of a stroke: the cancel must write it once, just as a release would.
    EXPECT_EQ(std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 11")[0]), 1);
    EXPECT_TRUE(m_view->doesNeedSave());
}

} // namespace
