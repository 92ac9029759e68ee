// Moving a layer by a drag and transforming it with the controller's handles: the geometry of corner and edge
// drags, rotations and the solve; handles under zoom and pan; the pending transform's question; applying
// against the engine's own apply of the same matrix; undo; hidden and empty layers.
#include "LayerTableFixture.h"

#include <cmath>

using namespace canvasview_test;
using namespace cocos2d;

namespace {

// Both colours are opaque, so what is read back from the window can be compared exactly, without
// blending. White is what shows where no layer covers the canvas.
const uint32_t kRed = tavrin::test::rgba(220, 0, 0, 255);
const uint32_t kWhite = tavrin::test::rgba(255, 255, 255, 255);

// Two failed copies of the same size would compare equal, so a test has to check the result of at
// least one of them before it relies on the comparison.
struct Pixels {
    int result = -1;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> data;
    bool operator==(const Pixels& o) const
    {
        return result == o.result && width == o.width && height == o.height && data == o.data;
    }
};

class Transform : public LayerTableTest {
protected:
    // At 100 % one logical pixel is one point; logical (0, 0) is the window centre.
    static CCPoint gl(CCPoint logical) { return CCPoint(512 + logical.x, 384 - logical.y); }
    // The width and height go in as the room in the buffer, 1024 x 1024, and come back as the size
    // of the picture. The data is then cut to that size, or to nothing on failure, so that a
    // comparison never includes unused buffer space.
    Pixels copyOut(int layer)
    {
        Pixels p;
        p.width = p.height = 1024;
        p.data.assign(size_t(1024) * 1024 * 4, 0);
        p.result = XRD_Layer_CopyToImageBuf(canvas(), layer, p.data.data(), &p.width, &p.height);
        p.data.resize(p.result == 0 ? size_t(p.width) * size_t(p.height) * 4 : 0);
        return p;
    }
    // The stop halfway gives the view two moves, so an error in adding up successive moves would
    // show. With equal ends it is a click with moves of no length.
    void dragGL(CCPoint from, CCPoint to)
    {
        m_host->touchBegin(from.x, from.y);
        m_host->touchMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        m_host->touchMove(to.x, to.y);
        m_host->touchEnd(to.x, to.y);
    }
    // Takes the index of a controller point, 0 to 3 for the corners, not the number of a handle:
    // corner 2 is handle 4.
    CCPoint handleGL(int corner) { return m_view->ConvertCanvasToCocos2dx(m_view->transformPoints()[corner]); }
    // Counts the rows of the document's event list whose first column is 10. Tests compare the
    // count before and after, since applying a transform is expected to add exactly one.
    int transformEvents()
    {
        int n = 0;
        for (const auto& row : documentEvents())
            n += row[0] == 10;
        return n;
    }
    static void expectPoint(CCPoint actual, CCPoint expected, const char* what)
    {
        EXPECT_NEAR(actual.x, expected.x, 0.01) << what;
        EXPECT_NEAR(actual.y, expected.y, 0.01) << what;
    }
};

} // namespace

