// Small cells sampled on the processor against the same cells drawn by the GL cell batch into a cleared target:
// cells of random premultiplied pixels (opaque and translucent) at the places a scaled export gives them, for
// a table of target sizes and scales, cover the same pixels with the same colours: most identical, none
// more than the export's tolerance of two levels apart (the software renderer rounds some scenes differently).
#include "ViewTestKit.h"

#include "CCellBatch.h"
#include "CDisplayTexture.h"
#include "ExportCellSampler.h"

#include <cstring>
#include <random>
#include <set>

namespace {

class CellSampler : public viewtest::ViewTest {};

std::vector<unsigned char> RandomCell(std::mt19937& random)
{
    std::vector<unsigned char> cell(16384);
    for (size_t p = 0; p < cell.size(); p += 4) {
        const int a = random() % 4 == 0 ? int(random() % 256) : 255;
        for (int c = 0; c < 3; ++c)
            cell[p + c] = uint8_t(random() % (a + 1));
        cell[p + 3] = uint8_t(a);
    }
    return cell;
}

TEST_F(CellSampler, SmallCellsSampledOnTheProcessorEqualTheGLDraw)
{
    struct Case {
        int target;
        // Cells per target side, as a scaled export tile has them, and the tile's left edge in logical pixels.
        int cellsAcross;
        int left;
    };
    const Case cases[] = {{512, 64, 0},      {512, 151, -9664},  {512, 333, 77},    {512, 300, -123456},
                          {1024, 128, 0},    {1024, 200, -64},   {1024, 517, 4096}, {2048, 256, -1024},
                          {2048, 633, -161792}, {2048, 1000, 32}};
    std::mt19937 random(11);
    std::vector<std::vector<unsigned char>> pictures;
    for (int i = 0; i < 64; ++i)
        pictures.push_back(RandomCell(random));
    CCellBatch batch;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " px, " + std::to_string(c.cellsAcross) + " cells");
        CDisplayTexture target(c.target, c.target);
        const float side = float(c.target);
        const int rectSide = 64 * c.cellsAcross;
        const float w = (64 * side) / float(rectSide);
        ASSERT_TRUE(CellSmallEnoughToSample(w, w));
        // Scattered cells, some next to each other (their quads meet) and some at the picture's edges.
        std::set<std::pair<int, int>> used;
        std::vector<CCellBatch::Cell> placed;
        const int first = c.left / 64;
        int lastX = first, lastY = 0;
        for (int i = 0; i < 600; ++i) {
            int cx = first + int(random() % unsigned(c.cellsAcross)), cy = int(random() % unsigned(c.cellsAcross));
            if (i % 5 == 0)
                cx = lastX + 1, cy = lastY;
            if (i % 7 == 0)
                cy = c.cellsAcross - 1;
            if (!used.insert({cx, cy}).second)
                continue;
            lastX = cx, lastY = cy;
            const float x = (float(64LL * cx - c.left) * side) / float(rectSide);
            const float y = (float(64LL * cy) * side) / float(rectSide);
            placed.push_back(CCellBatch::Cell{pictures[size_t(i) % pictures.size()].data(), x, y, w, w, true});
        }
        target.ClearFBO(0, 0, 0, 0);
        CCellBatch::Target t{&target, 1.0f, 1.0f};
        batch.Draw(placed.data(), placed.size(), nullptr, 1.0f, &t, 1);
        std::vector<unsigned char> gl(size_t(c.target) * c.target * 4), cpu(gl.size(), 0);
        ASSERT_EQ(target.GetPixelData(gl.data()), 0);
        for (const CCellBatch::Cell& cell : placed)
            SampleCellInto(cell.pixels, cell.x, cell.y, cell.w, cell.h, cpu.data(), c.target, c.target);
        constexpr int kTolerance = 2;
        size_t differing = 0, far = 0, drawn = 0;
        for (size_t p = 0; p < gl.size(); p += 4) {
            drawn += gl[p + 3] != 0 || cpu[p + 3] != 0;
            if (std::memcmp(&gl[p], &cpu[p], 4) == 0)
                continue;
            ++differing;
            const uint32_t a = viewtest::Pack(gl[p], gl[p + 1], gl[p + 2], gl[p + 3]);
            const uint32_t b = viewtest::Pack(cpu[p], cpu[p + 1], cpu[p + 2], cpu[p + 3]);
            if (viewtest::MaxDifference(a, b) > kTolerance && far++ < 5)
                ADD_FAILURE() << "pixel " << (p / 4) % size_t(c.target) << "," << (p / 4) / size_t(c.target)
                              << " (rows bottom first): GL " << std::hex << a << ", sampled " << b;
        }
        EXPECT_EQ(far, 0u) << "of " << drawn << " drawn pixels";
        EXPECT_LE(differing * 4, drawn) << "more than a quarter of the pixels differ";
        EXPECT_GT(drawn, placed.size()) << "the cells drew nothing";
    }
}

TEST_F(CellSampler, OnlySmallCellsAreSampled)
{
    struct Case {
        float w, h;
        bool sampled;
    };
    for (const Case& c : {Case{3.2f, 3.2f, true}, Case{8.0f, 8.0f, true}, Case{8.5f, 8.5f, false},
                          Case{2.0f, 9.0f, false}, Case{0.0f, 1.0f, false}, Case{-1.0f, -1.0f, false}})
        EXPECT_EQ(CellSmallEnoughToSample(c.w, c.h), c.sampled) << c.w << " x " << c.h;
}

}  // namespace
