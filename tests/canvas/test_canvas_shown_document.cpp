// What the canvas shows is what the document holds: after a transform or a clear of an image layer, a
// change of an image layer that is not active, a clear or conversion of a text layer and a move of the view
// with a selection in effect, the frame equals the frame of the same file opened afresh (or of a completed
// refresh). Through canvora.h and the shipped library; documents read back with plain SQL.
#include "ExportedCanvasTest.h"

#include <SqlFixtures.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace canvastest;
using tavrin::test::QueryFirstInt;
using tavrin::test::QueryTextRows;

namespace {

constexpr int kThumbBytes = 256 * 256 * 4;
constexpr int kPictureW = 100;
constexpr int kPictureH = 50;

// A picture whose every pixel differs from its neighbours, premultiplied and opaque.
std::vector<unsigned char> Picture(int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = static_cast<unsigned char>(x * 2);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

// The largest difference of one channel between two frames of the same size.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Pixels of the frame that are not the white background.
int PaintedPixels(const std::vector<uint8_t>& frame)
{
    int count = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        count += !(frame[i] == 255 && frame[i + 1] == 255 && frame[i + 2] == 255) ? 1 : 0;
    return count;
}

class ShownDocument : public ExportedCanvasTest {
protected:
    // Everything the user can see of a document: the frame, the active layer's thumbnail and the export.
    struct Seen {
        std::vector<uint8_t> frame;
        std::vector<unsigned char> thumb;
        std::vector<unsigned char> exported;
    };

    Seen See(TRContext* h, int layerID)
    {
        Seen seen;
        seen.frame = Show(h);
        seen.thumb.assign(kThumbBytes, 0);
        EXPECT_EQ(XRD_Layer_GetThumbData(h, layerID, seen.thumb.data()), 0);
        seen.exported.assign(size_t(kCanvas) * kCanvas * 4, 0);
        int w = 0, hh = 0;
        EXPECT_EQ(XRD_ExportToImageBuf(h, seen.exported.data(), 0, 0, &w, &hh, kCanvas, kCanvas), 0);
        // Export moves the view and back; the next frame is refreshed again.
        XRD_StartRefreshing(h);
        return seen;
    }

    // Closes the document, opens it again and sees it as a fresh open shows it.
    Seen Reopened(TRContext*& h, const std::string& path, int layerID)
    {
        Close(h);
        h = Open(path);
        EXPECT_NE(h, nullptr);
        return h ? See(h, layerID) : Seen{};
    }

    static void ExpectSame(const Seen& shown, const Seen& fresh, const std::string& when)
    {
        EXPECT_TRUE(shown.frame == fresh.frame) << when << ": the frame differs from a fresh open in "
                                                << MaxDifference(shown.frame, fresh.frame) << " at most";
        EXPECT_TRUE(shown.thumb == fresh.thumb) << when << ": the thumbnail differs from a fresh open";
        EXPECT_TRUE(shown.exported == fresh.exported) << when << ": the export differs from a fresh open";
    }

    // The cells of the layer that the test picture at (-60, -30) covers, as the layer shows them now; empty
    // for a cell without data.
    static std::vector<std::vector<unsigned char>> CellsUnderPicture(TRContext* h, int layerID)
    {
        std::vector<std::vector<unsigned char>> cells;
        for (int cy = -1; cy <= 0; ++cy)
            for (int cx = -1; cx <= 0; ++cx) {
                const unsigned char* cell = XRD_Layer_GetCellBuffer(h, layerID, cx, cy, 1);
                cells.push_back(cell ? std::vector<unsigned char>(cell, cell + 64 * 64 * 4)
                                     : std::vector<unsigned char>{});
            }
        return cells;
    }

    // An image layer of the test picture at (-60, -30), the active layer afterwards; its id.
    static int AddPicture(TRContext* h)
    {
        std::vector<unsigned char> rgba = Picture(kPictureW, kPictureH);
        EXPECT_EQ(XRD_Layer_Add_ImageData(h, 1, rgba.data(), kPictureW, kPictureH, -60, -30), 0);
        return XRD_Layer_GetActive(h);
    }

    // A text layer above the bottom layer showing text along the default base line; its id.
    static int AddText(TRContext* h, const char* text)
    {
        const int id = XRD_Layer_Add2(h, 1, 1);
        EXPECT_GT(id, 0);
        EXPECT_EQ(XRD_LayerText_SetText(h, id, text), 0);
        XRD_StartRefreshing(h);
        return id;
    }
};

struct TransformCase {
    const char* name;
    float a, b, c, d, tx, ty;
};

const TransformCase kTransforms[] = {
    {"rotated 90 degrees", 0.0f, 1.0f, -1.0f, 0.0f, 10.0f, -20.0f},
    {"scaled twice", 2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f},
    {"skewed", 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f},
};

TEST_F(ShownDocument, ATransformedImageLayerShowsWhatAFreshOpenShows)
{
    for (bool painted : {false, true}) {
        for (const TransformCase& t : kTransforms) {
            const std::string when = std::string(t.name) + (painted ? " with a stroke on it" : "");
            const std::string doc = Path(std::string(painted ? "p" : "") + t.name + ".trdb");
            TRContext* h = Open(doc);
            ASSERT_NE(h, nullptr);
            void* brush = Brush(h);
            const int image = AddPicture(h);
            ASSERT_GT(image, 0);
            if (painted)
                Stroke(h, brush, 0);
            const Seen before = See(h, image);
            ASSERT_EQ(XRD_Layer_ApplyTransform(h, image, t.a, t.b, t.c, t.d, t.tx, t.ty), 0) << when;
            const Seen after = See(h, image);
            EXPECT_NE(MaxDifference(after.frame, before.frame), 0) << when << ": the transform changed nothing";
            ExpectSame(after, Reopened(h, doc, image), when);

            // A later move of the view and back, and a later stroke, still show the document.
            ASSERT_EQ(XRD_MoivingToPos(h, XR_RECT{-kCanvas / 2 + 64, -kCanvas / 2, kCanvas, kCanvas}), 0);
            XRD_StartRefreshing(h);
            Show(h);
            ASSERT_EQ(XRD_MoivingToPos(h, XR_RECT{-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas}), 0);
            XRD_StartRefreshing(h);
            Stroke(h, Brush(h), 100);
            const Seen stroked = See(h, image);
            ExpectSame(stroked, Reopened(h, doc, image), when + ", then moved and painted");

            // Undo of the stroke and of the transform, and the redo of the transform.
            ASSERT_EQ(XRD_UndoStroke(h), 0);
            ASSERT_EQ(XRD_UndoStroke(h), 0);
            EXPECT_TRUE(Show(h) == before.frame) << when << ": undo does not give the picture before";
            ExpectSame(See(h, image), Reopened(h, doc, image), when + ", undone");
            ASSERT_EQ(XRD_RedoStroke(h), 0);
            const Seen redone = See(h, image);
            EXPECT_TRUE(redone.frame == after.frame) << when << ": redo does not give the transformed picture";
            ExpectSame(redone, Reopened(h, doc, image), when + ", redone");
            Close(h);
        }
    }
}

TEST_F(ShownDocument, AClearOrCellUpdateOfAnInactiveImageLayerIsShownAtOnce)
{
    const std::string doc = Path("inactive.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int image = AddPicture(h);
    ASSERT_GT(image, 0);
    const int top = XRD_Layer_Add(h, 2);
    ASSERT_GT(top, 0);
    ASSERT_EQ(XRD_Layer_GetActive(h), top);
    const Seen withPicture = See(h, image);
    ASSERT_GT(PaintedPixels(withPicture.frame), kPictureW * kPictureH / 2);

    // A cell of the picture painted over through the plug-ins' cell access.
    unsigned char* cell = XRD_Layer_GetCellBuffer(h, image, -1, -1, 0);
    ASSERT_NE(cell, nullptr);
    for (int i = 0; i < 64 * 64; ++i) {
        cell[i * 4] = 0;
        cell[i * 4 + 1] = 0;
        cell[i * 4 + 2] = 200;
        cell[i * 4 + 3] = 255;
    }
    ASSERT_EQ(XRD_Layer_UpdateCell(h, image, -1, -1, 0), 0);
    ASSERT_EQ(XRD_Layer_SaveCellInfo(h, image, -1, -1), 0);
    const Seen updated = See(h, image);
    EXPECT_NE(MaxDifference(updated.frame, withPicture.frame), 0) << "the updated cell is not shown";
    ExpectSame(updated, Reopened(h, doc, image), "after a cell update");
    ASSERT_EQ(XRD_Layer_GetActive(h), top);

    ASSERT_EQ(XRD_Layer_Clear(h, image), 0);
    const Seen cleared = See(h, image);
    EXPECT_EQ(PaintedPixels(cleared.frame), 0) << "the cleared picture is still shown";
    ExpectSame(cleared, Reopened(h, doc, image), "after a clear");
}

TEST_F(ShownDocument, AMoveOfTheViewKeepsTheSelectionsOutline)
{
    const std::string doc = Path("mask.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    Stroke(h, brush, -100);
    ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 1), 0);
    Stroke(h, brush, 50);
    ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 0), 0);
    XRD_StartRefreshing(h);
    const auto refreshed = Show(h);