TEST(TransformGeometry, HandleDragsKeepTheParallelogramAndTheSolveReproducesItsCorners)
{
    // The corners run from the top left down and around: top left, bottom left, bottom right, top
    // right, with y downwards. The fifth point is the centre.
    const CCPoint rect[5] = {CCPoint(0, 0), CCPoint(0, 50), CCPoint(100, 50), CCPoint(100, 0), CCPoint(50, 25)};
    struct Case {
        const char* what;
        bool corner;
        int index;  // corner k or edge m
        float dx, dy;
        CCPoint expected[4];
    };
    const Case cases[] = {
        {"corner 2 by (+50, +25)", true, 2, 50, 25,
         {CCPoint(0, 0), CCPoint(0, 75), CCPoint(150, 75), CCPoint(150, 0)}},
        {"corner 0 by (-10, -20)", true, 0, -10, -20,
         {CCPoint(-10, -20), CCPoint(-10, 50), CCPoint(100, 50), CCPoint(100, -20)}},
        {"edge 0 (corners 0 and 1) by (-20, 0)", false, 0, -20, 0,
         {CCPoint(-20, 0), CCPoint(-20, 50), CCPoint(100, 50), CCPoint(100, 0)}},
        {"edge 1 (corners 1 and 2) by (0, +30)", false, 1, 0, 30,
         {CCPoint(0, 0), CCPoint(0, 80), CCPoint(100, 80), CCPoint(100, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the untouched rectangle, because the functions below write only two corners
        // each and the others have to keep their places.
        CCPoint moved[4] = {rect[0], rect[1], rect[2], rect[3]};
        if (c.corner) {
            moved[c.index] = CCPoint(rect[c.index].x + c.dx, rect[c.index].y + c.dy);
            // The dragged corner is set by the caller; the function works out its two neighbours,
            // and + 3 is one step back modulo 4. For corner 2 moved to (150, 75), corner 3 follows
            // in x to (150, 0) and corner 1 in y to (0, 75), while corner 0 stays.
            DrawView::GetNewPoint(rect, c.index, c.dx, c.dy, moved[(c.index + 1) % 4], moved[(c.index + 3) % 4]);
        } else {
            // An edge takes both its ends along, corners m and m + 1, so here the function writes
            // all that changes: edge 1 by (0, +30) puts corners 1 and 2 at y = 80.
            DrawView::GetNewPoint2(rect, c.index, c.dx, c.dy, moved[c.index], moved[(c.index + 1) % 4]);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(moved[i].x, c.expected[i].x, 1e-4) << "corner " << i;
            EXPECT_NEAR(moved[i].y, c.expected[i].y, 1e-4) << "corner " << i;
        }
        const DrawViewAffine t = DrawView::GetTransformPoints3(rect, moved);
        EXPECT_TRUE(t.consistent);
        for (int i = 0; i < 4; ++i) {
            // The order of the coefficients matters: x' = a x + c y + tx and y' = b x + d y + ty.
            // Swapping b and c would go unnoticed with these cases, where both are 0, but would
            // turn a rotation the other way.
            EXPECT_NEAR(t.a * rect[i].x + t.c * rect[i].y + t.tx, moved[i].x, 1e-3) << "corner " << i;
            EXPECT_NEAR(t.b * rect[i].x + t.d * rect[i].y + t.ty, moved[i].y, 1e-3) << "corner " << i;
        }
    }
    // The same shape as in the first case, now checked by its numbers: 100 becomes 150 and 50
    // becomes 75, so both scales are 1.5 with nothing else involved.
    const CCPoint scaled[4] = {CCPoint(0, 0), CCPoint(0, 75), CCPoint(150, 75), CCPoint(150, 0)};
    const DrawViewAffine t = DrawView::GetTransformPoints3(rect, scaled);
    EXPECT_NEAR(t.a, 1.5, 1e-5);
    EXPECT_NEAR(t.d, 1.5, 1e-5);
    EXPECT_NEAR(t.b, 0, 1e-5);
    EXPECT_NEAR(t.c, 0, 1e-5);
    EXPECT_NEAR(t.tx, 0, 1e-5);
    EXPECT_NEAR(t.ty, 0, 1e-5);
    // A sheared fourth point and a collapsed controller have no transform.
    const CCPoint skewed[4] = {CCPoint(0, 0), CCPoint(0, 50), CCPoint(100, 50), CCPoint(120, 0)};
    EXPECT_FALSE(DrawView::GetTransformPoints3(rect, skewed).consistent);
    // With all the starting points in one place there is no area to map from, so the solve has to
    // report this instead of dividing by zero.
    const CCPoint collapsed[4] = {CCPoint(5, 5), CCPoint(5, 5), CCPoint(5, 5), CCPoint(5, 5)};
    EXPECT_FALSE(DrawView::GetTransformPoints3(collapsed, scaled).consistent);
}

TEST_F(Transform, ADragOfTenPointsMovesTheLayerAndOneUndoPutsItBack)
{
    const int layer = paintedLayer(0, 0, 100, 50, kRed);
    m_view->setTavrinState(kTavrinStateLayerPos);
    showFrame();
    // The two probes change places. The layer covers x 0 to 100 and y 0 to 50; ten points right
    // and ten up make that 10 to 110 and -10 to 40. So (5, 45) is uncovered and (105, -5) covered.
    EXPECT_EQ(m_host->pixel(int(gl({5, 45}).x), int(gl({5, 45}).y)), kRed);
    EXPECT_EQ(m_host->pixel(int(gl({105, -5}).x), int(gl({105, -5}).y)), kWhite);
    const std::vector<uint8_t> before = m_host->target().readPixels();
    int ox = -1, oy = -1;
    XRD_Layer_GetOffset(canvas(), layer, &ox, &oy);

    dragGL(gl({50, 25}), CCPoint(gl({50, 25}).x + 10, gl({50, 25}).y + 10));
    int nx = 0, ny = 0;
    XRD_Layer_GetOffset(canvas(), layer, &nx, &ny);
    EXPECT_EQ(nx, ox + 10);
    // Window y runs up and layer y runs down, so a drag up lowers the offset.
    EXPECT_EQ(ny, oy - 10);
    showFrame();
    EXPECT_EQ(m_host->pixel(int(gl({5, 45}).x), int(gl({5, 45}).y)), kWhite);
    EXPECT_EQ(m_host->pixel(int(gl({105, -5}).x), int(gl({105, -5}).y)), kRed);

    m_view->onUndo();
    XRD_Layer_GetOffset(canvas(), layer, &nx, &ny);
    EXPECT_EQ(nx, ox);
    EXPECT_EQ(ny, oy);
    XRD_StartRefreshing(canvas());
    showFrame();
    // The whole window is compared, not only the two probes, so a strip left unrefreshed at the
    // old or new place would show too.
    EXPECT_EQ(m_host->target().readPixels(), before);
}

TEST_F(Transform, AutoSelectionActivatesTheTopmostLayerUnderThePointAndMovesIt)
{
    const int left = paintedLayer(0, 0, 100, 50, kRed);
    const int right = paintedLayer(200, 0, 100, 50, kRed);
    // Lies wholly within the layer before it, so the touched point (240, 20) is inside both and
    // only their order decides.
    const int over = paintedLayer(220, 10, 40, 20, tavrin::test::rgba(0, 0, 200, 255));
    XRD_Layer_SetActive(canvas(), left);
    m_view->setTavrinState(kTavrinStateLayerPos);
    m_view->LayerPos_EnableAutoSlectLayer(true);
    // Another layer is active at this moment; the same drag has to select the new one and move it,
    // without a separate click first.
    dragGL(gl({240, 20}), CCPoint(gl({240, 20}).x + 4, gl({240, 20}).y));
    EXPECT_EQ(activeLayer(), over);
    int x = 0, y = 0;
    XRD_Layer_GetOffset(canvas(), over, &x, &y);
    EXPECT_EQ(x, 4);
    XRD_Layer_GetOffset(canvas(), right, &x, &y);
    EXPECT_EQ(x, 0);
    // Off every layer nothing is selected; without auto-selection the active layer moves.
    dragGL(gl({500, 300}), gl({500, 300}));
    EXPECT_EQ(activeLayer(), over);
    m_view->LayerPos_EnableAutoSlectLayer(false);
    // The point is on the first layer, yet the active one moves: its 4 from before and 6 now give
    // the 10 checked below.
    dragGL(gl({50, 25}), CCPoint(gl({50, 25}).x + 6, gl({50, 25}).y));
    EXPECT_EQ(activeLayer(), over);
    XRD_Layer_GetOffset(canvas(), over, &x, &y);
    EXPECT_EQ(x, 10);
}

TEST_F(Transform, AHiddenLayerRefusesMovesAndTransformsWithTheWarning)
{
    const int layer = paintedLayer(0, 0, 100, 50, kRed);
    XRD_Layer_SetVisible(canvas(), layer, 0);
    for (tagTavrinState state : {kTavrinStateLayerPos, kTavrinStateTransform}) {
        SCOPED_TRACE(int(state));
        m_view->setTavrinState(state);
        // Both counts are taken after the tool is chosen and the layer hidden, so only what the
        // drag causes is measured.
        const size_t events = documentEvents().size();
        const size_t shown = messages().size();
        dragGL(gl({50, 25}), CCPoint(gl({50, 25}).x + 30, gl({50, 25}).y + 30));
        // One warning for the whole gesture, although it consists of a touch, two moves and a
        // release.
        ASSERT_EQ(messages().size(), shown + 1);
        EXPECT_EQ(messages().back().first, "The curent Layer is hidden");
        EXPECT_EQ(messages().back().second, "Please set the layer visible!");
        EXPECT_EQ(documentEvents().size(), events);
        EXPECT_FALSE(m_view->isTransformPending());
        int x = -1, y = -1;
        XRD_Layer_GetOffset(canvas(), layer, &x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
}

TEST_F(Transform, OpacitySetLiveAndThenRecordedIsOneUndoStep)
{
    const int layer = activeLayer();
    for (int alpha : {200, 150, 100})
        m_view->LayerPos_SetAlpha(alpha, false);
    // The recording call finds the layer at 100 but has to keep 255, the value before the first
    // live call, as the one to return to.
    m_view->LayerPos_SetAlpha(90, true);
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer), 90);
    // The live values were not recorded: one undo goes back past all of them.
    m_view->onUndo();
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer), 255);
}

TEST_F(Transform, ACornerDragAppliedMatchesTheEnginesApplyOfTheSameMatrixAndUndoesExactly)
{
    // The twin has the same paint and goes through the engine directly. The layer painted last is
    // the active one, which the controller takes up.
    const int twin = paintedLayer(0, 0, 100, 50, kRed);
    const int layer = paintedLayer(0, 0, 100, 50, kRed);
    const Pixels original = copyOut(layer);
    ASSERT_EQ(original.result, 0);
    m_view->setTavrinState(kTavrinStateTransform);
    ASSERT_TRUE(m_view->isControllerShown());
    const CCPoint* initial = m_view->initialPoints();
    int bx = 0, by = 0, bw = 0, bh = 0;
    // The expected corners come from the engine's own bounds, not from the painted 100 x 50, so
    // the test does not depend on how tightly the engine fits them.
    XRD_GetBoundRect(canvas(), layer, &bx, &by, &bw, &bh);
    expectPoint(initial[0], CCPoint(float(bx), float(by)), "corner 0 at set-up");
    expectPoint(initial[2], CCPoint(float(bx + bw), float(by + bh)), "corner 2 at set-up");

    const CCPoint grip = handleGL(2);
    // At 100 % this is 50 canvas pixels right and 25 down, as y changes sign.
    dragGL(grip, CCPoint(grip.x + 50, grip.y - 25));
    EXPECT_TRUE(m_view->isTransformPending());
    const CCPoint* points = m_view->transformPoints();
    expectPoint(points[2], CCPoint(float(bx + bw + 50), float(by + bh + 25)), "dragged corner");
    expectPoint(points[1], CCPoint(float(bx), float(by + bh + 25)), "corner 1");
    expectPoint(points[3], CCPoint(float(bx + bw + 50), float(by)), "corner 3");
    expectPoint(points[0], CCPoint(float(bx), float(by)), "opposite corner");
    // Solved before the apply, since afterwards the controller is set up afresh and the dragged
    // corners are gone.
    const DrawViewAffine t = DrawView::GetTransformPoints3(m_view->initialPoints(), points);
    ASSERT_TRUE(t.consistent);
    EXPECT_NEAR(t.a, float(bw + 50) / float(bw), 1e-4);
    EXPECT_NEAR(t.d, float(bh + 25) / float(bh), 1e-4);

    clearPosts();
    m_view->Transform_Apply();
    m_view->Transform_EnableShowController(true);
    EXPECT_FALSE(m_view->isTransformPending());
    EXPECT_EQ(posts("notificationTableViewReloadCell").size(), 1u);
    ASSERT_EQ(XRD_Layer_ApplyTransform(canvas(), twin, t.a, t.b, t.c, t.d, t.tx, t.ty), 0);
    const Pixels applied = copyOut(layer);
    const Pixels engine = copyOut(twin);
    // Without these two checks the comparison with the twin would also pass if neither layer had
    // been changed.
    EXPECT_GT(applied.width, original.width);
    EXPECT_GT(applied.height, original.height);
    EXPECT_EQ(applied.width, engine.width);
    EXPECT_EQ(applied.height, engine.height);
    EXPECT_TRUE(applied == engine);

    // The history is undone from its end, so the twin's apply, made last, has to go before the
    // layer's own can be reached.
    m_view->onUndo();  // the twin's apply
    m_view->onUndo();
    // The controller is set up again on the layer as the engine bounds it now, with nothing pending.
    XRD_GetBoundRect(canvas(), layer, &bx, &by, &bw, &bh);
    expectPoint(m_view->transformPoints()[2], CCPoint(float(bx + bw), float(by + bh)), "after undo");
    expectPoint(m_view->initialPoints()[2], CCPoint(float(bx + bw), float(by + bh)), "after undo");
    EXPECT_FALSE(m_view->isTransformPending());
    // Equal in every byte: undo has to bring back the stored picture, as scaling down again would
    // not reproduce it.
    EXPECT_TRUE(copyOut(layer) == original);
}

TEST_F(Transform, RotationsOfEitherSignArePendingAndApply)
{
    paintedLayer(0, 0, 60, 60, kRed);
    m_view->setTavrinState(kTavrinStateTransform);
    const CCPoint c = m_view->transformPoints()[4];
    const CCPoint corner0 = m_view->transformPoints()[0];
    m_view->Transform_Rotate(90, false);
    EXPECT_TRUE(m_view->isTransformPending());
    // The preview leaves the current points until it is baked.
    expectPoint(m_view->transformPoints()[0], corner0, "before baking");
    // The angle replaces the previewed one and is not added to it: the result is a quarter turn,
    // not a half. For a square from 0 to 60 with its centre at (30, 30), corner (0, 0) goes to
    // (60, 0).
    m_view->Transform_Rotate(90, true);
    // Clockwise on the screen with y down: corner 0 (top left) goes to the top right.
    expectPoint(m_view->transformPoints()[0], CCPoint(c.x + (c.y - corner0.y), c.y - (c.x - corner0.x)),
                "turned corner 0");
    expectPoint(m_view->transformPoints()[4], c, "centre");
    // Setting up the controller again drops the baked turn, so the checks below start with nothing
    // pending.
    m_view->Transform_EnableShowController(true);

    // A preview of 0 degrees changes nothing and therefore must not raise the question on leaving
    // the tool.
    m_view->Transform_Rotate(0, false);
    EXPECT_FALSE(m_view->isTransformPending());
    const int before = transformEvents();
    // A negative angle has to count as a change as well; a test for "greater than zero" would miss
    // it.
    m_view->Transform_Rotate(-30, false);
    EXPECT_TRUE(m_view->isTransformPending());
    m_view->Transform_Apply();
    EXPECT_EQ(transformEvents(), before + 1);
}

// The controller is shown even though there is nothing to transform, so the drag and the apply
// both have to cope with it and leave no event behind.
TEST_F(Transform, AnEmptyLayersControllerIsNeitherPreviewedNorApplied)
{
    m_view->setTavrinState(kTavrinStateTransform);
    EXPECT_TRUE(m_view->isControllerShown());
    const int before = transformEvents();
    dragGL(CCPoint(512, 384), CCPoint(560, 340));
    m_view->applyTransform(true);
    EXPECT_EQ(transformEvents(), before);
    EXPECT_EQ(copyOut(activeLayer()).result, -1);
    // All five points, the centre included: scaling by the size of an empty layer could divide by
    // zero and leave infinite or undefined coordinates behind.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::isfinite(m_view->transformPoints()[i].x));
        EXPECT_TRUE(std::isfinite(m_view->transformPoints()[i].y));
    }
}

