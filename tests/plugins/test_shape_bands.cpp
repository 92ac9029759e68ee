// Shape rasters as the import makes them: one that fits in one band is the very drawing of the whole buffer,
// pixel for pixel, for each shape kind, filled and not, thin and thick edges; one over a band (here made so with
// small bands) is made a band of rows at a time, every band the rows of the same raster made at once, at small
// and 4096-pixel sides; at the 16384-pixel cap every band is made within its own buffer and the rows around band
// edges are the same wherever the bands begin; and there an edge of a pixel or less is one pixel wide, as in the
// whole drawing.
#include "GraphicsToBuffer.h"
#include "PluginAllocation.h"
#include "RasterReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using tavrin::test::BandedRows;
using tavrin::test::FirstDifference;

namespace {

constexpr COLOR_STRUCT kEdge{20, 200, 60, 230};
constexpr COLOR_STRUCT kFill{200, 40, 90, 180};

enum class Kind { Rectangle, Ellipse, RoundRectangle, Polygon, Line, RegularPolygon };

const char* Name(Kind k)
{
    switch (k) {
    case Kind::Rectangle: return "rectangle";
    case Kind::Ellipse: return "ellipse";
    case Kind::RoundRectangle: return "round rectangle";
    case Kind::Polygon: return "polygon";
    case Kind::Line: return "line";
    default: return "regular polygon";
    }
}

constexpr Kind kKinds[] = {Kind::Rectangle, Kind::Ellipse,         Kind::RoundRectangle,
                           Kind::Polygon,   Kind::Line,            Kind::RegularPolygon};

GRAPHIC_STRUCT Shape(Kind k, float edge, bool fill, float side)
{
    GRAPHIC_STRUCT s{};
    s.nType = k == Kind::Rectangle ? 1 : k == Kind::Ellipse ? 2 : k == Kind::RoundRectangle ? 3
              : k == Kind::Line    ? 0 : 4;
    s.edgeColor = kEdge;
    s.fillColor = kFill;
    s.bFill = fill;
    s.fEdgeSize = edge;
    s.fLineSize = std::min(side / 4.f, 1000.f);
    s.fCornerRadius = side / 5.f;
    s.nEdgeCount = 7;
    return s;
}

// A shape of about side x side pixels at fractional coordinates, so band edges cut through partly covered pixels
// and sloped edges, corners and the ends of lines.
struct Geometry {
    CGRect rect;
    std::vector<CGPoint> points;
};

Geometry GeometryOf(Kind k, float side)
{
    switch (k) {
    case Kind::Rectangle:
    case Kind::Ellipse:
    case Kind::RoundRectangle: return {{-31.3f, 17.6f, side, side * 0.9f}, {}};
    case Kind::Polygon:
        // Sharp spikes: mitred and bevelled joins reach past the corners.
        return {{}, {{0.3f, 0.7f}, {side, side * 0.31f}, {side * 0.1f, side}, {side * 0.62f, -1.4f}, {side * 0.93f, side}}};
    case Kind::Line: return {{}, {{5.2f, -8.9f}, {side * 0.8f + 5.2f, side * 0.85f - 8.9f}}};
    default: return {{}, {{side / 2 + 3.1f, side / 2 - 2.7f}, {side + 3.1f, side / 2 + 11.3f}}};
    }
}

// bandRows 0 for the import's own bands.
int Plan(ShapeRaster& r, Kind k, const Geometry& g, const GRAPHIC_STRUCT& s, int bandRows = 0)
{
    const int n = int(g.points.size());
    switch (k) {
    case Kind::Rectangle:
    case Kind::Ellipse: return PlanShapeFromEllipse(r, g.rect, s, bandRows);
    case Kind::RoundRectangle: return PlanShapeFromRoundRectangle(r, g.rect, s, bandRows);
    case Kind::Polygon: return PlanShapeFromPolygon(r, g.points.data(), n, s, bandRows);
    case Kind::Line: return PlanShapeFromLine(r, g.points.data(), n, s, bandRows);
    default: return PlanShapeFromRegularPolygon(r, g.points.data(), n, s, bandRows);
    }
}

// The buffer of the whole raster drawn at once, as the tools have always drawn shapes.
std::vector<unsigned char> WholeBuffer(Kind k, const Geometry& g, const GRAPHIC_STRUCT& s)
{
    IMAGE_BUFFER b{};
    CGPoint o;
    const int n = int(g.points.size());
    int result = -1;
    switch (k) {
    case Kind::Rectangle:
    case Kind::Ellipse: result = CreateImageBufferFromDrawGraphicEllipse(b, o, g.rect, s); break;
    case Kind::RoundRectangle: result = CreateImageBufferFromDrawGraphicRoundRectangle(b, o, g.rect, s); break;
    case Kind::Polygon: result = CreateImageBufferFromDrawGraphicPolygon(b, o, g.points.data(), n, s); break;
    case Kind::Line: result = CreateImageBufferFromDrawGraphicLine(b, o, g.points.data(), n, s); break;
    default: result = CreateImageBufferFromDrawGraphicRegularPolygon(b, o, g.points.data(), n, s); break;
    }
    if (result != 0)
        return {};
    std::vector<unsigned char> pixels(b.pData, b.pData + size_t(b.nWidth) * size_t(b.nHeight) * 4);
    DestroyImageBufferForDrawGraphic(b);
    return pixels;
}

// The rows [first, first + rows) made in bands of `band` rows, the first band `phase` rows.
std::vector<unsigned char> Banded(const ShapeRaster& r, int first, int rows, int band, int phase)
{
    return BandedRows(r.width, first, rows, band, phase,
                      [&](int y, int n, unsigned char* data) { return MakeShapeRows(r, y, n, data); });
}

// The raster made at once, as a raster of one band is imported.
std::vector<unsigned char> Made(const ShapeRaster& r)
{
    std::vector<unsigned char> pixels(size_t(r.width) * size_t(r.height) * 4);
    if (!MakeShapeRows(r, 0, r.height, pixels.data()))
        return {};
    return pixels;
}

// Pixels of the edge colour and partly covered ones, and pixels of the fill colour alone when the edges leave
// some (none without the fill flag): the shape is there.
bool Drawn(const std::vector<unsigned char>& pixels, bool filled, bool fillShows)
{
    bool edge = false, fill = false, partial = false;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned char a = pixels[i + 3];
        edge = edge || (a > 0 && pixels[i + 1] > pixels[i]);
        fill = fill || (a == kFill.byteAlpha && pixels[i] > pixels[i + 1]);
        partial = partial || (a > 0 && a != kFill.byteAlpha && a != kEdge.byteAlpha);
    }
    return edge && partial && (filled ? fill || !fillShows : !fill);
}

