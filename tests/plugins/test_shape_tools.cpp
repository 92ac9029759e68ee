// The shape tools over the shell's GL view with the real engine: a drag pastes the rasteriser's buffer into
// the active layer at its origin and records one event with the parameter text in the C locale's form; a
// click draws nothing; a text layer gets the alert; the option views' own sizes; undo and redo; replay and
// its damaged events.
#include "ToolTestSupport.h"

#include "CommaLocale.h"
#include "DrawGraphicLineOptionView.h"
#include "DrawGraphicMainView.h"
#include "DrawGraphicOptionMainView.h"
#include "DrawGraphicRectangleView.h"
#include "DrawGraphicRegularPolygonOptionView.h"
#include "DrawGraphicShapeEvent.h"
#include "DrawGraphicShapeToolView.h"
#include "GraphicsToBuffer.h"
#include "PluginAllocation.h"
#include "PluginImageButton.h"
#include "TavrinPluginDrawGraphic.h"

#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tooltest;

namespace {

// Every test starts with the plug-in started on a canvas whose newly added layer is active. Tests
// pick a tool with choose(), send widget-space mouse events to tool(), then judge the result two
// ways: by the events logged after a remembered index and by LayerPixels snapshots taken of the
// layer.
class ShapeTools : public ToolPluginTest<TavrinPluginDrawGraphic, DrawGraphicMainView, DrawGraphicOptionMainView> {
protected:
    // The order matters: the GL context is made current before the engine adds a layer, and the
    // layer is active before the plug-in starts. A gtest ASSERT leaves only the function it stands
    // in, so HasFatalFailure() is asked after each helper that may have failed.
    void SetUp() override
    {
        PluginViewTest::SetUp();
        if (HasFatalFailure())
            return;
        XRD_StartRefreshing(m_canvas);
        view()->makeCurrent();
        m_layer = XRD_Layer_Add(m_canvas, 0);
        XRD_Layer_SetActive(m_canvas, m_layer);
        startPlugin();
        if (HasFatalFailure())
            return;
        m_bar = m_overlay->drawGraphicOptionView();
    }

    // Looks the view up at each call, so after choose() it gives the newly shown tool. The result
    // is null when the shown view is not a shape tool view.
    DrawGraphicShapeToolView* tool() const
    {
        return dynamic_cast<DrawGraphicShapeToolView*>(m_overlay->toolView(m_overlay->shownTool()));
    }

