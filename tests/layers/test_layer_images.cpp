// Image layers and copy-out: pictures come back exactly, an image layer grows when painted past its rect,
// cells can be filled and reached by plug-ins, and inactive layers' refreshes never lose or keep stale cells.
#include "LayerTestKit.h"

#include "CDatabase.h"
#include "CImageLayer.h"
#include "CPaintLayer.h"

#include <SqlFixtures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace layertest;

// Asymmetric, translucent and premultiplied: no two rows or columns alike.
std::vector<unsigned char> Picture(int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            const int a = 30 + (x * 3 + y * 5) % 220;
            p[3] = static_cast<unsigned char>(a);
            p[0] = static_cast<unsigned char>((x * 11) % (a + 1));
            p[1] = static_cast<unsigned char>((y * 13) % (a + 1));
            p[2] = static_cast<unsigned char>(((x + 2 * y) * 7) % (a + 1));
        }
    return rgba;
}

class LayerImages : public LayerTest {};

TEST_F(LayerImages, ImportAndCopyOutRoundTripExactly)
{
    auto canvas = Open(Path("round.trdb"));
    const int w = 70, h = 45;
    const auto picture = Picture(w, h);
    ASSERT_EQ(canvas->Layer_Add_ImageData(1, picture.data(), w, h, -100, -37), 0);
    const int image = canvas->Layer_GetActive();
    ASSERT_EQ(canvas->GetLayerFromLayerID(image)->GetLayerType(), IMAGE_LAYER);
    const CXRImage& shown = dynamic_cast<CImageLayer*>(canvas->GetLayerFromLayerID(image))->GetImage();
    ASSERT_EQ(shown.m_nWidth, w);
    ASSERT_EQ(shown.m_nHeight, h);
    EXPECT_EQ(std::memcmp(shown.m_pData, picture.data(), picture.size()), 0) << "the picture's rows";

    std::vector<unsigned char> out(picture.size());
    int ow = w, oh = h;
    ASSERT_EQ(canvas->Layer_CopyToImageBuf(image, out.data(), &ow, &oh), 0);
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    EXPECT_TRUE(out == picture) << "the image layer's copy differs";

    // Into a paint layer at negative coordinates: its bounds are whole cells, the picture sits inside.
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(1, picture.data(), w, h, -100, -37), 0);
    std::vector<unsigned char> cells(size_t(256) * 256 * 4, 0);
    int cw = 256, ch = 256;
    ASSERT_EQ(canvas->Layer_CopyToImageBuf(1, cells.data(), &cw, &ch), 0);
    EXPECT_EQ(cw, 128);  // cells -2 .. -1
    EXPECT_EQ(ch, 64 * 2);
    for (int y = 0; y < h; ++y) {
        // Layer row -37 + (h - 1 - y) holds picture row y; the copy's rect starts at (-128, -64).
        const int layerRow = -37 + (h - 1 - y);
        const size_t outRow = size_t(-64 + ch - 1 - layerRow);
        ASSERT_EQ(std::memcmp(&cells[(outRow * cw + 28) * 4], &picture[size_t(y) * w * 4], size_t(w) * 4), 0)
            << "row " << y;
    }
}

TEST_F(LayerImages, AnImageLayerGrowsWhenPaintedBeyondItsRect)
{
    auto canvas = Open(Path("grow.trdb"));
    void* brush = Brush(*canvas);
    const auto picture = Picture(64, 64);
    ASSERT_EQ(canvas->Layer_Add_ImageData(1, picture.data(), 64, 64, 0, 0), 0);
    const int image = canvas->Layer_GetActive();
    Stroke(*canvas, brush, Line(150, 200, 30));
    const XR_RECT limit = canvas->GetLayerFromLayerID(image)->GetLayerLimited();
    EXPECT_EQ(limit.left, 0);
    EXPECT_GE(limit.width, 256);
    EXPECT_EQ(limit.width % 64, 0);
    const CXRImage& shown = dynamic_cast<CImageLayer*>(canvas->GetLayerFromLayerID(image))->GetImage();
    EXPECT_EQ(shown.m_nWidth, limit.width);
    EXPECT_EQ(shown.m_nHeight, limit.height);
    // The rect change is logged inside the stroke, before its end.
    const EVENT_INFO end = LastEvent(*canvas);
    EXPECT_EQ(end.EventClass, EVENT_STROKE_END);
    EVENT_INFO grown;
    ASSERT_GT(canvas->GetDatabase()->GetLastEventInfo(grown, end.EventIndex, true), 0);
    EXPECT_EQ(grown.EventClass, EVENT_LIMIT_RECT);
    const size_t row = size_t(shown.m_nHeight - 1 - 30), column = 180;
    EXPECT_GT(shown.m_pData[(row * size_t(shown.m_nWidth) + column) * 4 + 3], 0) << "the picture misses the stroke";
    // Undone, the rect and the picture are the imported ones again.
    ASSERT_EQ(canvas->UndoStroke(), 0);
    const XR_RECT back = canvas->GetLayerFromLayerID(image)->GetLayerLimited();
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 64);
    ASSERT_EQ(shown.m_nWidth, 64);
    EXPECT_EQ(std::memcmp(shown.m_pData, picture.data(), picture.size()), 0);
}

