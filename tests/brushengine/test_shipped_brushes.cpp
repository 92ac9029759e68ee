// The brushes the application ships: the lists and favourites name only packaged brushes, within the
// name rules, and every brush paints (or blurs, or erases) what a person would expect of it.
#include "Brush.h"
#include "BrushSettingsTable.h"
#include "FakeCellCache.h"
#include "PlatformHelpers.h"
#include "TiledSurface.h"
#include "XRBrushLayer.h"

#include <canvora/canvora.h>
#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace brushengine;
using brushtest::FakeCellCache;
namespace fs = std::filesystem;

namespace {

// The lists and brush texts are read from the source tree, while the package comes from the built
// bundle, so the tests also notice a bundle that has fallen out of step with its sources.
const fs::path kSourceResources = fs::path(TAVRIN_SOURCE_DIR) / "Resources";
const fs::path kBundleResources = TAVRIN_BUNDLE_RESOURCES;
const char* kLists[] = {"brush.txt", "pen.txt", "blur.txt", "decoration.txt", "other.txt", "eraser.txt",
                        "favouritebrushconfig.txt"};

// Splits on any whitespace, so a brush name can't contain a space. A file that can't be opened
// gives an empty vector and no error, which is why the list test checks for emptiness.
std::vector<std::string> readNames(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> names;
    std::string word;
    while (in >> word)
        names.push_back(word);
    return names;
}

// Opens the bundle's brush package before each test and closes it afterwards. A failed assertion
// in SetUp skips the test body, but TearDown still runs, so the resource root doesn't leak into
// the next test.
class ShippedBrushes : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetResourceRoot(kBundleResources.string());
        m_package = XRD_Init((kBundleResources / "brush.dat").c_str());
        ASSERT_NE(m_package, nullptr) << "the build writes brush.dat into " << kBundleResources;
    }
    void TearDown() override
    {
        XRD_Exit();
        SetResourceRoot("");
    }

    // Joins all the lists into one set, so a favourite that also stands in its own category list
    // appears once.
    static std::set<std::string> allListedNames()
    {
        std::set<std::string> names;
        for (const char* list : kLists)
            for (const auto& n : readNames(kSourceResources / list))
                names.insert(n);
        return names;
    }

    void* m_package = nullptr;
};

// Counts from comparing the cells pixel by pixel before and after one stroke. The highest alpha is
// taken over the final pixels, old paint included, so it says something about the stroke only when
// the cells started empty.
struct StrokeResult {
    int painted = 0;     // pixels that gained alpha
    int maxAlpha = 0;
    int erased = 0;      // pixels that lost more than half their alpha
    int recoloured = 0;  // pixels whose colour changed
};

// A horizontal stroke of mouse samples across (−80..80, 0) on cells prepared by the caller.
StrokeResult paintStroke(void* brush, FakeCellCache& cells, unsigned colour, float pressure)
{
    // Has to be taken before the stroke, as each pixel is later compared with its earlier value.
    FakeCellCache before = cells;
    void* canvas = XR_CreateCanvas();
    XR_SetContext(canvas, &cells);
    XR_BeginOneStroke(canvas);
    XR_StrokeTo(canvas, brush, colour, -80, 0, pressure, 5.1f);
    // The remainder keeps the sign of x, so y alternates between 0 and -1 left of the centre and
    // between 0 and 1 right of it. The path thus wobbles slightly about the line.
    for (int x = -76; x <= 80; x += 4)
        XR_StrokeTo(canvas, brush, colour, x, (x / 4) % 2, pressure, 0.016f);
    XR_StrokeTo(canvas, brush, colour, 80, 0, pressure, -1.0f);
    XR_EndOneStroke(canvas);
    XR_DestroyCanvas(canvas);

    StrokeResult result;
    // Looks at 256 by 128 pixels around the line; marks that a scattering brush leaves further out
    // aren't counted.
    for (int y = -64; y < 64; ++y) {
        for (int x = -128; x < 128; ++x) {
            const auto was = before.pixel(x, y), now = cells.pixel(x, y);
            if (now[3] > was[3])
                ++result.painted;
            // Strict, and without rounding from a division: from alpha 255, a pixel left at 127
            // counts (254 < 255) and one left at 128 doesn't.
            if (now[3] * 2 < was[3])
                ++result.erased;
            // Channels 0 and 2 are the ones that differ between the red and the blue fill of the
            // blur case, so mixing across their border shows up here. Channel 1 isn't looked at.
            if (now[0] != was[0] || now[2] != was[2])
                ++result.recoloured;
            result.maxAlpha = std::max(result.maxAlpha, static_cast<int>(now[3]));
        }
    }
    return result;
}

}  // namespace