    // The layer the shapes go into, -1 until SetUp has added it. The undo test puts a new layer
    // here for each tool, so that its first snapshot is of an untouched layer.
    int m_layer = -1;
};

// The expected pixels come from the event's own text: it is parsed back into a shape, rasterised
// again and compared with what the drag left in the layer. So a wrong text and a wrong paste both
// show up.
TEST_F(ShapeTools, EachToolPastesTheRastersBufferAndRecordsItsText)
{
    struct Case {
        int tool;
        QPoint from, to;
        const char* text;
    };
    // The '#' fields are four for the edge colour, four for the fill colour, the fill flag and the
    // edge size. Tools 1 and 2 end there. Tool 0 adds the line size, tool 3 the corner radius and
    // tool 4 the edge count, which is written as a whole number: "5", not "5.000000".
    const Case cases[] = {
        {0, {100, 100}, {200, 150}, "0#255#0#255#255#0#0#255#1#2.000000#5.000000"},
        {1, {300, 100}, {400, 150}, "0#255#0#255#255#0#0#255#1#2.000000"},
        {2, {100, 300}, {180, 380}, "0#255#0#255#255#0#0#255#1#2.000000"},
        {3, {300, 300}, {400, 360}, "0#255#0#255#255#0#0#255#1#2.000000#5.000000"},
        {4, {600, 300}, {650, 300}, "0#255#0#255#255#0#0#255#1#2.000000#5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool));
        choose(c.tool);
        view()->makeCurrent();
        // Without the clear, the shape of the tool before would still be in the layer and would
        // count as pixels outside this tool's buffer. The index is read after it, so the clear's
        // own events stay out of the list.
        XRD_Layer_Clear(m_canvas, m_layer);
        const int start = XRD_GetEventIndex(m_canvas);
        drag(tool(), c.from, c.to);
        const std::vector<LoggedEvent> events = since(start);
        ASSERT_FALSE(events.empty());
        // The plug-in's event closes the action: the engine's events for the pasted image come
        // before it, so it is the last one logged.
        const LoggedEvent& e = events.back();
        EXPECT_EQ(e.eventClass, 90);
        EXPECT_EQ(e.para[1], m_layer);
        EXPECT_EQ(e.para[3], c.tool);
        EXPECT_EQ(e.fileName, c.text);
        EXPECT_EQ(e.fileNameFrom, "DrawGraphic");
        GRAPHIC_STRUCT shape{};
        ASSERT_TRUE(shapeFromParameterText(c.tool, e.fileName, &shape));
        IMAGE_BUFFER b{};
        CGPoint origin;
        const CGPoint a = canvasOf(c.from), z = canvasOf(c.to);
        const CGPoint points[2] = {a, z};
        // The rasteriser gets a lower corner and a positive size, whichever way the drag went.
        // Lines and polygons get the two points as they are, since there the order of the points
        // carries meaning.
        const CGRect rect{std::min(a.x, z.x), std::min(a.y, z.y), std::fabs(z.x - a.x), std::fabs(z.y - a.y)};
        int r = -1;
        switch (c.tool) {
        case 0: r = CreateImageBufferFromDrawGraphicLine(b, origin, points, 2, shape); break;
        // Rectangle and ellipse share one function and the same rectangle argument; what tells
        // them apart is the shape that shapeFromParameterText filled for the tool.
        case 1:
        case 2: r = CreateImageBufferFromDrawGraphicEllipse(b, origin, rect, shape); break;
        case 3: r = CreateImageBufferFromDrawGraphicRoundRectangle(b, origin, rect, shape); break;
        case 4: r = CreateImageBufferFromDrawGraphicRegularPolygon(b, origin, points, 2, shape); break;
        }
        ASSERT_EQ(r, 0);
        const BufferMatch m = compareWithBuffer(LayerPixels(m_canvas, m_layer), b, origin, 4);
        // One level of difference per channel is allowed for rounding on the way through the
        // layer.
        EXPECT_LE(m.maxDifference, 1);
        EXPECT_FALSE(m.outside);
        DestroyImageBufferForDrawGraphic(b);
        EXPECT_TRUE(tool()->showsPreview()) << "the preview stays a second after the paste";
    }
    // Only the last tool's preview is waited out here; the extra 100 ms leave the timer room to
    // fire.
    QTest::qWait(DrawGraphicShapeToolView::kPreviewAfterPasteMs + 100);
    EXPECT_FALSE(tool()->showsPreview());
}

// A press and release at one point has no extent, so none of the five tools may log anything for
// it.
TEST_F(ShapeTools, AClickDrawsNothingAndATextLayerGetsTheAlert)
{
    for (int t = 0; t < 5; ++t) {
        choose(t);
        const int start = XRD_GetEventIndex(m_canvas);
        click(tool(), {300, 300});
        EXPECT_TRUE(since(start).empty()) << t;
    }
    choose(1);
    const int start = XRD_GetEventIndex(m_canvas);
    // Width 200 but height 0: a rectangle needs both. The same kind of level drag is a proper
    // shape for the line tool.
    drag(tool(), {100, 100}, {300, 100});  // no height
    EXPECT_TRUE(since(start).empty());
    view()->makeCurrent();
    // The last argument, 1, makes this the kind of layer that the tool answers with its text layer
    // alert.
    const int text = XRD_Layer_Add2(m_canvas, 0, 1);
    ASSERT_GE(text, 0);
    XRD_Layer_SetActive(m_canvas, text);
    drag(tool(), {100, 100}, {200, 200});
    // The drag has already returned while the alert is still up, so the alert does not block. That
    // is why the test can read its texts and has to close it itself at the end.
    ASSERT_NE(tool()->alert(), nullptr);
    EXPECT_EQ(tool()->alert()->text(), "The current layer is Text Layer");
    EXPECT_EQ(tool()->alert()->informativeText(), "Plese choose the painting layer!");
    EXPECT_FALSE(tool()->showsPreview());
    tool()->alert()->close();
}

// Checks how typed sizes are bounded and shown, then that the recorded text is the same in a
// locale with a decimal comma.
TEST_F(ShapeTools, OptionViewsOwnSizesAndTheTextInACommaLocale)
{
    auto* polygon = dynamic_cast<DrawGraphicRegularPolygonOptionView*>(m_bar->optionView(4));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->getPolygonEdgeCount(), 5);
    struct Count {
        const char* typed;
        int count;
    };
    // Counts are held to 3 to 12, and the field is rewritten with the number in use: 20 becomes 12
    // and 1 becomes 3. As the entry before "x" left 3, the result for "x" fits both a fall to the
    // lower bound and keeping the old count.
    for (const Count& c : {Count{"20", 12}, Count{"1", 3}, Count{"x", 3}, Count{"7", 7}}) {
        polygon->ownTextField()->setText(c.typed);
        polygon->ownTextShouldEndEditing();
        EXPECT_EQ(polygon->getPolygonEdgeCount(), c.count) << c.typed;
        EXPECT_EQ(polygon->ownTextField()->text(), QString::number(c.count));
    }
    auto* line = dynamic_cast<DrawGraphicLineOptionView*>(m_bar->optionView(0));
    line->ownTextField()->setText("7.26");
    line->ownTextShouldEndEditing();
    // Only the display is rounded to one decimal. The size itself stays 7.26, so what is drawn and
    // recorded is not the number shown.
    EXPECT_EQ(line->ownTextField()->text(), "7.3 Pixels");
    EXPECT_FLOAT_EQ(line->getLineSize(), 7.26f);
    GRAPHIC_STRUCT shape{};
    shape.edgeColor = {1, 2, 3, 4};
    shape.fillColor = {5, 6, 7, 8};
    shape.bFill = true;
    shape.fEdgeSize = 2.5f;
    shape.fLineSize = 7.26f;
    // Made before the comma locale is set up, as the reference. A text that followed the locale
    // would have 2,500000 in it, and recordings would then depend on the machine they were made
    // on.
    const std::string plain = shapeParameterText(0, shape);
    tavrin::test::CommaLocale comma;
    EXPECT_EQ(shapeParameterText(0, shape), plain);
    EXPECT_EQ(plain, "1#2#3#4#5#6#7#8#1#2.500000#7.260000");
}

// A shape is several events in the log, yet one press has to take or bring all of them. The stroke
// painted after it shows that a press does not reach into the neighbouring action either.
TEST_F(ShapeTools, BetweenStrokesEachUndoAndRedoMovesOneActionWhole)
{
    struct Step {
        const char* what;
        bool undo;
        int state;  // the state the press gives: 0 before the shape, 1 with the shape, 2 with the stroke too
    };
    const Step steps[] = {{"first undo takes the stroke", true, 1},  {"second undo takes the shape", true, 0},
                          {"first redo brings the shape", false, 1}, {"second redo brings the stroke", false, 2},
                          {"undo again", true, 1}};
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE("tool " + std::to_string(t));
        view()->makeCurrent();
        m_layer = XRD_Layer_Add(m_canvas, 0);
        XRD_Layer_SetActive(m_canvas, m_layer);
        // Snapshots by state number: 0 the new layer, 1 with the shape, 2 with the stroke as well.
        // The steps index into this list.
        std::vector<LayerPixels> states;
        states.emplace_back(m_canvas, m_layer);
        choose(t);
        drag(tool(), {100, 100}, {300, 250});
        states.emplace_back(m_canvas, m_layer);
        view()->makeCurrent();
        paintStroke(m_canvas, -100);
        states.emplace_back(m_canvas, m_layer);
        // If two neighbouring states looked alike, a press that did nothing would pass the checks
        // below.
        ASSERT_FALSE(states[0] == states[1]);
        ASSERT_FALSE(states[1] == states[2]);
        const int saved = XRD_GetEventIndex(m_canvas);
        for (const Step& s : steps) {
            // Handling widget events may leave another GL context current, so the view's context
            // is made current again before engine calls that draw.
            view()->makeCurrent();
            if (s.undo)
                XRD_UndoStroke(m_canvas);
            else
                XRD_RedoStroke(m_canvas);
            EXPECT_TRUE(LayerPixels(m_canvas, m_layer) == states[size_t(s.state)]) << s.what;
        }
        EXPECT_NE(XRD_GetEventIndex(m_canvas), saved) << "the document needs saving after an undo";
        // A new action cuts the redo part.
        view()->makeCurrent();
        // The steps end on an undo, so the stroke of this round is still waiting to be redone.
        // Painting now drops it, and the next tool starts with nothing to redo.
        paintStroke(m_canvas, 100);
    }
}

