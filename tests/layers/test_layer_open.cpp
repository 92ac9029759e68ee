// Documents as stored files hold them: every layer row becomes a layer of its type, the last mask row is the
// mask of every layer, and opening writes nothing. Counters without room to count on are refused.
#include "LayerTestKit.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageLayer.h"
#include "CSelectionLayer.h"

#include <SqlFixtures.h>
#include <StoreDocuments.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace layertest;
using tavrin::test::DumpDatabase;
using tavrin::test::MakeDocument;

// The values go in by position, so they must keep the column order of the Layer table. Only the
// id, type, order key, active flag and rectangle vary; the fixed ones describe a visible,
// undeleted layer with no offset and alpha 255. A caller that leaves out the rectangle, as the
// paint and mask rows here do, stores four zeros.
std::string Row(int id, int type, double order, int active, int left = 0, int top = 0, int width = 0, int height = 0)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", " + std::to_string(type) + ", " +
           std::to_string(order) + ", 1, 0, 0, 255, 0, " + std::to_string(active) + ", 0, " + std::to_string(left) +
           ", " + std::to_string(top) + ", " + std::to_string(width) + ", " + std::to_string(height) + ");";
}

// Columns are named here because Para6 to Para9 and both file names are filled with fixed empty
// values. Parameters pass through std::to_string, so 2 is stored from the text 2.000000.
std::string Event(int index, int eventClass, int stroke, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0,
                  float p5 = 0)
{
    return "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, Para3, Para4, "
           "Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(" +
           std::to_string(index) + ", 0, " + std::to_string(eventClass) + ", " + std::to_string(stroke) + ", '', " +
           std::to_string(p1) + ", " + std::to_string(p2) + ", " + std::to_string(p3) + ", " + std::to_string(p4) +
           ", " + std::to_string(p5) + ", 0, 0, 0, 0, '');";
}


class LayerOpen : public LayerTest {};

TEST_F(LayerOpen, EveryRowBecomesALayerOfItsTypeAndOpeningWritesNothing)
{
    // Paint 1, image 2 (active, its picture 100 x 50 at (10, 20)), two mask rows of which the last is the mask.
    const std::string sql = Row(1, 0, 1.0, 0) + Row(2, 2, 2.0, 1, 10, 20, 100, 50) + Row(99999, 3, 99999, 0) +
                            Row(100000, 3, 100000, 0) + "INSERT INTO StrokesDataInfo VALUES(1, 0, 0, 2, zeroblob(16384));" + Event(1, 30, 0, 1, 0, 0) +
                            Event(2, 30, 1, 2, 1, 2) + Event(3, 44, 1, 100000, 100000, 3);
    const std::string doc = MakeDocument(m_dir, "stored.trdb", sql);
    const std::string before = DumpDatabase(doc);
    {
        // The inner scope destroys the canvas before the second dump, so whatever closing writes
        // is caught too.
        auto canvas = Open(doc);
        const auto layers = canvas->GetLayers();
        // Four stored rows give three layers, since the two mask rows share one mask layer. The
        // assertion ends the test on a wrong count, before the indexing below could run past the
        // end.
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_EQ(layers[0]->GetLayerType(), PAINT_LAYER);
        EXPECT_NE(dynamic_cast<CImageLayer*>(layers[1]), nullptr);
        auto* mask = dynamic_cast<CSelectionLayer*>(layers[2]);
        ASSERT_NE(mask, nullptr);
        // Of the mask rows 99999 and 100000, the one with the higher order key wins. The paint and
        // image layers point at it, while the mask itself has none.
        EXPECT_EQ(mask->GetLayerID(), 100000);
        EXPECT_EQ(canvas->Layer_GetActive(), 2);
        EXPECT_EQ(layers[0]->GetMask(), mask);
        EXPECT_EQ(layers[1]->GetMask(), mask);
        EXPECT_EQ(mask->GetMask(), nullptr);
        // No cells are stored for layer 2, so the picture's size can only come from the width and
        // height in its row.
        const CXRImage& picture = dynamic_cast<CImageLayer*>(layers[1])->GetImage();
        EXPECT_EQ(picture.m_nWidth, 100);
        EXPECT_EQ(picture.m_nHeight, 50);
        XR_RECT bound = layers[1]->GetBoundRect();
        EXPECT_EQ(bound.left, 10);
        EXPECT_EQ(bound.width, 100);
    }
    EXPECT_EQ(DumpDatabase(doc), before) << "opening and closing wrote into the document";
}

TEST_F(LayerOpen, ADocumentWithoutPaintRowsGainsNone)
{
    // Both rows carry the active flag. The image row decides what Layer_GetActive returns, 4, and
    // the mask row decides where GetRealActiveLayer points, 99999, so the two answers differ for
    // the same document.
    const std::string doc = MakeDocument(m_dir, "images.trdb", Row(4, 2, 1.0, 1, 0, 0, 64, 64) + Row(99999, 3, 99999, 1));
    {
        auto canvas = Open(doc);
        EXPECT_EQ(canvas->GetLayers().size(), 2u);
        EXPECT_EQ(canvas->Layer_GetActive(), 4);
        // The mask's own flag routes strokes to it.
        EXPECT_EQ(canvas->GetRealActiveLayer()->GetLayerID(), 99999);
    }
    EXPECT_EQ(tavrin::test::QueryFirstInt(doc, "SELECT COUNT(*) FROM Layer"), 2);
}