TEST_F(ShippedBrushes, ListsFollowTheNameRules)
{
    for (const char* list : kLists) {
        const auto names = readNames(kSourceResources / list);
        EXPECT_FALSE(names.empty()) << list;
        // The set drops repeats, so a smaller size than the list's means a name occurs twice
        // within it.
        std::set<std::string> unique(names.begin(), names.end());
        EXPECT_EQ(unique.size(), names.size()) << list << " names a brush twice";
        for (const auto& name : names) {
            EXPECT_LE(name.size(), 59u) << name;
            EXPECT_EQ(name.find('/'), std::string::npos) << name;
            EXPECT_EQ(name.find(".."), std::string::npos) << name;
        }
        // The bundle carries the same list.
        EXPECT_EQ(readNames(kBundleResources / list), names) << list;
    }
    EXPECT_GE(readNames(kSourceResources / "favouritebrushconfig.txt").size(), 8u);
    // The name decides whether a brush is shown as a blur, so the check runs both ways: each name
    // in the blur list has the marker, and the other category lists have none. Favourites may mix
    // both kinds and are left out.
    for (const auto& name : readNames(kSourceResources / "blur.txt"))
        EXPECT_NE(name.find("Blur_"), std::string::npos) << name << " is listed as a blur brush";
    for (const char* list : {"brush.txt", "pen.txt", "decoration.txt", "other.txt", "eraser.txt"})
        for (const auto& name : readNames(kSourceResources / list))
            EXPECT_EQ(name.find("Blur_"), std::string::npos) << name << " in " << list << " would be shown as a blur";
}

TEST_F(ShippedBrushes, ThePackageHoldsExactlyTheBrushTextsEachComplete)
{
    std::set<std::string> texts;
    for (const auto& entry : fs::directory_iterator(kSourceResources / "brushes")) {
        ASSERT_EQ(entry.path().extension(), ".bru") << entry.path();
        texts.insert(entry.path().stem().string());
        // Every setting is named, since a brush starts with every base value 0.
        std::ifstream in(entry.path());
        std::set<std::string> named;
        std::string line;
        while (std::getline(in, line))
            named.insert(line.substr(0, line.find(' ')));
        for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i)
            EXPECT_TRUE(named.count(BrushSettingsParam[i].cname)) << entry.path() << " lacks " << BrushSettingsParam[i].cname;
    }
    EXPECT_EQ(texts, allListedNames()) << "every brush text is listed and every listed brush has a text";

    unz_global_info64 info{};
    ASSERT_EQ(unzGetGlobalInfo64(static_cast<unzFile>(m_package), &info), UNZ_OK);
    // Compares the number of entries only. That the entries are the right ones follows from
    // opening them by name, three below and every listed one in the next test.
    EXPECT_EQ(info.number_entry, texts.size());
    for (const char* required : {"brush_1.bru", "pen_1.bru", "eraser_1.bru"}) {
        void* brush = XR_CreateBrushFromPackage(nullptr, required);
        EXPECT_NE(brush, nullptr) << required;
        XR_DestroyBursh(nullptr, brush);
    }
}

