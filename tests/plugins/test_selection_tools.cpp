// The selection tools over the shell's GL view with the real engine: gestures on the tool views make the mask
// the rasteriser makes, log the import and one event with the fields the tools record, undo and redo move one
// action per press, replay remakes the mask and skips damaged events, and a gesture cut off midway leaves
// nothing behind.
#include "ToolTestSupport.h"

#include "BrushSelectionOptions.h"
#include "BrushSelectionView.h"
#include "GraphicsToBuffer.h"
#include "PluginImageButton.h"
#include "PolygonSelectionOptions.h"
#include "PolygonSelectionView.h"
#include "RectangleSelectionOptions.h"
#include "RectangleSelectionView.h"
#include "SelectionMainView.h"
#include "SelectionOptionsView.h"
#include "ShellNotificationCenter.h"
#include "TavrinPluginSelection.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace tooltest;

namespace {

// Passed as both colours of the reference buffers, which are then compared with the mask the tools
// made.
constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};

// Each test starts with the plug-in running over a canvas. Gestures go through tool(), settings
// through options(), and results are read from the mask layer and the event log, counted from an
// index taken just before the gesture.
class SelectionTools : public ToolPluginTest<TavrinPluginSelection, SelectionMainView, SelectionOptionsView> {
protected:
    void SetUp() override
    {
        PluginViewTest::SetUp();
        // A failed ASSERT inside a helper only returns from that helper, so the set-up has to
        // check and stop by itself before it uses what the helper should have made.
        if (HasFatalFailure())
            return;
        XRD_StartRefreshing(m_canvas);
        startPlugin();
        if (HasFatalFailure())
            return;
        m_bar = m_overlay->selectionOptionView();
    }

    // Looked up on each call because choose() changes the tool shown; a test that needs the same
    // view after a change or stop must keep the pointer itself.
    QWidget* tool() const { return m_overlay->toolView(m_overlay->shownTool()); }
    // Gives null when the bar shows options of another type, so call it after choose() with a
    // matching type.
    template <class T> T* options() const { return dynamic_cast<T*>(m_bar->currentOptions()); }
    // The mask's id found without a committing call, so a test can look between undos and redos.
    int mask() const
    {
        // The scan may run past the layer count because a position without a layer gives a
        // negative id and is passed over. The result is -1 when there is no mask.
        for (int position = 0; position <= XRD_Layer_GetCount(m_canvas) + 1; ++position) {
            const int id = XRD_Layer_GetIDWithOrder(m_canvas, position);
            if (id >= 0 && XRD_Layer_GetType(m_canvas, id) == SELECTION_LAYER)
                return id;
        }
        return -1;
    }
};

TEST_F(SelectionTools, RectangleAndEllipseDragsMakeTheRastersMaskAndLogOneEvent)
{
    struct Case {
        int tool;
        int mode;
        float feather;
        QPoint from, to;
    };
    // The drags run in different directions, such as from (300, 300) up and left to (240, 200), so
    // the recorded rectangle must be put in order rather than keep the press as its corner. The
    // rows share one canvas: the mode 1 rows add to what the earlier rows left.
    const Case cases[] = {
        {0, 0, 0.f, {100, 100}, {160, 140}},  {0, 0, 10.f, {300, 300}, {240, 200}},
        {1, 0, 0.f, {120, 90}, {200, 170}},   {1, 0, 10.f, {420, 300}, {330, 380}},
        {0, 1, 10.f, {500, 100}, {560, 130}}, {1, 1, 0.f, {600, 300}, {700, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + " mode " + std::to_string(c.mode) + " feather " +
                     std::to_string(c.feather));
        choose(c.tool);
        // The ellipse tool uses the same options class as the rectangle, so one cast serves both.
        auto* o = options<RectangleSelectionOptions>();
        ASSERT_NE(o, nullptr);
        o->setSelectionMode(c.mode);
        o->setFeather(c.feather);
        // Taken after the options are set and before the drag, so only the gesture can account for
        // a difference.
        const LayerPixels before(m_canvas, mask());
        const int start = XRD_GetEventIndex(m_canvas);
        drag(tool(), c.from, c.to);
        // The corner nearest the widget's origin becomes the rectangle's x and y. In this view
        // (100, 100) is canvas (-300, -150), so the first drag gives the rectangle -300, -150, 60,
        // 40.
        const CGPoint a = canvasOf(QPoint(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y())));
        const CGRect rect{a.x, a.y, float(std::abs(c.to.x() - c.from.x())), float(std::abs(c.to.y() - c.from.y()))};
        const std::vector<LoggedEvent> events = since(start);
        ASSERT_GE(events.size(), 6u);
        const std::vector<int> classes = classesOf(events);
        // Only the tail is compared, because replacing an old selection may log events of its own
        // before it. The tool's event, class 90, has to be last, after the closing mask switch,
        // class 15.
        EXPECT_EQ(std::vector<int>(classes.end() - 6, classes.end()), (std::vector<int>{15, 10, 80, 11, 15, 90}));
        const LoggedEvent& e = events.back();
        EXPECT_EQ(e.para[1], mask());
        EXPECT_EQ(e.para[2], 0);
        EXPECT_EQ(e.para[3], c.tool);
        // The event must hold enough to remake the mask: the tool in Para3, the rectangle in Para4
        // to Para7 and the feather in Para9. The replay test below feeds the same fields back in.
        EXPECT_EQ((std::array<double, 4>{e.para[4], e.para[5], e.para[6], e.para[7]}),
                  (std::array<double, 4>{rect.x, rect.y, rect.width, rect.height}));
        EXPECT_EQ(e.para[8], 0);
        EXPECT_FLOAT_EQ(float(e.para[9]), c.feather);
        EXPECT_EQ(e.fileName, "");
        EXPECT_EQ(e.fileNameFrom, "Selection");

        IMAGE_BUFFER b{};
        CGPoint origin;
        ASSERT_EQ(c.tool == 0 ? CreateImageBufferFromRect(b, origin, rect, kWhite, true, kWhite, c.feather)
                              : CreateImageBufferFromEllipse(b, origin, rect, kWhite, true, kWhite, c.feather),
                  0);
        const LayerPixels after(m_canvas, mask());
        // In mode 0 the mask must hold this shape and nothing else, so it can be compared with the
        // reference buffer. In mode 1 older selections are mixed in, so the test only asks that
        // the mask changed.
        if (c.mode == 0) {
            const BufferMatch m = compareWithBuffer(after, b, origin, 1);
            EXPECT_LE(m.maxDifference, 1);
            EXPECT_FALSE(m.outside) << "the old selection was not replaced";
        } else {
            EXPECT_FALSE(before.empty());
            EXPECT_FALSE(after == before);
        }
        DestroyImageBuffer(b);
    }
}