    // The frame of the moved view before any refresh: the picture that was on the screen.
    auto moved = [&](const XR_RECT& rect) {
        EXPECT_EQ(XRD_MoivingToPos(h, rect), 0);
        std::vector<uint8_t> frame = ShowWithoutRefresh(h);
        XRD_StartRefreshing(h);
        return frame;
    };
    const XR_RECT home{-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas};
    const auto same = moved(home);
    EXPECT_LE(MaxDifference(same, refreshed), 1) << "a move to the same rect loses the outline";

    // Panned by 128 pixels: the picture moves with the view; where both show the canvas they agree.
    const int pan = 128;
    const auto panned = moved(XR_RECT{home.left + pan, home.top, kCanvas, kCanvas});
    const auto panRefreshed = Show(h);
    int worst = 0;
    for (int row = 0; row < kCanvas; ++row)
        for (int column = 0; column + pan < kCanvas; ++column)
            for (int k = 0; k < 4; ++k) {
                const size_t i = (size_t(row) * kCanvas + size_t(column)) * 4 + size_t(k);
                worst = std::max(worst, std::abs(int(panned[i]) - int(panRefreshed[i])));
            }
    EXPECT_LE(worst, 1) << "a pan loses the outline";

    // Zoomed out to twice the rect: the outline is drawn, scaled, as it is not once the mask is hidden.
    const XR_RECT zoom{home.left * 2, home.top * 2, kCanvas * 2, kCanvas * 2};
    moved(home);
    Show(h);
    const auto zoomed = moved(zoom);
    moved(home);
    Show(h);
    ASSERT_EQ(XRD_Layer_SetVisible(h, XRD_GetSelectionMaskID(h), 0), 0);
    XRD_StartRefreshing(h);
    Show(h);
    const auto zoomedUnmasked = moved(zoom);
    int outline = 0;
    for (size_t i = 0; i < zoomed.size(); i += 4)
        outline += zoomed[i] != zoomedUnmasked[i] || zoomed[i + 1] != zoomedUnmasked[i + 1] ||
                           zoomed[i + 2] != zoomedUnmasked[i + 2]
                       ? 1
                       : 0;
    EXPECT_GT(outline, 50) << "a zoom loses the outline";

