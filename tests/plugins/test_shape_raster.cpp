// The shape rasteriser against CPU references: boxes and origins of its edge cases, exact fill, edge and
// transparent pixels, mitred and bevelled spikes as a bitmap context draws them, and refused input with
// nothing left allocated.
#include "GraphicsToBuffer.h"
#include "PluginAllocation.h"
#include "RasterReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using tavrin::test::BoxPixel;
using Pixel = std::array<uint8_t, 4>;

namespace {

// Fill and edge are opaque and share no colour channel, so a pixel shows which of the two painted
// it, and full alpha gives the same bytes whether or not colours are premultiplied.
constexpr COLOR_STRUCT kRed{255, 0, 0, 255};
constexpr COLOR_STRUCT kGreen{0, 255, 0, 255};
constexpr Pixel kRedPixel{255, 0, 0, 255};
constexpr Pixel kGreenPixel{0, 255, 0, 255};
constexpr Pixel kClear{0, 0, 0, 0};
// NaN compares false with every number, so a range check that rejects values too small or too
// large would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The defaults suit the sharp-cornered cases; a test that needs a rounded corner or another corner
// count overwrites the field on its copy.
GRAPHIC_STRUCT Shape(int type, float edge, bool fill = true)
{
    GRAPHIC_STRUCT s{};
    s.nType = type;
    s.edgeColor = kGreen;
    s.fillColor = kRed;
    s.bFill = fill;
    s.fEdgeSize = edge;
    s.fLineSize = 5.f;
    s.fCornerRadius = 0.f;
    s.nEdgeCount = 4;
    return s;
}

// The pixel of the buffer covering layer pixel (x, y).
Pixel LayerPixel(const IMAGE_BUFFER& b, CGPoint origin, int x, int y)
{
    // The origin is the layer position of the buffer's top left pixel. Origins are whole numbers,
    // so the casts lose nothing: with origin (6, 6), layer pixel (10, 25) is buffer pixel (4, 19).
    return BoxPixel(b, x - int(origin.x), y - int(origin.y));
}

// Inside this namespace the fixture's name hides the raster type of the same name, so that type
// needs a leading :: here.
class ShapeRaster : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Disarmed here because a test may end with a failure still armed, as the allocation loop
        // of the last test does, and it must not reach the next test.
        pluginFailAllocation(0);
        EXPECT_EQ(pluginLiveBlocks(), 0) << "a buffer was left allocated";
    }
};