TEST_F(SelectionTools, SizingTypesAndAClickWithoutADrag)
{
    choose(0);
    auto* o = options<RectangleSelectionOptions>();
    // A click without a drag in Normal selects nothing but deletes the selection in mode 0.
    drag(tool(), {100, 100}, {150, 150});
    ASSERT_GE(mask(), 0);
    // Events are counted from here so that the event of the drag above is not taken for one of the
    // click.
    int start = XRD_GetEventIndex(m_canvas);
    click(tool(), {300, 300});
    EXPECT_TRUE(LayerPixels(m_canvas, mask()).empty());
    for (const LoggedEvent& e : since(start))
        EXPECT_NE(e.eventClass, 90);
    // Fixed Size: a click selects 200 x 200 hanging from the click.
    o->setSelectionType(RectangleSelectionOptions::kFixedSize);
    start = XRD_GetEventIndex(m_canvas);
    click(tool(), {300, 300});
    std::vector<LoggedEvent> events = since(start);
    ASSERT_FALSE(events.empty());
    // The click at (300, 300) is canvas (-100, 50), which becomes the rectangle's origin, followed
    // by the fixed 200 by 200.
    EXPECT_EQ((std::array<double, 4>{events.back().para[4], events.back().para[5], events.back().para[6],
                                     events.back().para[7]}),
              (std::array<double, 4>{-100, 50, 200, 200}));
    // Fixed Ratio 1 : 2.
    o->setSelectionType(RectangleSelectionOptions::kFixedRatio);
    struct Ratio {
        QPoint to;
        int w, h;
    };
    // The result is the largest 1 : 2 box that fits the drag. A drag of 100 by 100 is limited by
    // its height to 50 x 100, and one of 100 by 300 by its width to 100 x 200.
    for (const Ratio& r : {Ratio{{200, 200}, 50, 100}, Ratio{{200, 400}, 100, 200}}) {
        press(tool(), {100, 100});
        moveHeld(tool(), r.to);
        // The size is read while the button is still held, since the release ends the gesture
        // these values belong to.
        auto* v = dynamic_cast<RectangleSelectionView*>(tool());
        EXPECT_EQ(v->selectionWidth(), r.w);
        EXPECT_EQ(v->selectionHeight(), r.h);
        release(tool(), r.to);
    }
    // Typed values are clamped; letters read as 0.
    o->setSelectionType(RectangleSelectionOptions::kFixedSize);
    // Setting the text changes only the field; the value is taken over when editing ends, so the
    // tests call that step themselves. 250.7 is cut to 250, and 5000 is held at 3000.
    o->widthText()->setText("250.7");
    o->textShouldEndEditing(o->widthText());
    EXPECT_EQ(o->getSelectionFixedSize().width(), 250);
    o->widthText()->setText("5000");
    o->textShouldEndEditing(o->widthText());
    EXPECT_EQ(o->getSelectionFixedSize().width(), 3000);
    o->setSelectionType(RectangleSelectionOptions::kFixedRatio);
    o->widthText()->setText("0");
    o->textShouldEndEditing(o->widthText());
    float wr = 0, hr = 0;
    o->getSelectionRatio(&wr, &hr);
    // A ratio of 0 is raised to 0.001, so neither side of the ratio can be zero.
    EXPECT_FLOAT_EQ(wr, 0.001f);
    o->featherText()->setText("abc");
    o->textShouldEndEditing(o->featherText());
    EXPECT_EQ(o->feather(), 0.f);
}

TEST_F(SelectionTools, APolygonRecordsItsTruncatedCornersAfterTheImport)
{
    choose(2);
    const int start = XRD_GetEventIndex(m_canvas);
    click(tool(), {100, 100});
    // The pointer moves before each click, as it would in use, so the rubber-band corner is
    // already at the place that the click fixes.
    moveFree(tool(), {180, 110});
    click(tool(), {180, 110});
    moveFree(tool(), {150, 200});
    doubleClick(tool(), {150, 200});
    auto* v = dynamic_cast<PolygonSelectionView*>(tool());
    ASSERT_EQ(v->points().size(), 3u);
    // Input during the finish is ignored.
    click(tool(), {300, 300});
    EXPECT_EQ(v->points().size(), 3u);
    // The polygon is finished by a timer after the double click, so the mask and the events exist
    // only once the delay has run out; the 100 ms are slack.
    QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
    EXPECT_TRUE(v->points().empty());
    const std::vector<LoggedEvent> events = since(start);
    const std::vector<int> classes = classesOf(events);
    ASSERT_GE(classes.size(), 6u);
    // Unlike the rectangle, the polygon logs its own event before the closing mask switch, so the
    // two last classes are the other way round and the event is the last but one.
    EXPECT_EQ(std::vector<int>(classes.end() - 6, classes.end()), (std::vector<int>{15, 10, 80, 11, 90, 15}));
    const LoggedEvent& e = events[events.size() - 2];
    EXPECT_EQ(e.para[3], 2);
    EXPECT_EQ(e.para[4], 3);
    // Each coordinate is cut to a whole number and followed by ',#,', the last one too. Cutting
    // goes towards zero, so -5.5 becomes -5. The number of corners is kept apart in Para4.
    EXPECT_EQ(e.fileName, "-300,#,-150,#,-220,#,-140,#,-250,#,-50,#,");
    EXPECT_EQ(e.fileNameFrom, "Selection");
    // The clicked points in canvas pixels: (100, 100), (180, 110) and (150, 200), less 400 in x
    // and 250 in y.
    const CGPoint corners[3] = {{-300, -150}, {-220, -140}, {-250, -50}};
    IMAGE_BUFFER b{};
    CGPoint origin;
    ASSERT_EQ(CreateImageBufferFromPolygon(b, origin, corners, 3, kWhite, true, kWhite, 0.f), 0);
    const BufferMatch m = compareWithBuffer(LayerPixels(m_canvas, mask()), b, origin, 1);
    EXPECT_LE(m.maxDifference, 1);
    EXPECT_FALSE(m.outside);
    DestroyImageBuffer(b);
    // The text of fractional corners.
    EXPECT_EQ(PolygonSelectionView::cornersText({{10.7f, 20.2f}, {30.f, 40.9f}, {-5.5f, 60.f}}),
              "10,#,20,#,30,#,40,#,-5,#,60,#,");
}

