// The layer exports: a null handle is refused with the failure value, a recorded change ends a pending undo
// state and a look does not, the kept-for-old-callers ones do nothing.
#include "LayerTestKit.h"

#include "CPaintCanvas.h"
#include "TRContextCell.h"

#include <canvora/canvora.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace layertest;

int Ignore(int, int) { return 0; }

class LayerExports : public LayerTest {
protected:
    // Goes through the exported C functions instead of the CPaintCanvas constructor. It starts the
    // refresh but, unlike Open, doesn't wait for it. The caller checks for null and closes the
    // handle.
    TRContext* OpenHandle(const std::string& name)
    {
        TRContext* h = XRD_OpenDatabaseAndTable2(Path(name).c_str(), Ignore, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                                 kCanvas, kCanvas, kCanvas);
        if (h)
            XRD_StartRefreshing(h);
        return h;
    }
};

// The other arguments are plausible ones, so the null handle is what each call has to refuse.
// Functions returning a number answer -1, and the one returning a cell pointer answers null.
TEST_F(LayerExports, ANullHandleIsRefused)
{
    unsigned char pixel[4] = {};
    // One pixel by one, matching the four bytes of the pixel buffer.
    int w = 1, h = 1;
    EXPECT_EQ(XRD_Layer_Add(nullptr, 0), -1);
    EXPECT_EQ(XRD_Layer_Add2(nullptr, 0, 0), -1);
    EXPECT_EQ(XRD_Layer_Add_ImageData(nullptr, 0, pixel, 1, 1, 0, 0), -1);
    EXPECT_EQ(XRD_LayerPaint_ImportImageData(nullptr, 1, pixel, 1, 1, 0, 0), -1);
    EXPECT_EQ(XRD_Layer_Copy(nullptr, 1), -1);
    EXPECT_EQ(XRD_Layer_Convert(nullptr, 1, 0), -1);
    EXPECT_EQ(XRD_Layer_ChangeOrder(nullptr, 1, 0), -1);
    EXPECT_EQ(XRD_Layer_Delete(nullptr, 1, 0), -1);
    EXPECT_EQ(XRD_Layer_SetActive(nullptr, 1), -1);
    EXPECT_EQ(XRD_Layer_SetVisible(nullptr, 1, 0), -1);
    EXPECT_EQ(XRD_Layer_SetAlpha(nullptr, 1, 10, 1), -1);
    EXPECT_EQ(XRD_Layer_GetAlpha(nullptr, 1), -1);
    EXPECT_EQ(XRD_Layer_SetOffset(nullptr, 1, 1, 1), -1);
    EXPECT_EQ(XRD_Layer_Clear(nullptr, 1), -1);
    EXPECT_EQ(XRD_EnableSeletionLayerOperation(nullptr, 1), -1);
    EXPECT_EQ(XRD_GetSelectionMaskID(nullptr), -1);
    EXPECT_EQ(XRD_Layer_CopyToImageBuf(nullptr, 1, pixel, &w, &h), -1);
    EXPECT_EQ(XRD_Layer_GetCellBuffer(nullptr, 1, 0, 0, 1), nullptr);
    EXPECT_EQ(XRD_Layer_UpdateCell(nullptr, 1, 0, 0, 0), -1);
    EXPECT_EQ(XRD_Layer_SaveCellInfo(nullptr, 1, 0, 0), -1);
    EXPECT_EQ(XRD_SetCellsColor(nullptr, 1, 0, 0, 0, 1, 1), -1);
    EXPECT_EQ(XRD_Layer_Combine(nullptr, 1, 2, 0), -1);
    // These three take no handle at all and answer 0 whatever the state.
    EXPECT_EQ(XRD_Layer_AddPaintingFromText(), 0);
    EXPECT_EQ(XRD_Layer_PasteImage(), 0);
    EXPECT_EQ(XRD_Layer_EnableLayer(), 0);
}

// Each case starts with one undone step waiting for a redo. A call that records a change must drop
// that step, so the redo fails with -1; a call that only looks must leave it, so the redo still
// succeeds with 0.
TEST_F(LayerExports, OnlyARecordedChangeCutsTheUndoneHistory)
{
    const struct {
        const char* name;
        std::function<int(TRContext*)> run;
        int result;
        bool cuts;
    } cases[] = {
        {"combine", [](TRContext* h) { return XRD_Layer_Combine(h, 1, 2, 0); }, 0, false},
        {"read the alpha", [](TRContext* h) { return XRD_Layer_GetAlpha(h, 1); }, 255, false},
        // No change was recorded, so the canvas has no mask yet.
        {"read the mask id", [](TRContext* h) { return XRD_GetSelectionMaskID(h); }, -1, false},
        {"cell update", [](TRContext* h) { return XRD_Layer_UpdateCell(h, 1, 0, 0, 0); }, -1, false},
        {"visibility", [](TRContext* h) { return XRD_Layer_SetVisible(h, 1, 0); }, 0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a document of its own (commit0.trdb, commit1.trdb and so on), so a
        // history cut by one can't affect the next.
        TRContext* h = OpenHandle("commit" + std::to_string(n++) + ".trdb");
        ASSERT_NE(h, nullptr);
        // A new document already has layer 1, so the added ones are 2 and 3. Undoing the last add
        // leaves layers 1 and 2 for the cases to work on.
        ASSERT_EQ(XRD_Layer_Add(h, 1), 2);
        ASSERT_EQ(XRD_Layer_Add(h, 2), 3);
        ASSERT_EQ(XRD_UndoStroke(h), 0);
        CPaintCanvas* canvas = CanvasFromHandle(h);
        // Not recording is the sign of a pending undo state; it is checked before the call so that
        // the later comparison means something.
        EXPECT_FALSE(canvas->IsRecording());
        EXPECT_EQ(c.run(h), c.result);
        EXPECT_EQ(canvas->IsRecording(), c.cuts);
        EXPECT_EQ(XRD_RedoStroke(h), c.cuts ? -1 : 0);
        XRD_CloseDatabase(h);
    }
}

TEST_F(LayerExports, AddImageDataReturnsTheImportsResult)
{
    TRContext* h = OpenHandle("image.trdb");
    ASSERT_NE(h, nullptr);
    std::vector<unsigned char> rgba(size_t(20) * 10 * 4, 128);
    // The result is the import's 0 and not the new layer's id, so the layer is found below as the
    // active one.
    EXPECT_EQ(XRD_Layer_Add_ImageData(h, 1, rgba.data(), 20, 10, -5, -5), 0);
    CPaintCanvas* canvas = CanvasFromHandle(h);
    EXPECT_EQ(canvas->GetLayerFromLayerID(canvas->Layer_GetActive())->GetLayerType(), IMAGE_LAYER);
    // A document takes one mask. The second request is refused, and the id read afterwards is
    // still the first one's.
    EXPECT_EQ(XRD_Layer_Add2(h, 0, SELECTION_LAYER), 99999);
    EXPECT_EQ(XRD_Layer_Add2(h, 0, SELECTION_LAYER), -1) << "a second mask";
    EXPECT_EQ(XRD_GetSelectionMaskID(h), 99999);
    XRD_CloseDatabase(h);
}

}  // namespace