// Feeds hand-made events straight to dealPlay, with no recording file. An accepted event must both
// draw and be logged again as class 90; a refused one must do neither.
TEST_F(ShapeTools, ReplayDrawsTheShapeAgainAndSkipsDamagedEvents)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float para3, para4, para5, para6, para7;
        const char* text;
        bool replayed;
    };
    // The first four are the accepted forms, the rest each break one rule. The bounds are tested
    // just past their ends: edge size 101 for a limit of 100, edge counts 2 and 13 for the range 3
    // to 12 that the option view keeps too. "nan" matters because NaN makes every ordered
    // comparison false, so a plain test for "over 100" would let it through.
    const Case cases[] = {
        {"rectangle", 1, 10, 20, 30, 40, "0#255#0#255#255#0#0#128#1#2.000000", true},
        {"round rectangle", 3, 10, 20, 30, 40, "0#255#0#255#255#0#0#255#1#2.000000#5.000000", true},
        {"line", 0, 10, 20, 60, 40, "0#255#0#255#255#0#0#255#1#2.000000#5.000000", true},
        {"polygon", 4, 10, 20, 40, 20, "0#255#0#255#255#0#0#255#1#2.000000#6", true},
        {"too few fields", 1, 10, 20, 30, 40, "0#255#0#255#255#0#0#255#1", false},
        {"line without its size", 0, 10, 20, 60, 40, "0#255#0#255#255#0#0#255#1#2.000000", false},
        {"not a number", 1, 10, 20, 30, 40, "0#x#0#255#255#0#0#255#1#2.000000", false},
        {"edge size NaN text", 1, 10, 20, 30, 40, "0#255#0#255#255#0#0#255#1#nan", false},
        {"edge over 100", 1, 10, 20, 30, 40, "0#255#0#255#255#0#0#255#1#101", false},
        {"line size over 100", 0, 10, 20, 60, 40, "0#255#0#255#255#0#0#255#1#2#150", false},
        {"radius negative", 3, 10, 20, 30, 40, "0#255#0#255#255#0#0#255#1#2#-1", false},
        {"edge count 2", 4, 10, 20, 40, 20, "0#255#0#255#255#0#0#255#1#2#2", false},
        {"edge count 13", 4, 10, 20, 40, 20, "0#255#0#255#255#0#0#255#1#2#13", false},
        {"size 0", 1, 10, 20, 0, 40, "0#255#0#255#255#0#0#255#1#2.000000", false},
        {"NaN geometry", 2, nan, 20, 30, 40, "0#255#0#255#255#0#0#255#1#2.000000", false},
        {"huge geometry", 2, 10, 20, 1e30f, 40, "0#255#0#255#255#0#0#255#1#2.000000", false},
        {"tool 5", 5, 10, 20, 30, 40, "0#255#0#255#255#0#0#255#1#2.000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view()->makeCurrent();
        // An accepted case leaves pixels behind; without the clear the next refused case would
        // find the layer not empty and fail.
        XRD_Layer_Clear(m_canvas, m_layer);
        myeventinfo e{};
        e.EventClass = 90;
        e.Para1 = float(m_layer);
        e.Para3 = c.para3;
        e.Para4 = c.para4;
        e.Para5 = c.para5;
        e.Para6 = c.para6;
        e.Para7 = c.para7;
        e.FileName = c.text;
        e.FileNameFrom = "DrawGraphic";
        const int start = XRD_GetEventIndex(m_canvas);
        m_overlay->dealPlay(&e);
        const std::vector<int> classes = classesOf(since(start));
        EXPECT_EQ(std::find(classes.begin(), classes.end(), 90) != classes.end(), c.replayed);
        // An empty layer stands for "nothing drawn", so one comparison serves the accepted and the
        // refused cases.
        EXPECT_EQ(!LayerPixels(m_canvas, m_layer).empty(), c.replayed);
    }
}

// The plug-in is stopped between the press and the release. The late release must not paste what
// was begun before the stop.
TEST_F(ShapeTools, AShapeCutOffMidwayIsCancelled)
{
    for (int t : {0, 1, 3}) {
        // Each round ends with the plug-in stopped, so it is run again before a tool can be
        // chosen.
        m_record->run(m_handle);
        QTest::qWait(20);
        choose(t);
        const int start = XRD_GetEventIndex(m_canvas);
        press(tool(), {100, 100});
        moveHeld(tool(), {200, 200});
        // The view is kept by pointer because the release comes after the stop, when asking for
        // the shown tool again need not give the same view.
        DrawGraphicShapeToolView* cut = tool();
        m_record->stop(m_handle);
        release(cut, {200, 200});
        EXPECT_FALSE(cut->intermediate());
        EXPECT_TRUE(since(start).empty()) << t;
    }
}

} // namespace