TEST_F(SelectionTools, DeleteAndBackspaceTakeBackOneCornerAndHeldDeleteOnlyOne)
{
    choose(2);
    auto* v = dynamic_cast<PolygonSelectionView*>(tool());
    // Posts the key release through the shell's notification centre rather than as a Qt key event.
    // Character 127 is Delete, and the repeat flag marks the releases a held key produces.
    auto key = [](bool repeat) {
        tavrin::ShellKeyEvent k;
        k.characters = std::string(1, char(127));
        k.isAutoRepeat = repeat;
        tavrin::ShellNotificationCenter::defaultCenter().post("keyUp", k);
    };
    click(tool(), {100, 100});
    click(tool(), {200, 100});
    moveFree(tool(), {250, 250});
    ASSERT_EQ(v->points().size(), 3u);  // A, B and the rubber-band corner
    key(false);
    // The last clicked corner goes, not the last point in the list: of A, B and the rubber band, B
    // is taken and the rubber band stays at the back.
    ASSERT_EQ(v->points().size(), 2u);
    EXPECT_EQ(v->points().back().x, 250.f) << "the rubber-band corner stays";
    key(true);
    key(true);
    EXPECT_EQ(v->points().size(), 2u) << "repeated releases of a held key take nothing more";
    // Only A and the rubber band are left. Taking A leaves no polygon to stretch, so the rubber
    // band goes with it, and a further Delete on the empty list changes nothing.
    key(false);
    EXPECT_TRUE(v->points().empty());
    key(false);
    EXPECT_TRUE(v->points().empty());
    // A right click abandons the polygon and records nothing.
    const int start = XRD_GetEventIndex(m_canvas);
    click(tool(), {100, 100});
    click(tool(), {200, 100});
    // Two corners and a rubber band are in place here, so the right button has something to throw
    // away.
    press(tool(), {220, 220}, Qt::RightButton);
    release(tool(), {220, 220}, Qt::RightButton);
    EXPECT_TRUE(v->points().empty());
    for (const LoggedEvent& e : since(start))
        EXPECT_NE(e.eventClass, 90);
}

TEST_F(SelectionTools, BrushAndEraseStrokeIntoTheMaskAndRecordNoEventOfTheirOwn)
{
    choose(3);
    auto* o = options<BrushSelectionOptions>();
    ASSERT_NE(o, nullptr);
    auto* brush = dynamic_cast<BrushSelectionView*>(tool());
    double now = 100.0;
    // Each reading of the clock moves it on by 0.25 s, so the stroke's timing does not depend on
    // the machine. The lambda refers to the local variable, so it may be read only while this test
    // runs.
    brush->setClock([&] { return now += 0.25; });
    const int start = XRD_GetEventIndex(m_canvas);
    drag(tool(), {200, 200}, {300, 220}, 6);
    EXPECT_EQ(brush->brush(), nullptr) << "each stroke destroys its brush";
    for (const LoggedEvent& e : since(start))
        EXPECT_NE(e.eventClass, 90);
    // The stroke runs from (200, 200) to (300, 220). Its middle, (250, 210), is canvas (-150,
    // -40), a point the brush must have covered.
    EXPECT_GT(LayerPixels(m_canvas, mask()).at(-150, -40, 3), 0) << "the stroke reached the mask";
    // Mode 0 deletes the mask first, for the eraser too.
    choose(4);
    // This stroke is far from the first one, so the point turns clear only because the whole mask
    // was deleted, not because the eraser passed over it.
    drag(tool(), {600, 400}, {620, 410});
    EXPECT_EQ(LayerPixels(m_canvas, mask()).at(-150, -40, 3), 0);
    // Cursors.
    EXPECT_NEAR(BrushSelectionView::cursorDiameter(2.5f, 1.f, false), 23.77f, 0.01f);
    EXPECT_NEAR(BrushSelectionView::cursorDiameter(2.5f, 1.f, true), 37.88f, 0.01f);
    EXPECT_EQ(BrushSelectionView::cursorPixmap(23.77f, false).width(), 26);
    // A brush this large gets no pixmap at all, so users of cursorPixmap must be ready for a null
    // one.
    EXPECT_TRUE(BrushSelectionView::cursorPixmap(BrushSelectionView::cursorDiameter(5.f, 4.f, false), false).isNull());
    // The view is fetched by index because the eraser is the tool shown now. The hot spot at 13 is
    // half of the pixmap's 26 pixels.
    const QCursor c = dynamic_cast<BrushSelectionView*>(m_overlay->toolView(3))->toolCursor();
    EXPECT_EQ(c.hotSpot(), QPoint(13, 13)) << "the circle's centre";
}

