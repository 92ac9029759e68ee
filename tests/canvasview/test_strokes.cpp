// Strokes from injected drags: what the engine is sent, what the frame shows, what the document keeps.
#include "CanvasViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace canvasview_test;

namespace {

// Paints with injected drags and compares three results: the stroke rows in the document, pixels
// of the shown frame and the notification that reloads a layer's row. An accepted drag writes a
// begin row, one row per point and an end row at once, while the reload waits for a frame drawn
// with the pen up; tests that check paint or a reload therefore call showFrame first. A point's
// row holds its class in column 0, x and y in 1 and 2 and the pressure in 3.
constexpr double kStrokeBegin = 10, kStrokePoint = 5, kStrokeEnd = 11;
const uint32_t kWhite = tavrin::test::rgba(255, 255, 255, 255);

bool reddish(uint32_t pixel)
{
    // Red sits in the lowest byte. White fails the test through its green and blue of 255, so an
    // unpainted pixel does not count.
    const int r = pixel & 0xFF, g = pixel >> 8 & 0xFF, b = pixel >> 16 & 0xFF;
    return r > 150 && g < 100 && b < 100;
}

class Strokes : public CanvasViewTest {
protected:
    // Horizontal drag at GL row y from x0 to x1 in steps of 20.
    static std::vector<std::pair<float, float>> line(float x0, float x1, float y)
    {
        std::vector<std::pair<float, float>> points;
        // The end is included: 300 to 500 gives 11 points and 300 to 400 gives 6. Multiples of 20
        // are exact as floats here, so no rounding drops the last one.
        for (float x = x0; x <= x1; x += 20)
            points.push_back({x, y});
        return points;
    }
    // Rows of other classes are left out, so that a point's index follows from its place in the
    // drag.
    std::vector<std::vector<double>> strokeEvents()
    {
        std::vector<std::vector<double>> rows;
        for (const auto& row : documentEvents())
            if (row[0] == kStrokeBegin || row[0] == kStrokePoint || row[0] == kStrokeEnd)
                rows.push_back(row);
        return rows;
    }
    int eventCount() { return static_cast<int>(documentEvents().size()); }
};

TEST_F(Strokes, ADragPaintsAlongItsPathAndTheDocumentKeepsItsPoints)
{
    m_view->setCurrentColor(255, 0, 0);
    const auto points = line(300, 500, 400);
    std::vector<float> pressures;
    for (size_t i = 0; i < points.size(); ++i)
        pressures.push_back(0.3f + 0.05f * float(i));
    drag(points, pressures);
    showFrame();
    for (float x = 320; x <= 480; x += 40)
        EXPECT_TRUE(reddish(m_host->pixel(int(x), 400))) << "no paint at " << x;
    EXPECT_EQ(m_host->pixel(400, 150), kWhite);
    EXPECT_EQ(m_host->pixel(200, 400), kWhite);

    const auto events = strokeEvents();
    // The 11 points stand between one begin row and one end row, 13 in all, which is why point i
    // is found at row i + 1.
    ASSERT_EQ(events.size(), points.size() + 2);
    EXPECT_EQ(events.front()[0], kStrokeBegin);
    EXPECT_EQ(events.back()[0], kStrokeEnd);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& e = events[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(e[0], kStrokePoint);
        // 800 x 600 at 100 %: one point is one logical pixel, the centre of the view logical (0, 0).
        EXPECT_EQ(e[1], points[i].first - 400);
        EXPECT_EQ(e[2], 300 - points[i].second);
        // The release keeps the pressure of the sample before it: with values from 0.3 to 0.8 the
        // last row holds 0.75.
        const float expected = i + 1 == points.size() ? pressures[i - 1] : pressures[i];
        EXPECT_FLOAT_EQ(float(e[3]), expected);
        if (i == 0) {
            // Column 4 tells the places in a stroke apart: 5.1 at the press, -1 at the release and
            // a positive value in between.
            EXPECT_FLOAT_EQ(float(e[4]), 5.1f);
        } else if (i + 1 == points.size()) {
            EXPECT_EQ(e[4], -1.0);
        } else {
            EXPECT_GT(e[4], 0.0);
        }
    }
    EXPECT_EQ(posts("notificationTableViewReloadCell"), (std::vector<std::string>{"0"}));
}

TEST_F(Strokes, AMouseStrokeHasPressureOneHalfAtEveryPoint)
{
    drag(line(300, 400, 300));
    int points = 0;
    for (const auto& e : strokeEvents()) {
        if (e[0] != kStrokePoint)
            continue;
        ++points;
        EXPECT_FLOAT_EQ(float(e[3]), 0.5f);
    }
    EXPECT_EQ(points, 6);
}

TEST_F(Strokes, TheRowOfTheActiveLayerIsCountedFromTheTop)
{
    const int bottom = XRD_Layer_GetActive(canvas());
    XRD_Layer_Add(canvas(), 1);
    XRD_Layer_Add(canvas(), 2);
    // Makes the stroke fall on the bottom of three layers, which is row 2 when the top one is row
    // 0.
    XRD_Layer_SetActive(canvas(), bottom);
    clearPosts();
    drag(line(300, 400, 300));
    showFrame();
    EXPECT_EQ(posts("notificationTableViewReloadCell"), (std::vector<std::string>{"2"}));
}

// The release queues the stroke's end before any frame runs; the layer table's row, whose picture waits for the
// GL work before it, is shown anew by a frame once the pen is up, so a stroke begun meanwhile holds it back.
TEST_F(Strokes, TheReleaseQueuesTheEndAndAFrameWithThePenUpReloadsTheRow)
{
    clearPosts();
    drag(line(300, 400, 300));
    auto strokes = strokeEvents();
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.back()[0], kStrokeEnd);
    EXPECT_TRUE(posts("notificationTableViewReloadCell").empty());