namespace {

// Draws all five tools between engine strokes, saves the document and plays the copy back both
// live and not live. Pixels must be equal exactly, with no tolerance, and the new log must group
// its events as the recorded one does.
TEST_F(ShapeTools, PlaybackDrawsEveryShapeOnceLiveAndNotLiveWhateverTheZoom)
{
    // Translucent fills: a fill of alpha 128 must stay 128 (nothing pasted twice).
    view()->makeCurrent();
    paintStroke(m_canvas, -200);
    for (int t = 0; t < 5; ++t) {
        choose(t);
        DrawGraphicOptionBaseView* o = m_bar->optionView(t);
        // The click makes the fill the colour being edited, so that changeColor sets the fill and
        // not the edge. Alpha 128 is chosen because a second paste would show: 128 over 128 gives
        // 128 + 128 * 127 / 255, about 192.
        o->fillColorButtonClicked();
        o->changeColor(0.0, 0.0, 1.0, 128.0 / 255.0);
        o->hideColorPanel();
        drag(tool(), {100 + 100 * t, 150}, {160 + 100 * t, 230});
        view()->makeCurrent();
        paintStroke(m_canvas, -100 + 40 * t);
    }
    const LayerPixels recorded(m_canvas, m_layer);
    const std::string recording = m_dir.file("recording.trdb");
    // The replay reads a copy, so what the test does to the open canvas afterwards cannot alter
    // the recording.
    ASSERT_EQ(XRD_SaveDocumentCopy(m_canvas, recording.c_str()), 0);
    const std::vector<int> recordedClasses = classesOf(eventsAfter(m_canvas, m_dir.file("r.trdb"), 0));
    // A zoom change between drawing and replay changes nothing: the replay's view is another size.
    view()->makeCurrent();
    XR_RECT zoomed{-250, -250, 500, 500};
    XRD_MoivingToPos(m_canvas, zoomed);
    // The replays get a plug-in record of their own, apart from the fixture's. The inner block
    // ends each Replay before the next round starts and before the record is deleted.
    TR_PLUGIN_MODULE* record = GetPlugin();
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        const std::string target = m_dir.file(live ? "live.trdb" : "still.trdb");
        {
            Replay replay(target, recording, record, "DrawGraphic", 600);
            ASSERT_NE(replay.canvas(), nullptr);
            ASSERT_TRUE(replay.playTo(live));
            const LayerPixels replayed(replay.canvas(), m_layer);
            EXPECT_TRUE(replayed == recorded);
            bool translucent = false;
            // Looks for one pixel of alpha exactly 128 and leaves both loops at the first.
            // Equality with the recorded layer alone would not do: it would also hold if the
            // recording had been pasted twice.
            for (int y = -400; y < 400 && !translucent; ++y)
                for (int x = -400; x < 400 && !translucent; ++x)
                    translucent = replayed.at(x, y, 3) == 128;
            EXPECT_TRUE(translucent) << "a fill of alpha 128 stays 128";
            const std::vector<std::vector<int>> shapes = actionShapes(
                classesOf(eventsAfter(replay.canvas(), m_dir.file(live ? "lc.trdb" : "sc.trdb"), 0)));
            EXPECT_EQ(shapes, actionShapes(recordedClasses)) << "the log keeps the actions' shapes";
            // Six strokes were painted as well, yet five groups are expected: actionShapes gives
            // the plug-in's actions only. Each is 10, 80, 11 and then the plug-in's own 90.
            EXPECT_EQ(shapes.size(), 5u);
            for (const std::vector<int>& s : shapes)
                EXPECT_EQ(s, (std::vector<int>{10, 80, 11, 90}));
        }
    }
    DeletePlugin(record);
}

// Stops a live replay right after the second shape and goes over to editing from there. The undo
// must find the shape's events as one action, although they were made by playback and not by a
// drag.
TEST_F(ShapeTools, AfterEnterEditMidwayOneUndoRemovesTheLastActionWhole)
{
    view()->makeCurrent();
    paintStroke(m_canvas, -200);
    choose(1);
    drag(tool(), {100, 100}, {300, 250});
    const int afterFirst = XRD_GetEventIndex(m_canvas);
    const LayerPixels first(m_canvas, m_layer);
    choose(3);
    drag(tool(), {200, 200}, {400, 350});
    const int afterSecond = XRD_GetEventIndex(m_canvas);
    const LayerPixels second(m_canvas, m_layer);
    view()->makeCurrent();
    // A stroke beyond the stopping point keeps the stop truly midway: there is still something
    // left to play when editing begins.
    paintStroke(m_canvas, 200);
    const std::string recording = m_dir.file("recording.trdb");
    ASSERT_EQ(XRD_SaveDocumentCopy(m_canvas, recording.c_str()), 0);
    TR_PLUGIN_MODULE* record = GetPlugin();
    {
        Replay replay(m_dir.file("target.trdb"), recording, record, "DrawGraphic", 1000);
        ASSERT_NE(replay.canvas(), nullptr);
        // afterSecond is the event index read just after the second drag, so playback ends with
        // that shape complete and before the last stroke.
        ASSERT_TRUE(replay.playTo(true, afterSecond));
        EXPECT_TRUE(LayerPixels(replay.canvas(), m_layer) == second);
        // Places for what XRD_PB_EnterEdit hands back about the view and the brush call; the test
        // needs them only to make the call.
        int x = 0, y = 0, w = 0, h = 0;
        char name[512] = {};
        float settings[5] = {};
        view()->makeCurrent();
        TRContext* edit = XRD_PB_EnterEdit(replay.canvas(), nullptr, &x, &y, &w, &h, name, settings);
        ASSERT_NE(edit, nullptr);
        XRD_UndoStroke(edit);
        EXPECT_TRUE(LayerPixels(edit, m_layer) == first) << "one undo removes the last shape whole";
        (void)afterFirst;
    }
    DeletePlugin(record);
}

} // namespace