TEST_F(SelectionTools, UndoAndRedoCountsOfEachAction)
{
    // Each row: the action, then presses and the state each press must give (0 the mask before the action,
    // 1 after it). A new-mode selection over an old one takes three presses to restore the old one (its
    // import, the empty mask the engine then made, the deletion); a deselecting click two.
    struct Row {
        const char* what;
        int tool;
        int mode;
        // One entry per undo press. 0 asks for exactly the mask before the action, while -1 asks
        // only that this mask is not back yet, so an undo that restores too much in one press
        // fails.
        std::vector<int> undoStates;
    };
    // Tool 5 is not a tool: it stands for a plain click with the rectangle tool, which the loop
    // below translates.
    const Row rows[] = {
        {"brush, added", 3, 1, {0}},
        {"rectangle, new over old", 0, 0, {-1, -1, 0}},
        {"ellipse, added", 1, 1, {0}},
        {"polygon, new over old", 2, 0, {-1, -1, 0}},
        {"erase, added", 4, 1, {0}},
        {"deselecting click", 5, 0, {-1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts by replacing the selection with the same rectangle, so what the row
        // before left behind does not matter.
        choose(0);
        options<RectangleSelectionOptions>()->setSelectionMode(0);
        drag(tool(), {100, 100}, {300, 300});
        const LayerPixels before(m_canvas, mask());
        ASSERT_FALSE(before.empty());
        choose(r.tool == 5 ? 0 : r.tool);
        m_bar->currentOptions()->setSelectionMode(r.mode);
        // The time lives in a shared pointer because a lambda that is not mutable cannot change a
        // captured number, and because the view may keep the clock after this block ends.
        if (auto* brush = dynamic_cast<BrushSelectionView*>(tool()))
            brush->setClock([now = std::make_shared<double>(0.0)] { return *now += 0.02; });
        if (r.tool == 5) {
            click(tool(), {600, 400});
        } else if (r.tool == 2) {
            click(tool(), {250, 250});
            click(tool(), {400, 250});
            doubleClick(tool(), {350, 400});
            QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
        } else {
            drag(tool(), {250, 250}, {400, 380});
        }
        QTest::qWait(100);
        const LayerPixels after(m_canvas, mask());
        // Without a visible change the undo and redo comparisons below would prove nothing.
        ASSERT_FALSE(after == before);
        for (size_t i = 0; i < r.undoStates.size(); ++i) {
            // The engine is called directly here, outside the view's own painting, so the view's
            // GL context has to be made current first.
            view()->makeCurrent();
            XRD_UndoStroke(m_canvas);
            const LayerPixels now(m_canvas, mask());
            if (r.undoStates[i] == 0) {
                EXPECT_TRUE(now == before) << "press " << i + 1;
            } else
                EXPECT_FALSE(now == before) << "press " << i + 1 << " restores too early";
        }
        // As many redos as there were undos. The steps between are not checked, only that the last
        // one gives the mask exactly as the action left it.
        for (size_t i = 0; i < r.undoStates.size(); ++i) {
            view()->makeCurrent();
            XRD_RedoStroke(m_canvas);
        }
        EXPECT_TRUE(LayerPixels(m_canvas, mask()) == after) << "the redos bring the action back";
    }
}

TEST_F(SelectionTools, ARedoneSelectionKeepsItsOwnRecordWhenPaintingGoesOn)
{
    // The selection's closing mask switch and the tool's own event come back with the redo: a stroke after
    // it must not cut them as if they were still undone.
    choose(0);
    drag(tool(), {100, 100}, {300, 300});
    QTest::qWait(100);
    const LayerPixels after(m_canvas, mask());
    ASSERT_FALSE(after.empty());
    // Taken from the very start of the log, so that the later comparison covers all that came
    // before the paint stroke.
    const std::vector<int> logged = classesOf(since(0));
    ASSERT_EQ(std::count(logged.begin(), logged.end(), 90), 1);
    view()->makeCurrent();
    ASSERT_EQ(XRD_UndoStroke(m_canvas), 0);
    ASSERT_EQ(XRD_RedoStroke(m_canvas), 0);
    EXPECT_TRUE(LayerPixels(m_canvas, mask()) == after);
    // New painting after an undo cuts off what is still undone, so this stroke would take the
    // selection's last events with it if the redo had not counted them as done again.
    paintStroke(m_canvas, 0);
    const std::vector<int> classes = classesOf(since(0));
    ASSERT_GE(classes.size(), logged.size());
    // The old log must be an unchanged beginning of the new one: the stroke may only add events at
    // the end.
    EXPECT_EQ(std::vector<int>(classes.begin(), classes.begin() + std::ptrdiff_t(logged.size())), logged);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), 90), 1);

    // One press redoes the whole action: nothing of it is left for a second press.
    choose(0);
    drag(tool(), {150, 150}, {350, 250});
    QTest::qWait(100);
    view()->makeCurrent();
    ASSERT_EQ(XRD_UndoStroke(m_canvas), 0);
    ASSERT_EQ(XRD_RedoStroke(m_canvas), 0);
    // The undo and redo calls return 0 when they moved an action and -1 when there was none left
    // to move.
    EXPECT_EQ(XRD_RedoStroke(m_canvas), -1);
}

TEST_F(SelectionTools, AnyClickWithTheRectangleToolCommits)
{
    choose(0);
    drag(tool(), {100, 100}, {200, 200});
    view()->makeCurrent();
    XRD_UndoStroke(m_canvas);
    const int undone = XRD_GetEventIndex(m_canvas);
    // In mode 1 the click deletes nothing, so the mask looks the same before and after, and the
    // commit can be seen only by the redo having nothing to bring back.
    options<RectangleSelectionOptions>()->setSelectionMode(1);
    click(tool(), {700, 500});
    const LayerPixels now(m_canvas, mask());
    view()->makeCurrent();
    XRD_RedoStroke(m_canvas);
    EXPECT_TRUE(LayerPixels(m_canvas, mask()) == now) << "the redo part was cut";
    EXPECT_GE(XRD_GetEventIndex(m_canvas), undone);
}

TEST_F(SelectionTools, ReplayRemakesTheMaskEvenForAnOldMaskIdAndSkipsDamagedEvents)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // The meaning depends on the tool in para3. Tools 0 and 1 read a rectangle from para4 to
        // para7 and the feather from para9; tool 2 reads the corner count from para4, the feather
        // from para6 and the corners from the text.
        float para3, para4, para5, para6, para7, para9;
        const char* text;
        bool replayed;
    };
    // The count and the text must agree: the row with 4 corners has text for 3 and is skipped
    // whole, not shortened. Likewise one unreadable number, '2x', drops the polygon rather than
    // the corner.
    const Case cases[] = {
        {"rectangle", 0, 10, 20, 30, 40, 5, "", true},
        {"ellipse", 1, -50, 20, 30, 40, 0, "", true},
        {"polygon", 2, 3, 0, 2, 0, 0, "10,#,20,#,30,#,40,#,-5,#,60,#,", true},
        {"zero width", 0, 10, 20, 0, 40, 0, "", false},
        {"negative height", 1, 10, 20, 30, -4, 0, "", false},
        {"NaN", 0, nan, 20, 30, 40, 0, "", false},
        {"infinite", 0, 10, 20, inf, 40, 0, "", false},
        {"huge", 0, 1e30f, 20, 30, 40, 0, "", false},
        {"feather over 100", 0, 10, 20, 30, 40, 101, "", false},
        {"negative feather", 1, 10, 20, 30, 40, -1, "", false},
        {"polygon of two corners", 2, 2, 0, 0, 0, 0, "10,#,20,#,30,#,40,#,", false},
        {"more corners than the text", 2, 4, 0, 0, 0, 0, "10,#,20,#,30,#,40,#,-5,#,60,#,", false},
        {"a damaged corner", 2, 3, 0, 0, 0, 0, "10,#,2x,#,30,#,40,#,-5,#,60,#,", false},
        {"polygon feather NaN", 2, 3, 0, nan, 0, 0, "10,#,20,#,30,#,40,#,-5,#,60,#,", false},
        {"tool 5", 5, 10, 20, 30, 40, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        myeventinfo e{};
        e.EventClass = 90;
        e.Para1 = 9999.f;  // an old mask's id: the current mask takes it
        e.Para3 = c.para3;
        e.Para4 = c.para4;
        e.Para5 = c.para5;
        e.Para6 = c.para6;
        e.Para7 = c.para7;
        e.Para9 = c.para9;
        e.FileName = c.text;
        e.FileNameFrom = "Selection";
        view()->makeCurrent();
        // The mask operation is switched off and the mask cleared before each row, so pixels found
        // afterwards can only come from this replay.
        XRD_EnableSeletionLayerOperation(m_canvas, 0);
        XRD_Layer_Clear(m_canvas, mask());
        const int start = XRD_GetEventIndex(m_canvas);
        m_overlay->dealPlay(&e);
        const std::vector<int> classes = classesOf(since(start));
        const bool recorded = !classes.empty() && std::find(classes.begin(), classes.end(), 90) != classes.end();
        // A replayed event is recorded again in the canvas's log, so both the new event and the
        // mask's pixels must agree with the expected outcome.
        EXPECT_EQ(recorded, c.replayed);
        EXPECT_EQ(!LayerPixels(m_canvas, mask()).empty(), c.replayed);
    }
}

