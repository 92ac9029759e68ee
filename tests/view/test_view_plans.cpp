// The pure plans behind the export and the background: the export's region and tile grid for the whole
// painting and for one tile, the tile counts, and where the background's copies land in its frame buffer.
#include "CMovingBackgroundTexture.h"
#include "CPaintLayer.h"
#include "CanvasExport.h"
#include "TRGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct AllCase {
    const char* name;
    XR_RECT bounds;
    int canvas;
    int S;
    bool valid;
    bool oneToOne;
    int cx0, cy0, s, columns, rows, outWidth, outHeight;
};

TEST(ExportPlan, WholePaintingPlansFollowTheRegionAndNeverWritePastTheBuffer)
{
    const AllCase cases[] = {
        {"small painting at 1:1", {0, 0, 100, 100}, 2048, 8192, true, true, -1, -1, 1, 1, 1, 256, 256},
        {"one empty layer", {0, 0, 64, 64}, 2048, 8192, true, true, -1, -1, 1, 1, 1, 256, 256},
        {"negative bounds truncate toward zero", {-100, -700, 300, 50}, 2048, 8192, true, true, -2, -11, 1, 1, 1,
         7 * 64, 3 * 64},
        // nx = 300, ny = 100: k = 4, s = 76.
        {"wide painting scaled", {0, 0, 298 * 64, 98 * 64}, 2048, 8192, true, false, -1, -1, 76, 4, 2, 8192, 2721},
        {"tall painting scaled", {0, 0, 98 * 64, 298 * 64}, 2048, 8192, true, false, -1, -1, 76, 2, 4, 2721, 8192},
        {"just too big for 1:1", {0, 0, 127 * 64, 10}, 2048, 8192, true, false, -1, -1, 33, 4, 1, 8192, 186},
        {"S not a multiple of the canvas", {0, 0, 100, 100}, 2048, 8000, false, false, 0, 0, 0, 0, 0, 0, 0},
        {"S of zero", {0, 0, 100, 100}, 2048, 0, false, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const AllCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EXPORT_ALL_PLAN p = PlanExportAll(c.bounds, c.canvas, c.canvas, c.S);
        ASSERT_EQ(p.valid, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(p.oneToOne, c.oneToOne);
        EXPECT_EQ(p.region.cx0, c.cx0);
        EXPECT_EQ(p.region.cy0, c.cy0);
        if (!c.oneToOne) {
            EXPECT_EQ(p.s, c.s);
            EXPECT_EQ(p.columns, c.columns);
            EXPECT_EQ(p.rows, c.rows);
        }
        EXPECT_EQ(p.outWidth, c.outWidth);
        EXPECT_EQ(p.outHeight, c.outHeight);
        // The last byte the copy loop writes: every row of the last tile row, each output row long.
        const long long written = (long long)p.rows * c.canvas * p.outWidth * 4;
        EXPECT_LE(p.outHeight, c.S);
        EXPECT_LE(written, (long long)c.S * c.S * 4);
    }
}

TEST(ExportPlan, RegionsReachingPastTheIntRangeKeepEveryTileRectInIt)
{
    struct Far {
        const char* name;
        XR_RECT bounds;
        int canvas;
        int S;
    };
    const Far cases[] = {
        {"the whole int range, one tile", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 64, 64},
        {"the whole int range, 4 x 4 tiles", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 2048, 8192},
        {"wide from far left", {INT_MIN, INT_MIN / 4, INT_MAX, INT_MAX / 2}, 512, 1024},
        {"tall and far up", {-(1 << 29), INT_MIN, 1 << 30, INT_MAX}, 512, 1024},
    };
    for (const Far& c : cases) {
        SCOPED_TRACE(c.name);
        const EXPORT_ALL_PLAN p = PlanExportAll(c.bounds, c.canvas, c.canvas, c.S);
        ASSERT_TRUE(p.valid);
        ASSERT_FALSE(p.oneToOne);
        EXPECT_EQ((long long)p.tileSide, 64LL * p.s);
        // Every tile's rect, far edges included, is an int rect.
        for (long long v : {(long long)p.region.cx0 * 64, (long long)p.region.cy0 * 64,
                            ((long long)p.region.cx0 + (long long)p.columns * p.s) * 64,
                            ((long long)p.region.cy0 + (long long)p.rows * p.s) * 64}) {
            EXPECT_GE(v, (long long)INT_MIN);
            EXPECT_LE(v, (long long)INT_MAX);
        }
        EXPECT_LE(p.outWidth, c.S);
        EXPECT_LE(p.outHeight, c.S);
        EXPECT_LE((long long)p.rows * c.canvas, (long long)c.S);
    }
}

TEST(ExportPlan, OneTilePlansAndCountsCoverTheRegionWithTheMarginCells)
{
    // The 1:1 case of the whole export: cells -1 to 2, 256 x 256, the painting 64 pixels in.
    EXPORT_TILE_PLAN t = PlanExportTile(XR_RECT{0, 0, 100, 100}, 0, 0, 8192, 8192, 2048, 2048);
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(std::vector<int>({t.cs, t.cys, t.cxe, t.cye, t.outWidth, t.outHeight}),
              std::vector<int>({-1, -1, 2, 2, 256, 256}));
    // A region wider than one tile: the second column starts a tile's width further on and ends at the margin.
    const XR_RECT wide{-64, 0, 3000, 64};
    t = PlanExportTile(wide, 1, 0, 2048, 2048, 1024, 1024);
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.cs, -1 + 32 - 1);
    EXPECT_EQ(t.cxe, (-64 + 3000) / 64 + 1);
    EXPECT_EQ(t.outWidth, (t.cxe - t.cs) * 64 + 64);
    EXPECT_LE(t.outWidth, 2048);
    int columns = 0, rows = 0;
    ASSERT_TRUE(ExportTileCounts(wide, 2048, 2048, columns, rows));
    EXPECT_EQ(columns, ((2936 / 64 - (-1)) * 64 + 2048 + 191) / 2048);
    EXPECT_EQ(rows, 1);
    ASSERT_TRUE(ExportTileCounts(XR_RECT{0, 0, 100, 100}, 64, 64, columns, rows));
    EXPECT_EQ(columns, (64 + 64 + 191) / 64);

    // Tile sizes that are not positive multiples of the canvas are refused.
    for (auto [w, h] : {std::pair{100, 2048}, {2048, 0}, {-2048, 2048}, {2048, 3000}})
        EXPECT_FALSE(PlanExportTile(wide, 0, 0, w, h, 1024, 1024).valid) << w << "x" << h;
    EXPECT_FALSE(PlanExportTile(wide, -1, 0, 2048, 2048, 1024, 1024).valid);
    EXPECT_FALSE(ExportTileCounts(wide, 0, 64, columns, rows));
}

struct PlaceCase {
    XR_RECT view;
    float ratio;
};

TEST(BackgroundPlan, TiledCopiesLieOnTheLogicalTileLinesAtEveryRatioAndPosition)
{
    const int iw = 100, ih = 80;
    for (float ratio : {0.5f, 1.0f, 2.0f})
        for (XR_RECT view : {XR_RECT{-1000, -777, 512, 512}, XR_RECT{0, 0, 512, 512}, XR_RECT{333, 517, 512, 512},
                             XR_RECT{-300, 40, 1024, 256}}) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << " view " << view.left << "," << view.top << " "
                                            << view.width << "x" << view.height);
            const BACKGROUND_PLACEMENT p = PlaceBackground(view, 512, 512, iw, ih, ratio, true);
            ASSERT_TRUE(p.valid);
            const int tw = int(iw * ratio), th = int(ih * ratio);
            EXPECT_EQ(p.tileWidth, tw);
            EXPECT_EQ(p.tileHeight, th);
            // The first copy starts on or left of the view, the grid reaches past its far edges.
            const double sx = 512.0 / view.width, sy = 512.0 / view.height;
            EXPECT_LE(p.x, 0.0f);
            EXPECT_GE(p.x + p.columns * p.width, 512.0f - 1e-3);
            EXPECT_GE(p.y + p.height, 512.0f - 1e-3) << "the lowest row does not reach the bottom";
            EXPECT_LE(p.y + p.height - p.rows * p.height, 1e-3) << "the rows built upwards do not reach the top";
            // Copy c starts at the logical line (first column + c) * tw.
            for (int c = 0; c < p.columns; ++c) {
                const double logical = double(p.firstColumn + c) * tw;
                EXPECT_NEAR(p.x + c * p.width, (logical - view.left) * sx, 1e-2);
            }
            for (int r = 0; r < p.rows; ++r) {
                const double logical = double(p.firstRow + p.rows - 1 - r) * th;
                EXPECT_NEAR(p.y - r * p.height, (logical - view.top) * sy, 1e-2);
            }
        }
}