TEST_F(ShippedBrushes, EveryBrushPaintsBlursOrErasesAsItsListSays)
{
    const auto erasers = readNames(kSourceResources / "eraser.txt");
    const auto blurs = readNames(kSourceResources / "blur.txt");
    for (const auto& name : allListedNames()) {
        void* brush = XR_CreateBrushFromPackage(nullptr, (name + ".bru").c_str());
        ASSERT_NE(brush, nullptr) << name;
        const bool eraser = std::find(erasers.begin(), erasers.end(), name) != erasers.end();
        const bool blur = std::find(blurs.begin(), blurs.end(), name) != blurs.end();
        EXPECT_EQ(XR_GetBrushParam(nullptr, brush, BRUSH_ERASER) == 1.0f, eraser) << name;
        EXPECT_GT(XR_GetBrushParam(nullptr, brush, BRUSH_HARDNESS), 0.0f) << name << " would draw nothing";
        for (float pressure : {0.5f, 1.0f}) {
            // Fresh cells for each pressure, so that the first stroke's paint can't help the
            // second one pass.
            FakeCellCache cells;
            // An eraser needs paint to remove and a blur needs two colours to mix. Other brushes
            // start on empty cells, so what is counted there comes from the stroke alone.
            if (eraser || blur) {
                // Opaque red above the stroke's line, opaque blue below it.
                for (int cy = -1; cy <= 0; ++cy)
                    for (int cx = -2; cx <= 1; ++cx)
                        cells.fill(cx, cy, cy < 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255});
            }
            const StrokeResult r = paintStroke(brush, cells, 0x00204080u, pressure);
            if (eraser) {
                // The line is 160 pixels long, so 300 pixels are a little less than two full rows
                // along it, and the 150 asked of a painting brush a little less than one.
                EXPECT_GT(r.erased, 300) << name << " at pressure " << pressure;
            } else if (blur) {
                EXPECT_GT(r.recoloured, 300) << name << " at pressure " << pressure;
                EXPECT_LT(r.erased, 50) << name << " should move paint, not remove it";
            } else {
                EXPECT_GT(r.painted, 150) << name << " at pressure " << pressure;
                EXPECT_GE(r.maxAlpha, 64) << name << " at pressure " << pressure;
            }
        }
        XR_DestroyBursh(nullptr, brush);
    }
}

namespace {

// Draws on a tiled surface and adds up what each dab costs the sample's budget.
class ChargingSurface : public brushengine::Surface {
public:
    explicit ChargingSurface(FakeCellCache* cells) { tiled.SetTileSource(cells); }
    bool draw_dab(float x, float y, float radius, float r, float g, float b, float opaque, float hardness,
                  float alpha_target, float aspect_ratio, float angle) override
    {
        // The dab's diameter plus one pixel on each side: radius 200 gives 402. A negative or NaN
        // radius fails the comparison and counts as 0, which leaves a side of 2.
        const double side = 2.0 * (radius >= 0.0f ? radius : 0.0f) + 2.0;
        charged += side * side + brushengine::Brush::kDabAreaCharge;
        return tiled.draw_dab(x, y, radius, r, g, b, opaque, hardness, alpha_target, aspect_ratio, angle);
    }
    void get_color(float x, float y, float radius, float* r, float* g, float* b, float* a) override
    {
        tiled.get_color(x, y, radius, r, g, b, a);
    }
    brushengine::TiledSurface tiled;
    double charged = 0.0;
};

}  // namespace

constexpr unsigned kSweepSeed = 20261224;

TEST_F(ShippedBrushes, AtRadius200AFastStrokeStaysWithinTheWorkBoundOfASample)
{
    // 30 pixels a sample at 60 samples a second: a quick sweep of a large brush.
    for (const auto& name : allListedNames()) {
        void* handle = XR_CreateBrushFromPackage(nullptr, (name + ".bru").c_str());
        ASSERT_NE(handle, nullptr) << name;
        // A brush seeds its random draws from the clock; a fixed seed makes the jittered sweeps the same in
        // every run (a rare draw of many large dabs can reach the bound, as it is meant to).
        std::srand(kSweepSeed);
        auto* brush = static_cast<brushengine::Brush*>(handle);
        // The radius setting is a natural logarithm. It replaces the base value only, so the
        // brush's own curves still add to it and can make dabs larger or smaller than 200.
        brush->set_base_value(BRUSH_RADIUS_LOGARITHMIC, std::log(200.0f));
        FakeCellCache cells;
        ChargingSurface surface(&cells);
        for (int i = 0; i < 40; ++i) {
            surface.charged = 0.0;
            // One atomic section per sample, so that the cell count below belongs to this sample.
            // It is read before the section ends.
            surface.tiled.begin_atomic();
            brush->stroketo(&surface, 30.0f * static_cast<float>(i), static_cast<float>(i % 3), 0.8f,
                            i == 0 ? 5.1 : 0.016);
            EXPECT_LT(surface.tiled.CellsFetched(), brushengine::TiledSurface::kMaxCellsPerSection) << name << " " << i;
            surface.tiled.end_atomic();
            surface.tiled.ClearDirty();
            // The bound must not even be reached: dabs are placed while some budget is left, so a
            // charge at or above it means that further dabs may have been dropped.
            EXPECT_LT(surface.charged, brushengine::Brush::kMaxDabAreaPerSample) << name << " drops dabs at sample " << i;
        }
        XR_DestroyBursh(nullptr, handle);
    }
}