// Large enough for the picture to get a block of its own, placed so that every edge cuts through cells.
TEST_F(LayerImages, ALargeImportAtAnOddPlaceComesBackExactly)
{
    const int w = 1237, h = 861, left = -333, top = -77;
    const auto picture = Picture(w, h);
    for (int round = 0; round < 2; ++round) {
        // The second document's picture reuses the first one's memory.
        auto canvas = Open(Path("large" + std::to_string(round) + ".trdb"));
        ASSERT_EQ(canvas->Layer_Add_ImageData(1, picture.data(), w, h, left, top), 0);
        const int image = canvas->Layer_GetActive();
        const CXRImage& shown = dynamic_cast<CImageLayer*>(canvas->GetLayerFromLayerID(image))->GetImage();
        ASSERT_EQ(shown.m_nWidth, w);
        ASSERT_EQ(shown.m_nHeight, h);
        EXPECT_EQ(std::memcmp(shown.m_pData, picture.data(), picture.size()), 0) << "round " << round;
        std::vector<unsigned char> out(picture.size(), 0x5A);
        int ow = w, oh = h;
        ASSERT_EQ(canvas->Layer_CopyToImageBuf(image, out.data(), &ow, &oh), 0);
        EXPECT_TRUE(out == picture) << "the cells differ from the picture, round " << round;
        // Reopened, the picture is rebuilt from the stored cells.
        canvas->GetDatabase()->WaitFinfishSaving();
        canvas.reset();
        auto again = Open(Path("large" + std::to_string(round) + ".trdb"));
        auto* reopened = dynamic_cast<CImageLayer*>(again->GetLayerFromLayerID(image));
        ASSERT_NE(reopened, nullptr);
        ASSERT_EQ(reopened->GetImage().m_nWidth, w);
        EXPECT_EQ(std::memcmp(reopened->GetImage().m_pData, picture.data(), picture.size()), 0) << "round " << round;
    }
}

TEST(ImagePicture, AZeroedPictureIsZeroAlsoInMemoryAnEarlierPictureUsed)
{
    const int w = 1024, h = 700;
    std::vector<unsigned char> full(size_t(w) * h * 4, 0xC3);
    for (int round = 0; round < 3; ++round) {
        CXRImage image;
        ASSERT_EQ(image.Init(w, h, full.data()), 0);
        ASSERT_EQ(std::memcmp(image.m_pData, full.data(), full.size()), 0);
        image.Free();
        ASSERT_EQ(image.Init(w, h, nullptr), 0);
        ASSERT_EQ(image.m_nWidth, w);
        EXPECT_TRUE(std::all_of(image.m_pData, image.m_pData + full.size(), [](unsigned char b) { return b == 0; }))
            << "round " << round;
    }
    CXRImage refused;
    EXPECT_EQ(refused.Init(0, 10, nullptr), -1);
    EXPECT_EQ(refused.Init(10, -1, nullptr), -1);
    EXPECT_EQ(refused.m_pData, nullptr);
}

TEST_F(LayerImages, ASecondImportRebuildsThePictureFromTheCells)
{
    auto canvas = Open(Path("twice.trdb"));
    const auto first = Picture(60, 40);
    ASSERT_EQ(canvas->Layer_Add_ImageData(1, first.data(), 60, 40, 0, 0), 0);
    const int image = canvas->Layer_GetActive();
    auto* layer = dynamic_cast<CImageLayer*>(canvas->GetLayerFromLayerID(image));
    EXPECT_FALSE(layer->IsRefreshRunning()) << "an image layer started a refresh worker";
    // Translucent pixels laid over the first picture: what the cells hold is the blend, and so is the picture.
    const auto second = Picture(30, 20);
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(image, second.data(), 30, 20, 10, 5), 0);
    std::vector<unsigned char> cells(first.size());
    int w = 60, h = 40;
    ASSERT_EQ(canvas->Layer_CopyToImageBuf(image, cells.data(), &w, &h), 0);
    ASSERT_EQ(layer->GetImage().m_nWidth, 60);
    EXPECT_EQ(std::memcmp(layer->GetImage().m_pData, cells.data(), cells.size()), 0);
    EXPECT_NE(cells, first);
}