    // Zoomed out to twice the rect, centred and off centre: where the moved picture shows the old view, it and
    // its outline are what a completed refresh of the new rect shows.
    ASSERT_EQ(XRD_Layer_SetVisible(h, XRD_GetSelectionMaskID(h), 1), 0);
    const struct {
        const char* name;
        int dx, dy;
    } zooms[] = {{"centred", 0, 0}, {"off centre", 256, 128}, {"off centre the other way", -192, -320}};
    for (const auto& z : zooms) {
        moved(home);
        Show(h);
        const XR_RECT rect{home.left * 2 + z.dx, home.top * 2 + z.dy, kCanvas * 2, kCanvas * 2};
        const auto movedFrame = moved(rect);
        const auto zoomRefreshed = Show(h);
        // The old view in frame pixels of the new one, a pixel in from its edges where sampling meets the
        // outside; frame rows run bottom first.
        const int left = (home.left - rect.left) / 2 + 1, right = (home.left + kCanvas - rect.left) / 2 - 1;
        const int top = (home.top - rect.top) / 2 + 1, bottom = (home.top + kCanvas - rect.top) / 2 - 1;
        int differing = 0, largest = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const size_t i = (size_t(kCanvas - 1 - y) * kCanvas + size_t(x)) * 4;
                int most = 0;
                for (int k = 0; k < 3; ++k)
                    most = std::max(most, std::abs(int(movedFrame[i + k]) - int(zoomRefreshed[i + k])));
                largest = std::max(largest, most);
                differing += most > 1 ? 1 : 0;
            }
        EXPECT_LE(largest, 1) << z.name << ": " << differing << " pixels differ from the refreshed zoom";
    }

    // Back after the zooms: while the next refresh runs, the picture is the completed one, outline once.
    moved(home);
    const auto back = Show(h);
    XRD_StartRefreshing(h);
    EXPECT_LE(MaxDifference(ShowWithoutRefresh(h), back), 1) << "a refresh after the moves shows another outline";
}