namespace {

// When the plug-in cannot read its event, the shape must not vanish from the replay, and whatever
// was recorded after it must still be played.
TEST_F(ShapeTools, ADamagedRecordedShapeKeepsItsRecordedPixelsAndTheReplayGoesOn)
{
    view()->makeCurrent();
    paintStroke(m_canvas, 200);
    const LayerPixels strokeOnly(m_canvas, m_layer);
    choose(1);
    drag(tool(), {100, 100}, {300, 250});
    const LayerPixels withShape(m_canvas, m_layer);
    ASSERT_FALSE(withShape == strokeOnly);
    view()->makeCurrent();
    // The later stroke goes into a layer of its own, so the two questions are answered apart:
    // m_layer tells whether the shape was kept, this one whether playback went on.
    const int later = XRD_Layer_Add(m_canvas, 0);
    XRD_Layer_SetActive(m_canvas, later);
    paintStroke(m_canvas, -150);
    const LayerPixels laterStroke(m_canvas, later);
    const std::string recording = m_dir.file("recording.trdb");
    ASSERT_EQ(XRD_SaveDocumentCopy(m_canvas, recording.c_str()), 0);
    // Changes the saved copy only. The new text has three fields and the last is not a number, so
    // it cannot be parsed for any tool.
    tavrin::test::ExecSql(recording, "UPDATE EventDataInfo SET FileName = '0#255#x' WHERE EventClass = 90");
    TR_PLUGIN_MODULE* record = GetPlugin();
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        const std::string target = m_dir.file(std::string("target") + (live ? "1" : "0") + ".trdb");
        {
        Replay replay(target, recording, record, "DrawGraphic", 1000);
        ASSERT_NE(replay.canvas(), nullptr);
        ASSERT_TRUE(replay.playTo(live));
        // The plug-in refused the event, so the engine put the recorded import in: the shape stays as an
        // engine stroke of the target, and the replay went on to the later stroke.
        EXPECT_TRUE(LayerPixels(replay.canvas(), m_layer) == withShape);
        EXPECT_TRUE(LayerPixels(replay.canvas(), later) == laterStroke);
        const std::vector<int> classes = classesOf(eventsAfter(replay.canvas(), m_dir.file("t.trdb"), 0));
        // The target must not take over the event that was refused: the shape is there as pixels
        // from the engine's import, with no class 90 event claiming it.
        EXPECT_EQ(std::count(classes.begin(), classes.end(), 90), 0);
        }
        // The document editing goes on from holds the shape.
        view()->makeCurrent();
        // Opens the target from its file once the Replay is gone. This shows that the shape was
        // written to the document and was not just in the replay canvas's memory.
        TRContext* edit = XRD_OpenDatabaseAndTable2(target.c_str(), plugintest::IgnoreRefresh, -kCanvas / 2, -kCanvas / 2,
                                                    kCanvas, kCanvas, kCanvas, kCanvas);
        ASSERT_NE(edit, nullptr);
        XRD_StartRefreshing(edit);
        EXPECT_TRUE(LayerPixels(edit, m_layer) == withShape);
        XRD_CloseDatabase(edit);
    }
    DeletePlugin(record);
}

} // namespace

namespace {

// Sizes are in canvas pixels and not in widget points: at scale 2 the drag of 100 by 50 points is
// 50 by 25. Labels, event and pasted image must all agree on that.
TEST_F(ShapeTools, AtZoomTwoARectangleOf100By50PointsIs50By25PixelsWithItsMargins)
{
    view()->makeCurrent();
    XRD_MoivingToPos(m_canvas, XR_RECT{-250, -250, 500, 500});
    choose(1);
    auto* v = dynamic_cast<DrawGraphicRectangleView*>(tool());
    ASSERT_FLOAT_EQ(v->getCanvasScale(), 2.f);
    press(tool(), {100, 100});
    moveHeld(tool(), {200, 150});
    // Read while the button is still held, since the labels follow the drag and not the paste.
    EXPECT_EQ(v->widthValueLabel()->text(), "50 Pixels");
    EXPECT_EQ(v->heightValueLabel()->text(), "25 Pixels");
    const int start = XRD_GetEventIndex(m_canvas);
    release(tool(), {200, 150});
    const std::vector<LoggedEvent> events = since(start);
    ASSERT_FALSE(events.empty());
    const LoggedEvent& e = events.back();
    EXPECT_EQ(e.para[6], 50);
    EXPECT_EQ(e.para[7], 25);
    // The image is the rectangle grown by the edge size on every side plus one pixel.
    GRAPHIC_STRUCT shape{};
    ASSERT_TRUE(shapeFromParameterText(1, e.fileName, &shape));
    IMAGE_BUFFER b{};
    CGPoint origin;
    ASSERT_EQ(CreateImageBufferFromDrawGraphicEllipse(
                  b, origin, CGRect{float(e.para[4]), float(e.para[5]), 50, 25}, shape),
              0);
    // The edge is 2 pixels and is not divided by the zoom: 50 + 2 * 2 + 1 = 55 wide and 25 + 2 * 2
    // + 1 = 30 high.
    EXPECT_EQ(b.nWidth, 50 + 4 + 1);
    EXPECT_EQ(b.nHeight, 25 + 4 + 1);
    const BufferMatch m = compareWithBuffer(LayerPixels(m_canvas, m_layer), b, origin, 4);
    EXPECT_LE(m.maxDifference, 1);
    EXPECT_FALSE(m.outside);
    DestroyImageBufferForDrawGraphic(b);
}

// The event and the paste use the layer's coordinates, which are canvas coordinates minus the
// layer's offset. Left in canvas coordinates, the shape would land beside the place where it was
// dragged.
TEST_F(ShapeTools, ALayerWithAnOffsetTakesTheShapeInItsOwnPixels)
{
    view()->makeCurrent();
    ASSERT_EQ(XRD_Layer_SetOffset(m_canvas, m_layer, 37, -21), 0);
    choose(1);
    const int start = XRD_GetEventIndex(m_canvas);
    drag(tool(), {100, 100}, {200, 150});
    const std::vector<LoggedEvent> events = since(start);
    ASSERT_FALSE(events.empty());
    const LoggedEvent& e = events.back();
    // The drag's corner is (-300, -150) on the canvas. With the offset (37, -21) it is -300 - 37 =
    // -337 and -150 + 21 = -129 in the layer, the same numbers the reference rectangle below is
    // made from.
    EXPECT_EQ(e.para[4], -300 - 37);
    EXPECT_EQ(e.para[5], -150 + 21);
    GRAPHIC_STRUCT shape{};
    ASSERT_TRUE(shapeFromParameterText(1, e.fileName, &shape));
    IMAGE_BUFFER b{};
    CGPoint origin;
    ASSERT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, origin, CGRect{-337, -129, 100, 50}, shape), 0);
    // The cells hold layer pixels.
    const BufferMatch m = compareWithBuffer(LayerPixels(m_canvas, m_layer), b, origin, 4);
    EXPECT_LE(m.maxDifference, 1);
    EXPECT_FALSE(m.outside);
    DestroyImageBufferForDrawGraphic(b);
}

