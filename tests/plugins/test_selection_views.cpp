// The selection plug-in's controller, overlay, options bar and tool base views over the shell's GL view with
// the real engine: the run and stop cases, frames after resizes and switches, replay routing, point
// conversion, the tracking-area mirror and the cursor, and input passed through to the GL view.
#include "PluginViewFixture.h"

#include "PluginImageButton.h"
#include "ShellNotificationCenter.h"
#include "SelectionBaseView.h"
#include "SelectionMainView.h"
#include "BrushSelectionOptions.h"
#include "PolygonSelectionOptions.h"
#include "PolygonSelectionView.h"
#include "RectangleSelectionOptions.h"
#include "SelectionOptionsBase.h"
#include "SelectionOptionsView.h"
#include "TavrinPluginSelection.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTabletEvent>
#include <QUrl>

#include <cmath>
#include <limits>

using plugintest::PluginViewTest;

namespace {

// The result is null until the first run has made the main view, because dynamic_cast of a null
// pointer gives null. The handle must be one made by create(), since static_cast from void* checks
// nothing.
SelectionMainView* overlayOf(void* handle)
{
    return dynamic_cast<SelectionMainView*>(static_cast<TavrinPluginSelection*>(handle)->mainView());
}

// Runs the plug-in and waits until its overlay is in the view and its bar has shown tool 0.
SelectionMainView* runAndWait(TR_PLUGIN_MODULE* record, void* handle)
{
    // run() makes the overlay but leaves it without a parent. It joins the view only once the
    // event loop has run for the delay, and the extra 100 ms leaves time for tool 0 to be shown
    // 0.05 s after the bar is made.
    record->run(handle);
    QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
    return overlayOf(handle);
}

// Adds nothing to the shared fixture. It gives these tests their suite name and PassThrough a base
// to extend.
class SelectionViews : public PluginViewTest {};

TEST_F(SelectionViews, TheFirstRunAddsTheOverlayHalfASecondLaterOnTopAtTheViewsSize)
{
    void* h = create(view());
    EXPECT_EQ(overlayOf(h), nullptr) << "nothing is made before the first run";
    m_record->run(h);
    SelectionMainView* overlay = overlayOf(h);
    ASSERT_NE(overlay, nullptr);
    // The overlay exists and the plug-in counts as active during the delay, although nothing is in
    // the view yet.
    EXPECT_EQ(overlay->parentWidget(), nullptr);
    EXPECT_TRUE(m_record->isActive(h));
    QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
    EXPECT_EQ(overlay->parentWidget(), view());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), view()->rect());
    // Qt draws siblings in the order of the parent's child list, so the last child lies on top.
    EXPECT_EQ(view()->children().last(), overlay) << "not the topmost child";
    EXPECT_FALSE(overlay->isWindow());
}

TEST_F(SelectionViews, ASecondRunChangesNothing_RunStopRunShowsTheSameOverlayAtOnce)
{
    void* h = create(view());
    SelectionMainView* overlay = runAndWait(m_record, h);
    ASSERT_NE(overlay, nullptr);
    // The child count shows up a second overlay, or one added twice, which comparing the overlay
    // pointer alone would miss.
    const int children = view()->children().size();
    m_record->run(h);
    EXPECT_EQ(overlayOf(h), overlay);
    // Waits the full delay again, since a second run could have queued another add that would only
    // show now.
    QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
    EXPECT_EQ(view()->children().size(), children);

    EXPECT_EQ(m_record->stop(h), 0);
    EXPECT_FALSE(m_record->isActive(h));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->parentWidget(), view()) << "a stopped overlay stays in the view";
    // No wait follows: the delay belongs to the first run, and a restart must show the kept
    // overlay before run() returns.
    m_record->run(h);
    EXPECT_EQ(overlayOf(h), overlay);
    EXPECT_TRUE(overlay->isVisible()) << "not shown at once";
}

TEST_F(SelectionViews, WithoutAWindowTheOverlayIsHiddenOfSizeZeroAndReplayStillRoutes)
{
    // With no view the overlay can never get a parent, so it must be hidden explicitly. A
    // parentless widget that is shown would become a window of its own.
    void* h = create(nullptr);
    m_record->run(h);
    SelectionMainView* overlay = overlayOf(h);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->size(), QSize(0, 0));
    QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
    EXPECT_EQ(overlay->parentWidget(), nullptr);
    EXPECT_TRUE(overlay->trackingAreas().empty());
    myeventinfo e{};
    e.EventClass = 90;
    // Para3 carries the tool number, here 2. play() must still return 0 although there is no view
    // to draw in.
    e.Para3 = 2.f;
    EXPECT_EQ(m_record->play(h, &e), 0);
    EXPECT_EQ(PluginOverlayView::toolForEvent(&e), 2);
}

