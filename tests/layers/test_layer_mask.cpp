// The selection mask: what it selects limits strokes and copy-out on the other layers, undoing a selection
// frees painting again (an older one still limits), and every layer follows the mask's creation and deletion.
#include "LayerTestKit.h"

#include "CDatabase.h"
#include "CPaintLayer.h"
#include "CSelectionLayer.h"

#include <SqlFixtures.h>

#include <gtest/gtest.h>

namespace {

using namespace layertest;

// A selection picture: every pixel (t, t, t, t).
std::vector<unsigned char> Selection(int width, int height, unsigned char t = 255)
{
    // 255 selects a pixel fully, 0 not at all, and values between let paint and copies through in
    // part.
    return std::vector<unsigned char>(size_t(width) * height * 4, t);
}

// Layer 1's pixels over rect (layer pixels), bottom row first, not limited by the mask.
std::vector<unsigned char> Pixels(CPaintCanvas& canvas, XR_RECT rect)
{
    // Zeroed first, so a place the copy doesn't write reads as transparent.
    std::vector<unsigned char> out(size_t(rect.width) * rect.height * 4, 0);
    dynamic_cast<CPaintLayer*>(canvas.GetLayerFromLayerID(1))->CopyToContinuousMemory(rect, out.data());
    return out;
}

// Rows are stored from the highest y down, so the row is counted back from the rect's last one. In
// kArea, (0, 0) is row -64 + 128 - 1 - 0 = 63 and column 256. The point must lie inside the rect;
// nothing checks it.
unsigned char AlphaAt(const std::vector<unsigned char>& pixels, const XR_RECT& rect, int x, int y)
{
    const size_t row = size_t(rect.top + rect.height - 1 - y), column = size_t(x - rect.left);
    return pixels[(row * size_t(rect.width) + column) * 4 + 3];
}

class LayerMask : public LayerTest {
protected:
    // Imports the selection rect into the mask with the mask operation on, then switches it off.
    static void Select(CPaintCanvas& canvas, XR_RECT rect)
    {
        canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
        // Switching the operation on comes first because it also creates the mask in a document
        // that has none; only then is there an id to import into.
        ASSERT_EQ(canvas.EnableSeletionLayerOperation(true), 0);
        const auto pixels = Selection(rect.width, rect.height);
        ASSERT_EQ(canvas.LayerPaint_ImportImageData(canvas.GetSelectionMaskID(), pixels.data(), rect.width,
                                                    rect.height, rect.left, rect.top),
                  0);
        ASSERT_EQ(canvas.EnableSeletionLayerOperation(false), 0);
        // The refresh is finished before a test looks at the mask or paints against it.
        canvas.WaitRefreshedOnly();
    }

    // Covers x from -256 to 255 and y from -64 to 63: eight cells across and two down, around the
    // strokes at y = 0.
    static constexpr XR_RECT kArea{-256, -64, 512, 128};
};

TEST_F(LayerMask, ASelectionLimitsTheStrokeAndItsUndoFreesPainting)
{
    auto canvas = Open(Path("mask.trdb"));
    void* brush = Brush(*canvas);
    // Selects x from -50 to 49 and y from -20 to 19. With cells of 64 pixels that touches only
    // columns -1 and 0; column -2 ends at x = -65, which is why no cell there may take the stroke.
    Select(*canvas, XR_RECT{-50, -20, 100, 40});
    auto* mask = dynamic_cast<CSelectionLayer*>(canvas->GetSelectionLayer());
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->bEffect());
    Stroke(*canvas, brush, Line(-200, 200, 0));
    const auto limited = Pixels(*canvas, kArea);
    EXPECT_GT(AlphaAt(limited, kArea, 0, 0), 0) << "no paint inside the selection";
    for (int x = -256; x < 256; ++x) {
        for (int y = -64; y < 64; ++y) {
            // The upper bounds are exclusive: x = 49 is still selected, x = 50 is not.
            if (x < -50 || x >= 50 || y < -20 || y >= 20) {
                ASSERT_EQ(AlphaAt(limited, kArea, x, y), 0) << "paint outside the selection at " << x << "," << y;
            }
        }
    }
    // A cell wholly outside the selection keeps its state: no snapshot for it.
    for (const auto& [pos, bytes] : LayerCells(*canvas, 1))
        EXPECT_GT(pos.posX, -2) << "a cell outside the selection took the stroke";