TEST_F(ShapeRaster, BoxesAndOriginsOfTheEdgeCases)
{
    // The kind picks the function to call and is independent of the shape's nType. Origin and size
    // are not compared in rows whose result is not 0.
    struct Case {
        const char* what;
        int kind;  // 0 rect/ellipse, 1 round rect, 2 polygon, 3 line, 4 regular polygon
        GRAPHIC_STRUCT shape;
        CGRect rect;
        std::vector<CGPoint> points;
        int result;
        CGPoint origin;
        int width, height;
    };
    GRAPHIC_STRUCT edge2 = Shape(1, 2.f);
    GRAPHIC_STRUCT line = Shape(0, 1.f, false);
    GRAPHIC_STRUCT square = Shape(4, 1.f);
    GRAPHIC_STRUCT noCorners = Shape(4, 1.f);
    noCorners.nEdgeCount = 0;
    GRAPHIC_STRUCT oneCorner = Shape(4, 1.f);
    oneCorner.nEdgeCount = 1;
    // The boxes fit this arithmetic: widen the shape by one whole edge size, truncate both ends
    // toward zero, and take their difference plus one. For the rectangle, 10.7 - 2 gives 8 and
    // 42.7 gives 42, so the width is 35. For the line, -3.5 gives -3 and 3.5 gives 3, so the
    // height is 7; rounding down would give -4.
    const Case cases[] = {
        {"rectangle (10.7, 20.2, 30, 40), edge 2", 0, edge2, {10.7f, 20.2f, 30, 40}, {}, 0, {8, 18}, 35, 45},
        {"round rectangle, same box", 1, edge2, {10.7f, 20.2f, 30, 40}, {}, 0, {8, 18}, 35, 45},
        {"line from (0,0) to (100,0), size 5", 3, line, {}, {{0, 0}, {100, 0}}, 0, {-1, -3}, 103, 7},
        {"square polygon of radius 10", 4, square, {}, {{0, 0}, {10, 0}}, 0, {-11, -11}, 23, 23},
        {"polygon of one point", 2, edge2, {}, {{5, 5}}, -1, {}, 0, 0},
        {"line of three points", 3, line, {}, {{0, 0}, {1, 1}, {2, 2}}, -1, {}, 0, 0},
        {"regular polygon without corners", 4, noCorners, {}, {{0, 0}, {10, 0}}, -1, {}, 0, 0},
        {"regular polygon of one corner", 4, oneCorner, {}, {{0, 0}, {10, 0}}, -1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Just the address matters: a refused call must leave pData pointing here.
        unsigned char sentinel[4];
        IMAGE_BUFFER b{-1, -1, sentinel};
        // No row expects -99, so an origin left unwritten by a successful call fails the
        // comparison.
        CGPoint o{-99, -99};
        int result = 0;
        const int n = int(c.points.size());
        switch (c.kind) {
        case 0: result = CreateImageBufferFromDrawGraphicEllipse(b, o, c.rect, c.shape); break;
        case 1: result = CreateImageBufferFromDrawGraphicRoundRectangle(b, o, c.rect, c.shape); break;
        case 2: result = CreateImageBufferFromDrawGraphicPolygon(b, o, c.points.data(), n, c.shape); break;
        case 3: result = CreateImageBufferFromDrawGraphicLine(b, o, c.points.data(), n, c.shape); break;
        default: result = CreateImageBufferFromDrawGraphicRegularPolygon(b, o, c.points.data(), n, c.shape); break;
        }
        ASSERT_EQ(result, c.result);
        // The continue also keeps the destroy call below away from the sentinel, which is a stack
        // array and not an allocated block.
        if (result != 0) {
            EXPECT_EQ(b.pData, sentinel);
            EXPECT_EQ(pluginLiveBlocks(), 0);
            continue;
        }
        EXPECT_FLOAT_EQ(o.x, c.origin.x);
        EXPECT_FLOAT_EQ(o.y, c.origin.y);
        EXPECT_EQ(b.nWidth, c.width);
        EXPECT_EQ(b.nHeight, c.height);
        DestroyImageBufferForDrawGraphic(b);
    }
}

TEST_F(ShapeRaster, CornersOfLinesAndRegularPolygons)
{
    CGPoint line[2] = {{0, 0}, {100, 0}};
    CGPoint corners[4];
    ASSERT_TRUE(lineCorners(line, 2, 5.f, corners));
    // Half the size, 2.5, lies on each side of the line. The order runs out along one side and
    // back along the other, so joining the corners in turn gives a rectangle and not a crossed
    // shape.
    const CGPoint expected[4] = {{0, 2.5f}, {100, 2.5f}, {100, -2.5f}, {0, -2.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-4);
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-4);
    }
    EXPECT_FALSE(lineCorners(line, 1, 5.f, corners));
    // The second point is itself the first corner and sets the radius, 10; the others follow in
    // steps of 360 / 4 = 90 degrees. The first is compared exactly, the rest within a rounding
    // tolerance.
    const std::vector<CGPoint> square = regularPolygonCorners({0, 0}, {10, 0}, 4);
    const CGPoint squareExpected[4] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    ASSERT_EQ(square.size(), 4u);
    EXPECT_EQ(square[0].x, 10.f);
    EXPECT_EQ(square[0].y, 0.f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(square[size_t(i)].x, squareExpected[i].x, 1e-4);
        EXPECT_NEAR(square[size_t(i)].y, squareExpected[i].y, 1e-4);
    }
    EXPECT_TRUE(regularPolygonCorners({0, 0}, {10, 0}, 0).empty());
    EXPECT_TRUE(regularPolygonCorners({0, 0}, {10, 0}, -3).empty());
}

