// Pan and zoom: the conversions between logical canvas points and view-window points over the displayed
// rect, the target rect a move reports at once, and that every frame after any mix of moves and refreshes
// shows what a fresh full refresh of the same view shows.
#include "ViewTestKit.h"

#include "CPaintCanvas.h"
#include "TRContextCell.h"

#include <cmath>
#include <functional>

using viewtest::PaintRow;

namespace {

// Drives pan and zoom through the library's calls and checks both the numbers and the pixels. A
// move sets the target rect at once, while the conversions and the sharp picture follow only when
// a refresh completes, so the tests wait for a refresh wherever they need the displayed rect to be
// settled. Frames are compared with those of a newly opened canvas, or with the earlier picture
// stretched to the new view.
class ViewGeometry : public viewtest::ViewTest {};

// A displayed rect stretched over a square canvas whose centre is the centre of the window, and
// points worked out by hand for it. Width and height scale separately, and the window's y runs up
// while the logical y runs down.
struct ConversionCase {
    const char* name;
    XR_RECT displayed;
    int canvas;
    int windowW;
    int windowH;
    // View-window points (y up) and the logical points they stand for.
    std::vector<std::pair<trpoint, trpoint>> pairs;
};

TEST_F(ViewGeometry, ConversionsFollowTheDisplayedRectAndTheWindowOffset)
{
    // In the second case the canvas overhangs the window: its left edge is at (1000 - 2048) / 2 =
    // -524 and its top at (700 + 2048) / 2 = 1374, which stand for (-1024, -1024). In the third,
    // 512 pixels of height show 256 points, so the vertical zoom is twice the horizontal one.
    const ConversionCase cases[] = {
        {"the application's open view", {-1024, -1024, 2048, 2048}, 2048, 2048, 2048,
         {{{1024, 1024}, {0, 0}}, {{0, 2048}, {-1024, -1024}}, {{2048, 0}, {1024, 1024}}}},
        {"a window smaller than the canvas", {-1024, -1024, 2048, 2048}, 2048, 1000, 700,
         {{{500, 350}, {0, 0}}, {{-524, 1374}, {-1024, -1024}}}},
        {"zoomed in, a wider window", {-256, -128, 512, 256}, 512, 800, 600,
         {{{400, 300}, {0, 0}}, {{144, 556}, {-256, -128}}, {{656, 44}, {256, 128}}}},
        {"zoomed out, off centre", {100, -300, 1024, 1024}, 512, 512, 512,
         {{{256, 256}, {612, 212}}, {{0, 512}, {100, -300}}}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, which works because the loop takes the case
        // by reference. It gives each case a file of its own.
        const std::string path = Doc(std::string("conv") + std::to_string(&c - cases) + ".trdb", "");
        TRContext* h = Open(path, c.displayed, c.canvas, c.canvas);
        ASSERT_NE(h, nullptr);
        // Conversions use the displayed rect, so the first refresh has to be finished before any
        // point is converted.
        XRD_WaitRefreshed2(h);
        ASSERT_EQ(XRD_Set_ViewWindowSize(h, c.windowW, c.windowH), 0);
        for (const auto& [view, logical] : c.pairs) {
            // The conversion overwrites its argument, so each direction gets its own copy and the
            // expected values stay intact.
            trpoint p = view;
            ASSERT_EQ(XRD_ConvertViewToLogical(h, &p), 0);
            EXPECT_NEAR(p.x, logical.x, 1e-3) << view.x << "," << view.y;
            EXPECT_NEAR(p.y, logical.y, 1e-3) << view.x << "," << view.y;
            trpoint q = logical;
            ASSERT_EQ(XRD_ConvertLogicalToView(h, &q), 0);
            EXPECT_NEAR(q.x, view.x, 1e-3) << logical.x << "," << logical.y;
            EXPECT_NEAR(q.y, view.y, 1e-3) << logical.x << "," << logical.y;
        }
        // Round trips over the whole window and beyond it.
        for (float x = -300.5f; x < float(c.windowW) + 300; x += 97.25f)
            for (float y = -211.75f; y < float(c.windowH) + 300; y += 89.5f) {
                trpoint p{x, y};
                XRD_ConvertViewToLogical(h, &p);
                XRD_ConvertLogicalToView(h, &p);
                EXPECT_NEAR(p.x, x, 1e-3);
                EXPECT_NEAR(p.y, y, 1e-3);
            }
        Close(h);
    }
}

TEST_F(ViewGeometry, AMoveReportsItsTargetAtOnceWhileConversionsWaitForTheRefresh)
{
    const std::string path = Doc("move.trdb", "");
    const XR_RECT start{-256, -256, 512, 512};
    TRContext* h = Open(path, start);
    ASSERT_NE(h, nullptr);
    XRD_WaitRefreshed2(h);
    // A window as large as the canvas has no centring offset, which leaves only the rect and its
    // scale in the numbers below.
    XRD_Set_ViewWindowSize(h, kSide, kSide);
    const XR_RECT target{300, -1000, 256, 128};
    ASSERT_EQ(XRD_MoivingToPos(h, target), 0);
    int x = 0, y = 0, w = 0, hh = 0;
    XRD_GetPos(h, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({300, -1000, 256, 128}));
    // The top left corner of the window. It still stands for the corner of the starting rect,
    // although the position reported above is already the new one.
    trpoint p{0, 512};
    XRD_ConvertViewToLogical(h, &p);
    EXPECT_NEAR(p.x, -256, 1e-3) << "the conversion moved before the picture did";
    EXPECT_NEAR(p.y, -256, 1e-3);
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    p = trpoint{0, 512};
    XRD_ConvertViewToLogical(h, &p);
    EXPECT_NEAR(p.x, 300, 1e-3);
    EXPECT_NEAR(p.y, -1000, 1e-3);
    // The opposite corner shows that the size was taken over along with the position: 300 + 256 =
    // 556 and -1000 + 128 = -872.
    p = trpoint{512, 0};
    XRD_ConvertViewToLogical(h, &p);
    EXPECT_NEAR(p.x, 556, 1e-3);
    EXPECT_NEAR(p.y, -872, 1e-3);
    XRD_GetPos(h, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({300, -1000, 256, 128}));

    // Empty rects are refused and change nothing.
    for (XR_RECT bad : {XR_RECT{0, 0, 0, 100}, XR_RECT{0, 0, 100, -5}})
        EXPECT_EQ(XRD_MoivingToPos(h, bad), -1);
    // Read back after the refusals, because the target would change at once if one of them had
    // been accepted.
    XRD_GetPos(h, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({300, -1000, 256, 128}));
    EXPECT_EQ(XRD_MoivingToPos(nullptr, target), -1);
    EXPECT_EQ(XRD_GetPos(nullptr, &x, &y, &w, &hh), -1);
}

// Three layers with the middle one active, each with cells in other places, so a layer left showing the old
// view or drawn twice shows in the frame.
std::string ThreeLayers(const std::string& extra = "")
{
    return PaintRow(1, 1.0, 1, 0, 0, 255, 0) + PaintRow(2, 2.0, 1, 0, 0, 255, 1) + PaintRow(3, 3.0, 1, 0, 0, 200, 0) + extra;
}

// Needs the database to exist and must run before the canvas opens it. The cells span columns and
// rows -6 to 5, points -384 to 383, so the view that starts at -400 also shows a strip with no
// cells.
void FillThreeLayers(const std::string& path)
{
    tavrin::test::RawDb db(path);
    for (int cy = -6; cy <= 5; ++cy)
        for (int cx = -6; cx <= 5; ++cx) {
            // A checkerboard. Comparing the remainder with zero works for negative sums as well; a
            // comparison with 1 would miss them, since -3 % 2 is -1.
            if ((cx + cy) % 2 == 0)
                db.InsertCell(1, cx, cy, 1, viewtest::DrawCell([&](int col, int row) {
                                  return viewtest::Pack(200, (col * 4) & 255, (row * 4) & 255, 255);
                              }));
            if (cx % 3 == 0)
                db.InsertCell(2, cx, cy, 2, viewtest::DrawCell([&](int col, int) {
                                  // Both halves are translucent, so a layer drawn twice gives a
                                  // visibly denser colour than one drawn once.
                                  return col < 32 ? viewtest::Pack(0, 0, 180, 180) : viewtest::Pack(0, 90, 0, 90);
                              }));
            if (cy % 2 == 0)
                db.InsertCell(3, cx, cy, 3, viewtest::DrawCell([&](int, int row) {
                                  return viewtest::Pack(row * 2, row * 2, row * 2, row * 4 > 255 ? 255 : row * 4);
                              }));
        }
}

TEST_F(ViewGeometry, EveryFrameAfterMovesAndRefreshesEqualsAFreshFullRefresh)
{
    const XR_RECT v0{-256, -256, 512, 512}, v1{-128, -320, 512, 512}, v2{-400, -100, 256, 256};
    struct Case {
        // The steps capture the rects by reference, which is fine because they run while the
        // test's own variables exist.
        const char* name;
        std::function<void(TRContext*)> steps;
        // The view the steps end in, which is also the one the fresh canvas is opened at; the two
        // have to be changed together.
        XR_RECT final;
    };
    const Case cases[] = {
        {"move, active layer", [&](TRContext* h) {
             XRD_MoivingToPos(h, v1);
             // Only the active layer is asked for, yet the layers above and below have to follow
             // the move as well.
             XRD_StartRefreshingActiveLayer(h);
         }, v1},
        {"move, full refresh done, move, active layer", [&](TRContext* h) {
             XRD_MoivingToPos(h, v1);
             XRD_StartRefreshing(h);
             XRD_WaitRefreshed2(h);
             XRD_MoivingToPos(h, v2);
             XRD_StartRefreshingActiveLayer(h);
         }, v2},
        {"move during a refresh, active layer", [&](TRContext* h) {
             XRD_MoivingToPos(h, v1);
             XRD_StartRefreshing(h);
             // The second move comes with no wait after the first refresh was started, so that
             // refresh may still be working for a view that is no longer wanted.
             XRD_MoivingToPos(h, v2);
             XRD_StartRefreshingActiveLayer(h);
         }, v2},
        {"move, frames, full refresh, active layer at once", [&](TRContext* h) {
             XRD_MoivingToPos(h, v2);
             for (int i = 0; i < 3; ++i)
                 XRD_CanvasDisplayPrepare(h);
             XRD_StartRefreshing(h);
             XRD_StartRefreshingActiveLayer(h);
         }, v2},
        {"move once the active layer is done and the layer above still loads", [&](TRContext* h) {
             XRD_MoivingToPos(h, v1);
             XRD_StartRefreshing(h);
             // Each prepared frame moves the refresh along. The upper bound ends the loop if the
             // running state never changes, so the test fails or goes on instead of hanging.
             for (int i = 0; i < 100000 && CanvasFromHandle(h)->GetRefreshState() == REFRESH_RUNNING; ++i)
                 XRD_CanvasDisplayPrepare(h);
             XRD_MoivingToPos(h, v2);
             XRD_StartRefreshing(h);
             XRD_CanvasDisplayPrepare(h);
             XRD_StartRefreshingActiveLayer(h);
         }, v2},
        {"move there and back, active layer", [&](TRContext* h) {
             XRD_MoivingToPos(h, v1);
             // The target is back where it started, so nothing of the view in between may remain
             // on the screen.
             XRD_MoivingToPos(h, v0);
             XRD_StartRefreshingActiveLayer(h);
         }, v0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string("stack") + std::to_string(&c - cases) + ".trdb", ThreeLayers());
        FillThreeLayers(path);
        TRContext* h = Open(path, v0);
        ASSERT_NE(h, nullptr);
        // Completes the picture of the starting view, so the steps begin with layers that hold old
        // content to be replaced.
        Frame(h);
        c.steps(h);
        const auto shown = Frame(h);
        // Closed before the same file is opened again, so the reference comes from a canvas that
        // shares no state with this one.
        Close(h);
        TRContext* fresh = Open(path, c.final);
        ASSERT_NE(fresh, nullptr);
        const auto expected = Frame(fresh);
        Close(fresh);
        size_t differing = 0;
        // Compared without tolerance, since both frames come from the same drawing code at the
        // same view.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                differing += At(shown, x, y) != At(expected, x, y);
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(ViewGeometry, WhileTheViewMovesTheOldPictureIsShownScaledAroundTheNewCentre)
{
    const std::string path = Doc("scaled.trdb", ThreeLayers());
    FillThreeLayers(path);
    const XR_RECT v0{-256, -256, 512, 512};
    TRContext* h = Open(path, v0);
    ASSERT_NE(h, nullptr);
    const auto before = Frame(h);
    // Half the width and height around the same centre: the old picture at twice its size.
    ASSERT_EQ(XRD_MoivingToPos(h, XR_RECT{-128, -128, 256, 256}), 0);
    // Taken before any refresh for the new rect, as a finished refresh would replace the stretched
    // picture with a sharp one.
    const auto moving = Frame(h, false);
    // Each shown pixel lies between the old pixels around the point it magnifies (linear sampling).
    size_t off = 0;
    for (int y = 8; y < kSide - 8; y += 7)
        for (int x = 8; x < kSide - 8; x += 7) {
            // The new view is the middle half of the old one, so it begins a quarter of the way in
            // and advances half a pixel for each shown pixel. Pixel 100 comes from 128 + 50 = 178:
            // both stand for point -78.
            const int sx = kSide / 4 + x / 2, sy = kSide / 4 + y / 2;
            const uint32_t shown = At(moving, x, y);
            for (int c = 0; c < 4; ++c) {
                // The range over the 3 x 3 old pixels around the source holds whatever linear
                // sampling can mix from them. The exact weights are then not needed, and two
                // levels cover rounding.
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int v = viewtest::Channel(At(before, sx + dx, sy + dy), c);
                        lo = std::min(lo, v), hi = std::max(hi, v);
                    }
                const int v = viewtest::Channel(shown, c);
                if (v < lo - 2 || v > hi + 2) {
                    ++off;
                    // Leaves the channel loop, so a pixel wrong in several channels counts once.
                    break;
                }
            }
        }
    EXPECT_EQ(off, 0u) << "the moving view does not show the old picture scaled";
}

TEST_F(ViewGeometry, TheTransformControllerIsDrawnOverThePictureWhileShown)
{
    TRContext* h = Open(Doc("controller.trdb", ""), XR_RECT{-256, -256, kSide, kSide});
    ASSERT_NE(h, nullptr);
    // The reference without the controller; the painting is empty, so any change in later frames
    // comes from the controller.
    const auto plain = Frame(h);
    trpoint corners[4] = {{100, 100}, {400, 100}, {400, 400}, {100, 400}};
    trpoint centre{250, 250};
    ASSERT_EQ(XRD_SetTransformContorllerPoints(h, 1, corners, &centre, 2), 0);
    const auto shown = Frame(h);
    EXPECT_TRUE(shown != plain) << "the controller was not drawn";
    EXPECT_TRUE(Frame(h) == shown) << "the controller is drawn differently from frame to frame";
    // Hiding takes null points, whereas showing without corners is refused below and must leave
    // the controller hidden.
    ASSERT_EQ(XRD_SetTransformContorllerPoints(h, 0, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(Frame(h) == plain);
    EXPECT_EQ(XRD_SetTransformContorllerPoints(h, 1, nullptr, &centre, 0), -1);
    EXPECT_TRUE(Frame(h) == plain);
}

}  // namespace
