// The canvas view draws only when the engine has something new to show, and mid-stroke only the part a dab
// reached: after every step of painting, undoing, moving layers and the view, the host's buffer (drawn over the
// frames before) holds exactly what a full draw of the same scene gives.
#include "CanvasViewFixture.h"
#include "CanvasDisplay.h"
#include "TextCaret.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace canvasview_test;

namespace {

class CanvasRedraw : public CanvasViewTest {
protected:
    CCDirector* director() const { return CCDirector::sharedDirector(); }

    void expectSameAsFullDraw(const std::string& what)
    {
        const std::vector<uint8_t> drawn = m_host->pixels();
        const std::vector<uint8_t> full = m_host->fullRedraw();
        ASSERT_EQ(drawn.size(), full.size());
        size_t differing = 0, first = drawn.size();
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] != full[i]) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << what << ": first at x " << (first / 4) % size_t(m_host->width()) << " y "
                                 << (first / 4) / size_t(m_host->width());
    }

    // Whether the frames since `before` changed the buffer at all.
    static bool changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& now) { return before != now; }
};

TEST_F(CanvasRedraw, EveryStepShowsWhatAFullDrawShows)
{
    settle();
    expectSameAsFullDraw("the opened document");
    m_view->setCurrentColor(20, 30, 200);

    struct Step {
        const char* what;
        std::function<void()> apply;
        bool shows;  // the picture changes (a first sample or a preview made final may not)
    };
    const std::vector<Step> steps = {
        {"a dab", [&] { m_host->touchBegin(300, 300); }, false},
        {"a stroke's moves", [&] { m_host->touchMove(340, 310); }, true},
        {"a stroke's longer move", [&] { m_host->touchMove(420, 360); }, true},
        {"a stroke's end", [&] { m_host->touchEnd(430, 365); }, false},
        {"undo", [&] { m_view->onUndo(); }, true},
        {"redo", [&] { m_view->onRedo(); }, true},
        {"a stroke over it",
         [&] { drag({{200, 400}, {260, 380}, {320, 390}, {380, 420}}); },
         true},
        {"a layer added", [&] { m_view->addLayer(); }, false},
        {"a stroke on the new layer", [&] { drag({{250, 250}, {300, 260}, {350, 300}}); }, true},
        {"the layer previewed moved", [&] { m_view->setLayerPreviewOffset(30, -20); }, true},
        {"the layer moved where its preview showed it", [&] { m_view->setLayerOffset(30, -20); }, false},
        {"the layer hidden",
         [&] {
             XRD_Layer_SetVisible(canvas(), XRD_Layer_GetActive(canvas()), 0);
             m_view->cbLayerswitched();
         },
         true},
        {"a plug-in picks the layer below through the engine",
         [&] {
             XRD_Layer_SetVisible(canvas(), XRD_Layer_GetActive(canvas()), 1);
             const int below = XRD_Layer_GetIDWithOrder(canvas(), 0);
             XRD_Layer_SetActive(canvas(), below);
         },
         true},
        {"a zoom", [&] {
             m_view->zoom(CCInteger::create(150));
         },
         true},
        {"a menu pan", [&] { m_view->canvasZoomLeft(); }, true},
        {"a drag of the view",
         [&] {
             m_view->setTavrinState(kTavrinStateCanvasZoom);
             drag({{400, 300}, {420, 310}, {450, 330}});
             m_view->setTavrinState(kTavrinStateDraw);
         },
         true},
        {"zoomed back", [&] { m_view->zoom(CCInteger::create(100)); }, true},
        {"the layer dragged in the layer-position state",
         [&] {
             m_view->setTavrinState(kTavrinStateLayerPos);
             drag({{300, 300}, {320, 290}, {340, 280}});
             m_view->setTavrinState(kTavrinStateDraw);
         },
         true},
        {"a preview left unapplied", [&] { m_view->setLayerPreviewOffset(-25, 15); }, true},
        {"a stroke with the preview still shown", [&] { drag({{150, 150}, {200, 170}, {260, 150}}); }, true},
        {"the preview made final", [&] { m_view->setLayerOffset(-25, 15); }, false},
        {"a stroke after the moves", [&] { drag({{500, 200}, {520, 210}, {540, 200}}); }, true},
    };
    for (const Step& step : steps) {
        const std::vector<uint8_t> before = m_host->pixels();
        step.apply();
        settle();
        expectSameAsFullDraw(step.what);
        if (step.shows) {
            EXPECT_TRUE(changed(before, m_host->pixels())) << step.what << ": nothing was drawn";
        }
    }
}