class ShapeBands : public ::testing::Test {
protected:
    void TearDown() override
    {
        pluginFailAllocation(0);
        EXPECT_EQ(pluginLiveBlocks(), 0);
    }
};

TEST_F(ShapeBands, ARasterOfOneBandIsTheWholeDrawingPixelForPixel)
{
    // Every shape a canvas of ordinary size holds: the documents' shapes replay with the pixels they were drawn
    // with.
    for (const float side : {300.f, 3800.f})
        for (const float edge : {0.f, 0.5f, 1.f, 9.75f, 100.f})
            for (const Kind k : kKinds)
                for (const bool fill : {true, false}) {
                    if (side > 1000.f && (edge == 0.5f || edge == 9.75f))
                        continue;
                    SCOPED_TRACE(std::string(Name(k)) + (fill ? " filled" : " outlined") + ", side " +
                                 std::to_string(side) + ", edge " + std::to_string(edge));
                    const Geometry g = GeometryOf(k, side);
                    const GRAPHIC_STRUCT s = Shape(k, edge, fill, side);
                    ShapeRaster r;
                    ASSERT_EQ(Plan(r, k, g, s), 0);
                    ASSERT_FALSE(r.inBands());
                    const std::vector<unsigned char> whole = WholeBuffer(k, g, s);
                    ASSERT_EQ(whole.size(), size_t(r.width) * size_t(r.height) * 4);
                    EXPECT_TRUE(Drawn(whole, fill, edge <= 1.f));
                    EXPECT_EQ(FirstDifference(Made(r), whole, r.width), "");
                }
}

TEST_F(ShapeBands, EveryBandHoldsThePixelsOfTheWholeRasterMadeAtOnce)
{
    struct Case {
        float side;
        float edge;
        int band;
        int phase;
    } cases[] = {
        {60.f, 0.f, 7, 3},     {60.f, 0.5f, 5, 1},     {60.f, 1.f, 1, 1},     {60.f, 9.75f, 16, 9},
        {4090.f, 1.f, 448, 100}, {4000.f, 100.f, 512, 37}, {3000.f, 1000.f, 448, 64},
    };
    // Bands far smaller than the usual make every raster here one over a band.
    constexpr int kSmallBands = 64;
    for (const Case& c : cases)
        for (const Kind k : kKinds)
            for (const bool fill : {true, false}) {
                SCOPED_TRACE(std::string(Name(k)) + (fill ? " filled" : " outlined") + ", side " +
                             std::to_string(c.side) + ", edge " + std::to_string(c.edge));
                const Geometry g = GeometryOf(k, c.side);
                const GRAPHIC_STRUCT s = Shape(k, c.edge, fill, c.side);
                ShapeRaster r;
                ASSERT_EQ(Plan(r, k, g, s, std::min(kSmallBands, c.band)), 0);
                ASSERT_TRUE(r.inBands());
                const std::vector<unsigned char> whole = Made(r);
                ASSERT_EQ(whole.size(), size_t(r.width) * size_t(r.height) * 4);
                EXPECT_TRUE(Drawn(whole, fill, c.edge <= 1.f));
                EXPECT_EQ(FirstDifference(Banded(r, 0, r.height, c.band, c.phase), whole, r.width), "");
            }
}