TEST_F(SelectionViews, UnregisteredWithinHalfASecondAddsNothing)
{
    // Counted before create(), so a child added by any later step of the plug-in's life would
    // show.
    const int children = view()->children().size();
    void* h = create(view());
    m_record->run(h);
    // 100 ms is well inside the delay, so the add is still pending when the controller is
    // destroyed. The wait after it runs past the moment when the add was due.
    QTest::qWait(100);
    destroy(h);
    QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
    EXPECT_EQ(view()->children().size(), children);
}

TEST_F(SelectionViews, UndoAndRedoReachTheEngineAlsoBeforeTheFirstRun)
{
    // A document reopened: the plug-in is registered but has not run on it, and its undo and redo still act.
    view()->makeCurrent();
    void* brush = XRD_CreateBrushFromPackage(m_canvas, "pen_1.bru");
    ASSERT_NE(brush, nullptr);
    XRD_BeginOneStroke(m_canvas);
    // The stroke has 21 points. The last argument is 5.1 at x = -100, -1 at x = 100 and 0.01 at
    // the 19 between, so the loop's bounds and the two comparisons must be changed together.
    for (int x = -100; x <= 100; x += 10)
        XRD_StrokeTo(m_canvas, brush, 0x0000FF, x, 0, 1.f, x == -100 ? 5.1f : (x == 100 ? -1.f : 0.01f));
    XRD_EndOneStroke(m_canvas);
    XRD_DestroyBursh(m_canvas, brush);
    // The event index is the evidence used here: an undo must lower it and a redo must raise it
    // again. The amount is not checked, so the test doesn't depend on how many events a stroke
    // makes.
    const int painted = XRD_GetEventIndex(m_canvas);
    // run() is left out on purpose; undo and redo must work with no overlay made.
    void* h = create(view());
    myeventinfo e{};
    EXPECT_EQ(m_record->undo(h, &e), 0);
    const int undone = XRD_GetEventIndex(m_canvas);
    EXPECT_LT(undone, painted) << "the undo was dropped";
    EXPECT_EQ(m_record->redo(h, &e), 0);
    EXPECT_GT(XRD_GetEventIndex(m_canvas), undone) << "the redo was dropped";
}

TEST_F(SelectionViews, BarAndToolViewFramesFollowResizesAndSwitches)
{
    void* h = create(view());
    SelectionMainView* overlay = runAndWait(m_record, h);
    ASSERT_NE(overlay, nullptr);
    // The bar and the tool views are kept across the resizes, so the same bar pointer serves all
    // three sizes.
    SelectionOptionsView* bar = overlay->selectionOptionView();
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{kWidth, kHeight}, Size{1000, 700}, Size{640, 480}}) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        window()->setFixedSize(s.w, s.h);
        // Lets the resize reach the view and the overlay. The size is then asserted, because each
        // frame below is computed from it.
        QTest::qWait(50);
        ASSERT_EQ(view()->size(), QSize(s.w, s.h));
        EXPECT_EQ(overlay->geometry(), QRect(0, 0, s.w, s.h));
        // (0, H - 50, W, 53) and (0, 0, W, H - 50) with y up.
        EXPECT_EQ(bar->geometry(), QRect(0, -3, s.w, 53));
        ASSERT_NE(overlay->toolView(overlay->shownTool()), nullptr);
        // Only the origin flips: a frame from 0 to H - 50 with y up starts 50 below the top. At
        // 640 x 480 it is 430 high, just under the bar's lower edge at -3 + 53 = 50.
        EXPECT_EQ(overlay->toolView(overlay->shownTool())->geometry(), QRect(0, 50, s.w, s.h - 50));
        // The options start at x = 262 in the bar and take their width from the view: 411 at a
        // width of 640, 771 at 1000.
        EXPECT_EQ(bar->currentOptions()->geometry(), QRect(262, 0, s.w - 229, 53));
        // Switch by clicking the next tool's button at its frame, then check again at this size.
        const int next = (overlay->shownTool() + 1) % 5;
        // The run starts at tool 0, so the three sizes click tools 1, 2 and 3, whose buttons stand
        // at x = 113, 146 and 179.
        PluginImageButton* button = bar->toolButton(next);
        // x = 80 + 33 n, y = H/2 - 12 = 14.5 up from the bottom: 8.5 down from the top, rounded.
        EXPECT_EQ(button->geometry(), QRect(80 + 33 * next, 9, 30, 30));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(overlay->shownTool(), next);
        // This tool view was not the shown one when the window was resized, so the switch must
        // leave it with the frame of the present size.
        EXPECT_EQ(overlay->toolView(next)->geometry(), QRect(0, 50, s.w, s.h - 50));
    }
}

