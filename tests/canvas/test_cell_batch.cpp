// The batched cell drawing the layers use: many cells in one binding per target must give exactly the pixels
// of drawing each cell through its own texture, across the fenced chunks, and the texture pool must not grow
// with the number of batches.
#include "CCellBatch.h"
#include "CDisplayTexture.h"
#include "CTexture2D.h"
#include "GLHelpers.h"
#include "PlatformHelpers.h"

#include <GLTestContext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;
constexpr int kCell = 64;

class CellBatch : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    }
};

// Cell i: its index in red and green, a diagonal ramp in blue, opaque on the left half and translucent
// (premultiplied) on the right.
std::vector<unsigned char> MakeCell(int i)
{
    std::vector<unsigned char> cell(size_t(kCell) * kCell * 4);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            unsigned char* p = &cell[(size_t(y) * kCell + size_t(x)) * 4];
            const int a = x < kCell / 2 ? 255 : 100;
            p[0] = static_cast<unsigned char>((i & 0xFF) * a / 255);
            p[1] = static_cast<unsigned char>((i >> 8) * 40 * a / 255);
            p[2] = static_cast<unsigned char>(((x + y) * 2) * a / 255);
            p[3] = static_cast<unsigned char>(a);
        }
    return cell;
}

std::vector<unsigned char> Flipped(const std::vector<unsigned char>& cell)
{
    std::vector<unsigned char> out(cell.size());
    const size_t row = size_t(kCell) * 4;
    for (int r = 0; r < kCell; ++r)
        std::memcpy(&out[size_t(kCell - 1 - r) * row], &cell[size_t(r) * row], row);
    return out;
}

std::vector<unsigned char> Pixels(CDisplayTexture& texture)
{
    std::vector<unsigned char> pixels(size_t(texture.GetWidth()) * size_t(texture.GetHeight()) * 4);
    texture.GetPixelData(pixels.data());
    return pixels;
}

TEST_F(CellBatch, DrawsEveryCellAsItsOwnTextureWould)
{
    // More cells than one fenced chunk holds, some transparent, some blended over a grey ground.
    const int count = 700;
    std::vector<std::vector<unsigned char>> data;
    std::vector<CCellBatch::Cell> cells;
    for (int i = 0; i < count; ++i) {
        data.push_back(MakeCell(i));
        const float x = float((i % 32) * kCell), y = float((i / 32) * kCell);
        const bool transparent = i % 11 == 5;
        cells.push_back(CCellBatch::Cell{transparent ? nullptr : data.back().data(), x, y, float(kCell),
                                         float(kCell), i % 3 == 0});
    }
    CDisplayTexture batched(kSide, kSide), single(kSide, kSide);
    CDisplayTexture thumbBatched(256, 256), thumbSingle(256, 256);
    for (CDisplayTexture* t : {&batched, &single, &thumbBatched, &thumbSingle})
        t->ClearFBO(90, 90, 90, 255);

    CCellBatch batch;
    const CCellBatch::Target targets[] = {{&batched, 1.0f, 1.0f}, {&thumbBatched, 0.125f, 0.125f}};
    const GLWorkCount before = GetGLWorkCount();
    batch.Draw(cells.data(), cells.size(), nullptr, 0.75f, targets, 2);
    const GLWorkCount after = GetGLWorkCount();
    size_t opaque = 0;
    for (const auto& cell : cells)
        opaque += cell.pixels ? 1 : 0;
    // The transparent cells share one texture, uploaded once.
    EXPECT_EQ(after.uploads - before.uploads, opaque + 1);
    EXPECT_EQ(after.draws - before.draws, 2u * cells.size());

    // The reference: one texture per cell, drawn as the layers drew a cell before.
    CTexture2D texture(kCell, kCell);
    const std::vector<unsigned char> zero(size_t(kCell) * kCell * 4, 0);
    for (const auto& cell : cells) {
        texture.UpdateData(cell.pixels ? Flipped(std::vector<unsigned char>(cell.pixels, cell.pixels + zero.size())).data()
                                       : zero.data(),
                           kCell, kCell);
        texture.SetImageFilter(nullptr, 0.75f);
        single.UpdateTextureToFBOInRect(&texture, cell.x, cell.y, cell.w, cell.h, 1.0f, 1.0f, cell.blend);
        thumbSingle.UpdateTextureToFBOInRect(&texture, cell.x * 0.125f, cell.y * 0.125f, cell.w * 0.125f,
                                             cell.h * 0.125f, 1.0f, 1.0f, cell.blend);
        texture.SetImageFilter(nullptr, 1.0f);
    }
    EXPECT_TRUE(Pixels(batched) == Pixels(single)) << "the batch drew other pixels than one texture per cell";
    EXPECT_TRUE(Pixels(thumbBatched) == Pixels(thumbSingle)) << "the scaled target differs";
    // A replaced transparent cell is cleared; a blended opaque half shows its own colour.
    const auto pixels = Pixels(batched);
    auto at = [&](int x, int yFromTop) { return &pixels[(size_t(kSide - 1 - yFromTop) * kSide + size_t(x)) * 4]; };
    const unsigned char* cleared = at((5 % 32) * kCell + 3, (5 / 32) * kCell + 3);
    EXPECT_EQ(cleared[3], 0) << "cell 5 is transparent and replaces the ground";
}