TEST_F(ShapeBands, AtTheSideCapEveryBandIsMadeAndBandEdgesDoNotShow)
{
    // The whole 16384-pixel raster (a gigabyte) is what bands exist to avoid holding: every band of the usual
    // height is made in one band's buffer, and the rows around band edges are compared between two band heights
    // whose edges fall apart.
    for (const Kind k : kKinds)
        for (const bool fill : {true, false}) {
            SCOPED_TRACE(std::string(Name(k)) + (fill ? " filled" : " outlined"));
            const float edge = 100.f;
            const float side = 16384.f - 2.f * edge - 40.f;
            const Geometry g = GeometryOf(k, side);
            const GRAPHIC_STRUCT s = Shape(k, edge, fill, side);
            ShapeRaster r;
            ASSERT_EQ(Plan(r, k, g, s), 0);
            ASSERT_TRUE(r.inBands());
            ASSERT_GE(r.height, 14000);
            ASSERT_LE(r.width, 16384);
            const int band = ShapeBandRows(r);
            ASSERT_LT(band, r.height);
            std::vector<unsigned char> rows(size_t(r.width) * 4 * size_t(band));
            bool drawn = false;
            for (int first = 0; first < r.height; first += band) {
                const int n = std::min(band, r.height - first);
                ASSERT_TRUE(MakeShapeRows(r, first, n, rows.data())) << first;
                drawn = drawn || Drawn(std::vector<unsigned char>(rows.begin(), rows.begin() + size_t(r.width) * 4 * n),
                                       fill, true);
            }
            EXPECT_TRUE(drawn);
            for (const int first : {0, band - 150, r.height / 2, r.height - 300}) {
                const std::vector<unsigned char> oneBand = Banded(r, first, 300, 300, 300);
                EXPECT_EQ(FirstDifference(Banded(r, first, 300, 64, 37), oneBand, r.width), "") << first;
            }
        }
}

TEST_F(ShapeBands, BandsAreFewAndFarBelowTheWholeRaster)
{
    for (const float side : {40.f, 4090.f, 16000.f})
        for (const Kind k : kKinds) {
            const Geometry g = GeometryOf(k, side);
            ShapeRaster r;
            ASSERT_EQ(Plan(r, k, g, Shape(k, 100.f, true, side)), 0);
            const int band = ShapeBandRows(r);
            SCOPED_TRACE(std::string(Name(k)) + " " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                         " band " + std::to_string(band));
            EXPECT_EQ(band % 64, 0);
            // Few enough imports that playback reads the action's stroke as one.
            EXPECT_LE((r.height + band - 1) / band + 1, 40);
            EXPECT_LE(double(std::min(band, r.height)) * r.width * 4, 80.0 * (1 << 20));
        }
}

TEST_F(ShapeBands, RowsOutsideTheRasterOrWithoutAPainterAreRefused)
{
    const Geometry g = GeometryOf(Kind::Ellipse, 50.f);
    ShapeRaster r;
    ASSERT_EQ(Plan(r, Kind::Ellipse, g, Shape(Kind::Ellipse, 3.f, true, 50.f), 16), 0);
    std::vector<unsigned char> rows(size_t(r.width) * 4 * 10);
    EXPECT_TRUE(MakeShapeRows(r, 5, 10, rows.data()));
    EXPECT_FALSE(MakeShapeRows(r, r.height - 5, 10, rows.data()));
    EXPECT_FALSE(MakeShapeRows(r, -1, 10, rows.data()));
    EXPECT_FALSE(MakeShapeRows(r, 0, 0, rows.data()));
    pluginFailAllocation(1);
    EXPECT_FALSE(MakeShapeRows(r, 5, 10, rows.data()));
    pluginFailAllocation(0);
    // A raster of one band is made whole only.
    ShapeRaster whole;
    ASSERT_EQ(Plan(whole, Kind::Ellipse, g, Shape(Kind::Ellipse, 3.f, true, 50.f)), 0);
    ASSERT_FALSE(whole.inBands());
    std::vector<unsigned char> all(size_t(whole.width) * 4 * size_t(whole.height));
    EXPECT_FALSE(MakeShapeRows(whole, 5, 10, all.data()));
    EXPECT_TRUE(MakeShapeRows(whole, 0, whole.height, all.data()));
    pluginFailAllocation(1);
    EXPECT_FALSE(MakeShapeRows(whole, 0, whole.height, all.data()));
    pluginFailAllocation(0);
    // A plan refused leaves the raster as it was.
    ShapeRaster kept = r;
    const CGPoint one[1] = {{1, 1}};
    EXPECT_EQ(PlanShapeFromPolygon(kept, one, 1, Shape(Kind::Polygon, 1.f, true, 1.f)), -1);
    EXPECT_EQ(PlanShapeFromEllipse(kept, CGRect{0, 0, 20000, 4}, Shape(Kind::Ellipse, 1.f, true, 1.f)), -2);
    EXPECT_EQ(kept.width, r.width);
    EXPECT_EQ(kept.height, r.height);
}

