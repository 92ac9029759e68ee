// The selection mask made a band of rows at a time: every band's pixels are the rows of the raster made at once,
// feathered or not, for small, 4096- and 16384-pixel masks, whatever the band height; and each band's work stays
// far below the whole raster's.
#include "FeatherBlur.h"
#include "GraphicsToBuffer.h"
#include "PluginAllocation.h"
#include "RasterReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tavrin::test::BandedRows;
using tavrin::test::FirstDifference;

namespace {

constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};
constexpr COLOR_STRUCT kTinted{200, 40, 90, 180};

enum class Shape { Rect, Ellipse, Polygon };

MaskRaster Plan(Shape shape, float side, float feather, COLOR_STRUCT fill)
{
    MaskRaster raster;
    int result = -1;
    // Fractional corners, so band edges cut through partly covered pixels.
    if (shape == Shape::Rect)
        result = PlanMaskFromRect(raster, CGRect{3.25f, -7.5f, side, side * 0.75f}, fill, feather);
    else if (shape == Shape::Ellipse)
        result = PlanMaskFromEllipse(raster, CGRect{-11.3f, 5.7f, side, side}, fill, feather);
    else {
        const CGPoint star[5] = {{0, 0}, {side, side * 0.3f}, {side * 0.1f, side}, {side * 0.6f, -1}, {side * 0.9f, side}};
        result = PlanMaskFromPolygon(raster, star, 5, fill, feather);
    }
    EXPECT_EQ(result, 0);
    return raster;
}

// The rows [first, first + rows) made in bands of `band` rows, the first band `phase` rows.
std::vector<unsigned char> Banded(const MaskRaster& r, int first, int rows, int band, int phase)
{
    return BandedRows(r.width, first, rows, band, phase,
                      [&](int y, int n, unsigned char* data) { return MakeMaskRows(r, y, n, data); });
}

// Some pixels opaque and some partly covered: the shape is there, with its edge.
bool Drawn(const std::vector<unsigned char>& pixels, unsigned char full = 255)
{
    bool opaque = false, partial = false;
    for (size_t i = 3; i < pixels.size(); i += 4) {
        opaque = opaque || pixels[i] == full;
        partial = partial || (pixels[i] > 0 && pixels[i] < full);
    }
    return opaque && partial;
}

TEST(MaskBands, EveryBandHoldsTheWholeRastersPixelsFeatheredOrNot)
{
    struct Case {
        const char* name;
        Shape shape;
        float side;
        float feather;
        COLOR_STRUCT fill;
        int band;
        int phase;
    } cases[] = {
        {"small rect", Shape::Rect, 40.f, 0.f, kWhite, 7, 3},
        {"small rect feathered", Shape::Rect, 40.f, 5.5f, kWhite, 7, 3},
        {"small ellipse, direct blur", Shape::Ellipse, 30.f, 1.5f, kTinted, 5, 1},
        {"small polygon feathered", Shape::Polygon, 60.f, 3.25f, kTinted, 16, 9},
        {"small polygon feathered wide", Shape::Polygon, 120.f, 12.25f, kWhite, 16, 9},
        {"small polygon, one-row bands", Shape::Polygon, 24.f, 3.f, kWhite, 1, 1},
        {"4096 ellipse", Shape::Ellipse, 4090.f, 0.f, kWhite, 448, 100},
        {"4096 polygon", Shape::Polygon, 4090.f, 0.f, kTinted, 512, 37},
        {"4096 rect feathered", Shape::Rect, 4000.f, 30.f, kWhite, 448, 200},
        {"4096 ellipse feathered wide", Shape::Ellipse, 3000.f, 400.f, kWhite, 448, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MaskRaster r = Plan(c.shape, c.side, c.feather, c.fill);
        std::vector<unsigned char> whole(size_t(r.width) * 4 * size_t(r.height));
        ASSERT_TRUE(MakeMaskRows(r, 0, r.height, whole.data()));
        EXPECT_TRUE(Drawn(whole, c.fill.byteAlpha));
        const std::vector<unsigned char> banded = Banded(r, 0, r.height, c.band, c.phase);
        EXPECT_EQ(FirstDifference(banded, whole, r.width), "");
    }
    EXPECT_EQ(pluginLiveBlocks(), 0);
}

TEST(MaskBands, A16384PixelMaskGivesTheSameRowsWhereverItsBandsBegin)
{
    // The whole 16384-pixel raster is what banding exists to avoid holding; its rows around band edges are
    // compared between two band heights whose edges fall apart, each row made from a different overlap.
    struct Case {
        const char* name;
        Shape shape;
        float feather;
    } cases[] = {
        {"ellipse", Shape::Ellipse, 0.f},
        {"polygon feathered", Shape::Polygon, 20.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MaskRaster r = Plan(c.shape, 16300.f, c.feather, kWhite);
        ASSERT_GE(r.height, 12000);
        ASSERT_LE(r.width, 16384);
        for (const int first : {0, 8000, r.height - 300}) {
            const std::vector<unsigned char> oneBand = Banded(r, first, 300, 300, 300);
            const std::vector<unsigned char> split = Banded(r, first, 300, 64, 37);
            EXPECT_TRUE(Drawn(oneBand)) << first;
            EXPECT_EQ(FirstDifference(split, oneBand, r.width), "") << first;
        }
    }
    EXPECT_EQ(pluginLiveBlocks(), 0);
}

TEST(MaskBands, ABandsWorkStaysFarBelowTheWholeRasterAndItsBandsAreFew)
{
    struct Case {
        Shape shape;
        float side;
        float feather;
    } cases[] = {{Shape::Rect, 40.f, 0.f}, {Shape::Rect, 16380.f, 0.f}, {Shape::Ellipse, 14000.f, 1000.f},
                 {Shape::Polygon, 4090.f, 300.f}};
    for (const Case& c : cases) {
        const MaskRaster r = Plan(c.shape, c.side, c.feather, kWhite);
        const int band = MaskBandRows(r);
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height) + " band " + std::to_string(band));
        EXPECT_EQ(band % 64, 0);
        // Few enough imports that one action's stroke stays short.
        EXPECT_LE((r.height + band - 1) / band + 1, 40);
        const int reach = c.feather > 0 ? featherPlan(c.feather).reach : 0;
        const double work = double(std::min(band, r.height) + 2 * reach) * r.width * 4;
        EXPECT_LE(work, 300.0 * (1 << 20));
    }
}

TEST(MaskBands, AFailedWorkBufferFailsTheBandAndLeavesNothing)
{
    const MaskRaster r = Plan(Shape::Ellipse, 50.f, 6.f, kWhite);
    std::vector<unsigned char> rows(size_t(r.width) * 4 * 10);
    for (int nth = 1; nth <= 12; ++nth) {
        pluginFailAllocation(nth);
        const bool made = MakeMaskRows(r, 5, 10, rows.data());
        pluginFailAllocation(0);
        if (!made)
            EXPECT_EQ(pluginLiveBlocks(), 0) << nth;
    }
    pluginFailAllocation(0);
    EXPECT_TRUE(MakeMaskRows(r, 5, 10, rows.data()));
    EXPECT_FALSE(MakeMaskRows(r, r.height - 5, 10, rows.data()));
    EXPECT_FALSE(MakeMaskRows(r, -1, 10, rows.data()));
    EXPECT_EQ(pluginLiveBlocks(), 0);
}

} // namespace