namespace {

// Drawn between the canvas and a panel over it: reads what the window holds at a point at that moment.
class WindowReader : public CCNode {
public:
    static WindowReader* create(int x, int y)
    {
        WindowReader* node = new WindowReader();
        node->init();
        node->m_x = x;
        node->m_y = y;
        node->autorelease();
        return node;
    }
    void draw() override
    {
        glReadPixels(m_x, m_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen);
        ++reads;
    }
    GLubyte seen[4] = {0, 0, 0, 0};
    int reads = 0;

private:
    int m_x = 0, m_y = 0;
};

} // namespace

TEST_F(CanvasRedraw, AnOpaquePanelHidesThePictureUnderItWhichComesBackWhenItGoes)
{
    settle();
    m_view->setCurrentColor(200, 30, 20);
    // A stroke crossing where the panel will be (GL points 200..400 x 200..300).
    drag({{150, 250}, {250, 250}, {350, 250}, {450, 250}});
    settle();
    const std::vector<uint8_t> without = m_host->fullRedraw();

    WindowReader* under = WindowReader::create(300, 250);
    WindowReader* beside = WindowReader::create(470, 250);
    m_parent->addChild(under, 5);
    m_parent->addChild(beside, 5);
    for (GLubyte alpha : {GLubyte(255), GLubyte(128)}) {
        SCOPED_TRACE(alpha == 255 ? "opaque panel" : "see-through panel");
        CCLayerColor* panel = CCLayerColor::create(ccc4(40, 60, 80, alpha), 200, 100);
        panel->setPosition(200, 200);
        m_parent->addChild(panel, 6);
        settle();
        m_host->fullRedraw();
        expectSameAsFullDraw("the panel shown");
        const int x = 300, y = 250;
        const uint8_t* shown = &without[(size_t(y) * size_t(m_host->width()) + size_t(x)) * 4];
        // Under an opaque panel the picture was left out: the reader saw the frame's clear, not the stroke.
        EXPECT_EQ(std::vector<GLubyte>(under->seen, under->seen + 4) == std::vector<GLubyte>(shown, shown + 4),
                  alpha != 255);
        const uint8_t* besideShown = &without[(size_t(y) * size_t(m_host->width()) + 470) * 4];
        EXPECT_EQ(std::vector<GLubyte>(beside->seen, beside->seen + 4),
                  std::vector<GLubyte>(besideShown, besideShown + 4));
        // A stroke under and beside the panel, drawn in partial frames.
        drag({{250, 230}, {330, 235}, {420, 240}, {480, 245}});
        settle();
        expectSameAsFullDraw("a stroke under the panel");
        m_view->onUndo();
        settle();
        panel->removeFromParent();
        settle();
        expectSameAsFullDraw("the panel gone");
        EXPECT_EQ(m_host->pixels(), without) << "what it hid comes back";
    }
}

namespace {

// A refresh callback that says the end of a refresh to the display, and when a worker has queued its last cell.
std::atomic<bool> s_workerEnded{false};
int endingRefresh(int what, int arg)
{
    if (what == 1)
        noteCanvasRefreshCompleted();
    if (what == 0 && arg == 100)
        s_workerEnded.store(true);
    return 0;
}

// Shows a canvas of its own as the views do: its display prepared in its draw, then drawn into its rectangle.
class PreparedView : public CCLayer {
public:
    static PreparedView* create(TRContext* canvas)
    {
        PreparedView* view = new PreparedView();
        view->init();
        view->m_canvas = canvas;
        view->autorelease();
        return view;
    }
    void draw() override
    {
        const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
        prepareCanvasDisplay(m_canvas, visible);
        const CCSize size = getContentSize();
        XRD_CanvasDisplay2(m_canvas, trpoint{0, 0}, trpoint{size.width, size.height},
                           trpoint{0, visible.height - size.height}, trpoint{size.width, visible.height});
    }

private:
    TRContext* m_canvas = nullptr;
};

} // namespace

