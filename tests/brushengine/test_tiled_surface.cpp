/*
 * Draws dabs through TiledSurface into a FakeCellCache and compares the resulting bytes, cell
 * requests and dirty records with expected values. Pixels are four bytes, colour then alpha, in
 * cells 64 pixels wide and high. Two independent yardsticks back the fixed numbers: referenceDab
 * repeats the blend with plain loops on a second cache, and coveredByCell counts pixels by
 * geometry alone. SetTileSource comes first and the drawing happens between begin_atomic and
 * end_atomic, because fetched cells, the dirty box and the cell bound belong to that section.
 */
#include "FakeCellCache.h"
#include "TiledSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <vector>

using namespace brushengine;
using brushtest::cellOf;
using brushtest::FakeCellCache;
using Pixel = std::array<uint8_t, 4>;

namespace {

// Keeps one atomic section open for its whole life, so a test body can draw at once. A test that
// has to look at the state after end_atomic builds its own surface instead, since the destructor
// here would close the section a second time.
struct Fixture {
    Fixture()
    {
        surface.SetTileSource(&cells);
        surface.begin_atomic();
    }
    ~Fixture() { surface.end_atomic(); }

    // Reads the dirty map by index, which keeps the recorded order, so callers can compare order
    // as well as content. A null result for an index below the count fails the test.
    std::vector<std::pair<int, int>> dirtyCells()
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < surface.GetDirtyCount(); ++i) {
            int x = 0, y = 0;
            EXPECT_NE(surface.GetDirtyInfo(i, &x, &y), nullptr);
            out.emplace_back(x, y);
        }
        return out;
    }

    // Declared before the surface so that it is destroyed after it: the surface holds a pointer to
    // these cells.
    FakeCellCache cells;
    TiledSurface surface;
};

// Fields stand in the order of draw_dab's arguments, which the brace initialiser further down
// relies on. Colours run from 0 to 1 and the angle is in degrees.
struct Dab {
    float x, y, radius, r, g, b, opaque, hardness, alphaTarget, aspect, angle;
};