TEST_F(CellBatch, ThePoolDoesNotGrowWithTheBatches)
{
    CDisplayTexture target(1024, 1024);
    std::vector<unsigned char> data = MakeCell(7);
    std::vector<CCellBatch::Cell> cells;
    for (int i = 0; i < 300; ++i)
        cells.push_back(CCellBatch::Cell{data.data(), float((i % 16) * kCell), float((i / 16 % 16) * kCell),
                                         float(kCell), float(kCell), false});
    CCellBatch batch;
    const CCellBatch::Target target1{&target, 1.0f, 1.0f};
    size_t most = 0;
    for (int round = 0; round < 20; ++round) {
        batch.Draw(cells.data(), round % 2 ? cells.size() : 12, nullptr, 1.0f, &target1, 1);
        most = std::max(most, batch.GetTextureCount());
    }
    glFinish();
    batch.Draw(cells.data(), 12, nullptr, 1.0f, &target1, 1);
    EXPECT_LE(most, 128u) << "textures kept between batches";
    EXPECT_GE(batch.GetTextureCount(), 12u);
}


// A cell written straight into a display texture must leave exactly what drawing it through a replacing quad
// at 1:1 leaves, also where it reaches past the texture's edges and for a transparent cell.
TEST_F(CellBatch, AWrittenCellLeavesWhatAReplacingQuadLeaves)
{
    constexpr int kTarget = 300;
    struct Place {
        const char* name;
        int x, y;
        bool transparent;
    };
    const Place places[] = {
        {"inside", 40, 70, false},          {"past the left and top edges", -10, -23, false},
        {"past the right edge", kTarget - 30, 100, false}, {"past the bottom right corner", kTarget - 5, kTarget - 60, false},
        {"transparent", 128, 128, true},    {"transparent past the top", 200, -40, true},
        {"wholly outside", kTarget + 3, 20, false},
    };
    CDisplayTexture written(kTarget, kTarget), drawn(kTarget, kTarget);
    for (CDisplayTexture* t : {&written, &drawn})
        t->ClearFBO(90, 120, 30, 255);
    std::vector<std::vector<unsigned char>> data;
    std::vector<CDisplayTexture::Block> blocks;
    std::vector<CCellBatch::Cell> cells;
    for (const Place& p : places) {
        data.push_back(MakeCell(int(&p - places) * 37 + 5));
        const unsigned char* pixels = p.transparent ? nullptr : data.back().data();
        blocks.push_back(CDisplayTexture::Block{pixels, p.x, p.y});
        cells.push_back(CCellBatch::Cell{pixels, float(p.x), float(p.y), float(kCell), float(kCell), false});
    }
    written.ReplaceBlocks(blocks.data(), blocks.size(), kCell);
    CCellBatch batch;
    const CCellBatch::Target target{&drawn, 1.0f, 1.0f};
    batch.Draw(cells.data(), cells.size(), nullptr, 1.0f, &target, 1);
    EXPECT_TRUE(Pixels(written) == Pixels(drawn)) << "the written cells differ from the drawn ones";
    // The places are marked changed, clipped to the texture.
    const CChangedCells& changed = written.GetChangedCells();
    EXPECT_TRUE(changed.IsMarked(0, 0)) << "the cell past the left and top edges";
    EXPECT_TRUE(changed.IsMarked((kTarget - 1) / CChangedCells::kSide, (kTarget - 1) / CChangedCells::kSide));
}