    // Undo the stroke, then the selection: the mask holds nothing and limits nothing.
    ASSERT_EQ(canvas->UndoStroke(), 0);
    // The first undo took back the stroke, this one the selection's import, which leaves the mask
    // without content.
    ASSERT_EQ(canvas->UndoStroke(), 0);
    canvas->WaitRefreshedOnly();
    EXPECT_FALSE(mask->bEffect());
    Stroke(*canvas, brush, Line(-200, 200, 0));
    // x = -150 lies on the stroke but outside the former selection, so paint there shows that the
    // limit is gone.
    EXPECT_GT(AlphaAt(Pixels(*canvas, kArea), kArea, -150, 0), 0) << "painting is still limited";
}

// Two separate selections, x from -200 to -101 and from 100 to 199, are made and the later one is
// undone. The mask must fall back to the first one's content, not to being empty.
TEST_F(LayerMask, AnOlderSelectionStillLimitsAfterUndoingANewerOne)
{
    auto canvas = Open(Path("older.trdb"));
    void* brush = Brush(*canvas);
    Select(*canvas, XR_RECT{-200, -20, 100, 40});
    Select(*canvas, XR_RECT{100, -20, 100, 40});
    // The second selection: its switch-off, then its import.
    ASSERT_EQ(canvas->UndoStroke(), 0);
    canvas->WaitRefreshedOnly();
    auto* mask = dynamic_cast<CSelectionLayer*>(canvas->GetSelectionLayer());
    EXPECT_TRUE(mask->bEffect());
    // The stroke crosses both places and the gap between them, so the three probes tell apart the
    // selection that remains (-150), the undone one (150) and pixels that were never selected (0).
    Stroke(*canvas, brush, Line(-250, 250, 0));
    const auto pixels = Pixels(*canvas, kArea);
    EXPECT_GT(AlphaAt(pixels, kArea, -150, 0), 0) << "the older selection lost its paint";
    EXPECT_EQ(AlphaAt(pixels, kArea, 150, 0), 0) << "the undone selection still lets paint through";
    EXPECT_EQ(AlphaAt(pixels, kArea, 0, 0), 0);
}

TEST_F(LayerMask, CopyOutTakesOnlyTheSelectedPixels)
{
    auto canvas = Open(Path("copy.trdb"));
    // Layer 1 holds (200, 100, 50, 255) over four cells.
    std::vector<unsigned char> layer(size_t(128) * 128 * 4);
    // 128 by 128 pixels at the origin fill two by two cells exactly, so the layer is larger than
    // the mask's single cell.
    for (size_t i = 0; i < layer.size(); i += 4) {
        layer[i] = 200;
        layer[i + 1] = 100;
        layer[i + 2] = 50;
        layer[i + 3] = 255;
    }
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(1, layer.data(), 128, 128, 0, 0), 0);
    // The selection inside cell (0, 0): rows 0-15 fully, rows 16-31 at 128, the rest nothing.
    std::vector<unsigned char> selection(size_t(64) * 32 * 4);
    // Picture rows 0-15 land on layer rows 31-16 and get 128; picture rows 16-31 land on layer
    // rows 15-0 and get 255.
    for (int row = 0; row < 32; ++row)  // bottom row first: layer row 31 - row
        for (int x = 0; x < 64; ++x)
            std::fill_n(selection.begin() + (size_t(row) * 64 + size_t(x)) * 4, 4,
                        static_cast<unsigned char>(31 - row < 16 ? 255 : 128));
    ASSERT_EQ(canvas->EnableSeletionLayerOperation(true), 0);
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(canvas->GetSelectionMaskID(), selection.data(), 64, 32, 0, 0), 0);
    ASSERT_EQ(canvas->EnableSeletionLayerOperation(false), 0);

    // Filled with 7, so a pixel the copy skips can't pass for the zeros expected where nothing is
    // selected.
    std::vector<unsigned char> out(size_t(128) * 128 * 4, 7);
    // Both are read and overwritten by the call: they go in as 128 and come back as the size of
    // the copy.
    int width = 128, height = 128;
    ASSERT_EQ(canvas->Layer_CopyToImageBuf(1, out.data(), &width, &height), 0);
    EXPECT_EQ(width, 64) << "the copy is the mask's bounds";
    // The selection is only 32 rows high, but the mask's bounds are whole cells, so the height is
    // 64.
    EXPECT_EQ(height, 64);
    // Steps by the returned width of 64, not by the 128 the buffer was allocated for, with the
    // highest row first.
    auto at = [&out](int x, int y) {
        const size_t i = (size_t(63 - y) * 64 + size_t(x)) * 4;
        return std::vector<int>{out[i], out[i + 1], out[i + 2], out[i + 3]};
    };
    EXPECT_EQ(at(10, 5), (std::vector<int>{200, 100, 50, 255}));
    // The expected values are each channel times 128 / 256, rounded down: 200 gives 100 and 255
    // gives 127. Dividing by 255 instead would give an alpha of 128.
    EXPECT_EQ(at(10, 20), (std::vector<int>{100, 50, 25, 127}));
    EXPECT_EQ(at(10, 40), (std::vector<int>{0, 0, 0, 0}));

    // Without a selection in effect the layer's own bounds come out whole.
    canvas->Layer_SetVisible(canvas->GetSelectionMaskID(), false);
    // The previous call left 64 in both, so the buffer's real size has to be set again.
    width = height = 128;
    ASSERT_EQ(canvas->Layer_CopyToImageBuf(1, out.data(), &width, &height), 0);
    EXPECT_EQ(width, 128);
    // Compared directly because the helper above assumes rows of 64 pixels, and this copy has rows
    // of 128.
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 4), (std::vector<unsigned char>{200, 100, 50, 255}));
}