// For each case the whole raster is imported once as the reference and undone, then the same
// raster goes in through importShapeRaster. Pixels, event counts and undo steps are compared
// between the two.
TEST_F(ShapeTools, AShapeImportedInBandsGivesTheLayerTheWholeRastersPixelsInOneUndoStep)
{
    // Thick edges and the shapes' sloped sides cross the cell rows the bands end on; the reference is the whole
    // raster pasted in one import, undone so the bands meet the very same cells. A shape of one band goes in
    // whole with the pixels the tools have always drawn.
    struct Case {
        const char* what;
        int kind;  // 0 line, 1 rectangle, 2 ellipse, 3 round rectangle, 4 regular polygon
        bool fill;
        float edge;
        int bandRows;  // 0 for the import's own: one band
        bool active;   // into the active layer
    };
    const Case cases[] = {
        {"ellipse filled, one band", 2, true, 0.5f, 0, true},
        {"round rectangle outlined, one band", 3, false, 9.75f, 0, true},
        {"line in bands of a cell row", 0, true, 7.5f, 64, true},
        {"rectangle outlined, two cell rows", 1, false, 30.f, 128, true},
        {"ellipse filled, thin edge", 2, true, 1.f, 64, true},
        {"round rectangle outlined", 3, false, 12.25f, 64, true},
        {"regular polygon filled", 4, true, 20.f, 64, true},
        {"ellipse into a layer not active", 2, true, 9.f, 64, false},
    };
    // Fractional coordinates put the outline between pixels. With a height of about 511 and 470
    // pixels both shapes cross many rows of 64 or 128, so the banded cases really have several
    // bands.
    const CGPoint points[2] = {{-190.3f, -250.8f}, {170.6f, 260.2f}};
    const CGRect rect{-210.7f, -260.4f, 380.9f, 470.3f};
    auto countOf = [](const std::vector<int>& classes, int k) { return std::count(classes.begin(), classes.end(), k); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view()->makeCurrent();
        // Added in every round, but made the active layer only in the case that draws into a layer
        // that is not active.
        const int other = XRD_Layer_Add(m_canvas, 0);
        XRD_Layer_SetActive(m_canvas, c.active ? m_layer : other);
        XRD_Layer_Clear(m_canvas, m_layer);
        const LayerPixels cleared(m_canvas, m_layer);
        // All the size fields are filled in for every kind; which of them counts depends on the
        // kind drawn.
        GRAPHIC_STRUCT shape{};
        shape.nType = c.kind;
        shape.edgeColor = COLOR_STRUCT{0, 200, 40, 230};
        shape.fillColor = COLOR_STRUCT{180, 20, 60, 200};
        shape.bFill = c.fill;
        shape.fEdgeSize = c.edge;
        shape.fLineSize = 90.f;
        shape.fCornerRadius = 60.f;
        shape.nEdgeCount = 6;
        ShapeRaster raster;
        IMAGE_BUFFER b{};
        CGPoint origin;
        int planned = -1, made = -1;
        // Each kind is prepared twice from the same input: a plan, from which rows can be made
        // later, and a finished buffer.
        switch (c.kind) {
        case 0:
            planned = PlanShapeFromLine(raster, points, 2, shape, c.bandRows);
            made = CreateImageBufferFromDrawGraphicLine(b, origin, points, 2, shape);
            break;
        case 1:
        case 2:
            planned = PlanShapeFromEllipse(raster, rect, shape, c.bandRows);
            made = CreateImageBufferFromDrawGraphicEllipse(b, origin, rect, shape);
            break;
        case 3:
            planned = PlanShapeFromRoundRectangle(raster, rect, shape, c.bandRows);
            made = CreateImageBufferFromDrawGraphicRoundRectangle(b, origin, rect, shape);
            break;
        default: {
            // A regular polygon takes its centre and then a point that sets its radius, here
            // hypot(240.6, 35.6), about 243 pixels.
            const CGPoint centre[2] = {{-10.4f, 5.3f}, {230.2f, 40.9f}};
            planned = PlanShapeFromRegularPolygon(raster, centre, 2, shape, c.bandRows);
            made = CreateImageBufferFromDrawGraphicRegularPolygon(b, origin, centre, 2, shape);
        }
        }
        ASSERT_EQ(planned, 0);
        ASSERT_EQ(made, 0);
        ASSERT_EQ(raster.inBands(), c.bandRows > 0);
        // The buffer is filled anew from the plan, all rows at once, so that reference and bands
        // come from the same code. The two size checks must come first: MakeShapeRows writes
        // raster.height rows into memory that was allocated for b's size.
        if (raster.inBands()) {
            // Over a band the reference is the same raster made at once.
            ASSERT_EQ(b.nWidth, raster.width);
            ASSERT_EQ(b.nHeight, raster.height);
            ASSERT_TRUE(MakeShapeRows(raster, 0, raster.height, b.pData));
        }
        ASSERT_EQ(XRD_LayerPaint_ImportImageData(m_canvas, m_layer, b.pData, b.nWidth, b.nHeight, int(origin.x),
                                                 int(origin.y)),
                  0);
        DestroyImageBufferForDrawGraphic(b);
        const LayerPixels whole(m_canvas, m_layer);
        ASSERT_FALSE(whole.empty());
        view()->makeCurrent();
        XRD_UndoStroke(m_canvas);
        ASSERT_TRUE(LayerPixels(m_canvas, m_layer) == cleared);

        view()->makeCurrent();
        const int start = XRD_GetEventIndex(m_canvas);
        ASSERT_EQ(importShapeRaster(m_canvas, m_layer, raster), 0);
        EXPECT_TRUE(LayerPixels(m_canvas, m_layer) == whole);
        const std::vector<int> classes = classesOf(since(start));
        const int bottom = int(raster.origin.y), top = bottom + raster.height - 1;
        const int rows = ShapeBandRows(raster);
        // Division rounding down, so that bands stay equally high below zero. With 64 rows, -1 and
        // -64 give -1 and -65 gives -2, while plain -1 / 64 would give 0 and mix that row into the
        // band above. Rows -250 to 260 run from band -4 to band 4, which makes 9 imports.
        auto band = [&](int y) { return y >= 0 ? y / rows : -((-y + rows - 1) / rows); };
        const long imports = raster.inBands() ? band(top) - band(bottom) + 1 : 1;
        // Guards the case table: a banded case that fitted into a single band would prove nothing
        // about joining bands.
        ASSERT_EQ(imports > 1, raster.inBands());
        EXPECT_EQ(countOf(classes, 80), imports);
        // Into the active layer every band joins one stroke; into another each is a stroke of its own.
        EXPECT_EQ(countOf(classes, 10), c.active ? 1 : imports);
        EXPECT_EQ(countOf(classes, 11), countOf(classes, 10));
        // Into a layer that is not active every band is a separate stroke, so a single undo could
        // not bring the cleared layer back there.
        if (c.active) {
            view()->makeCurrent();
            XRD_UndoStroke(m_canvas);
            EXPECT_TRUE(LayerPixels(m_canvas, m_layer) == cleared) << "one undo takes every band";
            view()->makeCurrent();
            XRD_RedoStroke(m_canvas);
            EXPECT_TRUE(LayerPixels(m_canvas, m_layer) == whole);
        }
        view()->makeCurrent();
        // The extra layer may be the active one, so the shape's layer takes over before it is
        // deleted.
        XRD_Layer_SetActive(m_canvas, m_layer);
        XRD_Layer_Delete(m_canvas, other, 0);
    }
    // The reference buffers, which the test destroys itself, and whatever the banded imports
    // allocated must all have been given back by now.
    EXPECT_EQ(pluginLiveBlocks(), 0);
}

