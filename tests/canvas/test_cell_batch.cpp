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

}  // namespace