// Written at an opacity, a cell must leave what a replacing quad drawn at that opacity leaves: every byte value
// in every channel, at opacities from none to full, also where only a few pixels of a row fall inside.
TEST_F(CellBatch, ACellWrittenAtAnOpacityLeavesWhatAReplacingQuadAtItLeaves)
{
    constexpr int kTarget = 200;
    std::vector<unsigned char> cell(size_t(kCell) * kCell * 4);
    for (size_t i = 0; i < cell.size(); ++i)
        cell[i] = static_cast<unsigned char>((i * 7 + i / 1024) % 256);
    struct Place {
        int x, y;
    };
    // Whole, five pixels of each row inside (past the right edge), three rows (past the top).
    const Place places[] = {{10, 20}, {kTarget - 5, 90}, {90, 3 - kCell}};
    for (const int opacity : {0, 1, 77, 128, 192, 254, 255}) {
        SCOPED_TRACE("opacity " + std::to_string(opacity));
        CDisplayTexture written(kTarget, kTarget), drawn(kTarget, kTarget);
        for (CDisplayTexture* t : {&written, &drawn})
            t->ClearFBO(200, 10, 60, 255);
        std::vector<CDisplayTexture::Block> blocks;
        std::vector<CCellBatch::Cell> cells;
        for (const Place& p : places) {
            blocks.push_back(CDisplayTexture::Block{cell.data(), p.x, p.y});
            cells.push_back(CCellBatch::Cell{cell.data(), float(p.x), float(p.y), float(kCell), float(kCell), false});
        }
        written.ReplaceBlocks(blocks.data(), blocks.size(), kCell, opacity);
        CCellBatch batch;
        const CCellBatch::Target target{&drawn, 1.0f, 1.0f};
        batch.Draw(cells.data(), cells.size(), nullptr, float(opacity) / 255.0f, &target, 1);
        const std::vector<unsigned char> a = Pixels(written), b = Pixels(drawn);
        ASSERT_EQ(a.size(), b.size());
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i)
            differing += a[i] != b[i];
        EXPECT_EQ(differing, 0u) << "bytes where the written cells differ from the drawn ones";
    }
}