TEST_F(LayerOpen, CountersWithoutRoomAreRefused)
{
    // This is one less than the largest int. Stroke ids, event indexes and layer ids are each
    // tried at this value, and the layer id at the maximum as well; the last document shows that
    // an event index of 2147483645 is still accepted.
    const std::string high = std::to_string(2147483646);
    const struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"stroke id", Row(1, 0, 1.0, 1) + "INSERT INTO StrokesDataInfo VALUES(" + high + ", 0, 0, 1, zeroblob(16384));"},
        {"event index", Row(1, 0, 1.0, 1) + Event(2147483646, 30, 0, 1)},
        {"layer id", Row(1, 0, 1.0, 1) + Row(2147483646, 3, 2147483646.0, 0)},
        {"layer id beyond", Row(1, 0, 1.0, 1) + Row(2147483647, 3, 2147483647.0, 0)},
    };
    for (const auto& c : cases) {
        const std::string doc = MakeDocument(m_dir, std::string(c.name) + ".trdb", c.sql);
        // A refusal must leave the document as it was, so the content is compared even though Open
        // threw.
        const std::string before = DumpDatabase(doc);
        EXPECT_THROW(Open(doc), CanvasOpenError) << c.name;
        EXPECT_EQ(DumpDatabase(doc), before) << c.name;
    }
    // One below the ceiling still opens.
    const std::string doc = MakeDocument(m_dir, "room.trdb", Row(1, 0, 1.0, 1) + Event(2147483645, 30, 0, 1));
    EXPECT_NO_THROW(Open(doc));
}

// Opening makes a thumbnail per layer and refreshing clears it again; those clears of textures still clear
// are skipped, and a texture drawn into since must still be cleared.
TEST_F(LayerOpen, TexturesStartTransparentAndEveryClearAfterADrawClears)
{
    // The buffer starts at 0xAB, so a read that fills nothing cannot pass for a transparent
    // texture.
    const auto transparent = [](CDisplayTexture& texture) {
        std::vector<unsigned char> pixels(size_t(texture.GetWidth()) * texture.GetHeight() * 4, 0xAB);
        texture.GetPixelData(pixels.data());
        return std::all_of(pixels.begin(), pixels.end(), [](unsigned char v) { return v == 0; });
    };
    // Rows are counted from the bottom here, unlike in the rectangle given to ClearFBO further
    // down.
    const auto pixelAt = [](CDisplayTexture& texture, int x, int yUp) {
        std::vector<unsigned char> pixel(4, 0);
        const XR_RECT one{x, yUp, 1, 1};
        texture.GetPixelData(pixel.data(), &one);
        return pixel;
    };
    CDisplayTexture target(64, 64), red(8, 8);
    EXPECT_TRUE(transparent(target)) << "a new texture";
    red.ClearFBO(255, 0, 0, 255);

    // Pixel (10, 10) lies outside an 8 x 8 area, so finding red there shows that the small texture
    // was drawn over more than its own size.
    target.UpdateTextureToFBOInRect(&red, 0.0f, 0.0f, 64.0f, 64.0f, 1.0f, 1.0f, false);
    EXPECT_EQ(pixelAt(target, 10, 10), (std::vector<unsigned char>{255, 0, 0, 255}));
    target.ClearFBO(0, 0, 0, 0);
    EXPECT_TRUE(transparent(target)) << "cleared after a draw";

    // The corner is measured from the top. Reading at height 60 from the bottom of 64 rows means
    // row 64 - 1 - 60 = 3 from the top, which is inside the 16 cleared rows.
    const TR_RECT corner{0.0f, 0.0f, 16.0f, 16.0f};
    target.ClearFBO(0, 0, 255, 255, &corner);
    EXPECT_EQ(pixelAt(target, 4, 60), (std::vector<unsigned char>{0, 0, 255, 255})) << "a part cleared to a colour";
    target.ClearFBO(0, 0, 0, 0);
    EXPECT_TRUE(transparent(target)) << "cleared after a coloured part";

    // A clear to a colour leaves pixels behind just as a draw does, so the transparent clear after
    // it must not be skipped.
    target.ClearFBO(0, 255, 0, 255);
    target.ClearFBO(0, 0, 0, 0);
    EXPECT_TRUE(transparent(target)) << "cleared after a clear to a colour";

    // Uploaded pixels arrive without a draw or a clear, a third way for the texture to stop being
    // transparent.
    const std::vector<unsigned char> white(64 * 64 * 4, 255);
    target.UpdateData(white.data(), 64, 64);
    EXPECT_EQ(pixelAt(target, 1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
    target.ClearFBO(0, 0, 0, 0);
    EXPECT_TRUE(transparent(target)) << "cleared after an upload";
}

}  // namespace