// The blend as written out pixel by pixel, to hold the optimised renderer to.
void referenceDab(FakeCellCache& cells, const Dab& d)
{
    // These three are clamped, but the colours below are not: a negative or NaN colour has no
    // defined conversion to unsigned, so callers pass 0 to 1.
    const float opaque = std::clamp(d.opaque, 0.0f, 1.0f);
    const float hardness = std::clamp(d.hardness, 0.0f, 1.0f);
    const float target = std::clamp(d.alphaTarget, 0.0f, 1.0f);
    // Colours scale to 0..256 and truncate: 0.3 gives 76.8 and so 76, while 1.0 gives 256, which
    // the division by 256 later turns back into a full share.
    const auto R = static_cast<unsigned>(d.r * 256), G = static_cast<unsigned>(d.g * 256),
               B = static_cast<unsigned>(d.b * 256);
    // One pixel of fringe around the radius. It decides which cells are visited, so a cell can be
    // requested without a pixel in it being painted.
    const float f = d.radius + 1.0f;
    const float a = d.angle / 360.0f * 2.0f * std::numbers::pi_v<float>;
    // An aspect below 1 counts as 1, a round dab. Larger values stretch distances across the long
    // axis, which narrows the dab instead of lengthening it.
    const float cs = std::cos(a), sn = std::sin(a), k = std::max(1.0f, d.aspect);
    const float inv = 1.0f / (d.radius * d.radius);
    // Dividing as float and flooring keeps negative cells right: pixel -1 gives floor(-0.016) =
    // -1, where integer division would give 0 and merge two cells.
    const int tx0 = static_cast<int>(std::floor(std::floor(d.x - f) / 64)), tx1 = static_cast<int>(std::floor(std::floor(d.x + f) / 64));
    const int ty0 = static_cast<int>(std::floor(std::floor(d.y - f) / 64)), ty1 = static_cast<int>(std::floor(std::floor(d.y + f) / 64));
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            // Asks for a writable cell; false is the read-only flag. The bytes are addressed row
            // by row, 64 pixels of 4 bytes each.
            uint8_t* mem = cells.request(tx, ty, false);
            const float xc = d.x - static_cast<float>(tx * 64), yc = d.y - static_cast<float>(ty * 64);
            // The range is cut to this cell's 0..63, so a dab over a border is finished by the
            // neighbouring cells' turns. It may be a little wide, as the rr test below decides
            // what is painted.
            for (int py = std::max(0, (int)std::floor(yc - f)); py <= std::min(63, (int)std::ceil(yc + f)); ++py) {
                for (int px = std::max(0, (int)std::floor(xc - f)); px <= std::min(63, (int)std::ceil(xc + f)); ++px) {
                    // Distances are measured from the pixel's centre, hence the half. A dab at x =
                    // 32 therefore lies 0.5 away from both pixel 31 and pixel 32.
                    const float yy = py + 0.5f - yc, xx = px + 0.5f - xc;
                    // Turns the offset into the dab's own axes: xr runs along the long axis, yr
                    // across it. With radius 9 and aspect 3, an offset of 2.5 across counts as 7.5
                    // and is inside, 3.5 counts as 10.5 and is outside.
                    const float yr = (yy * cs - xx * sn) * k, xr = yy * sn + xx * cs;
                    const float rr = (yr * yr + xr * xr) * inv;
                    // rr is the squared distance as a share of the squared radius, so 1 is the
                    // edge. A centre exactly on the edge passes.
                    if (rr > 1.0f)
                        continue;
                    // Opacity falls in two straight lines over rr: from opaque at the centre to
                    // opaque * hardness at rr = hardness, then to 0 at rr = 1. Both formulas give
                    // the same value where they meet. Hardness 1 has its own branch because the
                    // last formula would divide by zero.
                    float op;
                    if (hardness >= 1.0f)
                        op = opaque;
                    else if (rr < hardness)
                        op = (rr + 1.0f - rr / hardness) * opaque;
                    else
                        op = hardness / (1.0f - hardness) * (1.0f - rr) * opaque;
                    // The weight runs to 256, not 255, so that a fully opaque dab leaves Ab at 0
                    // and nothing of the old pixel stays.
                    const unsigned A = std::min(static_cast<unsigned>(op * 256.0f), 256u);
                    // The alpha target scales what is added but not what is removed. With target 0
                    // the dab takes paint away and adds none, which makes it an eraser.
                    const unsigned Aa = static_cast<unsigned>(A * target);
                    const unsigned Ab = 256 - A;
                    uint8_t* p = mem + (py * 64 + px) * 4;
                    // Alpha divides before adding, colours add before dividing, and the truncation
                    // must match the renderer's bit for bit. Half opaque white over {100, 50, 25,
                    // 200} has A = Ab = 128: alpha is 100 + 128 = 228, blue is (3200 + 32768) /
                    // 256 = 140.5, stored as 140. A sum of 256 is held at 255.
                    p[3] = static_cast<uint8_t>(std::min(255u, p[3] * Ab / 256 + Aa));
                    p[0] = static_cast<uint8_t>(std::min(255u, (p[0] * Ab + Aa * R) / 256));
                    p[1] = static_cast<uint8_t>(std::min(255u, (p[1] * Ab + Aa * G) / 256));
                    p[2] = static_cast<uint8_t>(std::min(255u, (p[2] * Ab + Aa * B) / 256));
                }
            }
        }
    }
}

// Pixels whose centre lies strictly inside a circle, by cell.
std::map<std::pair<int, int>, int> coveredByCell(double cx, double cy, double radius)
{
    std::map<std::pair<int, int>, int> out;
    // One spare pixel on each side costs little and keeps rounding of the bounds from cutting off
    // a covered pixel.
    for (int y = static_cast<int>(std::floor(cy - radius)) - 1; y <= static_cast<int>(std::ceil(cy + radius)) + 1; ++y) {
        for (int x = static_cast<int>(std::floor(cx - radius)) - 1; x <= static_cast<int>(std::ceil(cx + radius)) + 1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy < radius * radius)
                ++out[{cellOf(x), cellOf(y)}];
        }
    }
    return out;
}

}  // namespace