TEST(BackgroundPlan, CentredImagesSitOnTheOriginAndBadRatiosPlaceNothing)
{
    // A 400 x 200 image at ratio 0.5 covers the logical rect (-100, -50, 200, 100).
    const XR_RECT view{-256, -256, 512, 512};
    const BACKGROUND_PLACEMENT p = PlaceBackground(view, 512, 512, 400, 200, 0.5f, false);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(std::vector<float>({p.x, p.y, p.width, p.height}), std::vector<float>({156, 206, 200, 100}));
    for (float bad : {0.0f, -1.0f, NAN, INFINITY})
        for (bool tile : {false, true})
            EXPECT_FALSE(PlaceBackground(view, 512, 512, 400, 200, bad, tile).valid) << bad;
    EXPECT_FALSE(PlaceBackground(XR_RECT{0, 0, 0, 512}, 512, 512, 400, 200, 1.0f, true).valid);
    // A tile below one logical pixel is one pixel, and the copies stay bounded.
    const BACKGROUND_PLACEMENT tiny = PlaceBackground(view, 512, 512, 10, 10, 1e-6f, true);
    ASSERT_TRUE(tiny.valid);
    EXPECT_EQ(tiny.tileWidth, 1);
    EXPECT_LE(tiny.columns, 4096);

    int w = 4000, h = 1000;
    LimitBackgroundSize(w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({2048, 512}));
    w = 1000, h = 4000;
    LimitBackgroundSize(w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({512, 2048}));
    w = 2048, h = 100;
    LimitBackgroundSize(w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({2048, 100}));
}

