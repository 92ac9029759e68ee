/*
 * Drives the exported brush layer functions through their opaque handles, with a recording cell
 * cache in the place of the paint layer. A test binds a canvas to the cache, loads a brush from a
 * text file in a temporary folder and sends it stroke samples. The outcome is read back from the
 * dirty lists, the brush parameters, and the pixels and requests that the cache recorded. Brushes
 * are released by the tests themselves, while canvas and cache share the lifetime of one local
 * object.
 */
#include "BrushSettingsTable.h"
#include "FakeCellCache.h"
#include "TestFiles.h"
#include "XRBrushLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace brushengine;
using brushtest::FakeCellCache;

namespace {

// Settings without a line stay at 0 and no line has an input group, so this brush paints from its
// base values alone, whatever the pressure.
const char* kRoundBrush =
    "opaque 1\nopaque_multiply 1\nhardness 1\nradius_logarithmic 0.693147\ndabs_per_actual_radius 2\n";

// Ties a canvas to its own cache. The canvas is given the address of cells, which stays valid for
// the canvas's whole life because the destructor body runs before the members are destroyed.
struct Layer {
    Layer() : canvas(XR_CreateCanvas()) { XR_SetContext(canvas, &cells); }
    ~Layer() { XR_DestroyCanvas(canvas); }

    // Reads the list by index, so the result keeps the order in which the canvas reports its
    // cells; every index below the count must yield memory.
    std::vector<std::pair<int, int>> dirty()
    {
        std::vector<std::pair<int, int>> out;
        const int count = XR_GetDirtyCellCount(canvas);
        for (int i = 0; i < count; ++i) {
            int x = 0, y = 0;
            EXPECT_NE(XR_GetDirtyCellInfo(canvas, i, &x, &y), nullptr);
            out.emplace_back(x, y);
        }
        return out;
    }

    FakeCellCache cells;
    void* canvas;
};

}  // namespace

TEST(BrushLayer, ANewCanvasHasNoDirtyCells)
{
    Layer layer;
    EXPECT_EQ(XR_GetDirtyCellCount(layer.canvas), 0);
    // The start value 17 is one the call would hardly write, so it shows that a refused index
    // leaves both outputs untouched.
    int x = 17, y = 17;
    EXPECT_EQ(XR_GetDirtyCellInfo(layer.canvas, 0, &x, &y), nullptr);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 17);
    EXPECT_EQ(XR_GetStrokeDirtyCellCount(layer.canvas), 0);
}

TEST(BrushLayer, AStrokeReportsItsCellsInOrderUntilCleared)
{
    tavrin::test::TempDir folder;
    const std::string path = brushtest::WriteFile(folder, "round.txt", kRoundBrush);
    Layer layer;
    void* brush = XR_CreateBrush(nullptr, path.c_str());
    ASSERT_NE(brush, nullptr);
    XR_BeginOneStroke(layer.canvas);
    // Cells are 64 pixels wide, so x 62 lies in cell 0 and x 66 in cell 1: a short stroke between
    // them must touch both.
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, 62, 10, 0.5f, 5.1f);
    EXPECT_EQ(XR_GetDirtyCellCount(layer.canvas), 0) << "the first sample only places the brush";
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, 66, 10, 0.5f, 0.02f);
    EXPECT_EQ(layer.dirty(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    int x = 0, y = 0;
    unsigned char* second = XR_GetDirtyCellInfo(layer.canvas, 1, &x, &y);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, layer.cells.request(1, 0, true)) << "the cache's own memory";
    XR_ClearDirty(layer.canvas);
    EXPECT_EQ(XR_GetDirtyCellCount(layer.canvas), 0);
    EXPECT_GT(layer.cells.changedPixels(0, 0), 0) << "the cells keep their content";
    EXPECT_GT(layer.cells.changedPixels(1, 0), 0);
    // The stroke keeps a list of its own, which clearing the dirty list does not empty; it lasts
    // until XR_EndOneStroke.
    EXPECT_EQ(XR_GetStrokeDirtyCellCount(layer.canvas), 2);
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, 66, 10, 0.5f, -1.0f);
    XR_EndOneStroke(layer.canvas);
    EXPECT_EQ(XR_GetStrokeDirtyCellCount(layer.canvas), 0);
    EXPECT_EQ(XR_GetStrokeDirtyCellInfo(layer.canvas, 0, &x, &y), nullptr);
    XR_DestroyBursh(layer.canvas, brush);
}