    m_host->touchBegin(300, 200);
    showFrame();
    EXPECT_TRUE(posts("notificationTableViewReloadCell").empty()) << "reloaded with the pen down";
    m_host->touchMove(340, 200);
    m_host->touchEnd(380, 200);
    strokes = strokeEvents();
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.back()[0], kStrokeEnd);
    EXPECT_EQ(std::count_if(strokes.begin(), strokes.end(), [](const auto& e) { return e[0] == kStrokeEnd; }), 2);
    EXPECT_TRUE(posts("notificationTableViewReloadCell").empty());
    showFrame();
    // Two strokes have ended since the posts were cleared, yet the row is reloaded once.
    EXPECT_EQ(posts("notificationTableViewReloadCell"), (std::vector<std::string>{"0"}));
    showFrame();
    EXPECT_EQ(posts("notificationTableViewReloadCell").size(), 1u) << "reloaded again without a stroke";
}

TEST_F(Strokes, NeedSaveFollowsTheEngineRecord)
{
    EXPECT_FALSE(m_view->doesNeedSave());
    drag(line(300, 400, 300));
    EXPECT_TRUE(m_view->doesNeedSave());
    // Clearing the flag takes the present record as the saved one; a later change of it raises the
    // need again.
    m_view->setNeedSave(false);
    EXPECT_FALSE(m_view->doesNeedSave());
    // An undo is a change of the record though no stroke came through the view.
    XRD_UndoStroke(canvas());
    EXPECT_TRUE(m_view->doesNeedSave());
    m_view->setNeedSave(false);
    m_view->setNeedSave(true);
    EXPECT_TRUE(m_view->doesNeedSave());
}

TEST_F(Strokes, TheEraserRemovesPaintAndTheImageToolPaints)
{
    m_view->setCurrentColor(255, 0, 0);
    drag(line(300, 500, 300));
    showFrame();
    ASSERT_TRUE(reddish(m_host->pixel(400, 300)));
    m_view->setTavrinState(kTavrinStateEraser);
    m_view->setBrush("eraser_1");
    m_view->setBrushProperty(3, std::log(30.0f));
    // The eraser runs 20 pixels past both ends of the red line, so the checked middle lies well
    // within its path.
    drag(line(280, 520, 300));
    showFrame();
    EXPECT_EQ(m_host->pixel(400, 300), kWhite);

    m_view->setTavrinState(kTavrinStateImage);
    m_view->setBrush("brush_1");
    // No colour is set again: the red chosen at the start outlasts the change to the eraser and
    // back.
    drag(line(300, 500, 200));
    showFrame();
    EXPECT_TRUE(reddish(m_host->pixel(400, 200)));
}

TEST_F(Strokes, ARefusedLayerShowsItsMessageAndTheWholeGestureDoesNothing)
{
    struct Case {
        const char* what;
        const char* message;
        const char* informative;
    };
    // The message comes first, the informative text after it, as the hidden layer's warning of the transform.
    for (const Case& c : {Case{"hidden", "The current layer is hidden", "Please set the layer visible!"},
                          Case{"text", "The current layer is Text Layer", "Plese choose the painting layer!"}}) {
        SCOPED_TRACE(c.what);
        m_view->newImage();
        if (std::string(c.what) == "hidden")
            XRD_Layer_SetVisible(canvas(), XRD_Layer_GetActive(canvas()), 0);
        else
            XRD_Layer_Add2(canvas(), 1, 1);
        // The setup changes a layer, so it is marked as saved; a need to save found after the drag
        // could then come only from the drag.
        m_view->setNeedSave(false);
        showFrame();
        const uint32_t before = m_host->pixel(400, 300);
        const int events = eventCount();
        clearPosts();
        const size_t shown = messages().size();
        drag(line(300, 500, 300), {0.9f, 0.9f, 0.9f});
        showFrame();
        // Eleven points give one message: the refusal at the press holds for the rest of the
        // gesture.
        ASSERT_EQ(messages().size(), shown + 1);
        EXPECT_EQ(messages().back(), (std::pair<std::string, std::string>{c.message, c.informative}));
        EXPECT_EQ(eventCount(), events);
        EXPECT_FALSE(m_view->doesNeedSave());
        EXPECT_EQ(m_host->pixel(400, 300), before);
        EXPECT_TRUE(posts("notificationTableViewReloadCell").empty());
    }
}

} // namespace