TEST_F(CanvasRedraw, ARefreshEndingInAFrameThatDrawsTheWholeViewAsksForNoFrameAfterIt)
{
    settle();
    TRContext* own = XRD_OpenDatabaseAndTable2(m_home.file("own.trdb").c_str(), endingRefresh, -128, -128, 256, 256,
                                               256, 256);
    ASSERT_NE(own, nullptr);
    PreparedView* view = PreparedView::create(own);
    view->setContentSize(CCSize(200, 150));
    view->setPosition(100, 100);
    m_parent->addChild(view, 5);
    for (int i = 0; i < 50 && director()->needsRedraw(); ++i) {
        XRD_WaitRefreshed2(own);
        m_host->step();
    }
    ASSERT_FALSE(director()->needsRedraw());

    struct Case {
        const char* what;
        std::function<void()> frame;  // asks for the frame in which the refresh ends
        bool another;                 // a frame is asked for after it
    };
    const std::vector<Case> cases = {
        {"a whole frame", [&] { director()->invalidateAll(); }, false},
        {"a partial frame holding the view", [&] { view->redraw(); }, false},
        {"a partial frame cutting the view", [&] { view->redrawRect(CCRect(10, 10, 40, 30)); }, true},
    };
    for (const Case& c : cases) {
        s_workerEnded.store(false);
        XRD_StartRefreshing(own);
        for (int i = 0; i < 500 && !s_workerEnded.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(s_workerEnded.load()) << c.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker's last steps after its report
        c.frame();
        m_host->step();
        ASSERT_EQ(XRD_CanvasDisplayPrepare(own), 6) << c.what << ": the refresh ended in that frame";
        EXPECT_EQ(director()->needsRedraw(), c.another) << c.what;
        settle();
        expectSameAsFullDraw(c.what);
    }
    view->removeFromParent();
    m_host->step();
    XRD_CloseDatabase(own);
}

TEST_F(CanvasRedraw, MidStrokeOnlyTheDabsReachIsDrawn)
{
    settle();
    m_view->setCurrentColor(200, 20, 20);
    m_host->touchBegin(200, 300);
    m_host->step();
    EXPECT_FALSE(director()->wasLastRedrawFull());
    for (int i = 1; i <= 12; ++i) {
        m_host->touchMove(200.f + 7.f * float(i), 300.f + 3.f * float(i % 3));
        m_host->step();
        EXPECT_FALSE(director()->wasLastRedrawFull()) << "move " << i;
        const CCRect box = director()->getLastRedrawRect();
        EXPECT_LT(box.size.width * box.size.height, 0.1f * 800 * 600) << "move " << i;
        expectSameAsFullDraw("move " + std::to_string(i));
    }
    m_host->touchEnd(290, 300);
    settle();
    expectSameAsFullDraw("the stroke's end");
}

TEST_F(CanvasRedraw, TheCanvasFirstDrawnIsFollowedByALargeAndADabSizedPartialFrameThenByNothing)
{
    // The view's first frame drew it whole; the renderer then meets a stroke's two kinds of partial frame.
    std::vector<CCRect> partial;
    for (int i = 0; i < 60; ++i) {
        const unsigned before = director()->getDrawnFrames();
        showFrame();
        if (director()->getDrawnFrames() == before || director()->wasLastRedrawFull())
            continue;
        partial.push_back(director()->getLastRedrawRect());
        expectSameAsFullDraw("partial frame " + std::to_string(partial.size()));
    }
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_GT(partial[0].size.width * partial[0].size.height, 256.f * 256.f);
    EXPECT_LE(partial[1].size.width * partial[1].size.height, 64.f * 64.f);
    EXPECT_FALSE(director()->needsRedraw());
}

TEST_F(CanvasRedraw, AStillCanvasDrawsNothingAndTheCaretOnlyItself)
{
    settle();
    const unsigned drawn = director()->getDrawnFrames();
    m_host->steps(60);
    EXPECT_EQ(director()->getDrawnFrames(), drawn) << "a still canvas drew frames";

    // The caret blinks: each change of it draws its own rectangle only.
    m_parent->addFocusOnCanvas(CCPoint(400, 300));
    m_host->step();
    int framesDrawn = 0;
    for (int i = 0; i < 90; ++i) {
        const unsigned before = director()->getDrawnFrames();
        m_host->step();
        if (director()->getDrawnFrames() != before) {
            ++framesDrawn;
            EXPECT_FALSE(director()->wasLastRedrawFull()) << "tick " << i;
            const CCRect box = director()->getLastRedrawRect();
            EXPECT_LT(box.size.width * box.size.height, 2000.f) << "tick " << i;
            expectSameAsFullDraw("caret tick " + std::to_string(i));
        }
    }
    // Three seconds of a caret shown and hidden once a second: a frame for each change, not one a tick.
    EXPECT_GE(framesDrawn, 5);
    EXPECT_LE(framesDrawn, 7);
    m_parent->removeFocusOnCanvas();
    m_host->step();
    expectSameAsFullDraw("the caret removed");
}

} // namespace