TEST_F(ShapeRaster, InsideTheFillOnTheEdgeLineAndOutsideArePure)
{
    // Rectangle (10, 10, 40, 30), edge 4: the outline covers 8..12 around each side.
    IMAGE_BUFFER b{};
    CGPoint o;
    ASSERT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{10, 10, 40, 30}, Shape(1, 4.f)), 0);
    struct Probe {
        int x, y;
        Pixel expected;
    };
    // The right side's outline covers 48..52 and the bottom's 38..42, which puts 49 and 39 on the
    // edge and 43 past it. All these bounds are whole, so no probed pixel is partly covered and
    // exact colours can be expected.
    const Probe probes[] = {
        {30, 25, kRedPixel},   {14, 14, kRedPixel},   {10, 25, kGreenPixel}, {49, 25, kGreenPixel},
        {30, 10, kGreenPixel}, {30, 39, kGreenPixel}, {8, 8, kGreenPixel},   {int(o.x), int(o.y), kClear},
        {6, 25, kClear},       {30, 43, kClear},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(LayerPixel(b, o, p.x, p.y), p.expected) << p.x << "," << p.y;
    DestroyImageBufferForDrawGraphic(b);

    // Without the fill flag only the outline is drawn.
    ASSERT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{10, 10, 40, 30}, Shape(1, 4.f, false)), 0);
    EXPECT_EQ(LayerPixel(b, o, 30, 25), kClear);
    EXPECT_EQ(LayerPixel(b, o, 10, 25), kGreenPixel);
    DestroyImageBufferForDrawGraphic(b);

    // A line of size 5 along y = 0 without fill: its outline, not its body.
    CGPoint line[2] = {{0, 0}, {100, 0}};
    GRAPHIC_STRUCT s = Shape(0, 1.f, false);
    ASSERT_EQ(CreateImageBufferFromDrawGraphicLine(b, o, line, 2, s), 0);
    // The body spans y -2.5 to 2.5 and its outline, one pixel wide, covers 2 to 3. Row 2 is
    // therefore painted, while row 0 lies in the unfilled body.
    EXPECT_EQ(LayerPixel(b, o, 50, 0)[3], 0);
    EXPECT_GT(LayerPixel(b, o, 50, 2)[3], 0);
    DestroyImageBufferForDrawGraphic(b);
}