// Hardness is 1 throughout, so each pixel inside the dab gets the same weight and one expected
// value serves three sample points.
TEST(TiledSurface, BlendsDabPixelsOntoZeroedAndFilledCells)
{
    struct Case {
        const char* name;
        Pixel before;
        float r, g, b, opaque, alphaTarget;
        Pixel after;
    };
    const std::vector<Case> cases = {
        {"opaque white", {0, 0, 0, 0}, 1, 1, 1, 1.0f, 1.0f, {255, 255, 255, 255}},
        {"half opaque white", {0, 0, 0, 0}, 1, 1, 1, 0.5f, 1.0f, {128, 128, 128, 128}},
        {"full eraser on zero", {0, 0, 0, 0}, 1, 1, 1, 1.0f, 0.0f, {0, 0, 0, 0}},
        {"full eraser on paint", {200, 100, 50, 255}, 1, 1, 1, 1.0f, 0.0f, {0, 0, 0, 0}},
        {"half alpha target replaces", {200, 100, 50, 255}, 1, 0.5f, 0, 1.0f, 0.5f, {128, 64, 0, 128}},
        {"half opaque over paint", {100, 50, 25, 200}, 1, 1, 1, 0.5f, 1.0f, {178, 153, 140, 228}},
        {"colour scale truncates", {0, 0, 0, 0}, 0.5f, 0.3f, 0.0f, 1.0f, 1.0f, {128, 76, 0, 255}},
        {"half eraser over paint", {200, 100, 50, 255}, 0, 0, 0, 0.5f, 0.0f, {100, 50, 25, 127}},
    };
    for (const auto& c : cases) {
        Fixture fx;
        fx.cells.fill(0, 0, c.before);
        ASSERT_TRUE(fx.surface.draw_dab(32, 32, 5, c.r, c.g, c.b, c.opaque, 1.0f, c.alphaTarget, 1, 0)) << c.name;
        for (auto [x, y] : {std::pair{32, 32}, {29, 30}, {35, 34}})
            EXPECT_EQ(fx.cells.pixel(x, y), c.after) << c.name << " at " << x << "," << y;
        // Pixel 40 has its centre 8.5 from the dab's centre, well past radius 5, and must keep its
        // old bytes.
        EXPECT_EQ(fx.cells.pixel(40, 32), c.before) << c.name << " outside the dab";
    }
}

TEST(TiledSurface, MatchesThePixelByPixelBlendForAnyDab)
{
    // A fixed seed gives the same dabs on each run, so a mismatch can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    FakeCellCache expected;
    Fixture fx;
    for (int cy = -2; cy <= 1; ++cy) {
        for (int cx = -2; cx <= 1; ++cx) {
            for (int i = 0; i < 64 * 64; ++i) {
                // Colours are drawn from 0 up to alpha, because the pixels are premultiplied and a
                // colour above its alpha would not be a valid one.
                const auto a = static_cast<uint8_t>(rng() % 256);
                const Pixel p{static_cast<uint8_t>(rng() % (a + 1)), static_cast<uint8_t>(rng() % (a + 1)),
                              static_cast<uint8_t>(rng() % (a + 1)), a};
                fx.cells.setPixel(cx * 64 + i % 64, cy * 64 + i / 64, p);
                expected.setPixel(cx * 64 + i % 64, cy * 64 + i / 64, p);
            }
        }
    }
    // The dabs pile up on the same cells, so later ones blend over the results of earlier ones and
    // rounding differences get many chances to show.
    for (int n = 0; n < 300; ++n) {
        Dab d;
        d.x = unit(rng) * 200 - 110;
        d.y = unit(rng) * 200 - 110;
        // Every third dab is small, up to 3.1, and some are 40 to 190 wide in radius, so tiny
        // dabs, dabs in a few cells and dabs over many cells all occur.
        d.radius = n % 3 == 0 ? unit(rng) * 3 + 0.1f : (n % 10 == 1 ? unit(rng) * 150 + 40 : unit(rng) * 40 + 0.1f);
        d.r = unit(rng), d.g = unit(rng), d.b = unit(rng);
        d.opaque = unit(rng);
        // Hardness stays at 0.01 or more, since draw_dab returns false for hardness 0 and the
        // assertion below expects true.
        d.hardness = n % 4 == 0 ? 1.0f : unit(rng) * 0.99f + 0.01f;
        d.alphaTarget = n % 5 == 0 ? 0.0f : unit(rng);
        d.aspect = n % 2 == 0 ? 1.0f : (n % 7 == 3 ? 1.0f + unit(rng) * 60 : 1.0f + unit(rng) * 5);
        d.angle = unit(rng) * 360 - 180;
        ASSERT_TRUE(fx.surface.draw_dab(d.x, d.y, d.radius, d.r, d.g, d.b, d.opaque, d.hardness, d.alphaTarget, d.aspect,
                                        d.angle));
        referenceDab(expected, d);
    }
    // Mismatches are counted and checked once, as a failure message for each of 65536 pixels would
    // bury the result. Larger dabs reach past these 16 cells; what they paint there is not
    // compared.
    int mismatches = 0;
    for (int y = -128; y < 128; ++y)
        for (int x = -128; x < 128; ++x)
            mismatches += fx.cells.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
}