// The limit applies to the size in canvas pixels. A drag that fits on the screen can go over it
// when the view is zoomed far out.
TEST_F(ShapeTools, AShapeOverTheSizeCapIsRefusedWithTheAlert)
{
    view()->makeCurrent();
    // The view spans 32000 canvas pixels, 64 times the 500 that give zoom two, so each point of
    // the drag stands for many pixels.
    XRD_MoivingToPos(m_canvas, XR_RECT{-16000, -16000, 32000, 32000});
    choose(1);
    const int start = XRD_GetEventIndex(m_canvas);
    drag(tool(), {20, 20}, {720, 500});
    // Other events are not ruled out, only the plug-in's own: a refused shape must not be recorded
    // as drawn.
    for (const LoggedEvent& e : since(start))
        EXPECT_NE(e.eventClass, 90);
    ASSERT_NE(tool()->alert(), nullptr);
    EXPECT_EQ(tool()->alert()->text(), "The shape is too large");
    tool()->alert()->close();
}

} // namespace

namespace {

// Mouse handlers and the preview timer run straight from the event loop, where any GL context may
// be current. Each must make the canvas's own context current before it draws, or its GL calls go
// to the other one.
TEST_F(ShapeTools, WithAnotherGLContextCurrentTheToolsStillPasteIntoTheCanvas)
{
    // Declared before the context, so it is destroyed after it and the context never outlives the
    // surface it was made current on.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext other;
    ASSERT_TRUE(other.create());
    // Called again before each event, because the handler before it may have switched back to the
    // canvas's context.
    auto stealContext = [&] { ASSERT_TRUE(other.makeCurrent(&surface)); };
    choose(1);
    QWidget* v = tool();
    stealContext();
    press(v, {100, 100});
    stealContext();
    moveHeld(v, {200, 150});
    stealContext();
    release(v, {200, 150});
    // The preview's timer too.
    stealContext();
    QTest::qWait(DrawGraphicShapeToolView::kPreviewAfterPasteMs + 100);
    const LayerPixels pixels(m_canvas, m_layer);
    // The middle of the drag from (100, 100) to (200, 150), well inside the edge. The default fill
    // is 255, 0, 0, 255, so channels 0 and 3 must both be full.
    const CGPoint centre = canvasOf({150, 125});
    EXPECT_EQ(pixels.at(int(centre.x), int(centre.y), 0), 255) << "the fill is in the layer";
    EXPECT_EQ(pixels.at(int(centre.x), int(centre.y), 3), 255);
}

} // namespace

