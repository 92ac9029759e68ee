// The selection mask rasteriser against CPU references: the boxes, origins and pixels of its edge cases, the
// feather against a direct convolution with the blur's own kernel and that kernel against a Gaussian, and
// refused input with nothing left allocated whichever allocation fails.
#include "FeatherBlur.h"
#include "GraphicsToBuffer.h"
#include "MyCreateBitmapContext.h"
#include "PluginAllocation.h"
#include "RasterReference.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using tavrin::test::BoxPixel;
using tavrin::test::Channel;
using tavrin::test::Convolve2D;

namespace {

// Drawn and filled with opaque white, a shape has the same value in all four channels of a pixel,
// so the alpha channel alone can stand for coverage in the comparisons below.
constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Only the address matters: it is a non-null pointer that no allocation can return, so a rewritten
// pData shows up at once.
unsigned char kSentinel[4];
// Gives a record with sizes no raster can have. A call that fails must hand it back unchanged,
// which ExpectUntouched checks field by field.
IMAGE_BUFFER Untouched()
{
    return IMAGE_BUFFER{-7, -9, kSentinel};
}

void ExpectUntouched(const IMAGE_BUFFER& b)
{
    EXPECT_EQ(b.nWidth, -7);
    EXPECT_EQ(b.nHeight, -9);
    EXPECT_EQ(b.pData, kSentinel);
}

enum class Shape { Rect, Ellipse, Polygon };

// The outcome of one rasteriser call. When result is 0 the buffer belongs to the caller and must
// go to DestroyImageBuffer; otherwise it still holds the sentinel record, which must not be freed.
struct Raster {
    int result;
    IMAGE_BUFFER buffer;
    CGPoint origin;
};

// The fractional corners give antialiased edges on every side. Make and UnblurredAlpha both read
// these constants, so the raster and its reference describe the same geometry.
const std::vector<CGPoint> kTriangle = {{40.3f, 10.8f}, {75.6f, 60.1f}, {12.2f, 48.9f}};
constexpr CGRect kRect{20.f, 30.f, 23.f, 17.f};
constexpr CGRect kEllipseRect{5.5f, 7.25f, 31.f, 19.f};

Raster Make(Shape shape, float feather, COLOR_STRUCT fill = kWhite)
{
    // The buffer starts as the sentinel record so that a failed call can be told from one that
    // wrote something before it gave up.
    Raster r{0, Untouched(), {-1, -1}};
    switch (shape) {
    case Shape::Rect:
        r.result = CreateImageBufferFromRect(r.buffer, r.origin, kRect, kWhite, true, fill, feather);
        break;
    case Shape::Ellipse:
        r.result = CreateImageBufferFromEllipse(r.buffer, r.origin, kEllipseRect, kWhite, true, fill, feather);
        break;
    case Shape::Polygon:
        r.result = CreateImageBufferFromPolygon(r.buffer, r.origin, kTriangle.data(), int(kTriangle.size()), kWhite,
                                                true, fill, feather);
        break;
    }
    return r;
}

// The same shape drawn, unblurred, into the same box: the reference the feather starts from.
std::vector<double> UnblurredAlpha(Shape shape, const Raster& r)
{
    // This format stores the bytes as R, G, B, A in that order on any platform, which is why the
    // alpha is read at offset 3 of each pixel below.
    QImage image(r.buffer.nWidth, r.buffer.nHeight, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(0, r.buffer.nHeight);
    p.scale(1, -1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath path;
    if (shape == Shape::Ellipse) {
        // Subtracting the origin moves the shape from layer to box coordinates. With a feather the
        // origin lies further out, so the sharp shape lands in the middle of the larger box.
        path.addEllipse(QRectF(kEllipseRect.x - r.origin.x, kEllipseRect.y - r.origin.y, kEllipseRect.width,
                               kEllipseRect.height));
    } else {
        // A copy is taken because the rectangle swaps in its own four corners; the rectangle and
        // the triangle then share the path code.
        std::vector<CGPoint> pts = kTriangle;
        if (shape == Shape::Rect)
            pts = {{kRect.x, kRect.y},
                   {kRect.x, kRect.y + kRect.height},
                   {kRect.x + kRect.width, kRect.y + kRect.height},
                   {kRect.x + kRect.width, kRect.y}};
        path.moveTo(pts[0].x - r.origin.x, pts[0].y - r.origin.y);
        for (size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i].x - r.origin.x, pts[i].y - r.origin.y);
        path.closeSubpath();
    }
    p.drawPath(path);
    p.end();
    std::vector<double> alpha(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            alpha[size_t(y) * image.width() + x] = line[x * 4 + 3];
    }
    return alpha;
}

class SelectionRaster : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Disarming comes first: a test that ended early on a failed ASSERT may have left a
        // failing allocation armed, and that would carry over into the next test.
        pluginFailAllocation(0);
        EXPECT_EQ(pluginLiveBlocks(), 0) << "a buffer was left allocated";
    }
};