TEST_F(ShownDocument, WhileARefreshRunsThePictureShownHoldsTheStrokesPaintedSinceTheLastOne)
{
    TRContext* h = Open(Path("since.trdb"));
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    Stroke(h, brush, -100);
    const auto first = Show(h);
    // Painted on the completed picture, with nothing refreshed after them; then a refresh of everything
    // starts, in the active layer only and whole, as a change of a layer or of the view starts one.
    for (bool activeOnly : {true, false}) {
        Stroke(h, brush, activeOnly ? 0 : 100);
        const auto painted = Show(h);
        ASSERT_GT(PaintedPixels(painted), PaintedPixels(first));
        (activeOnly ? XRD_StartRefreshingActiveLayer : XRD_StartRefreshing)(h);
        EXPECT_LE(MaxDifference(ShowWithoutRefresh(h), painted), 1)
            << (activeOnly ? "active layer" : "all layers") << ": the strokes vanish while the refresh runs";
        EXPECT_LE(MaxDifference(Show(h), painted), 1);
    }
    // A selection's outline is in that picture too.
    ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 1), 0);
    Stroke(h, brush, 50);
    ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 0), 0);
    const auto masked = Show(h);
    XRD_StartRefreshing(h);
    EXPECT_LE(MaxDifference(ShowWithoutRefresh(h), masked), 1) << "the outline is lost while the refresh runs";
}