TEST_F(ShapeRaster, EllipsesRoundAndSharpCornersAndUnknownTypes)
{
    IMAGE_BUFFER b{};
    CGPoint o;
    // An ellipse leaves its bounding box's corners clear; a rectangle does not.
    ASSERT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, 40, 20}, Shape(2, 1.f)), 0);
    // At x = 1.5 the upper rim of the ellipse is near y = 6.2, far below this pixel.
    EXPECT_EQ(LayerPixel(b, o, 1, 1), kClear);
    EXPECT_EQ(LayerPixel(b, o, 20, 10), kRedPixel);
    DestroyImageBufferForDrawGraphic(b);
    // Type 3 through the ellipse function draws nothing.
    ASSERT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, 40, 20}, Shape(3, 1.f)), 0);
    for (int i = 0; i < b.nWidth * b.nHeight * 4; ++i)
        ASSERT_EQ(b.pData[i], 0) << i;
    DestroyImageBufferForDrawGraphic(b);
    // A 20 x 10 round rectangle with radius 50 has corners of radius 5; radius 0 is sharp.
    GRAPHIC_STRUCT round = Shape(3, 1.f);
    round.fCornerRadius = 50.f;
    ASSERT_EQ(CreateImageBufferFromDrawGraphicRoundRectangle(b, o, CGRect{0, 0, 20, 10}, round), 0);
    // The arc's centre is (5, 5) and the outline ends 5.5 from it; even this pixel's nearest
    // point, (1, 1), is 5.66 away.
    EXPECT_EQ(LayerPixel(b, o, 0, 0)[3], 0);
    EXPECT_EQ(LayerPixel(b, o, 10, 5), kRedPixel);
    // The straight top begins at x = 5 and its outline ends at y = 0.5, so row 1 is pure fill
    // here. A larger effective radius would cut into it.
    EXPECT_EQ(LayerPixel(b, o, 5, 1), kRedPixel);
    DestroyImageBufferForDrawGraphic(b);
    round.fCornerRadius = 0.f;
    ASSERT_EQ(CreateImageBufferFromDrawGraphicRoundRectangle(b, o, CGRect{0, 0, 20, 10}, round), 0);
    // Edge and fill share this pixel, so its alpha is checked and not a single colour.
    EXPECT_GT(LayerPixel(b, o, 0, 0)[3], 200);
    DestroyImageBufferForDrawGraphic(b);
    const QPainterPath path = getPathForRoundedRectAndRadius(CGRect{0, 0, 20, 10}, 50.f, QTransform());
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 20, 10));
    EXPECT_TRUE(path.contains(QPointF(10, 5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
}

TEST_F(ShapeRaster, SpikesAreMitredUpToTheLimitAndBevelledBeyond)
{
    // A spike pointing along +x with its tip at (200, 100); edge 4. The miter would reach 2 / sin(angle / 2)
    // past the tip; a bitmap context's limit of 10 bevels below about 11.5 degrees.
    struct Case {
        double degrees;
        bool mitred;
    };
    // Miter length over edge width is 1 / sin(angle / 2): 5.8 at 20 degrees, within the limit of
    // 10, but 11.5 at 10 degrees and 22.9 at 5.
    for (const Case c : {Case{20, true}, Case{10, false}, Case{5, false}}) {
        SCOPED_TRACE(c.degrees);
        const double half = c.degrees / 2 * M_PI / 180;
        // The base lies 150 left of the tip, so half its height is 150 * tan(half), about 26.4 for
        // 20 degrees.
        const float reach = 150.f * float(std::tan(half));
        const CGPoint spike[3] = {{50, 100 - reach}, {200, 100}, {50, 100 + reach}};
        IMAGE_BUFFER b{};
        CGPoint o;
        GRAPHIC_STRUCT s = Shape(1, 4.f, false);
        ASSERT_EQ(CreateImageBufferFromDrawGraphicPolygon(b, o, spike, 3, s), 0);
        // The pixel 2 to 3 past the tip on the spike's axis, inside the box's margin of one edge size.
        const int px = 202 - int(o.x), py = 100 - int(o.y);
        ASSERT_LT(px, b.nWidth);
        // At 20 degrees the miter runs about 11.5 past the tip and covers this pixel. A bevel ends
        // 2 * sin(half) past it, under 0.2, and leaves the pixel empty.
        const int alpha = BoxPixel(b, px, py)[3];
        if (c.mitred) {
            EXPECT_GT(alpha, 128);
        } else
            EXPECT_EQ(alpha, 0);
        DestroyImageBufferForDrawGraphic(b);
    }
}

TEST_F(ShapeRaster, BadInputIsRefusedAndNothingIsLeft)
{
    IMAGE_BUFFER b{};
    CGPoint o;
    const CGPoint nan[2] = {{kNaN, 0}, {1, 1}};
    // Finite, but far outside the range of int, where a float conversion is undefined.
    const CGPoint huge[2] = {{1e30f, 0}, {1, 1}};
    EXPECT_EQ(CreateImageBufferFromDrawGraphicPolygon(b, o, nan, 2, Shape(1, 1.f)), -1);
    EXPECT_EQ(CreateImageBufferFromDrawGraphicLine(b, o, huge, 2, Shape(0, 1.f)), -1);
    EXPECT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, -4, 4}, Shape(1, 1.f)), -1);
    EXPECT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, 4, kNaN}, Shape(1, 1.f)), -1);
    // A side over the 16384-pixel cap gives -2, as a failed allocation does below, while malformed
    // input gives -1.
    EXPECT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, 20000, 4}, Shape(1, 1.f)), -2);
    EXPECT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, 4, 4}, Shape(1, kNaN)), -1);
    EXPECT_EQ(CreateImageBufferFromDrawGraphicEllipse(b, o, CGRect{0, 0, 4, 4}, Shape(1, -1.f)), -1);
    GRAPHIC_STRUCT manyCorners = Shape(4, 1.f);
    // The refusal has to come before the corners are built, since a list of 2^30 points would take
    // gigabytes.
    manyCorners.nEdgeCount = 1 << 30;
    const CGPoint centre[2] = {{0, 0}, {5, 0}};
    EXPECT_EQ(CreateImageBufferFromDrawGraphicRegularPolygon(b, o, centre, 2, manyCorners), -1);
    EXPECT_EQ(pluginLiveBlocks(), 0);
    DestroyImageBufferForDrawGraphic(IMAGE_BUFFER{0, 0, nullptr});
    // Each pass makes a different allocation of the call fail. In the second pass the first block
    // already exists, so the zero count shows that it was released on the way out.
    for (int n = 1; n <= 2; ++n) {
        pluginFailAllocation(n);
        unsigned char sentinel[4];
        IMAGE_BUFFER kept{-1, -1, sentinel};
        EXPECT_EQ(CreateImageBufferFromDrawGraphicEllipse(kept, o, CGRect{0, 0, 4, 4}, Shape(1, 1.f)), -2) << n;
        EXPECT_EQ(kept.pData, sentinel);
        EXPECT_EQ(pluginLiveBlocks(), 0);
    }
}

} // namespace