// The alpha a row of pixels holds in [from, to).
int RowAlpha(const std::vector<unsigned char>& pixels, int width, int row, int from, int to)
{
    int sum = 0;
    for (int x = from; x < to; ++x)
        sum += pixels[(size_t(row) * width + x) * 4 + 3];
    return sum;
}

TEST_F(ShapeBands, OverABandAnEdgeOfAPixelOrLessIsOnePixelWideAsInTheWholeDrawing)
{
    // The whole drawing draws an edge of a pixel or less as a line one pixel wide at the opacity of its width. An
    // outlined rectangle whose sides run through pixel columns and rows: the alpha across a side is the whole
    // drawing's, and for every kind an edge of 0.5 keeps the strength beside an edge of 1 the whole drawing gives
    // it (not the faint half-pixel line of its true width).
    auto totalAlpha = [](const std::vector<unsigned char>& pixels) {
        long long sum = 0;
        for (size_t i = 3; i < pixels.size(); i += 4)
            sum += pixels[i];
        return double(sum);
    };
    for (const Kind k : kKinds) {
        double banded[3] = {}, whole[3] = {};
        const float edges[3] = {0.f, 0.5f, 1.f};
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(std::string(Name(k)) + ", edge " + std::to_string(edges[e]));
            Geometry g = GeometryOf(k, 300.f);
            if (k == Kind::Rectangle)
                g.rect = CGRect{10.5f, 20.5f, 300.f, 280.f};
            const GRAPHIC_STRUCT s = Shape(k, edges[e], false, 300.f);
            ShapeRaster r;
            ASSERT_EQ(Plan(r, k, g, s, 64), 0);
            ASSERT_TRUE(r.inBands());
            const std::vector<unsigned char> rows = Banded(r, 0, r.height, 64, 64);
            const std::vector<unsigned char> drawn = WholeBuffer(k, g, s);
            ASSERT_EQ(rows.size(), drawn.size());
            banded[e] = totalAlpha(rows);
            whole[e] = totalAlpha(drawn);
            if (k == Kind::Rectangle) {
                const int row = r.height / 2;
                const int side = RowAlpha(rows, r.width, row, 0, r.width / 2);
                EXPECT_NEAR(side, RowAlpha(drawn, r.width, row, 0, r.width / 2), 3.0);
                EXPECT_NEAR(side, (edges[e] > 0.f ? edges[e] : 1.f) * kEdge.byteAlpha, 3.0);
            }
        }
        SCOPED_TRACE(Name(k));
        EXPECT_NEAR(banded[1] / banded[2], whole[1] / whole[2], 0.05);
        EXPECT_NEAR(banded[0] / banded[2], whole[0] / whole[2], 0.05);
    }
    // The import's own bands: a shape larger than one band is made in bands, a 0.5 edge one pixel at half alpha.
    const GRAPHIC_STRUCT s = Shape(Kind::Rectangle, 0.5f, false, 5000.f);
    ShapeRaster large;
    ASSERT_EQ(PlanShapeFromEllipse(large, CGRect{10.5f, 20.5f, 5000.f, 5000.f}, s), 0);
    ASSERT_TRUE(large.inBands());
    std::vector<unsigned char> one(size_t(large.width) * 4);
    ASSERT_TRUE(MakeShapeRows(large, large.height / 2, 1, one.data()));
    EXPECT_NEAR(RowAlpha(one, large.width, 0, 0, large.width / 2), 0.5 * kEdge.byteAlpha, 3.0);
}

} // namespace