// The layers exist before the mask does, so creating it has to reach back and link each of them,
// and deleting it has to clear each link; one left behind would point to a layer that is gone.
TEST_F(LayerMask, EveryLayerFollowsTheMasksCreationAndDeletion)
{
    auto canvas = Open(Path("attach.trdb"));
    ASSERT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 2);
    ASSERT_EQ(canvas->Layer_Add(0, PAINT_LAYER, -1, -1, -1), 3);
    const int mask = canvas->Layer_Add(3, SELECTION_LAYER, -1, -1, -1);
    ASSERT_EQ(mask, 99999);
    CVirtualLayer* maskLayer = canvas->GetSelectionLayer();
    for (int id : {1, 2, 3})
        EXPECT_EQ(static_cast<CVirtualLayer*>(canvas->GetLayerFromLayerID(id)->GetMask()), maskLayer) << id;
    EXPECT_FALSE(dynamic_cast<CSelectionLayer*>(maskLayer)->bEffect()) << "a fresh mask limits nothing";
    ASSERT_EQ(canvas->Layer_Delete(mask), 0);
    for (int id : {1, 2, 3})
        EXPECT_EQ(canvas->GetLayerFromLayerID(id)->GetMask(), nullptr) << id;
    EXPECT_EQ(canvas->GetSelectionMaskID(), -1);
    // The next mask takes the next id.
    EXPECT_EQ(canvas->Layer_Add(3, SELECTION_LAYER, -1, -1, -1), 100000);
}

// One cell is imported over three times, with nothing, then half and then all of it selected, and
// has to move from class to class. The mask takes effect only while it is visible and some cell
// selects something.
TEST_F(LayerMask, CellsAreClassifiedAsTheyAreDrawn)
{
    auto canvas = Open(Path("classes.trdb"));
    ASSERT_EQ(canvas->EnableSeletionLayerOperation(true), 0);
    auto* mask = dynamic_cast<CSelectionLayer*>(canvas->GetSelectionLayer());
    const int id = mask->GetLayerID();
    const auto none = Selection(64, 64, 0);
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(id, none.data(), 64, 64, 0, 0), 0);
    EXPECT_EQ(mask->BlackCellCount(), 1u);
    EXPECT_FALSE(mask->bEffect()) << "an all-black mask limits nothing";
    // With the mask operation on, the current alpha differs from the saved one; LayerState
    // therefore prints only the current value for a mask.
    EXPECT_EQ(mask->GetAlpha(), 192);
    EXPECT_EQ(mask->GetLastSavedAlpha(), 255);
    // Covers the left 32 of the cell's 64 columns, so selected and unselected pixels share one
    // cell.
    const auto half = Selection(32, 64);
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(id, half.data(), 32, 64, 0, 0), 0);
    EXPECT_EQ(mask->PartialCellCount(), 1u);
    EXPECT_TRUE(mask->bEffect());
    const auto full = Selection(64, 64);
    ASSERT_EQ(canvas->LayerPaint_ImportImageData(id, full.data(), 64, 64, 0, 0), 0);
    // The same cell is now wholly selected, so it must leave the partial count as it enters the
    // white one.
    EXPECT_EQ(mask->PartialCellCount(), 0u);
    EXPECT_EQ(mask->WhiteCellCount(), 1u);
    // Only the visibility changes here, so the lost effect can't come from the cell's content.
    ASSERT_EQ(canvas->Layer_SetVisible(id, false), 0);
    EXPECT_FALSE(mask->bEffect()) << "a hidden mask limits nothing";
}

}  // namespace