TEST_F(SelectionRaster, EdgeCasesGiveTheOriginSizeAndPixelsOfTheTable)
{
    struct Case {
        const char* what;
        int kind;  // 0 rect, 1 ellipse, 2 polygon
        CGRect rect;
        std::vector<CGPoint> points;
        float feather;
        int result;
        CGPoint origin;
        int width, height;
        // The whole-pixel position from cutting the origin towards zero: 16.5 gives 16, but -5.5
        // gives -5, not -6.
        int importX, importY;
    };
    // In these rows the origin is the shape's lowest corner less 1 and less the feather, and the
    // size is its extent plus twice the feather plus 3. For 10 pixels at 20 with feather 2.5 that
    // is 20 - 1 - 2.5 = 16.5 and 10 + 5 + 3 = 18.
    const Case cases[] = {
        {"10 x 10 rectangle", 0, {20, 30, 10, 10}, {}, 0.f, 0, {19, 29}, 13, 13, 19, 29},
        {"feathered 2.5", 0, {20, 30, 10, 10}, {}, 2.5f, 0, {16.5f, 26.5f}, 18, 18, 16, 26},
        {"a point at -3.7 counts as -3", 2, {}, {{-3.7f, 5.f}, {10.f, 5.f}, {4.f, 12.f}}, 1.5f, 0,
         {-5.5f, 2.5f}, 19, 13, -5, 2},
        {"two points", 2, {}, {{0, 0}, {5, 5}}, 0.f, -1, {}, 0, 0, 0, 0},
        {"an ellipse of width 0", 1, {3, 4, 0, 6}, {}, 2.f, 0, {0, 1}, 7, 13, 0, 1},
        {"an ellipse", 1, {3.5f, 4.25f, 10, 6}, {}, 0.f, 0, {2.5f, 3.25f}, 13, 9, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMAGE_BUFFER b = Untouched();
        CGPoint o{-100, -100};
        int result = 0;
        if (c.kind == 0)
            result = CreateImageBufferFromRect(b, o, c.rect, kWhite, true, kWhite, c.feather);
        else if (c.kind == 1)
            result = CreateImageBufferFromEllipse(b, o, c.rect, kWhite, true, kWhite, c.feather);
        else
            result = CreateImageBufferFromPolygon(b, o, c.points.data(), int(c.points.size()), kWhite, true, kWhite,
                                                  c.feather);
        ASSERT_EQ(result, c.result);
        // A refused case has no origin, size or buffer to look at, and its sentinel must not reach
        // DestroyImageBuffer.
        if (result != 0) {
            ExpectUntouched(b);
            continue;
        }
        EXPECT_FLOAT_EQ(o.x, c.origin.x);
        EXPECT_FLOAT_EQ(o.y, c.origin.y);
        EXPECT_EQ(b.nWidth, c.width);
        EXPECT_EQ(b.nHeight, c.height);
        EXPECT_EQ(int(o.x), c.importX);
        EXPECT_EQ(int(o.y), c.importY);
        DestroyImageBuffer(b);
    }
}

TEST_F(SelectionRaster, AnUnfeatheredRectangleFillsItsPixelsAndTheTopRowIsTheLastMemoryRow)
{
    IMAGE_BUFFER b = Untouched();
    CGPoint o;
    ASSERT_EQ(CreateImageBufferFromRect(b, o, CGRect{20, 30, 10, 10}, kWhite, true, kWhite, 0.f), 0);
    for (int y = 0; y < b.nHeight; ++y)
        for (int x = 0; x < b.nWidth; ++x) {
            // The box starts at (19, 29), one pixel before the rectangle, so layer columns 20 to
            // 29 are box columns 1 to 10. Columns 0, 11 and 12 of the 13 must stay clear, and the
            // rows follow the same pattern.
            const bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            const auto px = BoxPixel(b, x, y);
            const std::array<uint8_t, 4> expected = inside ? std::array<uint8_t, 4>{255, 255, 255, 255}
                                                           : std::array<uint8_t, 4>{0, 0, 0, 0};
            ASSERT_EQ(px, expected) << x << "," << y;
        }
    DestroyImageBuffer(b);

    // A shape touching only the smallest layer rows shows in the last memory rows.
    CGPoint tri[3] = {{0, 0}, {40, 0}, {40, 1}};
    ASSERT_EQ(CreateImageBufferFromPolygon(b, o, tri, 3, kWhite, true, kWhite, 0.f), 0);
    // The triangle spans layer rows 0 to 1 and the box begins one row lower, so layer row 0 is box
    // row 1. Memory runs from the top row down, which puts it at index nHeight - 2.
    const uint8_t* last = b.pData + size_t(b.nHeight - 2) * b.nWidth * 4;  // box row 1
    const uint8_t* first = b.pData;                                          // box row nHeight - 1
    int lastSum = 0, firstSum = 0;
    // Whole rows are summed because such a flat triangle covers its pixels only in part, so no
    // single pixel has a value worth fixing here.
    for (int x = 0; x < b.nWidth; ++x) {
        lastSum += last[x * 4 + 3];
        firstSum += first[x * 4 + 3];
    }
    EXPECT_GT(lastSum, 0);
    EXPECT_EQ(firstSum, 0);
    DestroyImageBuffer(b);
}

TEST_F(SelectionRaster, OnlyAFeatherAboveTheThresholdIsBlurred)
{
    // The blur's work buffers show in the allocation count: none for 0 and 0.0001, some for 0.00011.
    auto allocations = [](float feather) {
        // This call sets the allocation count back to zero and the second one reads it. The read
        // comes before DestroyImageBuffer, so the count is of the rasteriser's work alone.
        pluginFailAllocation(0);
        Raster r = Make(Shape::Rect, feather);
        const int made = pluginFailAllocation(0);
        EXPECT_EQ(r.result, 0);
        DestroyImageBuffer(r.buffer);
        return made;
    };
    const int plain = allocations(0.f);
    EXPECT_EQ(allocations(0.0001f), plain);
    EXPECT_GT(allocations(0.00011f), plain);
    // A real feather softens the edge.
    Raster r = Make(Shape::Rect, 3.f);
    ASSERT_EQ(r.result, 0);
    // The reference is drawn into the feathered raster's own box, so the arrays have equal length
    // and any difference comes from the blur, not from a shifted origin.
    const std::vector<double> sharp = UnblurredAlpha(Shape::Rect, r);
    const std::vector<double> got = Channel(r.buffer, 3);
    double diff = 0;
    for (size_t i = 0; i < got.size(); ++i)
        diff = std::max(diff, std::fabs(got[i] - sharp[i]));
    EXPECT_GT(diff, 20.0);
    DestroyImageBuffer(r.buffer);
}

TEST_F(SelectionRaster, FeatheredShapesMatchADirectConvolutionWithTheBlursKernel)
{
    const Shape shapes[] = {Shape::Rect, Shape::Ellipse, Shape::Polygon};
    const char* names[] = {"rectangle", "ellipse", "polygon"};
    for (float radius : {0.5f, 1.f, 2.5f, 10.f, 50.f, 100.f})
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(std::string(names[s]) + " at " + std::to_string(radius));
            Raster r = Make(shapes[s], radius);
            ASSERT_EQ(r.result, 0);
            // The expected values stay in double precision while the raster holds bytes, so a
            // difference of up to one level is allowed for rounding at the blur's steps.
            const std::vector<double> expected =
                Convolve2D(UnblurredAlpha(shapes[s], r), r.buffer.nWidth, r.buffer.nHeight, featherKernel(radius));
            const std::vector<double> got = Channel(r.buffer, 3);
            double worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::fabs(got[i] - expected[i]));
            EXPECT_LE(worst, 1.0) << "off by " << worst << "/255";
            DestroyImageBuffer(r.buffer);
        }
}