TEST_F(Transform, ADragCancelledOnAOneCellLayerKeepsTheStepToRedo)
{
    // The check for an empty layer at the end of the drag must not commit the history.
    const int layer = paintedLayer(0, 0, 20, 20, kRed);
    const uint32_t blue = tavrin::test::rgba(0, 0, 200, 255);
    std::vector<uint32_t> patch(100, blue);
    ASSERT_EQ(XRD_LayerPaint_ImportImageData(canvas(), layer, reinterpret_cast<unsigned char*>(patch.data()), 10,
                                             10, 5, 5),
              0);
    // This copy is taken before the undo on purpose: it is what the redo has to bring back.
    const Pixels painted = copyOut(layer);
    // Nothing that commits between the undo and the redo: a copy-out would.
    ASSERT_EQ(XRD_UndoStroke(canvas()), 0);

    m_view->setTavrinState(kTavrinStateTransform);
    ASSERT_TRUE(m_view->isControllerShown());
    const CCPoint grip = handleGL(2);
    // A real drag is needed, because the check for an empty layer runs when it ends; a click would
    // not lead to a pending transform.
    dragGL(grip, CCPoint(grip.x + 30, grip.y - 20));
    ASSERT_TRUE(m_view->isTransformPending());
    m_view->applyTransform(false);
    EXPECT_FALSE(m_view->isTransformPending());

    // The redo succeeds only while the undone step is still in the history. Anything committed
    // during the drag or the cancel would have dropped it.
    EXPECT_EQ(XRD_RedoStroke(canvas()), 0);
    const Pixels redone = copyOut(layer);
    EXPECT_EQ(redone.result, 0);
    EXPECT_EQ(redone.data, painted.data);
}