TEST_F(LayerImages, FilledCellsAreShownAndNotStored)
{
    auto canvas = Open(Path("fill.trdb"));
    // A new document's creation is committed behind its open; count its rows once they are in the file.
    canvas->GetDatabase()->WaitFinfishSaving();
    const int before = tavrin::test::QueryFirstInt(Path("fill.trdb"), "SELECT COUNT(*) FROM StrokesDataInfo");
    const int index = canvas->GetEventIndex();
    ASSERT_EQ(canvas->SetCellsColor(1, -1, -1, 0xFF000080u, 2, 1), 0);
    const auto cells = LayerCells(*canvas, 1);
    ASSERT_EQ(cells.size(), 2u);
    for (const auto& [pos, bytes] : cells)
        for (size_t i = 0; i < bytes.size(); i += 4)
            ASSERT_TRUE(bytes[i] == 255 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 128);
    canvas->GetDatabase()->WaitFinfishSaving();
    EXPECT_EQ(tavrin::test::QueryFirstInt(Path("fill.trdb"), "SELECT COUNT(*) FROM StrokesDataInfo"), before);
    EXPECT_EQ(canvas->GetEventIndex(), index);
    EXPECT_EQ(canvas->SetCellsColor(1, 0, 0, 0xFFu, 0, 5), 0);
    EXPECT_EQ(LayerCells(*canvas, 1).size(), 2u) << "a count of 0 fills nothing";
}

TEST_F(LayerImages, PluginCellAccessDrawsAndRecords)
{
    auto canvas = Open(Path("cells.trdb"));
    unsigned char* cell = canvas->Layer_GetCellBuffer(1, 2, 3, 0);
    ASSERT_NE(cell, nullptr);
    std::memset(cell, 0x40, CELL_BYTES);
    EXPECT_EQ(canvas->Layer_UpdateCell(1, 2, 3, 0), 0);
    EXPECT_EQ(canvas->Layer_SaveCellInfo(1, 2, 3), 0);
    canvas->GetDatabase()->WaitFinfishSaving();
    EXPECT_EQ(tavrin::test::QueryFirstInt(Path("cells.trdb"),
                                          "SELECT COUNT(*) FROM StrokesDataInfo WHERE layerID = 1 AND PosX = 2 AND PosY = 3"),
              1);
    EXPECT_NE(canvas->Layer_GetCellBuffer(1, 2, 3, 1), nullptr);
}

TEST_F(LayerImages, InactiveLayersRefreshWithoutStaleOrMissingCells)
{
    auto canvas = Open(Path("loop.trdb"));
    void* brush = Brush(*canvas);
    // Layer 1 with many cells, so its refresh worker is still running when the main thread changes it.
    std::vector<unsigned char> big(size_t(512) * 512 * 4, 90);
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(1, big.data(), 512, 512, -256, -256), 0);
    ASSERT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 2);
    const auto small = Picture(100, 60);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        canvas->StartRefreshing(false);
        canvas->ContinueRefresh();
        switch (round % 3) {
        case 0:
            ASSERT_EQ(canvas->Layer_Clear(1), 0);
            break;
        case 1:
            ASSERT_EQ(canvas->LayerPaint_ImportImageData(1, small.data(), 100, 60, -30, -30), 0);
            break;
        default:
            ASSERT_EQ(canvas->SetCellsColor(1, 0, 0, 0x10203040u, 1, 1), 0);
            break;
        }
        Stroke(*canvas, brush, Line(-50, 50, round * 8 - 40));
        canvas->WaitRefreshedOnly();
        // What layer 1 shows now is what a fresh look at its stored newest state gives.
        auto cells = LayerCells(*canvas, 1);
        CPaintLayer* paint = dynamic_cast<CPaintLayer*>(canvas->GetLayerFromLayerID(1));
        for (const auto& [pos, bytes] : cells) {
            unsigned char* live = paint->GetCellBuffer(pos.posX, pos.posY, 1);
            ASSERT_NE(live, nullptr) << pos.posX << "," << pos.posY;
            ASSERT_EQ(std::memcmp(live, bytes.data(), CELL_BYTES), 0) << "stale cell " << pos.posX << "," << pos.posY;
        }
    }
}

}  // namespace