TEST_F(ShownDocument, ClearingATextLayerEmptiesItsTextAndUndoGivesItBack)
{
    const std::string doc = Path("text.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const auto empty = Show(h);
    const int text = AddText(h, "Tavrin");
    const auto withText = Show(h);
    ASSERT_GT(PaintedPixels(withText), 100) << "no glyphs to clear";

    ASSERT_EQ(XRD_Layer_Clear(h, text), 0);
    EXPECT_TRUE(Show(h) == empty) << "glyphs still shown after the clear";
    ASSERT_EQ(XRD_SaveDocumentCopy(h, Path("copy.trdb").c_str()), 0);
    EXPECT_EQ(QueryTextRows(doc, "SELECT EventClass, Para1, FileName, FileNameFrom FROM EventDataInfo "
                                 "WHERE EventIndex = (SELECT MAX(EventIndex) FROM EventDataInfo)"),
              std::vector<std::string>{"61|" + std::to_string(text) + ".0||Tavrin|"});
    EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 40"), 0);

    ASSERT_EQ(XRD_UndoStroke(h), 0);
    XRD_StartRefreshing(h);
    EXPECT_TRUE(Show(h) == withText) << "undo does not bring the text back";
}

TEST_F(ShownDocument, AnEmptyTextLayerIsCopiedAsNothing)
{
    TRContext* h = Open(Path("copy.trdb"));
    ASSERT_NE(h, nullptr);
    const int text = XRD_Layer_Add2(h, 1, 1);
    ASSERT_GT(text, 0);
    const int layers = XRD_Layer_GetCount(h);
    EXPECT_EQ(XRD_Layer_Copy(h, text), -1);
    EXPECT_EQ(XRD_Layer_GetCount(h), layers);
}

struct ImportCase {
    const char* name;
    bool strokeFirst;
    bool intoMask;
    bool asNewLayer;
    // Undo steps the import takes: a new layer is added in one and filled in another.
    int steps;
};

const ImportCase kImports[] = {
    {"into the active layer after the brush is made", false, false, false, 1},
    {"into the active layer after a stroke", true, false, false, 1},
    {"into the selection mask", true, true, false, 1},
    {"as a new image layer", true, false, true, 2},
};

TEST_F(ShownDocument, AnImportIsUndoneRedoneAndReopenedWhereTheUserStood)
{
    const std::string rows = "SELECT layerID, layerType, dOrder, bVisible, nAlpha, bActive, nLeft, nTop, nWidth, "
                             "nHeight FROM Layer WHERE bDelete = 0 ORDER BY layerID";
    std::vector<unsigned char> rgba = Picture(kPictureW, kPictureH);
    for (const ImportCase& c : kImports) {
        const std::string doc = Path(std::string(c.name) + ".trdb");
        TRContext* h = Open(doc);
        ASSERT_NE(h, nullptr);
        void* brush = Brush(h);
        if (c.strokeFirst)
            Stroke(h, brush, 0);
        int target = XRD_Layer_GetActive(h);
        if (c.intoMask) {
            ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 1), 0);
            target = XRD_GetSelectionMaskID(h);
        }
        XRD_StartRefreshing(h);
        const Seen before = See(h, XRD_Layer_GetActive(h));
        ASSERT_EQ(XRD_SaveDocumentCopy(h, Path("drain.trdb").c_str()), 0);
        const auto rowsBefore = QueryTextRows(doc, rows);
        const auto cellsBefore = CellsUnderPicture(h, target);
        if (c.asNewLayer) {
            ASSERT_EQ(XRD_Layer_Add_ImageData(h, 1, rgba.data(), kPictureW, kPictureH, -60, -30), 0) << c.name;
        } else
            ASSERT_EQ(XRD_LayerPaint_ImportImageData(h, target, rgba.data(), kPictureW, kPictureH, -60, -30), 0)
                << c.name;
        XRD_StartRefreshing(h);
        const Seen after = See(h, XRD_Layer_GetActive(h));
        EXPECT_NE(MaxDifference(after.frame, before.frame), 0) << c.name << ": the import is not shown";

        for (int i = 0; i < c.steps; ++i)
            ASSERT_EQ(XRD_UndoStroke(h), 0) << c.name;
        XRD_StartRefreshing(h);
        const Seen undone = See(h, XRD_Layer_GetActive(h));
        EXPECT_TRUE(undone.frame == before.frame) << c.name << ": undo does not give the frame before";
        EXPECT_TRUE(CellsUnderPicture(h, target) == cellsBefore) << c.name << ": undo does not give the cells before";
        ASSERT_EQ(XRD_SaveDocumentCopy(h, Path("drain.trdb").c_str()), 0);
        EXPECT_EQ(QueryTextRows(doc, rows), rowsBefore) << c.name << ": undo does not give the rows before";
        ExpectSame(undone, Reopened(h, doc, XRD_Layer_GetActive(h)), std::string(c.name) + ", reopened undone");

        for (int i = 0; i < c.steps; ++i)
            ASSERT_EQ(XRD_RedoStroke(h), 0) << c.name;
        XRD_StartRefreshing(h);
        const Seen redone = See(h, XRD_Layer_GetActive(h));
        EXPECT_TRUE(redone.frame == after.frame) << c.name << ": redo does not give the frame after";
        ExpectSame(redone, Reopened(h, doc, XRD_Layer_GetActive(h)), std::string(c.name) + ", reopened redone");
        EXPECT_TRUE(Show(h) == after.frame) << c.name << ": the reopen after redo shows another frame";
        Close(h);
    }
}