TEST_F(SelectionTools, AGestureCutOffMidwayIsCancelledOrEndedAndLeavesNothingRecorded)
{
    struct Case {
        const char* what;
        int tool;
        std::function<void()> cut;
    };
    // The brush comes last on purpose: its stroke is ended, not cancelled, and may leave paint on
    // the mask, while the rows before it expect an empty one.
    const Case cases[] = {
        {"plug-in stopped, rectangle", 0, [this] { m_record->stop(m_handle); }},
        {"window deactivated, ellipse", 1,
         [this] {
             QEvent e(QEvent::WindowDeactivate);
             QApplication::sendEvent(tool(), &e);
         }},
        {"popup mid-drag, rectangle", 0,
         [this] {
             QMenu menu;
             menu.addAction("x");
             menu.popup(QPoint(10, 10));
             QTest::qWait(50);
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(tool(), &leave);
             menu.close();
         }},
        {"plug-in stopped, brush", 3, [this] { m_record->stop(m_handle); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have stopped the plug-in, so it is started again for each row.
        m_record->run(m_handle);
        QTest::qWait(20);
        choose(c.tool);
        const int start = XRD_GetEventIndex(m_canvas);
        press(tool(), {100, 100});
        moveHeld(tool(), {200, 200});
        // The view is kept here because tool() asks the overlay for the tool now shown, which the
        // cut may change.
        QWidget* cutTool = tool();
        c.cut();
        // The release arrives after the gesture is already over, as it can with a real mouse, and
        // must neither finish the selection nor start anything new.
        release(cutTool, {200, 200});
        for (const LoggedEvent& e : since(start))
            EXPECT_NE(e.eventClass, 90);
        if (c.tool == 3) {
            EXPECT_EQ(dynamic_cast<BrushSelectionView*>(cutTool)->brush(), nullptr) << "the stroke ended";
            // The next paint stroke changes the layer, not the mask: the operation is off again.
            const int layer = XRD_Layer_GetActive(m_canvas);
            EXPECT_NE(layer, mask());
        } else {
            EXPECT_TRUE(LayerPixels(m_canvas, mask()).empty());
        }
    }
    // A polygon of fewer than three corners is abandoned when the plug-in stops for another tool.
    m_record->run(m_handle);
    choose(2);
    const int start = XRD_GetEventIndex(m_canvas);
    click(tool(), {100, 100});
    click(tool(), {200, 100});
    // Two clicks and the rubber band make three points in the list, yet only two of them are
    // corners, which is too few for a polygon.
    moveFree(tool(), {40, 20});
    auto* polygon = dynamic_cast<PolygonSelectionView*>(tool());
    m_record->stop(m_handle);
    EXPECT_TRUE(polygon->points().empty());
    // Waits past the finish delay as well, since a finish started by the stop would record its
    // event only then.
    QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
    for (const LoggedEvent& e : since(start))
        EXPECT_NE(e.eventClass, 90);
}

TEST_F(SelectionTools, AToolChangeFinishesAPolygonOfThreeOrMoreCornersWithTheFeatherOfItsFinish)
{
    // Each row: how the tool changes, the corners clicked, whether the polygon is finished. The rubber-band
    // corner (where the pointer went to choose the tool) is never one.
    struct Case {
        const char* what;
        std::vector<QPoint> corners;
        bool viaBar;
        bool finished;
    };
    const Case cases[] = {
        {"five corners, the tool panel", {{100, 100}, {300, 110}, {350, 300}, {200, 400}, {80, 250}}, false, true},
        {"three corners, the plug-in's bar", {{100, 100}, {300, 110}, {200, 300}}, true, true},
        {"two corners, the tool panel", {{100, 100}, {300, 110}}, false, false},
        {"two corners, the plug-in's bar", {{100, 100}, {300, 110}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_record->run(m_handle);
        choose(2);
        // A feather that can be recognised in the event, set before the first corner; the finish
        // has to pick it up although the tool is on its way out.
        options<PolygonSelectionOptions>()->setFeather(6.f);
        const int start = XRD_GetEventIndex(m_canvas);
        for (const QPoint& p : c.corners) {
            moveFree(tool(), p);
            click(tool(), p);
        }
        // Leaves the rubber-band corner far from the polygon. Counted by mistake, it would change
        // both the number of corners and the text.
        moveFree(tool(), {20, 20});
        auto* polygon = dynamic_cast<PolygonSelectionView*>(tool());
        std::vector<CGPoint> expected;
        // The expected corners are worked out before the tool changes, through the view's own two
        // steps from widget to view to mask coordinates, and then cut towards zero as the recorded
        // text is.
        for (const QPoint& p : c.corners) {
            const CGPoint v = polygon->viewPoint(QPointF(p));
            const CGPoint m = polygon->maskPointFromViewPoint(v);
            expected.push_back(CGPoint{std::trunc(m.x), std::trunc(m.y)});
        }
        // Two ways to leave the tool: the bar shows another tool while the plug-in goes on, or the
        // plug-in itself is stopped.
        if (c.viaBar)
            choose(0);
        else
            m_record->stop(m_handle);
        QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
        EXPECT_TRUE(polygon->points().empty());
        const std::vector<LoggedEvent> events = since(start);
        const long recorded = std::count_if(events.begin(), events.end(),
                                            [](const LoggedEvent& e) { return e.eventClass == 90; });
        ASSERT_EQ(recorded, c.finished ? 1 : 0);
        if (!c.finished) {
            continue;
        }
        const LoggedEvent& e = *std::find_if(events.begin(), events.end(),
                                             [](const LoggedEvent& l) { return l.eventClass == 90; });
        // Five clicks must give 5 even though the view held six points when the tool changed.
        EXPECT_EQ(e.para[4], double(c.corners.size()));
        EXPECT_EQ(e.fileName, PolygonSelectionView::cornersText(expected));
        EXPECT_FLOAT_EQ(float(e.para[6]), 6.f);
    }
}

TEST_F(SelectionTools, APolygonFinishedWhileTheToolChangesKeepsTheFeatherOfItsDoubleClick)
{
    choose(2);
    options<PolygonSelectionOptions>()->setFeather(12.5f);
    const int start = XRD_GetEventIndex(m_canvas);
    click(tool(), {100, 100});
    click(tool(), {300, 110});
    doubleClick(tool(), {200, 300});
    // Inside the 0.2 s: the bar deletes the polygon's options, and the plug-in stops.
    choose(1);
    // By now the options are gone and the plug-in is stopped, but the finish is still waiting, so
    // it can only use a feather it kept at the double click.
    m_record->stop(m_handle);
    QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
    const std::vector<LoggedEvent> events = since(start);
    const auto e = std::find_if(events.begin(), events.end(), [](const LoggedEvent& l) { return l.eventClass == 90; });
    ASSERT_NE(e, events.end());
    EXPECT_FLOAT_EQ(float(e->para[6]), 12.5f);
    EXPECT_EQ(e->para[4], 3);
    // The mask is feathered as recorded: the rasteriser's buffer of the recorded corners and feather.
    std::vector<CGPoint> corners;
    // The corners are read back from the event's text, which also checks that cornersFromText
    // accepts what the finish wrote, with the count given separately.
    ASSERT_TRUE(PolygonSelectionView::cornersFromText(e->fileName, 3, &corners));
    IMAGE_BUFFER b{};
    CGPoint origin;
    ASSERT_EQ(CreateImageBufferFromPolygon(b, origin, corners.data(), 3, kWhite, true, kWhite, 12.5f), 0);
    // Event and mask are checked against each other: a mask made with another feather than the
    // recorded one would differ here, and replay would not give the same picture.
    const BufferMatch m = compareWithBuffer(LayerPixels(m_canvas, mask()), b, origin, 1);
    EXPECT_LE(m.maxDifference, 1);
    DestroyImageBuffer(b);
}

TEST_F(SelectionTools, APolygonViewGoneWithinItsFinishMakesNoEngineCall)
{
    choose(2);
    click(tool(), {100, 100});
    click(tool(), {200, 100});
    doubleClick(tool(), {150, 200});
    // Taken after the double click, so only what the pending finish might do is counted.
    const int start = XRD_GetEventIndex(m_canvas);
    destroy(m_handle);
    // The handle is cleared so that nothing uses the destroyed plug-in again.
    m_handle = nullptr;
    QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
    // The timer's moment has passed without its view. Any engine call that logged something would
    // have moved the index.
    EXPECT_EQ(XRD_GetEventIndex(m_canvas), start);
}

TEST_F(SelectionTools, PlaybackRemakesEveryMaskLiveAndNotLive)
{
    view()->makeCurrent();
    // The id is kept to compare the same layer in the replayed document later.
    const int layer = XRD_Layer_GetActive(m_canvas);
    paintStroke(m_canvas, -200);
    // Feathered masks, added to one another, with strokes between.
    choose(0);
    options<RectangleSelectionOptions>()->setFeather(10.f);
    drag(tool(), {100, 100}, {200, 180});
    view()->makeCurrent();
    paintStroke(m_canvas, -120);
    choose(1);
    options<RectangleSelectionOptions>()->setSelectionMode(1);
    options<RectangleSelectionOptions>()->setFeather(10.f);
    drag(tool(), {250, 120}, {330, 220});
    choose(2);
    options<PolygonSelectionOptions>()->setFeather(4.f);
    click(tool(), {400, 100});
    click(tool(), {500, 120});
    doubleClick(tool(), {450, 220});
    // The polygon has to be finished before the brush is chosen, or its event would come from the
    // tool change instead of the double click.
    QTest::qWait(PolygonSelectionView::kFinishDelayMs + 100);
    choose(3);
    // The steady clock gives the brush samples the same intervals on every run, so the recorded
    // stroke does not depend on how fast the test went.
    dynamic_cast<BrushSelectionView*>(tool())->setClock([now = std::make_shared<double>(0.0)] { return *now += 0.02; });
    drag(tool(), {550, 300}, {650, 340});
    view()->makeCurrent();
    paintStroke(m_canvas, 0);
    // The mask, the layer and the mask's id are taken before anything is replayed; the playbacks
    // below are all held against these.
    const LayerPixels recordedMask(m_canvas, mask());
    const LayerPixels recordedLayer(m_canvas, layer);
    const int recordedMaskID = mask();
    ASSERT_FALSE(recordedMask.empty());
    const std::string recording = m_dir.file("recording.trdb");
    ASSERT_EQ(XRD_SaveDocumentCopy(m_canvas, recording.c_str()), 0);
    const std::vector<int> recordedClasses = classesOf(eventsAfter(m_canvas, m_dir.file("r.trdb"), 0));
    // A plug-in record of its own for the playbacks, used for both and given back to DeletePlugin
    // after the loop.
    TR_PLUGIN_MODULE* record = GetPlugin();
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        Replay replay(m_dir.file(live ? "live.trdb" : "still.trdb"), recording, record, "Selection", 600);
        ASSERT_NE(replay.canvas(), nullptr);
        ASSERT_TRUE(replay.playTo(live));
        TRContext* pb = replay.canvas();
        int replayedMask = -1;
        // The same scan as mask(), repeated because that one looks only at the recorded canvas.
        for (int position = 0; position <= XRD_Layer_GetCount(pb) + 1; ++position) {
            const int id = XRD_Layer_GetIDWithOrder(pb, position);
            if (id >= 0 && XRD_Layer_GetType(pb, id) == SELECTION_LAYER)
                replayedMask = id;
        }
        EXPECT_EQ(replayedMask, recordedMaskID);
        // Equality here is exact, without the one level allowed against the reference buffers:
        // playback has to run the same steps, so its pixels must be the same.
        EXPECT_TRUE(LayerPixels(pb, replayedMask) == recordedMask) << "the mask";
        EXPECT_TRUE(LayerPixels(pb, layer) == recordedLayer) << "the layer";
        const std::vector<std::vector<int>> shapes =
            actionShapes(classesOf(eventsAfter(pb, m_dir.file(live ? "lc.trdb" : "sc.trdb"), 0)));
        EXPECT_EQ(shapes, actionShapes(recordedClasses)) << "the log keeps the actions' shapes";
        EXPECT_EQ(shapes.size(), 3u);
    }
    DeletePlugin(record);
}

} // namespace

namespace {

TEST_F(SelectionTools, BrushSamplesCarryTheFirstLastAndMeasuredIntervals)
{
    for (int tool : {3, 4}) {
        SCOPED_TRACE(tool == 3 ? "brush" : "erase");
        choose(tool);
        auto* brush = dynamic_cast<BrushSelectionView*>(this->tool());
        // The step grows by 0.125 with each reading, so no two intervals are equal and a swapped
        // or skipped one is noticed. The press reads 10.125 and the drags 10.375, 10.75 and 11.25.
        brush->setClock([now = std::make_shared<double>(10.0), step = std::make_shared<double>(0.0)] {
            *step += 0.125;
            return *now += *step;
        });
        const int start = XRD_GetEventIndex(m_canvas);
        // The tool is reached through this-> because the loop variable of the same name hides the
        // method.
        drag(this->tool(), {200, 200}, {300, 260}, 3);
        std::vector<double> seconds;
        for (const LoggedEvent& e : since(start))
            if (e.eventClass == 5)
                seconds.push_back(e.para[6]);
        // The press, three drags whose clock readings are 0.25, 0.375, 0.5 apart, and the release.
        ASSERT_EQ(seconds.size(), 5u);
        // The first and last samples carry fixed values instead of measured times: 5.1 for the
        // press and -1 for the release. Only the samples between them hold clock differences.
        EXPECT_FLOAT_EQ(float(seconds[0]), 5.1f);
        EXPECT_FLOAT_EQ(float(seconds[1]), 0.25f);
        EXPECT_FLOAT_EQ(float(seconds[2]), 0.375f);
        EXPECT_FLOAT_EQ(float(seconds[3]), 0.5f);
        EXPECT_FLOAT_EQ(float(seconds[4]), -1.f);
    }
}

// A brush view whose package lacks its entry.
class MissingBrushView : public BrushSelectionView {
public:
    using BrushSelectionView::BrushSelectionView;

protected:
    // Names an entry that cannot be found, so everything else in the view behaves as usual and
    // only the making of the brush fails.
    const char* brushEntry() const override { return "no_such_brush.bru"; }
};

TEST_F(SelectionTools, WithoutABrushEntryNothingIsSentAfterThePress)
{
    choose(3);
    // In mode 0 the press would delete the mask first and could log that. Mode 1 leaves the
    // request for the brush as the only event, which the exact comparison at the end relies on.
    options<BrushSelectionOptions>()->setSelectionMode(1);
    MissingBrushView view(m_overlay);
    // The view is built by hand, so it must be given the canvas, the options and the real brush
    // view's geometry before it can take a drag.
    view.setTRContext(m_canvas);
    view.setOptions(m_bar->currentOptions());
    view.setGeometry(m_overlay->toolView(3)->geometry());
    view.show();
    const int start = XRD_GetEventIndex(m_canvas);
    drag(&view, {200, 200}, {300, 260});
    EXPECT_EQ(view.brush(), nullptr);
    // The press asked for the brush (the engine logs the request); nothing was sent after it.
    EXPECT_EQ(classesOf(since(start)), std::vector<int>{3});
}

TEST_F(SelectionTools, AtZoomTwoADragOf100By60PointsSelects50By30Pixels)
{
    view()->makeCurrent();
    XRD_MoivingToPos(m_canvas, XR_RECT{-250, -250, 500, 500});
    choose(0);
    auto* v = dynamic_cast<RectangleSelectionView*>(tool());
    // The sizes below hold only at this zoom, so the test stops here if the canvas was not placed
    // as expected.
    ASSERT_FLOAT_EQ(v->canvasZoom(), 2.f);
    press(tool(), {100, 100});
    moveHeld(tool(), {200, 160});
    // Widget points are divided by the zoom: 100 / 2 = 50 and 60 / 2 = 30. The labels show the
    // same pixel counts.
    EXPECT_EQ(v->selectionWidth(), 50);
    EXPECT_EQ(v->selectionHeight(), 30);
    EXPECT_TRUE(v->sizeBox()->isVisible());
    EXPECT_EQ(v->widthValueLabel()->text(), "50 Pixels");
    EXPECT_EQ(v->heightValueLabel()->text(), "30 Pixels");
    // Right of and above the pointer; left of it while the drag runs to the lower left.
    EXPECT_EQ(v->sizeBoxFrame().x(), 200 + 20);
    moveHeld(tool(), {50, 180});
    EXPECT_LT(v->sizeBoxFrame().right(), 50);
    // The pointer goes back to its first place before the release, so the recorded size is 50 by
    // 30 again and not that of the detour to the left.
    moveHeld(tool(), {200, 160});
    const int start = XRD_GetEventIndex(m_canvas);
    release(tool(), {200, 160});
    EXPECT_FALSE(v->sizeBox()->isVisible());
    const std::vector<LoggedEvent> events = since(start);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().para[6], 50);
    EXPECT_EQ(events.back().para[7], 30);
}

TEST_F(SelectionTools, ASelectionOverTheSizeCapIsRefusedWithTheAlert)
{
    view()->makeCurrent();
    // 1000 canvas pixels over 25 points: a drag of 700 points spans 28000 pixels.
    XRD_MoivingToPos(m_canvas, XR_RECT{-16000, -16000, 32000, 32000});
    for (int t : {0, 1}) {
        choose(t);
        auto* v = dynamic_cast<SelectionBaseView*>(tool());
        const int start = XRD_GetEventIndex(m_canvas);
        // At 40 pixels to a point, 700 by 480 points are 28000 by 19200 pixels, and both sides
        // pass the 16384 that the rasteriser accepts.
        drag(tool(), {20, 20}, {720, 500});
        for (const LoggedEvent& e : since(start))
            EXPECT_NE(e.eventClass, 90);
        ASSERT_NE(v->alert(), nullptr) << t;
        EXPECT_EQ(v->alert()->text(), "The selection is too large");
        // The alert is closed, and the event loop given a moment, before the next tool, so its
        // check cannot be met by this one.
        v->alert()->close();
        QTest::qWait(20);
    }
}

TEST_F(SelectionTools, AMaskWithAnOffsetTakesTheSelectionInItsOwnPixels)
{
    choose(0);
    // A small selection first, because the mask layer must exist before its offset can be set.
    drag(tool(), {10, 10}, {20, 20});
    view()->makeCurrent();
    ASSERT_EQ(XRD_Layer_SetOffset(m_canvas, mask(), 13, -6), 0);
    // Adding keeps the mask that has the offset; in mode 0 the old selection would be deleted
    // first.
    options<RectangleSelectionOptions>()->setSelectionMode(1);
    const int start = XRD_GetEventIndex(m_canvas);
    drag(tool(), {100, 100}, {160, 140});
    const std::vector<LoggedEvent> events = since(start);
    ASSERT_FALSE(events.empty());
    // The recorded corner is the canvas position less the mask's offset: -300 - 13 = -313 and -150
    // - (-6) = -144.
    EXPECT_EQ(events.back().para[4], -300 - 13);
    EXPECT_EQ(events.back().para[5], -150 + 6);
}

} // namespace

namespace {

TEST_F(SelectionTools, TheDocumentClosedMidStrokeEndsTheBrushStrokeAndMidDragCancels)
{
    // The canvas view stops the plug-in and unregisters it before the document closes: the registration goes.
    struct Case {
        int tool;
        bool stroke;
    };
    for (const Case& c : {Case{3, true}, Case{4, true}, Case{0, false}, Case{1, false}}) {
        SCOPED_TRACE("tool " + std::to_string(c.tool));
        // A plug-in of its own for each row, since the row ends by destroying it; the fixture's
        // handle is left alone.
        void* handle = create(view());
        m_record->run(handle);
        // The main view is added only after a delay, so it may be asked for no earlier than this.
        QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
        auto* overlay = dynamic_cast<SelectionMainView*>(static_cast<TavrinPluginSelection*>(handle)->mainView());
        ASSERT_NE(overlay, nullptr);
        SelectionOptionsView* bar = overlay->selectionOptionView();
        QTest::mouseClick(bar->toolButton(c.tool), Qt::LeftButton);
        QWidget* v = overlay->toolView(c.tool);
        if (auto* brush = dynamic_cast<BrushSelectionView*>(v))
            brush->setClock([now = std::make_shared<double>(0.0)] { return *now += 0.02; });
        const int start = XRD_GetEventIndex(m_canvas);
        press(v, {100, 100});
        moveHeld(v, {200, 200});
        // Stopping comes before destroying, so the gesture is wound up while its view still
        // exists. After the destroy, v, bar and overlay must not be used.
        m_record->stop(handle);
        destroy(handle);
        // The log belongs to the canvas, not to the plug-in, so it can still be read here.
        const std::vector<int> classes = classesOf(since(start));
        EXPECT_EQ(std::count(classes.begin(), classes.end(), 90), 0);
        if (c.stroke) {
            // Ended as a release at the last point: the last sample, the stroke's end, the operation off, the
            // brush destroyed.
            ASSERT_GE(classes.size(), 4u);
            EXPECT_EQ(std::vector<int>(classes.end() - 4, classes.end()), (std::vector<int>{5, 11, 15, 7}));
        }
    }
}

} // namespace

namespace {

// The one-pixel edges of the rectangle two corners span.
QRegion edgesOf(QPoint a, QPoint b)
{
    // The corners are sorted because a drag may run in any direction. A QRect made from two points
    // includes both: from (200, 150) to (320, 230) it is 121 by 81.
    const QRect r(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    // right() and bottom() are the last pixels inside the rectangle, so all four strips lie on the
    // outline itself and not one pixel beyond it.
    return QRegion(QRect(r.left(), r.top(), r.width(), 1)) + QRect(r.left(), r.bottom(), r.width(), 1) +
           QRect(r.left(), r.top(), 1, r.height()) + QRect(r.right(), r.top(), 1, r.height());
}

TEST_F(SelectionTools, ADragStepRepaintsOnlyWhereTheOutlineWasAndIsNow)
{
    // The dashed outline is one point wide: a step repaints the bounds of its old and new place grown by its
    // smoothing and a pixel of rounding, and the size box where it was and is.
    constexpr int kGrown = 3;
    for (int t : {0, 1}) {
        SCOPED_TRACE("tool " + std::to_string(t));
        choose(t);
        auto* v = dynamic_cast<RectangleSelectionView*>(tool());
        ASSERT_NE(v, nullptr);
        const QPoint from(200, 150), first(320, 230), second(300, 260);
        press(v, from);
        moveHeld(v, first);
        // Lets the first step's repaint finish before the recorder is made, so that it sees only
        // what the second step paints.
        paintPending();
        const QRect boxBefore = v->sizeBox()->isVisible() ? v->sizeBox()->geometry() : QRect();
        PaintRecorder recorder(v);
        moveHeld(v, second);
        paintPending();
        const QRect boxAfter = v->sizeBox()->isVisible() ? v->sizeBox()->geometry() : QRect();
        // The size box moves with the pointer, so its old and new places may be painted too. When
        // hidden it gives an empty rectangle, which adds nothing.
        QRegion allowed = QRegion(boxBefore) + boxAfter;
        for (const QPoint to : {first, second})
            allowed += edgesOf(from, to).boundingRect().adjusted(-kGrown, -kGrown, kGrown, kGrown);
        // For the first outline the allowed area runs from 197 to 323 in x and 147 to 233 in y.
        // Repainting the whole view on each step would fall outside it.
        EXPECT_TRUE((recorder.painted - allowed).isEmpty()) << "painted beyond the outlines";
        // The two checks that follow guard the other side: a repaint kept too small would leave
        // parts of the old outline on screen or miss parts of the new one.
        EXPECT_TRUE((edgesOf(from, first) - recorder.painted).isEmpty()) << "the old outline is cleared";
        EXPECT_TRUE((edgesOf(from, second) - recorder.painted).isEmpty()) << "the new outline is drawn";
        release(v, second);
        paintPending();
    }
}

} // namespace