// Blocks side by side in a row go up together; the texture must end as written one block at a time, in the
// order given, whatever the blocks' order, edges, gaps, transparent ones among them or places off one grid.
TEST_F(CellBatch, BlocksWrittenTogetherLeaveWhatEachWrittenAloneLeaves)
{
    constexpr int kTarget = 200;
    struct Place {
        int x, y;
        bool transparent;
    };
    struct Case {
        const char* name;
        std::vector<Place> places;
        int opacity;
        uint64_t uploads;  // one per run of blocks side by side, one per block where they may not be reordered
    };
    const Case cases[] = {
        {"a row past both edges, given right to left",
         {{172, 40, false}, {108, 40, false}, {44, 40, false}, {-20, 40, false}}, 255, 1},
        {"two rows with a gap and a transparent block", {{-20, 104, false}, {44, 104, true}, {108, 104, false},
                                                        {172, 104, false}, {44, 168, false}, {108, 168, false}}, 192, 4},
        {"rows past the top and bottom", {{0, -30, false}, {64, -30, false}, {0, 162, false}, {64, 162, false}}, 77, 2},
        {"off one grid, overlapping: in the order given", {{10, 10, false}, {42, 10, false}, {74, 26, false}}, 255, 3},
        {"the same place twice: the later block", {{30, 60, false}, {94, 60, false}, {30, 60, false}}, 128, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDisplayTexture together(kTarget, kTarget), alone(kTarget, kTarget);
        for (CDisplayTexture* t : {&together, &alone})
            t->ClearFBO(90, 120, 30, 255);
        std::vector<std::vector<unsigned char>> data;
        std::vector<CDisplayTexture::Block> blocks;
        for (const Place& p : c.places) {
            data.push_back(MakeCell(int(data.size()) * 53 + 11));
            blocks.push_back(CDisplayTexture::Block{p.transparent ? nullptr : data.back().data(), p.x, p.y});
        }
        const GLWorkCount before = GetGLWorkCount();
        together.ReplaceBlocks(blocks.data(), blocks.size(), kCell, c.opacity);
        EXPECT_EQ(GetGLWorkCount().uploads - before.uploads, c.uploads);
        for (const CDisplayTexture::Block& block : blocks)
            alone.ReplaceBlocks(&block, 1, kCell, c.opacity);
        EXPECT_TRUE(Pixels(together) == Pixels(alone)) << "the blocks written together differ";
    }
}

// A clear to transparent is made with the next drawing; every use before it must see the cleared pixels.
TEST_F(CellBatch, AClearStillToBeMadeIsSeenByEveryUse)
{
    constexpr int kTarget = 256;
    std::vector<unsigned char> ground(size_t(kTarget) * kTarget * 4);
    for (size_t i = 0; i < ground.size(); i += 4) {
        ground[i] = static_cast<unsigned char>(i / 4 % 251);
        ground[i + 1] = static_cast<unsigned char>(i / 1024 % 241);
        ground[i + 2] = 77;
        ground[i + 3] = 255;
    }
    // GL rows (bottom first) of the box (x, y from the top, w, h) read as zeros, the rest as the ground.
    auto expectBoxCleared = [&](const std::vector<unsigned char>& pixels, int bx, int by, int bw, int bh,
                                const std::string& what) {
        size_t wrong = 0;
        for (int row = 0; row < kTarget; ++row)
            for (int x = 0; x < kTarget; ++x) {
                const int y = kTarget - 1 - row;
                const bool inside = x >= bx && x < bx + bw && y >= by && y < by + bh;
                const size_t i = (size_t(row) * kTarget + size_t(x)) * 4;
                for (int c = 0; c < 4; ++c)
                    wrong += pixels[i + c] != (inside ? 0 : ground[i + c]);
            }
        EXPECT_EQ(wrong, 0u) << what;
    };
    struct Use {
        const char* name;
        // The texture holding the ground, cleared whole or in the box (40, 60, 100, 50); gives its pixels.
        std::function<std::vector<unsigned char>(CDisplayTexture&)> read;
        bool whole;
    };
    const TR_RECT box{40.0f, 60.0f, 100.0f, 50.0f};
    auto copied = [&](CDisplayTexture& cleared) {
        CDisplayTexture copy(kTarget, kTarget);
        copy.UpdateData(ground.data(), kTarget, kTarget);
        copy.CopyRect(&cleared, XR_RECT{0, 0, kTarget, kTarget}, false);
        return Pixels(copy);
    };
    auto drawnOver = [&](CDisplayTexture& cleared) {
        // Transparent black drawn over the cleared texture changes nothing it holds.
        CTexture2D clear(kTarget, kTarget);
        const std::vector<unsigned char> zero(ground.size(), 0);
        clear.UpdateData(zero.data(), kTarget, kTarget);
        cleared.UpdateTextureToFBOInRect(&clear, 0.0f, 0.0f, float(kTarget), float(kTarget), 1.0f, 1.0f, true);
        return Pixels(cleared);
    };
    // A block of zeros written in the bottom right corner, away from the box, leaves the clear as it is; where
    // only the box was cleared, the ground is put back at the block for the comparison.
    auto written = [&](CDisplayTexture& cleared, bool whole) {
        const std::vector<unsigned char> cell(size_t(kCell) * kCell * 4, 0);
        const CDisplayTexture::Block block{cell.data(), kTarget - kCell, kTarget - kCell};
        cleared.ReplaceBlocks(&block, 1, kCell);
        std::vector<unsigned char> pixels = Pixels(cleared);
        for (int row = 0; row < kCell && !whole; ++row)
            std::memcpy(&pixels[size_t(row) * kTarget * 4 + size_t(kTarget - kCell) * 4],
                        &ground[size_t(row) * kTarget * 4 + size_t(kTarget - kCell) * 4], size_t(kCell) * 4);
        return pixels;
    };
    const Use uses[] = {
        {"read back", [&](CDisplayTexture& t) { return Pixels(t); }, true},
        {"read back, a box", [&](CDisplayTexture& t) { return Pixels(t); }, false},
        {"copied from", copied, true},
        {"copied from, a box", copied, false},
        {"drawn into", drawnOver, true},
        {"drawn into, a box", drawnOver, false},
        {"written into", [&](CDisplayTexture& t) { return written(t, true); }, true},
        {"written into, a box", [&](CDisplayTexture& t) { return written(t, false); }, false},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        CDisplayTexture texture(kTarget, kTarget);
        texture.UpdateData(ground.data(), kTarget, kTarget);
        if (use.whole)
            texture.ClearFBO(0, 0, 0, 0);
        else
            texture.ClearFBO(0, 0, 0, 0, &box);
        const std::vector<unsigned char> pixels = use.read(texture);
        if (use.whole)
            expectBoxCleared(pixels, 0, 0, kTarget, kTarget, "the whole texture");
        else
            expectBoxCleared(pixels, 40, 60, 100, 50, "the box");
    }
    // Two boxes one after the other are both cleared.
    CDisplayTexture twice(kTarget, kTarget);
    twice.UpdateData(ground.data(), kTarget, kTarget);
    twice.ClearFBO(0, 0, 0, 0, &box);
    const TR_RECT second{150.0f, 10.0f, 30.0f, 40.0f};
    twice.ClearFBO(0, 0, 0, 0, &second);
    std::vector<unsigned char> pixels = Pixels(twice);
    for (int row = 0; row < kTarget; ++row)
        for (int x = 150; x < 180; ++x) {
            const int y = kTarget - 1 - row;
            if (y >= 10 && y < 50) {
                const size_t i = (size_t(row) * kTarget + size_t(x)) * 4;
                EXPECT_EQ(pixels[i + 3], 0) << "the second box at " << x << ", " << y;
                std::memcpy(&pixels[i], &ground[i], 4);
            }
        }
    expectBoxCleared(pixels, 40, 60, 100, 50, "the first box");
}

}  // namespace