class TextConversion : public ShownDocument {
protected:
    // Converts the text layer and checks the new layer: just above the text, active, of type paint, showing
    // the text's pixels within 2 per channel while the text is hidden; the new layer's id.
    int ConvertAndCompare(TRContext* h, int text, const std::string& when)
    {
        XRD_Layer_SetVisible(h, XRD_Layer_GetIDWithOrder(h, 0), 0);
        XRD_StartRefreshing(h);
        const auto textFrame = Show(h);
        EXPECT_GT(PaintedPixels(textFrame), 100) << when;
        const int position = XRD_Layer_GetOrder(h, text);
        EXPECT_EQ(XRD_Layer_Convert(h, text, 0), 0) << when;
        const int converted = XRD_Layer_GetIDWithOrder(h, position + 1);
        EXPECT_NE(converted, text) << when;
        EXPECT_EQ(XRD_Layer_GetActive(h), converted) << when;
        EXPECT_EQ(XRD_Layer_GetType(h, converted), 0) << when;
        EXPECT_EQ(XRD_Layer_GetType(h, text), 1) << when << ": the text layer is gone";
        XRD_Layer_SetVisible(h, text, 0);
        XRD_StartRefreshing(h);
        const auto paintFrame = Show(h);
        EXPECT_LE(MaxDifference(paintFrame, textFrame), 2) << when << ": the converted pixels are not the text's";
        m_converted = paintFrame;
        return converted;
    }

    std::vector<uint8_t> m_converted;
};