TEST_F(SelectionViews, SwitchingCarriesTheModeAndKeepsTheBrushOptions)
{
    void* h = create(view());
    SelectionMainView* overlay = runAndWait(m_record, h);
    ASSERT_NE(overlay, nullptr);
    SelectionOptionsView* bar = overlay->selectionOptionView();
    EXPECT_EQ(overlay->shownTool(), 0) << "tool 0 is shown 0.05 s after the bar is made";
    ASSERT_NE(bar->currentOptions(), nullptr);
    EXPECT_NE(dynamic_cast<RectangleSelectionOptions*>(bar->currentOptions()), nullptr);
    // The bar and the tool view hold the same options object, so a setting changed in the bar is
    // the one the tool works with.
    EXPECT_EQ(overlay->toolView(0)->options(), bar->currentOptions());

    // The current tool's button changes nothing: no new option view.
    SelectionOptionsBase* before = bar->currentOptions();
    // The image is taken before the click, so that a redraw of the button in another state would
    // show as a difference.
    const QImage image = bar->toolButton(0)->image();
    QTest::mouseClick(bar->toolButton(0), Qt::LeftButton);
    EXPECT_EQ(bar->currentOptions(), before);
    EXPECT_EQ(bar->toolButton(0)->image(), image);

    // Mode 1 is set on the rectangle's options. Tool 2 has options of another type, so the mode
    // has to be handed over at the switch.
    bar->currentOptions()->setSelectionMode(1);
    QTest::mouseClick(bar->toolButton(2), Qt::LeftButton);
    ASSERT_NE(dynamic_cast<PolygonSelectionOptions*>(bar->currentOptions()), nullptr);
    EXPECT_EQ(bar->currentOptions()->selectionMode(), 1) << "the adding mode did not carry over";
    EXPECT_NE(bar->toolButton(2)->image(), image);
    EXPECT_EQ(bar->selectionTool(), 2);
    // After a switch the bar still knows the tool it came from, here 0.
    EXPECT_EQ(bar->oldTool(), 0);

    QTest::mouseClick(bar->toolButton(3), Qt::LeftButton);
    SelectionOptionsBase* brush = bar->currentOptions();
    ASSERT_NE(dynamic_cast<BrushSelectionOptions*>(brush), nullptr);
    // Tool 0 comes in between so that the brush options leave the bar first. Getting the same
    // pointer back then shows that they were kept and not made anew.
    QTest::mouseClick(bar->toolButton(0), Qt::LeftButton);
    QTest::mouseClick(bar->toolButton(4), Qt::LeftButton);
    EXPECT_EQ(bar->currentOptions(), brush) << "the brush and erase tools share one kept view";
    EXPECT_EQ(overlay->shownTool(), 4);
    // Exactly one of the five tool views may be visible; a second one would lie over it and could
    // take its input.
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(overlay->toolView(t)->isVisible(), t == 4) << t;
}

TEST_F(SelectionViews, ReplayGoesToTheToolItsEventNames)
{
    struct Case {
        float para3;
        int tool;
    };
    // The fraction is dropped towards zero, so values above -1 and below 5 name a tool: 4.9 gives
    // 4 and -0.5 gives 0. NaN, infinity and 1e20 don't fit an int, and converting them is
    // undefined in C++, so the range has to be checked on the float.
    const Case cases[] = {{4.0f, 4}, {4.9f, 4}, {-0.5f, 0}, {0.f, 0}, {2.3f, 2},
                          {5.0f, -1}, {-1.0f, -1}, {std::numeric_limits<float>::quiet_NaN(), -1},
                          {std::numeric_limits<float>::infinity(), -1}, {1e20f, -1}};
    for (const Case& c : cases) {
        myeventinfo e{};
        e.Para3 = c.para3;
        EXPECT_EQ(PluginOverlayView::toolForEvent(&e), c.tool) << c.para3;
    }
    EXPECT_EQ(PluginOverlayView::toolForEvent(nullptr), -1);
}