// Corner k is handle 2k and the middle of the edge from k to k + 1 is handle 2k + 1; -1 means no
// handle. The points with an offset of 3 show that a near miss still counts.
TEST_F(Transform, HandlesFollowZoomAndPanAndTheTestPrefersCornersAndSmallerIndexes)
{
    paintedLayer(0, 0, 100, 50, kRed);
    m_view->setTavrinState(kTavrinStateTransform);
    const CCPoint* p = m_view->transformPoints();
    struct Case {
        CCPoint logical;
        int handle;
    };
    const Case cases[] = {
        {p[0], 0}, {p[1], 2}, {p[2], 4}, {p[3], 6},
        {CCPoint((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2), 1},
        {CCPoint((p[1].x + p[2].x) / 2, (p[1].y + p[2].y) / 2), 3},
        {CCPoint((p[2].x + p[3].x) / 2 + 3, (p[2].y + p[3].y) / 2), 5},
        {CCPoint((p[3].x + p[0].x) / 2, (p[3].y + p[0].y) / 2 - 3), 7},
        {CCPoint((p[0].x + p[2].x) / 2, (p[0].y + p[2].y) / 2 - 3), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_view->Transform_WhichControlPointSelected(m_view->ConvertCanvasToCocos2dx(c.logical)), c.handle)
            << c.logical.x << ", " << c.logical.y;

    m_view->zoom(CCInteger::create(200));
    const CCPoint zoomed = m_view->ConvertCanvasToCocos2dx(p[2]);
    // Doubling the zoom doubles the distance from the window centre at 512: a corner at x = 100
    // appears about 200 points to the right of it. The tolerance leaves room for whole-pixel steps
    // of the view.
    EXPECT_NEAR(zoomed.x - 512, 2 * (p[2].x - float(std::trunc(0))), 2.5);
    EXPECT_EQ(m_view->Transform_WhichControlPointSelected(zoomed), 4);
    m_host->touchBegin(zoomed.x, zoomed.y);
    EXPECT_EQ(m_view->selectedHandle(), 4);
    m_host->touchEnd(zoomed.x, zoomed.y);
    m_view->canvasZoomLeft();
    const CCPoint panned = m_view->ConvertCanvasToCocos2dx(p[2]);
    EXPECT_NE(panned.x, zoomed.x);
    EXPECT_EQ(m_view->Transform_WhichControlPointSelected(panned), 4);

    // A small controller: corner 0 wins over the midpoint beside it, the edge 0-1 over corner 1.
    m_view->zoom(CCInteger::create(100));
    paintedLayer(300, 300, 8, 8, kRed);
    // The controller still stands on the layer before; it has to be set up on the small one before
    // its points are read.
    m_view->Transform_EnableShowController(true);
    const CCPoint* q = m_view->transformPoints();
    // On a side 8 pixels long the handles lie 4 apart, so a point 2 below corner 0 is as near to
    // the midpoint as to the corner.
    const CCPoint nearCorner0 = m_view->ConvertCanvasToCocos2dx(CCPoint(q[0].x, q[0].y + 2));
    EXPECT_EQ(m_view->Transform_WhichControlPointSelected(nearCorner0), 0);
    // This point is 3 from the midpoint and only 1 from corner 1, yet the midpoint wins: the first
    // handle within reach is taken, in the order of the numbers, not the nearest.
    const CCPoint between = m_view->ConvertCanvasToCocos2dx(CCPoint(q[0].x, (q[0].y + q[1].y) / 2 + 3));
    EXPECT_EQ(m_view->Transform_WhichControlPointSelected(between), 1);
}

TEST_F(Transform, WhilePendingSwitchesAddsAndSelectionsAskAndTheAnswerCompletesTheSwitch)
{
    const int layer = paintedLayer(0, 0, 100, 50, kRed);
    const Pixels original = copyOut(layer);
    m_view->setTavrinState(kTavrinStateTransform);
    m_view->Transform_Rotate(45, false);
    ASSERT_TRUE(m_view->isTransformPending());

    // The questions are counted up from here, one for each attempt, so an attempt that asks twice
    // or not at all shifts the numbers that follow.
    const int asked = applyQuestions();
    const int count = layerCount();
    m_view->addLayer();
    EXPECT_EQ(applyQuestions(), asked + 1);
    EXPECT_EQ(layerCount(), count);
    reload();
    const CCPoint beside = inRow(1, CCPoint(120, 25));
    // Pressing and releasing at one place in the row of another layer would normally select it;
    // while the transform is pending it only asks.
    touchTable(beside, beside);
    EXPECT_EQ(applyQuestions(), asked + 2);
    EXPECT_EQ(activeLayer(), layer);

    clearPosts();
    m_view->setTavrinState(kTavrinStateLayerPos);
    EXPECT_EQ(applyQuestions(), asked + 3);
    // Unlike adding or selecting, the switch changes the state at once. Only its consequences
    // wait: the controller stays and the opacity for the new tool is not posted before the answer.
    EXPECT_EQ(m_view->getTavrinState(), kTavrinStateLayerPos);
    EXPECT_TRUE(m_view->isTransformPending());
    EXPECT_TRUE(m_view->isControllerShown());
    EXPECT_TRUE(posts("notificationLayerPosSetLayerAlpha").empty());

    // The answer "no" discards the turn and then finishes the switch: the controller goes and the
    // post held back is sent, once.
    m_view->applyTransform(false);
    EXPECT_FALSE(m_view->isTransformPending());
    EXPECT_FALSE(m_view->isControllerShown());
    EXPECT_TRUE(copyOut(layer) == original);
    EXPECT_EQ(posts("notificationLayerPosSetLayerAlpha").size(), 1u);

    m_view->setTavrinState(kTavrinStateTransform);
    m_view->Transform_Rotate(45, false);
    m_view->setTavrinState(kTavrinStateDraw);
    EXPECT_EQ(applyQuestions(), asked + 4);
    m_view->applyTransform(true);
    EXPECT_FALSE(m_view->isControllerShown());
    const Pixels turned = copyOut(layer);
    EXPECT_EQ(turned.result, 0);
    // At 45 degrees a 100 x 50 rectangle needs (100 + 50) x 0.707, about 106 pixels in width, so
    // the applied layer is wider than before.
    EXPECT_GT(turned.width, original.width);
}

// A transform is pending only if the points differ from the start at the release and the layer has
// paint. Having touched or moved a handle on the way is not enough.
TEST_F(Transform, LeavingTheToolAsksOnlyWhenTheControllerWasReallyChanged)
{
    enum Gesture { kClickBody, kClickHandle, kDragBack, kDragHandle, kDragBody };
    struct Case {
        const char* what;
        bool painted;
        Gesture gesture;
        bool asks;
    };
    const Case cases[] = {
        {"a click inside the controller", true, kClickBody, false},
        {"a click on a corner handle", true, kClickHandle, false},
        {"a corner dragged away and back", true, kDragBack, false},
        {"a corner dragged", true, kDragHandle, true},
        {"the whole controller dragged", true, kDragBody, true},
        {"a corner of an empty layer's controller dragged", false, kDragHandle, false},
        {"an empty layer's controller dragged", false, kDragBody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins outside the tool and gets a layer of its own, so the controller is set
        // up anew on entering.
        m_view->setTavrinState(kTavrinStateDraw);
        if (c.painted)
            paintedLayer(0, 0, 100, 50, kRed);
        else
            m_view->addLayer();
        m_view->setTavrinState(kTavrinStateTransform);
        ASSERT_TRUE(m_view->isControllerShown());
        ASSERT_FALSE(m_view->isTransformPending());
        const CCPoint grip = handleGL(2);
        const CCPoint body = m_view->ConvertCanvasToCocos2dx(m_view->transformPoints()[4]);
        switch (c.gesture) {
        case kClickBody:
            m_host->touchBegin(body.x, body.y);
            m_host->touchEnd(body.x, body.y);
            break;
        case kClickHandle:
            m_host->touchBegin(grip.x, grip.y);
            m_host->touchEnd(grip.x, grip.y);
            break;
        case kDragBack:
            m_host->touchBegin(grip.x, grip.y);
            m_host->touchMove(grip.x + 30, grip.y - 20);
            m_host->touchMove(grip.x + 10, grip.y - 5);
            // Released exactly on the grip after two moves away from it, so the total comes to
            // zero and the controller ends where it began.
            m_host->touchEnd(grip.x, grip.y);
            break;
        case kDragHandle: dragGL(grip, CCPoint(grip.x + 30, grip.y - 20)); break;
        case kDragBody: dragGL(body, CCPoint(body.x + 30, body.y - 20)); break;
        }
        EXPECT_EQ(m_view->isTransformPending(), c.asks);
        const int asked = applyQuestions();
        // Counted after the gesture, so that the check at the end covers the leaving and the
        // discarding: neither may record anything.
        const size_t events = documentEvents().size();
        m_view->setTavrinState(kTavrinStateDraw);
        EXPECT_EQ(applyQuestions(), asked + (c.asks ? 1 : 0));
        // After a question the controller stays until it is answered; in the other cases leaving
        // the tool has already hidden it, and an answer is not needed.
        if (c.asks) {
            EXPECT_TRUE(m_view->isControllerShown());
            m_view->applyTransform(false);
        }
        EXPECT_FALSE(m_view->isControllerShown());
        EXPECT_FALSE(m_view->isTransformPending());
        EXPECT_EQ(m_view->getTavrinState(), kTavrinStateDraw);
        EXPECT_EQ(documentEvents().size(), events);
    }
}