TEST(TiledSurface, SoftDabsFadeTowardsTheirEdge)
{
    Fixture fx;
    ASSERT_TRUE(fx.surface.draw_dab(32, 32, 10, 1, 1, 1, 1.0f, 0.5f, 1.0f, 1, 0));
    // Along a row from the centre alpha never rises, and it reaches 0 past the radius.
    int previous = 256;
    // The row is traced through y = 32, whose pixel centres lie 0.5 below the dab's centre, so the
    // first pixel has rr = 0.005 and alpha 254 instead of 255.
    for (int x = 32; x < 44; ++x) {
        const int alpha = fx.cells.pixel(x, 32)[3];
        EXPECT_LE(alpha, previous) << x;
        previous = alpha;
    }
    EXPECT_GT(fx.cells.pixel(32, 32)[3], 240);
    EXPECT_EQ(fx.cells.pixel(42, 32)[3], 0);
    // Pixel (37, 32): rr = (5.5^2 + 0.5^2) / 100 = 0.305, inside the hard core: (rr + 1 - rr / 0.5) * 256.
    EXPECT_EQ(fx.cells.pixel(37, 32)[3], 177);
    // Pixel (40, 32): rr = 0.725, past the core: 0.5 / 0.5 * (1 - rr) * 256 = 70.4.
    EXPECT_EQ(fx.cells.pixel(40, 32)[3], 70);
}

TEST(TiledSurface, DrawsNothingForAnEmptyDab)
{
    struct Case {
        const char* name;
        float radius, opaque, hardness;
    };
    // Each case spoils one argument and leaves the others drawable. Radius 0.05 counts as empty,
    // while other tests here draw from 0.1 up.
    for (const Case& c : {Case{"tiny radius", 0.05f, 1, 1}, Case{"opaque 0", 5, 0, 1}, Case{"hardness 0", 5, 1, 0},
                          Case{"NaN radius", NAN, 1, 1}, Case{"NaN opaque", 5, NAN, 1}}) {
        Fixture fx;
        EXPECT_FALSE(fx.surface.draw_dab(10, 10, c.radius, 1, 1, 1, c.opaque, c.hardness, 1, 1, 0)) << c.name;
        EXPECT_EQ(fx.surface.GetDirtyCount(), 0) << c.name;
        // No request may have been made, so the refusal has to come before a cell is fetched.
        EXPECT_TRUE(fx.cells.requests.empty()) << c.name;
    }
}