TEST_F(SelectionViews, ConversionsRoundTripAtEachZoomAndTheCentreIsTheViewRectsCentre)
{
    void* h = create(view());
    SelectionMainView* overlay = runAndWait(m_record, h);
    ASSERT_NE(overlay, nullptr);
    struct Zoom {
        const char* what;
        XR_RECT rect;  // the view rectangle on the canvas
    };
    // The first and last rectangles have odd sizes and all have negative origins, so that errors
    // in halving or in the sign of the offset show.
    const Zoom zooms[] = {{"25 %", {-2001, -1501, 4001, 3001}},
                          {"100 %", {-400, -300, 1000, 600}},
                          {"400 %", {-37, -20, 251, 151}}};
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.what);
        TRContext* c = openCanvas(z.rect.left, z.rect.top, z.rect.width, z.rect.height);
        ASSERT_NE(c, nullptr);
        // The conversions depend on the overlay's current context, so it must be set before any
        // point is converted.
        overlay->setTRContext(c);
        int x0, y0, w, hh;
        XRD_GetPos(c, &x0, &y0, &w, &hh);
        const CGPoint centre = overlay->convertPointNSViewToCavansView(
            CGPoint{float(overlay->width()) / 2, float(overlay->height()) / 2});
        // The half is an integer division: with x0 = -2001 and w = 4001 the centre is -2001 + 2000
        // = -1, not -0.5. With -37 and 251 it is 88.
        EXPECT_FLOAT_EQ(centre.x, float(x0 + w / 2));
        EXPECT_FLOAT_EQ(centre.y, float(y0 + hh / 2));
        for (const CGPoint p : {CGPoint{0, 0}, CGPoint{13.5f, 577.25f}, CGPoint{799, 1}, CGPoint{400, 300}}) {
            const CGPoint back = overlay->convertPointCanvasViewToNSView(overlay->convertPointNSViewToCavansView(p));
            // The way there and back is done in floats, so the result is compared within a
            // tolerance.
            EXPECT_NEAR(back.x, p.x, 1e-3);
            EXPECT_NEAR(back.y, p.y, 1e-3);
        }
    }
    // Points the overlay back at the fixture's canvas, so that it doesn't go into teardown with
    // the last zoom's context.
    overlay->setTRContext(m_canvas);
}

TEST_F(SelectionViews, TheMirrorFollowsTheViewsAreasInTheSameTurnAndAfterAResize)
{
    void* h = create(view());
    SelectionMainView* overlay = runAndWait(m_record, h);
    ASSERT_NE(overlay, nullptr);
    // Copies the registry's rectangles in their order. Comparing the vectors therefore checks the
    // order of the mirror as well as its content.
    auto registryRects = [] {
        std::vector<tavrin::ShellRect> rects;
        for (const auto& a : tavrin::TrackingAreaRegistry::sharedRegistry().trackingAreas())
            rects.push_back(a.rect);
        return rects;
    };
    EXPECT_EQ(overlay->trackingAreas(), registryRects());
    view()->addTrackingArea(tavrin::ShellRect{10, 100, 50, 300}, "toolPanel");
    // No event loop runs between the add and this line, so a mirror updated by a timer or a queued
    // call would fail.
    EXPECT_EQ(overlay->trackingAreas(), registryRects()) << "not mirrored in the same turn";
    EXPECT_EQ(overlay->trackingAreas().size(), 2u);
    // An unchanged list leaves the mirror as it is.
    const int rebuilds = overlay->trackingAreaRebuilds();
    overlay->setTrackingAreaCursor();
    tavrin::ShellNotificationCenter::defaultCenter().post("TrackingAreaCursorUpdated");
    EXPECT_EQ(overlay->trackingAreaRebuilds(), rebuilds);
    EXPECT_EQ(overlay->trackingAreas(), registryRects());
    view()->removeTrackingAreaForKey("toolPanel");
    EXPECT_EQ(overlay->trackingAreas(), registryRects());

    window()->setFixedSize(700, 500);
    QTest::qWait(50);
    EXPECT_EQ(overlay->trackingAreas(), registryRects()) << "the whole-view area moved without the mirror";
    ASSERT_FALSE(overlay->trackingAreas().empty());
    // The whole-view area is the first in the list and must have taken the new size.
    EXPECT_EQ(overlay->trackingAreas().front(), (tavrin::ShellRect{0, 0, 700, 500}));
    // Over the canvas (the whole-view area) the tool's cursor.
    overlay->setCursorAt(CGPoint{350, 100});
    EXPECT_EQ(overlay->toolView(overlay->shownTool())->cursor().shape(), Qt::CrossCursor);
}