TEST_F(TextConversion, ATextLayerBecomesAPaintLayerAboveItWithItsPixels)
{
    const std::string doc = Path("convert.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int text = AddText(h, "Tavrin paints");
    const int converted = ConvertAndCompare(h, text, "a short text");
    ASSERT_EQ(XRD_SaveDocumentCopy(h, Path("saved.trdb").c_str()), 0);
    EXPECT_EQ(QueryTextRows(doc, "SELECT EventClass, Para1, Para2, Para3 FROM EventDataInfo WHERE EventClass = 41"),
              std::vector<std::string>{"41|" + std::to_string(text) + ".0|" + std::to_string(converted) + ".0|0.0|"});
    EXPECT_GT(QueryFirstInt(doc, "SELECT COUNT(*) FROM StrokesDataInfo WHERE layerID = " + std::to_string(converted)),
              0);

    // Undo of the hiding and of the conversion removes the new layer; redo brings it back.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(XRD_Layer_GetType(h, converted), -1) << "undo left the converted layer";
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_EQ(XRD_Layer_GetType(h, converted), 0);
    XRD_StartRefreshing(h);
    EXPECT_TRUE(Show(h) == m_converted) << "redo shows another picture";

    // A stroke after an undo keeps the converted cells (the cut keeps the conversion's stroke).
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    Stroke(h, Brush(h), 300);
    Close(h);
    EXPECT_GT(QueryFirstInt(doc, "SELECT COUNT(*) FROM StrokesDataInfo WHERE layerID = " + std::to_string(converted)),
              0);
    h = Open(doc);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(XRD_Layer_GetType(h, converted), 0);
}

TEST_F(TextConversion, APlaybackConvertsTheTextAgain)
{
    const std::string doc = Path("convert.trdb"), target = Path("played.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int text = AddText(h, "Tavrin plays");
    const int converted = ConvertAndCompare(h, text, "before playback");
    Close(h);
    const std::string cells =
        "SELECT posX, posY FROM StrokesDataInfo WHERE layerID = " + std::to_string(converted) + " ORDER BY posX, posY";
    const auto recorded = QueryTextRows(doc, cells);
    ASSERT_FALSE(recorded.empty());

    TRContext* play = XRD_PB_OpenDatabaseAndTable2(target.c_str(), doc.c_str(), IgnorePair, -kCanvas / 2,
                                                   -kCanvas / 2, kCanvas, kCanvas);
    ASSERT_NE(play, nullptr);
    for (int steps = 0; XRD_PB_PlayBackNextEvent(play, 0) != -1 && steps < 100000; ++steps) {
    }
    XRD_PB_Close_Database(play);
    EXPECT_EQ(QueryTextRows(target, cells), recorded) << "the playback did not convert the text in place";
    EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 41"), 1);
}

TEST_F(TextConversion, AnEmptyTextGivesMinusThreeAndChangesNothing)
{
    const std::string doc = Path("empty.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int text = XRD_Layer_Add2(h, 1, 1);
    ASSERT_GT(text, 0);
    const int layers = XRD_Layer_GetCount(h), index = XRD_GetEventIndex(h);
    EXPECT_EQ(XRD_Layer_Convert(h, text, 0), -3);
    EXPECT_EQ(XRD_Layer_GetCount(h), layers);
    EXPECT_EQ(XRD_GetEventIndex(h), index);
    EXPECT_EQ(XRD_Layer_GetActive(h), text);
}

TEST_F(TextConversion, AWideTextLandsBlockByBlockInPlace)
{
    const std::string doc = Path("wide.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int text = AddText(h, "Tavrin");
    // A base line across 2,000 pixels: its bound spans three blocks, the canvas shows parts of two.
    DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, text);
    format.BPx0 = -1000.0f, format.BPx1 = -400.0f, format.BPx2 = 400.0f, format.BPx3 = 1000.0f;
    format.BPy0 = format.BPy1 = format.BPy2 = format.BPy3 = 0.0f;
    format.LineW = 2000;
    ASSERT_EQ(XRD_LayerText_SetDrawingTextFormat(h, text, &format, 1), 0);
    ASSERT_EQ(XRD_LayerText_SetText(h, text, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 0);
    // The bound follows the drawn text.
    XRD_StartRefreshing(h);
    Show(h);
    int x = 0, y = 0, w = 0, hh = 0;
    ASSERT_EQ(XRD_GetBoundRect(h, text, &x, &y, &w, &hh), 0);
    ASSERT_GT(w, 1024) << "the text's bound fits one block";
    ConvertAndCompare(h, text, "a text wider than a block");
}

}  // namespace

namespace {

// The converted pixels do not depend on how the scratch texture holds the blocks: several blocks side by side
// in a large canvas's texture give what one block at a time in a block-sized one gives (the glyphs' edges
// within 2 per channel, as the text's own frame).
TEST_F(TextConversion, ATextOverSeveralRowsOfBlocksConvertsAlikeHowEverTheScratchHoldsTheBlocks)
{
    struct Converted {
        int x = 0, y = 0, w = 0, h = 0;
        std::vector<unsigned char> rgba;
    };
    auto convert = [&](int side) {
        Converted out;
        const std::string doc = Path("rows" + std::to_string(side) + ".trdb");
        TRContext* h = XRD_OpenDatabaseAndTable2(doc.c_str(), IgnorePair, -side / 2, -side / 2, side, side, side, side);
        EXPECT_NE(h, nullptr);
        if (!h)
            return out;
        const int text = XRD_Layer_Add2(h, 1, 1);
        // Large glyphs along a slanted base line: the bound spans two rows and two columns of blocks.
        DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, text);
        format.BPx0 = -950.0f, format.BPx1 = -300.0f, format.BPx2 = 300.0f, format.BPx3 = 950.0f;
        format.BPy0 = -520.0f, format.BPy1 = -170.0f, format.BPy2 = 170.0f, format.BPy3 = 520.0f;
        format.LineW = 2400;
        EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(h, text, &format, 1), 0);
        char font[XRD_TEXT_BUFFER_SIZE] = {};
        int size = 0, style = 0;
        XRD_LayerText_GetFont(h, text, font, &size, &style);
        EXPECT_EQ(XRD_LayerText_SetFont(h, text, font, 300, style), 0);
        EXPECT_EQ(XRD_LayerText_SetText(h, text, "Wide rows"), 0);
        XRD_StartRefreshing(h);
        XRD_WaitRefreshed2(h);
        int x = 0, y = 0, w = 0, hh = 0;
        EXPECT_EQ(XRD_GetBoundRect(h, text, &x, &y, &w, &hh), 0);
        EXPECT_GT(w, 1024) << "one column of blocks";
        EXPECT_GT(hh, 1024) << "one row of blocks";
        EXPECT_EQ(XRD_Layer_Convert(h, text, 0), 0);
        const int converted = XRD_Layer_GetActive(h);
        EXPECT_NE(converted, text);
        EXPECT_EQ(XRD_SaveDocumentCopy(h, Path("drain" + std::to_string(side) + ".trdb").c_str()), 0);
        EXPECT_EQ(XRD_GetBoundRect(h, converted, &out.x, &out.y, &out.w, &out.h), 0);
        out.rgba.assign(size_t(std::max(out.w, 0)) * size_t(std::max(out.h, 0)) * 4, 0);
        int w2 = out.w, h2 = out.h;
        EXPECT_EQ(XRD_Layer_CopyToImageBuf(h, converted, out.rgba.data(), &w2, &h2), 0);
        XRD_CloseDatabase(h);
        return out;
    };
    auto covered = [](const std::vector<unsigned char>& rgba) {
        int count = 0;
        for (size_t i = 3; i < rgba.size(); i += 4)
            count += rgba[i] != 0 ? 1 : 0;
        return count;
    };
    const Converted large = convert(2048);
    ASSERT_FALSE(large.rgba.empty());
    EXPECT_GT(covered(large.rgba), 10000) << "the converted layer holds little of the text";
    for (const int side : {1024}) {
        SCOPED_TRACE("a canvas of " + std::to_string(side));
        const Converted other = convert(side);
        EXPECT_EQ(other.x, large.x);
        EXPECT_EQ(other.y, large.y);
        ASSERT_EQ(other.w, large.w);
        ASSERT_EQ(other.h, large.h);
        EXPECT_LE(MaxDifference(other.rgba, large.rgba), 2) << "the converted pixels differ";
        // An edge pixel or two may go either way.
        EXPECT_NEAR(covered(other.rgba), covered(large.rgba), covered(large.rgba) / 1000);
    }
}

}  // namespace

// A refresh shows the picture as it was, whichever groups hold it: the one group that alone holds anything is
// handed over as that picture when the refresh draws it anew, and kept when the refresh leaves it alone.
TEST_F(ShownDocument, WhileARefreshRunsThePictureIsKeptWhicheverGroupsHoldIt)
{
    TRContext* h = Open(Path("groups.trdb"));
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    Stroke(h, brush, -100);
    // The strokes below an empty active layer: only the active layer is refreshed, the group below stays.
    ASSERT_GE(XRD_Layer_Add(h, 1), 0);
    XRD_StartRefreshing(h);
    const auto below = Show(h);
    ASSERT_GT(PaintedPixels(below), 0);
    for (bool activeOnly : {true, false, true}) {
        (activeOnly ? XRD_StartRefreshingActiveLayer : XRD_StartRefreshing)(h);
        EXPECT_LE(MaxDifference(ShowWithoutRefresh(h), below), 1)
            << (activeOnly ? "active layer" : "all layers") << ": the picture changes while the refresh runs";
        EXPECT_LE(MaxDifference(Show(h), below), 1) << (activeOnly ? "active layer" : "all layers");
    }
    // Strokes in both groups: the picture is composed of them.
    Stroke(h, brush, 100);
    const auto both = Show(h);
    ASSERT_GT(PaintedPixels(both), PaintedPixels(below));
    for (bool activeOnly : {true, false}) {
        (activeOnly ? XRD_StartRefreshingActiveLayer : XRD_StartRefreshing)(h);
        EXPECT_LE(MaxDifference(ShowWithoutRefresh(h), both), 1) << (activeOnly ? "active layer" : "all layers");
        EXPECT_LE(MaxDifference(Show(h), both), 1) << (activeOnly ? "active layer" : "all layers");
    }
}