TEST_F(SelectionRaster, TheKernelFollowsAGaussianOfHalfTheRadiusAtAStepEdge)
{
    for (float radius : {0.5f, 1.f, 1.9f, 2.f, 2.5f, 4.f, 10.f, 33.f, 50.f, 100.f}) {
        SCOPED_TRACE(radius);
        const std::vector<double> k = featherKernel(radius);
        double sum = 0;
        for (double v : k)
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-6);
        // The kernel has its centre at index r, so k[i + r] is the weight at distance i.
        const int r = int(k.size() / 2);
        const double sigma = radius / 2.0;
        // The Gaussian is summed at least six sigmas out, where its tail no longer counts. For
        // radius 10, sigma is 5 and that is 31 pixels each way, or the kernel's own half width if
        // larger.
        const int reach = std::max(r, int(std::ceil(6 * sigma)) + 1);
        std::vector<double> g(size_t(2 * reach + 1));
        double gs = 0;
        // Each weight is stored and added to the total in one statement; dividing by gs later
        // makes the weights sum to 1 like the kernel's.
        for (int i = -reach; i <= reach; ++i)
            gs += g[size_t(i + reach)] = std::exp(-0.5 * i * i / (sigma * sigma));
        // A step edge blurred by each: their cumulative sums.
        double ours = 0, gauss = 0, worst = 0;
        for (int i = -reach; i <= reach; ++i) {
            // Beyond its own ends the kernel adds nothing, while the Gaussian goes on growing, so
            // a kernel cut too short shows up as a step error.
            if (std::abs(i) <= r)
                ours += k[size_t(i + r)];
            gauss += g[size_t(i + reach)] / gs;
            worst = std::max(worst, std::fabs(ours - gauss));
        }
        EXPECT_LE(worst * 255.0, 3.0) << "step response off by " << worst * 255.0 << "/255";
    }
}