namespace {

// Takes two corners in any order. A QRect built from two points includes both, so (100, 100) and
// (200, 150) give 101 by 51 pixels.
QRect spanned(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

TEST_F(ShapeTools, ADragStepRepaintsOnlyWhereThePreviewWasAndIsNow)
{
    // The defaults: edge 2 points at zoom 1, line 5 points. What a step repaints must hold the outline of the
    // preview before it (to clear it) and after it (to draw it), and stay within both grown by the edge, its
    // smoothing and a pixel of rounding; the size box of the rectangle tools repaints where it was and is.
    constexpr int kEdge = 2, kLine = 5;
    constexpr int kGrown = kEdge + DrawGraphicShapeToolView::kSmoothingMargin + 1;
    struct Case {
        int tool;
        QPoint from, first, second;
    };
    // The moves differ on purpose. The line starts level, and the round rectangle gets narrower
    // while it gets taller, so a strip of the old preview lies outside the new one and has to be
    // cleared.
    const Case cases[] = {
        {0, {100, 100}, {200, 100}, {230, 140}},
        {1, {300, 100}, {380, 150}, {400, 170}},
        {3, {300, 300}, {360, 340}, {340, 380}},
        {4, {600, 300}, {650, 300}, {660, 330}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool));
        choose(c.tool);
        DrawGraphicShapeToolView* t = tool();
        // The parts each step's preview must cover (inner) and may reach (outer), in widget pixels.
        auto inner = [&](QPoint to) { return spanned(c.from, to); };
        // A polygon spreads round the press point by the distance to the pointer, on all sides: a
        // move to (660, 330) gives hypot(60, 30), rounded up to 68. The line also reaches half its
        // width past its end points, (5 + 1) / 2 = 3.
        auto outer = [&](QPoint to) {
            if (c.tool == 4) {
                const int r = int(std::ceil(std::hypot(to.x() - c.from.x(), to.y() - c.from.y())));
                return QRect(c.from - QPoint(r, r), c.from + QPoint(r, r)).adjusted(-kGrown, -kGrown, kGrown, kGrown);
            }
            const int grow = kGrown + (c.tool == 0 ? (kLine + 1) / 2 : 0);
            return spanned(c.from, to).adjusted(-grow, -grow, grow, grow);
        };
        press(t, c.from);
        moveHeld(t, c.first);
        // The first preview is painted out before the recorder exists, so only the second move's
        // repaint is recorded.
        paintPending();
        const QRect boxBefore = t->sizeBox()->isVisible() ? t->sizeBox()->geometry() : QRect();
        PaintRecorder recorder(t);
        moveHeld(t, c.second);
        paintPending();
        const QRect boxAfter = t->sizeBox()->isVisible() ? t->sizeBox()->geometry() : QRect();
        // Only the two rectangle tools show a size box. For the others the rectangle stays null
        // and adds nothing to the allowed region.
        EXPECT_EQ(c.tool == 1 || c.tool == 3, !boxAfter.isNull());
        const QRegion allowed = QRegion(outer(c.first)) + outer(c.second) + boxBefore + boxAfter;
        EXPECT_FALSE(recorder.painted.isEmpty());
        EXPECT_TRUE((recorder.painted - allowed).isEmpty())
            << "painted beyond the previews: " << (recorder.painted - allowed).boundingRect().x() << ","
            << (recorder.painted - allowed).boundingRect().y() << " "
            << (recorder.painted - allowed).boundingRect().width() << "x"
            << (recorder.painted - allowed).boundingRect().height();
        EXPECT_TRUE((QRegion(inner(c.first)) - recorder.painted).isEmpty()) << "the old preview is cleared";
        EXPECT_TRUE((QRegion(inner(c.second)) - recorder.painted).isEmpty()) << "the new preview is drawn";
        // A bound on the cost as well: the box round all that was painted has to stay under a
        // quarter of the view, which a full repaint would break.
        EXPECT_LT(recorder.painted.boundingRect().width() * recorder.painted.boundingRect().height(),
                  t->width() * t->height() / 4);
        // Ends the drag, so that the next tool is not chosen with the button still held.
        release(t, c.second);
    }
}

} // namespace

namespace {

// The engine has to undo and redo a shape by itself from the log when the plug-in is registered on
// the canvas but has not been run there since.
TEST_F(ShapeTools, InADocumentWhereThePluginHasNotRunUndoAndRedoActAtEachPress)
{
    view()->makeCurrent();
    const LayerPixels empty(m_canvas, m_layer);
    choose(1);
    drag(tool(), {100, 100}, {300, 250});
    const LayerPixels shape(m_canvas, m_layer);
    view()->makeCurrent();
    paintStroke(m_canvas, -100);
    const LayerPixels both(m_canvas, m_layer);
    ASSERT_FALSE(shape == empty);
    ASSERT_FALSE(both == shape);
    // As the canvas view of a reopened document registers it: the plug-in has not run on this canvas.
    ASSERT_EQ(XRD_RegisterPlugin(m_canvas, m_record, view()), 0);
    // Each press names the snapshot the layer must equal afterwards. The pointers refer to the
    // locals above, which outlive the loop.
    struct Press {
        const char* what;
        bool undo;
        const LayerPixels* picture;
    };
    const Press presses[] = {
        {"undo the stroke", true, &shape},  {"undo the shape", true, &empty}, {"redo the shape", false, &shape},
        {"redo the stroke", false, &both},  {"undo the stroke again", true, &shape},
        {"undo the shape again", true, &empty},
    };
    for (const Press& p : presses) {
        view()->makeCurrent();
        // The return value is checked too, so a press that reports failure is noticed even if the
        // picture happens to match.
        EXPECT_EQ(p.undo ? XRD_UndoStroke(m_canvas) : XRD_RedoStroke(m_canvas), 0) << p.what;
        EXPECT_TRUE(LayerPixels(m_canvas, m_layer) == *p.picture) << p.what;
    }
    EXPECT_EQ(XRD_UnregisterPlugin(m_canvas, "DrawGraphic"), 0);
}

} // namespace