TEST(BrushLayer, TheStrokeColourSetsTheColourSettings)
{
    tavrin::test::TempDir folder;
    const std::string path = brushtest::WriteFile(folder, "round.txt", kRoundBrush);
    Layer layer;
    void* brush = XR_CreateBrush(layer.canvas, path.c_str());
    ASSERT_NE(brush, nullptr);
    // Red is the lowest byte and blue the third, so 0x00FF0000 is blue with hue 2/3. The top byte
    // differs between the cases and must not matter.
    struct Case {
        unsigned colour;
        float h, s, v;
    };
    for (const Case& c : {Case{0xAB0000FFu, 0, 1, 1}, Case{0x00FF0000u, 2.0f / 3, 1, 1}, Case{0xFF808080u, 0, 0, 128.0f / 255}}) {
        XR_StrokeTo(layer.canvas, brush, c.colour, 10, 10, 0.5f, 5.1f);
        EXPECT_NEAR(XR_GetBrushParam(nullptr, brush, BRUSH_COLOR_H), c.h, 1e-6f) << std::hex << c.colour;
        EXPECT_NEAR(XR_GetBrushParam(nullptr, brush, BRUSH_COLOR_S), c.s, 1e-6f);
        EXPECT_NEAR(XR_GetBrushParam(nullptr, brush, BRUSH_COLOR_V), c.v, 1e-6f);
    }
    // The painted pixels carry that colour: pure red at full alpha.
    XR_StrokeTo(layer.canvas, brush, 0xAB0000FFu, 10, 10, 0.5f, 5.1f);
    XR_StrokeTo(layer.canvas, brush, 0xAB0000FFu, 20, 10, 0.5f, 0.02f);
    // Pixel 15 lies halfway between the two samples at 10 and 20. Its alpha is 255 although the
    // colour's top byte was 0xAB.
    EXPECT_EQ(layer.cells.pixel(15, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    XR_DestroyBursh(nullptr, brush);
}

TEST(BrushLayer, BrushParametersIgnoreItemsOutsideTheTable)
{
    tavrin::test::TempDir folder;
    void* brush = XR_CreateBrush(nullptr, brushtest::WriteFile(folder, "b.txt", "hardness 0.5\n").c_str());
    ASSERT_NE(brush, nullptr);
    EXPECT_FLOAT_EQ(XR_GetBrushParam(nullptr, brush, BRUSH_HARDNESS), 0.5f);
    XR_SetBrushParam(nullptr, brush, BRUSH_HARDNESS, 0.75f);
    EXPECT_FLOAT_EQ(XR_GetBrushParam(nullptr, brush, BRUSH_HARDNESS), 0.75f);
    for (int item : {-1, 38, 1 << 30}) {
        XR_SetBrushParam(nullptr, brush, item, 3.0f);
        EXPECT_EQ(XR_GetBrushParam(nullptr, brush, item), 0.0f);
    }
    // A refused write must not have landed in another setting either.
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i)
        EXPECT_EQ(XR_GetBrushParam(nullptr, brush, i), i == BRUSH_HARDNESS ? 0.75f : 0.0f) << i;
    XR_DestroyBursh(nullptr, brush);
}

TEST(BrushLayer, MissingBrushesAndHandlesAreRefused)
{
    tavrin::test::TempDir folder;
    EXPECT_EQ(XR_CreateBrush(nullptr, folder.file("missing.txt").c_str()), nullptr);
    EXPECT_EQ(XR_CreateBrush(nullptr, nullptr), nullptr);
    XR_Exit();
    EXPECT_EQ(XR_CreateBrushFromPackage(nullptr, "brush_1.bru"), nullptr) << "no package is open";
    XR_DestroyBursh(nullptr, nullptr);
    Layer layer;
    XR_StrokeTo(layer.canvas, nullptr, 0xFFFFFF, 1, 1, 0.5f, 5.1f);
    XR_StrokeTo(nullptr, nullptr, 0xFFFFFF, 1, 1, 0.5f, 5.1f);
    XR_SetBrushParam(nullptr, nullptr, 0, 1.0f);
    EXPECT_EQ(XR_GetBrushParam(nullptr, nullptr, 0), 0.0f);
    EXPECT_EQ(XR_GetDirtyCellCount(nullptr), 0);
    EXPECT_EQ(XR_GetDirtyCellInfo(nullptr, 0, nullptr, nullptr), nullptr);
    XR_AddEventForSetBackGround(layer.canvas, "paper.png");
    EXPECT_EQ(XR_GetDirtyCellCount(layer.canvas), 0);
}

TEST(BrushLayer, HugeCoordinatesFromTheLayerPaintNothingFarAway)
{
    tavrin::test::TempDir folder;
    Layer layer;
    void* brush = XR_CreateBrush(nullptr, brushtest::WriteFile(folder, "b.txt", kRoundBrush).c_str());
    ASSERT_NE(brush, nullptr);
    // Taken as it is, 2000000000 would lie in cell 31250000. The requests checked below include
    // read-only ones, so even looking at such a cell would fail the test.
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, 2000000000, -2000000000, 0.5f, 5.1f);
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, 2000000000, 2000000000, NAN, 0.02f);
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, -2000000000, 5, INFINITY, NAN);
    XR_StrokeTo(layer.canvas, brush, 0xFFFFFF, 0, 0, 0.5f, -1.0f);
    for (const auto& request : layer.cells.requests) {
        EXPECT_LE(std::abs(request.cellX), 2);
        EXPECT_LE(std::abs(request.cellY), 2);
    }
    XR_DestroyBursh(nullptr, brush);
}