TEST_F(SelectionRaster, ColourNeverExceedsAlpha)
{
    // The buffer is premultiplied, so no colour byte may be larger than its alpha. The fill with
    // alpha 1 is the hardest: its 255 must come down to at most 1, after the blur's rounding too.
    for (COLOR_STRUCT fill : {kWhite, COLOR_STRUCT{200, 100, 50, 180}, COLOR_STRUCT{255, 0, 255, 1}})
        for (float radius : {0.f, 1.f, 7.5f}) {
            Raster r = Make(Shape::Ellipse, radius, fill);
            ASSERT_EQ(r.result, 0);
            const size_t n = size_t(r.buffer.nWidth) * r.buffer.nHeight;
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE(r.buffer.pData[i * 4 + c], r.buffer.pData[i * 4 + 3]) << i;
            DestroyImageBuffer(r.buffer);
        }
}

TEST_F(SelectionRaster, BadGeometryIsRefusedAndLeavesTheRecord)
{
    struct Case {
        const char* what;
        CGRect rect;
        float feather;
        int rectResult;
        int ellipseResult;
    };
    // Malformed geometry gives -1, while sound geometry whose box would be too large gives -2. The
    // last row passes the limit only through its feather: 16380 + 20 + 3 = 16403, over 16384.
    const Case cases[] = {
        {"NaN corner", {kNaN, 0, 10, 10}, 0.f, -1, -1},
        {"infinite size", {0, 0, kInf, 10}, 0.f, -1, -1},
        {"huge coordinate", {1e30f, 0, 10, 10}, 0.f, -1, -1},
        {"negative width", {0, 0, -5, 10}, 0.f, -1, -1},
        {"negative height", {0, 0, 5, -10}, 0.f, -1, -1},
        {"NaN feather", {0, 0, 5, 10}, kNaN, -1, -1},
        {"negative feather", {0, 0, 5, 10}, -2.f, -1, -1},
        {"huge feather", {0, 0, 5, 10}, 1e9f, -1, -1},
        {"wider than 16384", {0, 0, 20000, 10}, 0.f, -2, -2},
        {"taller than 16384 by its feather", {0, 0, 10, 16380}, 10.f, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMAGE_BUFFER b = Untouched();
        CGPoint o{1, 2};
        EXPECT_EQ(CreateImageBufferFromRect(b, o, c.rect, kWhite, true, kWhite, c.feather), c.rectResult);
        ExpectUntouched(b);
        EXPECT_EQ(CreateImageBufferFromEllipse(b, o, c.rect, kWhite, true, kWhite, c.feather), c.ellipseResult);
        ExpectUntouched(b);
        EXPECT_FLOAT_EQ(o.x, 1);
        // Checked after each case as well as in TearDown, so a leak is reported under the name of
        // the row that caused it.
        EXPECT_EQ(pluginLiveBlocks(), 0);
    }
    IMAGE_BUFFER b = Untouched();
    CGPoint o;
    // Only the middle corner is bad, so a check of the first corner alone would let it through.
    const CGPoint bad[3] = {{0, 0}, {kNaN, 3}, {4, 4}};
    EXPECT_EQ(CreateImageBufferFromPolygon(b, o, bad, 3, kWhite, true, kWhite, 0.f), -1);
    EXPECT_EQ(CreateImageBufferFromPolygon(b, o, nullptr, 3, kWhite, true, kWhite, 0.f), -1);
    ExpectUntouched(b);
    // Destroying an empty record must be harmless, so that callers need not test for it first.
    DestroyImageBuffer(IMAGE_BUFFER{0, 0, nullptr});
}

TEST_F(SelectionRaster, EveryFailingAllocationGivesMinusTwoAndLeavesNothing)
{
    for (Shape shape : {Shape::Rect, Shape::Ellipse, Shape::Polygon})
        for (float feather : {0.f, 1.f, 6.f}) {
            int made = 0;
            // Each round fails the n-th allocation. A path with three allocations fails at n = 1,
            // 2 and 3; at n = 4 only three are made, nothing fails and the loop ends.
            for (int n = 1;; ++n) {
                pluginFailAllocation(n);
                Raster r = Make(shape, feather);
                // The call both reads how many allocations were tried and disarms the failure
                // before anything else allocates.
                made = pluginFailAllocation(0);
                if (n > made) {
                    // Nothing failed this time: done.
                    ASSERT_EQ(r.result, 0);
                    DestroyImageBuffer(r.buffer);
                    break;
                }
                ASSERT_EQ(r.result, -2) << "allocation " << n;
                ExpectUntouched(r.buffer);
                ASSERT_EQ(pluginLiveBlocks(), 0) << "allocation " << n;
            }
            // A lower bound keeps the loop honest: if allocations were not counted at all, the
            // first round would already look finished. A feather adds at least one work buffer.
            EXPECT_GE(made, feather > 0 ? 3 : 2);
        }
}

} // namespace