TEST(TransformPlan, TransformedRectsWidenToWholePixelsAndCellTestsFindEveryReachableCell)
{
    struct RectCase {
        XR_RECT in;
        TRAffineTransform t;
        XR_RECT out;
    };
    const RectCase rects[] = {
        {{0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, {0, 0, 10, 10}},
        {{5, 5, 10, 10}, {1, 0, 0, 1, 0, 0}, {4, 4, 11, 11}},
        {{0, 0, 100, 50}, {0, 1, -1, 0, 0, 0}, {-50, 0, 50, 100}},
        {{-64, -64, 128, 128}, {2, 0, 0, 0.5f, 10, -3}, {-118, -35, 256, 64}},
    };
    for (const RectCase& c : rects) {
        XR_RECT out{};
        GetTransformedRect(c.in, out, c.t);
        EXPECT_EQ(std::vector<int>({out.left, out.top, out.width, out.height}),
                  std::vector<int>({c.out.left, c.out.top, c.out.width, c.out.height}))
            << c.in.left << "," << c.in.top << " " << c.in.width << "x" << c.in.height;
    }

    // Scaled down to a quarter, destination cell (0, 0) reads the source area 0..256 square, which holds the
    // source cell (1, 1) inside it: none of the area's corners lies in that cell's row or column.
    MAX_STROKE_MAP map;
    map[STROKE_POSXY{1, 1}] = 3;
    const TRAffineTransform inverse = TRAffineTransformInvert(TRAffineTransformMake(0.25f, 0, 0, 0.25f, 0, 0));
    EXPECT_TRUE(CellHasData(0, 0, inverse, map));
    EXPECT_FALSE(CellHasData(1, 0, inverse, map));
    EXPECT_FALSE(CellHasData(-1, -1, inverse, map));
    EXPECT_FALSE(CellHasData(0, 0, inverse, MAX_STROKE_MAP{}));
    const TRAffineTransform identity = TRAffineTransformMakeIdentity();
    EXPECT_TRUE(CellHasData(1, 1, identity, map));
    EXPECT_FALSE(CellHasData(2, 1, identity, map));
}

}  // namespace