TEST(TiledSurface, RecordsCellsAcrossBordersInOrder)
{
    Fixture fx;
    // With its fringe the dab reaches from x = 60.5 to 66.5, which touches cells 0 and 1; in y it
    // runs from 7 to 13 and stays in cell 0.
    ASSERT_TRUE(fx.surface.draw_dab(63.5f, 10, 2, 1, 1, 1, 1, 1, 1, 1, 0));
    EXPECT_EQ(fx.dirtyCells(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(fx.cells.pixel(63, 10)[3], 255);
    EXPECT_EQ(fx.cells.pixel(64, 10)[3], 255);
    // Two cells are recorded, so index 2 is the first one past the end. It and a negative index
    // give null, and null may be passed for the coordinates.
    EXPECT_EQ(fx.surface.GetDirtyInfo(2, nullptr, nullptr), nullptr);
    EXPECT_EQ(fx.surface.GetDirtyInfo(-1, nullptr, nullptr), nullptr);
}

TEST(TiledSurface, ADabNearTheOriginVisitsFourCellsAndPaintsOne)
{
    Fixture fx;
    // Radius 1 plus the fringe spans -3 to 1, which reaches into cell 0 on both axes. Only pixels
    // -2 and -1 have centres within the radius, at 0.5 from -1, so the paint stays in cell (-1,
    // -1).
    ASSERT_TRUE(fx.surface.draw_dab(-1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 0));
    // The order is by x first and then by y, and cells that were fetched are listed even when
    // nothing in them changed.
    EXPECT_EQ(fx.dirtyCells(), (std::vector<std::pair<int, int>>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
    EXPECT_EQ(fx.cells.changedPixels(-1, -1), 4);
    EXPECT_EQ(fx.cells.changedPixels(0, -1), 0);
    EXPECT_EQ(fx.cells.changedPixels(-1, 0), 0);
    EXPECT_EQ(fx.cells.changedPixels(0, 0), 0);
    for (auto [x, y] : {std::pair{-2, -2}, {-1, -2}, {-2, -1}, {-1, -1}})
        EXPECT_EQ(fx.cells.pixel(x, y), (Pixel{255, 255, 255, 255}));
}

TEST(TiledSurface, CoversExactlyThePixelsInsideTheCircleInEveryCell)
{
    struct Case {
        float x, y, radius;
    };
    // The centres have fractions that keep pixel centres off the circle's edge as far as possible,
    // because coveredByCell leaves the edge out and the blend's test lets it in.
    for (const Case& c : {Case{32.3f, 31.7f, 7.4f}, Case{0.3f, -0.2f, 20.3f}, Case{-100.4f, -200.1f, 30.2f},
                          Case{-64.2f, 63.9f, 0.9f}, Case{130.6f, -1000.3f, 100.1f}}) {
        Fixture fx;
        ASSERT_TRUE(fx.surface.draw_dab(c.x, c.y, c.radius, 1, 1, 1, 1, 1, 1, 1, 0));
        const auto expected = coveredByCell(c.x, c.y, c.radius);
        int total = 0;
        for (const auto& [cell, count] : expected) {
            EXPECT_EQ(fx.cells.changedPixels(cell.first, cell.second), count)
                << c.x << "," << c.y << " cell " << cell.first << "," << cell.second;
            total += count;
        }
        // The total over all cells equals the sum of the expected ones, so no paint landed in a
        // cell outside the map.
        EXPECT_EQ(fx.cells.changedPixels(), total);
        // Every painted cell is in the dirty map.
        for (const auto& [cell, count] : expected) {
            const auto dirty = fx.dirtyCells();
            EXPECT_NE(std::find(dirty.begin(), dirty.end(), cell), dirty.end());
        }
    }
}

TEST(TiledSurface, EllipticalDabsFollowTheirAngle)
{
    {
        Fixture fx;
        // The half axes are 9 along x and 9 / 3 = 3 along y. Pixel (32, 34) lies 2.5 below the
        // centre and is painted, (32, 35) lies 3.5 below and is not.
        ASSERT_TRUE(fx.surface.draw_dab(32, 32, 9, 1, 1, 1, 1, 1, 1, 3, 0));
        EXPECT_EQ(fx.cells.pixel(40, 32)[3], 255);
        EXPECT_EQ(fx.cells.pixel(23, 32)[3], 255);
        EXPECT_EQ(fx.cells.pixel(42, 32)[3], 0);
        EXPECT_EQ(fx.cells.pixel(32, 34)[3], 255);
        EXPECT_EQ(fx.cells.pixel(32, 35)[3], 0);
        EXPECT_EQ(fx.cells.pixel(32, 28)[3], 0);
    }
    {
        Fixture fx;
        // A quarter turn swaps the axes, so the same distances must hold with x and y exchanged.
        ASSERT_TRUE(fx.surface.draw_dab(32, 32, 9, 1, 1, 1, 1, 1, 1, 3, 90));
        EXPECT_EQ(fx.cells.pixel(32, 40)[3], 255);
        EXPECT_EQ(fx.cells.pixel(32, 42)[3], 0);
        EXPECT_EQ(fx.cells.pixel(34, 32)[3], 255);
        EXPECT_EQ(fx.cells.pixel(35, 32)[3], 0);
    }
}

TEST(TiledSurface, SamplesTheColourUnderACircle)
{
    {
        Fixture fx;
        // Starting at -1, outside the range of real results, shows that all four outputs are
        // written even when there is no paint to sample.
        float r = -1, g = -1, b = -1, a = -1;
        fx.surface.get_color(32, 32, 5, &r, &g, &b, &a);
        EXPECT_EQ(r, 0.0f);
        // An area with alpha 0 has no colour to recover, and get_color then reports pure green.
        EXPECT_EQ(g, 1.0f);
        EXPECT_EQ(b, 0.0f);
        EXPECT_EQ(a, 0.0f);
    }
    {
        Fixture fx;
        fx.cells.fill(0, 0, {255, 0, 0, 255});
        fx.cells.fill(1, 0, {255, 0, 0, 255});
        float r, g, b, a;
        fx.surface.get_color(63, 20, 10, &r, &g, &b, &a);
        EXPECT_FLOAT_EQ(r, 1.0f);
        EXPECT_FLOAT_EQ(g, 0.0f);
        EXPECT_FLOAT_EQ(b, 0.0f);
        // Alpha is scaled by 256, so a full byte of 255 gives 0.996 and not 1.
        EXPECT_NEAR(a, 255.0f / 256.0f, 1e-6f);
        // Sampling must leave no trace in the dirty map and must ask for cells as read-only.
        EXPECT_EQ(fx.surface.GetDirtyCount(), 0);
        for (const auto& request : fx.cells.requests)
            EXPECT_TRUE(request.readOnly);
    }
    {
        // Left half premultiplied half-transparent blue, right half empty: the colour is un-premultiplied.
        Fixture fx;
        // Blue 128 over alpha 128 is full blue once un-premultiplied. The circle is centred on the
        // cell border, so half of it sees alpha 0.5 and the mean is 0.25; the tolerance allows for
        // the sampled pixels.
        fx.cells.fill(0, 0, {0, 0, 128, 128});
        float r, g, b, a;
        fx.surface.get_color(64, 32, 8, &r, &g, &b, &a);
        EXPECT_NEAR(r, 0.0f, 1e-6f);
        EXPECT_NEAR(g, 0.0f, 1e-6f);
        EXPECT_NEAR(b, 1.0f, 1e-6f);
        EXPECT_NEAR(a, 0.25f, 0.03f);
    }
}

TEST(TiledSurface, KeepsTheDirtyBoxOfOneAtomicSection)
{
    FakeCellCache cells;
    TiledSurface surface;
    surface.SetTileSource(&cells);
    surface.begin_atomic();
    // Sections nest, and the second begin makes the first end below an inner one.
    surface.begin_atomic();
    ASSERT_TRUE(surface.draw_dab(10.5f, 20.5f, 2, 1, 1, 1, 1, 1, 1, 1, 0));
    // The box covers columns 7 to 12 and rows 17 to 22. Painted centres lie within 2 of (10.5,
    // 20.5), so columns 8 to 12 and rows 18 to 22, and fit inside it.
    EXPECT_EQ(surface.dirty_bbox.x, 7);
    EXPECT_EQ(surface.dirty_bbox.y, 17);
    EXPECT_EQ(surface.dirty_bbox.w, 6);
    EXPECT_EQ(surface.dirty_bbox.h, 6);
    surface.end_atomic();
    EXPECT_EQ(surface.dirty_bbox.w, 6) << "inner end keeps the box";
    surface.end_atomic();
    // The box is emptied when the outermost section ends, so a caller has to read it before that.
    EXPECT_EQ(surface.dirty_bbox.w, 0);
    EXPECT_EQ(surface.atomic, 0);
}

TEST(TiledSurface, StrokeDirtyMapOutlivesTheDirtyMap)
{
    Fixture fx;
    ASSERT_TRUE(fx.surface.draw_dab(63.5f, 10, 2, 1, 1, 1, 1, 1, 1, 1, 0));
    // Clears one of two records: the dirty map empties, the stroke's map still holds both cells.
    fx.surface.ClearDirty();
    EXPECT_EQ(fx.surface.GetDirtyCount(), 0);
    EXPECT_EQ(fx.surface.GetStrokeDirtyCount(), 2);
    // Start values that match neither expected coordinate show that both are really written.
    int x = 7, y = 7;
    EXPECT_NE(fx.surface.GetStrokeDirtyInfo(1, &x, &y), nullptr);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(fx.cells.pixel(63, 10)[3], 255) << "clearing the maps leaves the cells";
}

TEST(TiledSurface, RefusesDabsItCannotPlace)
{
    Fixture fx;
    // Two of these are finite: 2e9 and -1.5e8 are refused for their size alone, before a cell is
    // requested.
    for (float x : {NAN, INFINITY, 2e9f, -1.5e8f})
        EXPECT_FALSE(fx.surface.draw_dab(x, 0, 5, 1, 1, 1, 1, 1, 1, 1, 0)) << x;
    EXPECT_TRUE(fx.cells.requests.empty());
    // Angle and ratio that are not finite fall back to a round dab; colours that are NaN count as 0.
    EXPECT_TRUE(fx.surface.draw_dab(32, 32, 3, NAN, 1, 1, 1, 1, 1, INFINITY, NAN));
    EXPECT_EQ(fx.cells.pixel(32, 32), (Pixel{0, 255, 255, 255}));
    float r, g, b, a;
    fx.surface.get_color(NAN, 0, 5, &r, &g, &b, &a);
    EXPECT_EQ(a, 0.0f);
    // Nothing is expected of the outputs here; the call has to come back from a NaN radius.
    fx.surface.get_color(0, 0, NAN, &r, &g, &b, &a);
}

TEST(TiledSurface, WithoutATileSourceNothingIsRecorded)
{
    TiledSurface surface;
    surface.begin_atomic();
    // The dab itself is valid, so the result is true even though there is no cell to paint or
    // record.
    EXPECT_TRUE(surface.draw_dab(10, 10, 5, 1, 1, 1, 1, 1, 1, 1, 0));
    EXPECT_EQ(surface.GetDirtyCount(), 0);
    surface.end_atomic();
}

// Small dabs take the fused row kernel, and every place relative to the cell borders takes a different
// mix of its groups; each must land exactly where the pixel-by-pixel blend does.
TEST(TiledSurface, SmallDabsMatchThePixelByPixelBlendAtEveryPlace)
{
    struct Shape {
        float hardness, alphaTarget, aspect, angle;
    };
    // The set mixes hard, soft and eraser dabs with round and stretched ones. Angles on a round
    // dab, a negative zero included, must not change what is painted.
    const Shape shapes[] = {{1.0f, 1.0f, 1, 0},   {0.5f, 1.0f, 1, 0},     {0.05f, 0.3f, 1, 0}, {1.0f, 0.0f, 1, 0},
                            {0.7f, 1.0f, 1, 37}, {0.9f, 0.6f, 2.5f, 0}, {1.0f, 1.0f, 3, -80}, {0.4f, 0.5f, 1, 90},
                            {1.0f, 0.8f, 1, -0.0f}};
    // Round dabs up to 2.9 take a kernel of their own; the radii straddle that bound.
    const float radii[] = {0.1f, 0.3f, 1.0f, 2.0f, 2.5f, 2.9f, 2.95f, 3.0f, 7.5f, 10.0f, 16.0f};
    // Positions gather around the cell borders at 0 and 64, where a row is split between two
    // cells; 30 is a plain case away from them.
    const float places[] = {-0.4f, 0.2f, 1.5f, 30.0f, 58.9f, 61.5f, 62.7f, 63.5f, 63.99f};
    std::mt19937 rng(99);
    for (const Shape& shape : shapes) {
        FakeCellCache expected;
        Fixture fx;
        // Nine cells enclose all dabs: the largest reaches from about -17 to 81, within -64 to
        // 127, so the comparison below covers every pixel that could be painted.
        for (int cy = -1; cy <= 1; ++cy) {
            for (int cx = -1; cx <= 1; ++cx) {
                for (int i = 0; i < 64 * 64; ++i) {
                    const auto a = static_cast<uint8_t>(rng() % 256);
                    const Pixel p{static_cast<uint8_t>(rng() % (a + 1)), static_cast<uint8_t>(rng() % (a + 1)),
                                  static_cast<uint8_t>(rng() % (a + 1)), a};
                    fx.cells.setPixel(cx * 64 + i % 64, cy * 64 + i / 64, p);
                    expected.setPixel(cx * 64 + i % 64, cy * 64 + i / 64, p);
                }
            }
        }
        int n = 0;
        for (float radius : radii) {
            for (float px : places) {
                // The counter is raised here, so the check below sees 1 after the first dab and
                // empties the map after the 4th, 8th and so on.
                const Dab d{px, places[n++ % 9] + 0.3f, radius, 0.9f, 0.45f, 0.1f, 0.7f, shape.hardness,
                            shape.alphaTarget, shape.aspect, shape.angle};
                fx.surface.draw_dab(d.x, d.y, d.radius, d.r, d.g, d.b, d.opaque, d.hardness, d.alphaTarget, d.aspect,
                                    d.angle);
                referenceDab(expected, d);
                // Emptying the dirty map mid-section must not lose track of the cells asked for.
                if (n % 4 == 0)
                    fx.surface.ClearDirty();
            }
        }
        int mismatches = 0;
        for (int y = -64; y < 128; ++y)
            for (int x = -64; x < 128; ++x)
                mismatches += fx.cells.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(mismatches, 0) << "hardness " << shape.hardness << " aspect " << shape.aspect;
    }
}

TEST(TiledSurface, AsksForACellOncePerAtomicSection)
{
    FakeCellCache cells;
    TiledSurface surface;
    surface.SetTileSource(&cells);
    surface.begin_atomic();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(surface.draw_dab(20.0f + static_cast<float>(i), 20, 3, 1, 1, 1, 1, 1, 1, 1, 0));
    // All five dabs stay inside cell (0, 0), so the later four must reuse the cell the first one
    // fetched.
    EXPECT_EQ(cells.requests.size(), 1u);
    EXPECT_EQ(surface.GetDirtyCount(), 1);
    surface.ClearDirty();
    ASSERT_TRUE(surface.draw_dab(30, 20, 3, 1, 1, 1, 1, 1, 1, 1, 0));
    EXPECT_EQ(cells.requests.size(), 2u) << "an emptied dirty map asks again, so the cell is recorded again";
    EXPECT_EQ(surface.GetDirtyCount(), 1);
    surface.end_atomic();
    // Cells fetched in one section are not carried into the next, so the same dab leads to a
    // request again.
    surface.begin_atomic();
    ASSERT_TRUE(surface.draw_dab(30, 20, 3, 1, 1, 1, 1, 1, 1, 1, 0));
    EXPECT_EQ(cells.requests.size(), 3u) << "a new section asks again";
    surface.end_atomic();
}

TEST(TiledSurface, BoundsTheCellsOneSectionBringsIn)
{
    FakeCellCache cells;
    TiledSurface surface;
    surface.SetTileSource(&cells);
    surface.begin_atomic();
    // One small dab in the middle of each cell: one new cell per dab.
    auto dabInCell = [&](int i) {
        // Lays the dabs out 100 cells to a row. Number 250 goes to cell (50, 2) with its centre at
        // (3232, 160), and radius 2 in the middle of a cell stays clear of the neighbours. The
        // integer division has to happen before the cast.
        return surface.draw_dab(static_cast<float>(i % 100) * 64 + 32, static_cast<float>(i / 100) * 64 + 32, 2, 1, 1,
                                1, 1, 1, 1, 1, 0);
    };
    // Lives past the loop on purpose: afterwards it names the first cell not yet fetched.
    int i = 0;
    for (; i < TiledSurface::kMaxCellsPerSection; ++i)
        ASSERT_TRUE(dabInCell(i)) << i;
    EXPECT_EQ(surface.CellsFetched(), TiledSurface::kMaxCellsPerSection);
    const size_t requests = cells.requests.size();
    EXPECT_FALSE(dabInCell(i));
    EXPECT_FALSE(dabInCell(0)) << "past the bound no dab draws, not even on a cell already in";
    // Both refused dabs left the request count alone, so the bound is checked before the cache is
    // asked.
    EXPECT_EQ(cells.requests.size(), requests);
    EXPECT_EQ(surface.GetDirtyCount(), TiledSurface::kMaxCellsPerSection);
    surface.end_atomic();

    surface.begin_atomic();
    EXPECT_TRUE(dabInCell(i)) << "the next stroke point has a bound of its own";
    // The count starts over with the section and does not add up across sections.
    EXPECT_EQ(surface.CellsFetched(), 1);
    surface.end_atomic();
}