// Puts the running plug-in over a GL view that has one panel area and records the input reaching
// that view. An event counted here has passed through the overlay; one that the tool kept is
// absent.
class PassThrough : public SelectionViews {
protected:
    void SetUp() override
    {
        SelectionViews::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would use a view that may not exist.
        if (HasFatalFailure())
            return;
        m_recorder = std::make_unique<shelltest::SceneRecorder>(view());
        // The panel is added before the plug-in is made, so the overlay has to pick up an area
        // that was there first.
        view()->addTrackingArea(kPanel, "toolPanel");
        m_handle = create(view());
        m_overlay = runAndWait(m_record, m_handle);
        ASSERT_NE(m_overlay, nullptr);
    }
    void TearDown() override
    {
        // The recorder was made on the view, so it goes before the base takes its set-up down.
        m_recorder.reset();
        SelectionViews::TearDown();
    }
    // A point of the panel, and one of the canvas, in the window (top-left origin).
    QPoint inPanel() const { return QPoint(30, kHeight - 200); }
    // x = 500 is far right of the panel, which ends at x = 60.
    QPoint onCanvas() const { return QPoint(500, 300); }
    int count(const char* what) const
    {
        return int(std::count_if(m_recorder->events.begin(), m_recorder->events.end(),
                                 [&](const shelltest::SceneEvent& e) { return e.what == what; }));
    }
    void tablet(QWidget* target, QEvent::Type type, QPoint windowPos)
    {
        // The event goes straight to the target, without Qt looking for the widget under the pen.
        // The position must therefore be converted to the target's coordinates here.
        const QPointF pos = target->mapFrom(window(), QPointF(windowPos));
        QPointingDevice pen("pen", 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        // A move changes no button but still has the left one held, and a release changes the left
        // one and leaves none held. Hence the two different conditions.
        QTabletEvent e(type, &pen, pos, target->mapToGlobal(pos), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        // sendEvent returns after delivery, so the pen and the event may live on the stack.
        QApplication::sendEvent(target, &e);
    }

    // y counts up from the bottom. The panel covers x 0 to 60 and y 100 to 400, and inPanel(), 200
    // above the bottom at x = 30, lies inside it.
    static constexpr tavrin::ShellRect kPanel{0, 100, 60, 300};
    std::unique_ptr<shelltest::SceneRecorder> m_recorder;
    void* m_handle = nullptr;
    SelectionMainView* m_overlay = nullptr;
};

TEST_F(PassThrough, APressInAPanelReachesTheGLViewWithItsDragAndRelease)
{
    // Mouse events go to the window and not to a widget, so Qt's own search finds the overlay's
    // tool view first, as with a real mouse.
    QWindow* w = window()->windowHandle();
    QTest::mouseMove(w, inPanel());
    EXPECT_EQ(m_overlay->toolView(0)->cursor().shape(), Qt::ArrowCursor) << "not the arrow over a panel";
    QTest::mousePress(w, Qt::LeftButton, {}, inPanel());
    // The drag ends at x = 35, still over the panel, so the tool view remains in the unresponsive
    // area after the release.
    QTest::mouseMove(w, inPanel() + QPoint(5, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, inPanel() + QPoint(5, 5));
    EXPECT_EQ(count("began"), 1);
    EXPECT_GE(count("moved"), 1);
    EXPECT_EQ(count("ended"), 1);
    EXPECT_TRUE(m_overlay->toolView(0)->inUnresponsiveArea());

    // Cleared so that the count below covers only the canvas press.
    m_recorder->events.clear();
    QTest::mouseMove(w, onCanvas());
    EXPECT_EQ(m_overlay->toolView(0)->cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(w, Qt::LeftButton, {}, onCanvas());
    QTest::mouseRelease(w, Qt::LeftButton, {}, onCanvas());
    EXPECT_EQ(count("began"), 0) << "a press on the canvas went past the tool";
    EXPECT_FALSE(m_overlay->toolView(0)->inUnresponsiveArea());
}

TEST_F(PassThrough, EveryClickOverAPanelIsTheGLViewsAlsoWhileAPolygonIsUnderWay)
{
    QTest::mouseClick(m_overlay->selectionOptionView()->toolButton(2), Qt::LeftButton);
    auto* polygon = dynamic_cast<PolygonSelectionView*>(m_overlay->toolView(2));
    ASSERT_NE(polygon, nullptr);
    QWindow* w = window()->windowHandle();
    const QPoint corners[] = {{300, 200}, {500, 220}, {450, 400}};
    for (const QPoint& p : corners) {
        // The move comes first because the rubber-band corner follows the pointer, and the click
        // then fixes a corner there.
        QTest::mouseMove(w, p);
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
    }
    ASSERT_EQ(polygon->points().size(), 4u);  // three corners and the rubber-band corner
    m_recorder->events.clear();
    // Two rounds, because the second click on the same spot must be passed on just like the first.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseMove(w, inPanel());
        QTest::mousePress(w, Qt::LeftButton, {}, inPanel());
        QTest::mouseRelease(w, Qt::LeftButton, {}, inPanel());
    }
    EXPECT_EQ(count("began"), 2) << "a click on the panel did not reach it";
    EXPECT_EQ(count("ended"), 2);
    EXPECT_EQ(polygon->points().size(), 4u) << "a click on the panel became a corner";
    EXPECT_TRUE(polygon->isTracking());
    // Back over the canvas the rubber-band corner follows again and the next click is a corner where it is.
    QTest::mouseMove(w, QPoint(360, 300));
    // The second move brings the rubber-band corner to the place of the click, after the first has
    // brought the pointer back from the panel.
    QTest::mouseMove(w, QPoint(350, 420));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(350, 420));
    // Four fixed corners and the rubber-band corner make five, so the new corner is at index 3 and
    // the one before the detour at index 2.
    ASSERT_EQ(polygon->points().size(), 5u);
    // The expected corners go through the view's own conversion, so they can be compared exactly.
    // Index 2 shows that the detour did not move the third corner.
    const CGPoint third = polygon->viewPoint(polygon->mapFrom(window(), QPointF(450, 400)));
    const CGPoint fourth = polygon->viewPoint(polygon->mapFrom(window(), QPointF(350, 420)));
    EXPECT_EQ(polygon->points()[2].x, third.x);
    EXPECT_EQ(polygon->points()[2].y, third.y);
    EXPECT_EQ(polygon->points()[3].x, fourth.x) << "a corner was left where the pointer went to the panel";
    EXPECT_EQ(polygon->points()[3].y, fourth.y);
}

TEST_F(PassThrough, AStylusOverTheCanvasIsTheToolsOverAPanelTheGLViews)
{
    QWidget* tool = m_overlay->toolView(0);
    tablet(tool, QEvent::TabletPress, onCanvas());
    tablet(tool, QEvent::TabletMove, onCanvas() + QPoint(10, 0));
    tablet(tool, QEvent::TabletRelease, onCanvas() + QPoint(10, 0));
    EXPECT_EQ(count("began"), 0) << "the pen reached the GL view over the canvas";
    // The tool view gets this press too, as the target is fixed. It has to tell from the position
    // that a panel is there and pass the event on.
    tablet(tool, QEvent::TabletPress, inPanel());
    tablet(tool, QEvent::TabletRelease, inPanel());
    EXPECT_EQ(count("began"), 1) << "the pen over a panel did not reach the GL view";
}

TEST_F(PassThrough, ADroppedFileReachesTheViewsDropHandler)
{
    QString dropped;
    view()->setOpenFileHandler([&](const QString& path) {
        dropped = path;
        return true;
    });
    const QString file = QString::fromStdString(m_dir.file("dropped.png"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QWindow* w = window()->windowHandle();
    // The enter event has to come first, because Qt chooses the drop target then: the widget under
    // the pointer or its nearest parent that accepts drops.
    QDragEnterEvent enter(onCanvas(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent drop(onCanvas(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    EXPECT_EQ(dropped, file);
    // If the overlay accepted drops, Qt would stop at it and the GL view's handler would not be
    // called.
    EXPECT_FALSE(m_overlay->acceptDrops());
}

TEST_F(PassThrough, AfterAClickOnTheOverlayTheGLViewHasTheKeyboard)
{
    window()->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the test
    // can't go on before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // Another widget takes the focus first. Otherwise the view might have had it all along and the
    // click would prove nothing.
    QWidget other(window());
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &other);
    QWindow* w = window()->windowHandle();
    QTest::mouseClick(w, Qt::LeftButton, {}, onCanvas());
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_EQ(m_overlay->focusPolicy(), Qt::NoFocus);
}

} // namespace
