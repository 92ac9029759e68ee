// The undone part of the history stays until the document is about to change: after three strokes and one
// undo, every export that only looks, copies out, fails, changes nothing or previews without recording
// leaves Redo able to bring the third stroke back; every recorded change cuts it. Through canvora.h and the
// shipped library only; the files are read back with plain SQL.
#include <canvora/canvora.h>

#include "ExportedCanvasTest.h"

#include <SqlFixtures.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace canvastest;
using tavrin::test::QueryFirstInt;

namespace {

// One row of event class 11 stands for one finished stroke here: three strokes give 3. Undone
// strokes are counted too as long as their rows are still in the file, so the count shows whether
// an undone stroke was kept or cut.
const std::string kStrokeEnds = "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 11";

// The document the calls meet: layer 1 below, layer 2 active with the three strokes on it.
struct Fixture {
    // Null when the document did not open; the tests check it before they run a call. They also
    // close it themselves, before they read the file.
    TRContext* h;
    void* brush;
    // Fixed at 1, the layer a new document starts with. The tests use it as a layer that does not
    // hold the three strokes.
    int below;
    // The id returned when the second layer is added, and -1 until then.
    int painted;
    // Where the save-a-copy case writes. It is derived from the document's own path, so cases with
    // different documents do not share a copy.
    std::string copy;
};

using Call = std::function<int(const Fixture&)>;

// One named call to try between the undo and the redo. The result of run counts only in the list
// of changes, where it must be 0 or more; the list of looks mixes successes with refusals, so
// there it is dropped.
struct CallCase {
    const char* name;
    Call run;
    // The call shows the canvas otherwise (a preview, the view moved): the frame is not compared.
    bool changesView = false;
};

// Four bytes a pixel, all set to the same value: 8 by 8 gives 256 bytes. The sizes are widened
// before they are multiplied, so the product is not formed in int.
std::vector<unsigned char> Pixels(int w, int h, unsigned char value)
{
    return std::vector<unsigned char>(size_t(w) * size_t(h) * 4, value);
}

// The side is only the size told to the library; the memory behind it is 1024 by 1024 in either
// case. With side 4 the call can therefore be refused as too small while the real buffer stays
// large.
int CopyOut(const Fixture& f, int layer, int side)
{
    std::vector<unsigned char> buffer = Pixels(1024, 1024, 0);
    int w = side, hh = side;
    return XRD_Layer_CopyToImageBuf(f.h, layer, buffer.data(), &w, &hh);
}

// Built once on first use and shared by reference. The lambdas capture nothing and get the
// document as an argument, so one case leaves nothing behind in the list for the next.
const std::vector<CallCase>& Looks()
{
    static const std::vector<CallCase> cases = {
        {"read the alpha", [](const Fixture& f) { return XRD_Layer_GetAlpha(f.h, f.painted); }},
        {"read the mask id", [](const Fixture& f) { return XRD_GetSelectionMaskID(f.h); }},
        {"read the active layer", [](const Fixture& f) { return XRD_Layer_GetActive(f.h); }},
        {"read types, orders and counts",
         [](const Fixture& f) {
             // The sum has no meaning of its own; it just puts five reads into one returned value.
             return XRD_Layer_GetType(f.h, f.painted) + XRD_Layer_GetOrder(f.h, f.painted) +
                    XRD_Layer_GetIDWithOrder(f.h, 0) + XRD_Layer_GetCount(f.h) + XRD_Layer_IsVisible(f.h, f.painted);
         }},
        {"read offset, bounds and thumbnail",
         [](const Fixture& f) {
             int x = 0, y = 0, w = 0, hh = 0;
             XRD_Layer_GetOffset(f.h, f.painted, &x, &y);
             XRD_GetBoundRect(f.h, f.painted, &x, &y, &w, &hh);
             XRD_Layer_GetThumbSize(f.h, f.painted, &w, &hh);
             // At least one pixel is allocated even when the reported size is 0, so the pointer
             // handed over next refers to real memory.
             std::vector<unsigned char> thumb = Pixels(std::max(w, 1), std::max(hh, 1), 0);
             return XRD_Layer_GetThumbData(f.h, f.painted, thumb.data());
         }},
        {"read filters and text looks",
         [](const Fixture& f) {
             // One buffer serves the filter name, the font and the text in turn. The layer has no
             // filter added and is not a text layer, so these reads also cover asking for things
             // that are not there.
             char buffer[XRD_TEXT_BUFFER_SIZE] = {};
             int size = 0, style = 0;
             XRD_Layer_GetFilterName(f.h, f.painted, 0, buffer);
             XRD_Layer_GetFilterParam(f.h, f.painted, 0, 0);
             XRD_LayerText_GetFont(f.h, f.painted, buffer, &size, &style);
             XRD_LayerText_GetText(f.h, f.painted, buffer, 10);
             XRD_LayerText_GetDrawingTextFormat(f.h, f.painted);
             // A setter among the reads: it switches how text is shown, and it too has to leave
             // the undone stroke alone.
             XRD_LayerText_SetShowBezier(f.h, f.painted, 1);
             return XRD_Layer_GetImageFiltersCount(f.h, f.painted);
         }},
        {"read the background",
         [](const Fixture& f) {
             char name[512] = {};
             XRD_GetBackgroundRatio(f.h);
             return XRD_GetBackground(f.h, name);
         }},
        {"read the canvas and the log",
         [](const Fixture& f) {
             int w = 0, hh = 0, x = 0, y = 0;
             XRD_GetCanvasSize(f.h, &w, &hh);
             XRD_GetPos(f.h, &x, &y, &w, &hh);
             XRD_GetFailedWriteCount(f.h);
             return XRD_GetEventIndex(f.h);
         }},
        {"convert points",
         [](const Fixture& f) {
             // The point is converted in place, so the second call takes the first one's result
             // and leads back to logical coordinates.
             trpoint p{10, 10};
             XRD_ConvertLogicalToView(f.h, &p);
             return XRD_ConvertViewToLogical(f.h, &p);
         }},
        {"copy the layer out", [](const Fixture& f) { return CopyOut(f, f.painted, 1024); }},
        {"copy out into a buffer too small", [](const Fixture& f) { return CopyOut(f, f.painted, 4); }},
        {"copy out a missing layer", [](const Fixture& f) { return CopyOut(f, 77, 1024); }},
        {"export the picture",
         [](const Fixture& f) {
             // The same 256 by 256 tile size goes to the count and to the export, and only the
             // tile at column 0, row 0 is fetched.
             int columns = 0, rows = 0, w = 256, hh = 256;
             XRD_GetExprotImageCount(f.h, &columns, &rows, 256, 256);
             std::vector<unsigned char> tile = Pixels(256, 256, 0);
             return XRD_ExportToImageBuf(f.h, tile.data(), 0, 0, &w, &hh, 256, 256);
         }},
        {"a read-only cell", [](const Fixture& f) { return XRD_Layer_GetCellBuffer(f.h, f.painted, 0, 0, 1) ? 0 : -1; }},
        {"a cell shown again", [](const Fixture& f) { return XRD_Layer_UpdateCell(f.h, f.painted, 0, 0, 0); }},
        {"save a copy of the document", [](const Fixture& f) { return XRD_SaveDocumentCopy(f.h, f.copy.c_str()); }},
        {"combine", [](const Fixture& f) { return XRD_Layer_Combine(f.h, f.below, f.painted, 0); }},
        {"refresh and display",
         [](const Fixture& f) {
             // Refreshes are started, cancelled and waited for in one case, so the redo that
             // follows also meets a document whose refresh was interrupted.
             XRD_StartRefreshing(f.h);
             XRD_StartRefreshingActiveLayer(f.h);
             XRD_CancelRefreshing(f.h);
             XRD_WaitRefreshed(f.h);
             XRD_RefreshFrameBuffer(f.h);
             return XRD_CanvasDisplayPrepare(f.h);
         }},
        {"the view moved to where it is",
         [](const Fixture& f) { return XRD_MoivingToPos(f.h, XR_RECT{-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas}); }},
        {"brush settings",
         [](const Fixture& f) {
             // The value written is the one just read, so the brush keeps its setting and the
             // three strokes can still be compared with the picture taken earlier.
             XRD_SetBrushParam(f.h, f.brush, 1, XRD_GetBrushParam(f.h, f.brush, 1));
             return 0;
         }},
        {"transform handles", [](const Fixture& f) { return XRD_SetTransformContorllerPoints(f.h, 0, nullptr, nullptr, -1); }},
        {"a plug-in event while nothing is recorded",
         [](const Fixture& f) {
             // The braces clear the structure first, so the fields not set below do not hold
             // leftover memory.
             myeventinfo event{};
             event.EventClass = 90;
             event.FileName = "";
             event.FileNameFrom = "nobody";
             return XRD_RecordEvent(f.h, &event);
         }},
        // Failed and refused calls.
        {"delete a missing layer", [](const Fixture& f) { return XRD_Layer_Delete(f.h, 77, 0); }},
        {"copy a missing layer", [](const Fixture& f) { return XRD_Layer_Copy(f.h, 77); }},
        {"convert paint to text", [](const Fixture& f) { return XRD_Layer_Convert(f.h, f.painted, TEXT_LAYER); }},
        {"convert paint to image", [](const Fixture& f) { return XRD_Layer_Convert(f.h, f.painted, IMAGE_LAYER); }},
        {"activate the active layer", [](const Fixture& f) { return XRD_Layer_SetActive(f.h, f.painted); }},
        {"import into a missing layer",
         [](const Fixture& f) {
             // The pixels and the size are valid; only layer 77 does not exist. The refusal can
             // thus come from nothing but the layer id.
             std::vector<unsigned char> rgba = Pixels(8, 8, 200);
             return XRD_LayerPaint_ImportImageData(f.h, 77, rgba.data(), 8, 8, 0, 0);
         }},
        {"an image of no size",
         [](const Fixture& f) {
             // Here the buffer is good and the width of 0 is the one wrong argument.
             std::vector<unsigned char> rgba = Pixels(8, 8, 200);
             return XRD_Layer_Add_ImageData(f.h, 1, rgba.data(), 0, 8, 0, 0);
         }},
        {"a background that cannot be read",
         [](const Fixture& f) { return XRD_SetBackground(f.h, "/nonexistent/paper.png", 0, 1); }},
        {"a ratio that is no number", [](const Fixture& f) { return XRD_SetBackgroundRatio(f.h, std::nanf(""), 1); }},
        {"a singular transform",
         [](const Fixture& f) { return XRD_Layer_ApplyTransform(f.h, f.painted, 0, 0, 0, 0, 0, 0); }},
        {"a filter of no name", [](const Fixture& f) { return XRD_Layer_AddImageFilter(f.h, f.painted, "no such filter"); }},
        {"remove a filter that is not there", [](const Fixture& f) { return XRD_Layer_RemoveImageFilter(f.h, f.painted, 3); }},
        {"text on a paint layer", [](const Fixture& f) { return XRD_LayerText_SetText(f.h, f.painted, "words"); }},
        {"a cell with nothing in it saved", [](const Fixture& f) { return XRD_Layer_SaveCellInfo(f.h, f.painted, 40, 40); }},
        {"a stroke's end without its begin", [](const Fixture& f) { return XRD_EndOneStroke(f.h); }},
        {"a brush move without a stroke",
         [](const Fixture& f) {
             // No stroke was begun, so this move has nothing to belong to. The call's own outcome
             // is not looked at; the redo afterwards is the check.
             XRD_StrokeTo(f.h, f.brush, kRed, 0, 100, 0.8f, 0.1f);
             return 0;
         }},
        // Calls that change nothing.
        {"visibility as it is", [](const Fixture& f) { return XRD_Layer_SetVisible(f.h, f.painted, 1); }},
        {"the order as it is", [](const Fixture& f) { return XRD_Layer_ChangeOrder(f.h, f.painted, 1); }},
        {"the recorded alpha again", [](const Fixture& f) { return XRD_Layer_SetAlpha(f.h, f.painted, 255, 1); }},
        // Previews that record nothing.
        {"an alpha preview", [](const Fixture& f) { return XRD_Layer_SetAlpha(f.h, f.painted, 90, 0); }, true},
        {"a ratio preview", [](const Fixture& f) { return XRD_SetBackgroundRatio(f.h, 0.5f, 0); }, true},
        {"a moving preview", [](const Fixture& f) { return XRD_Layer_PreviewMovingOffset(f.h, f.painted, 30, 20); }, true},
        {"a transform preview and its cancel",
         [](const Fixture& f) {
             // Not marked as changing the view, unlike the previews above: after the cancel the
             // frame must again match the picture of three strokes.
             XRD_Layer_PreviewMovingTransform(f.h, f.painted, 2, 0, 0, 2, 0, 0);
             return XRD_Layer_CancelPreviewTransform(f.h, f.painted);
         }},
    };
    return cases;
}

// The counterpart of the looks. Each case must succeed on the prepared document and leave nothing
// to redo, so a case added here has to record at least one event.
const std::vector<CallCase>& Changes()
{
    static const std::vector<CallCase> cases = {
        {"a stroke",
         [](const Fixture& f) {
             // The begin and the end enclose the moves and make a recorded stroke of them; the
             // list of looks holds an end and a move without that frame, which record nothing.
             XRD_BeginOneStroke(f.h);
             XRD_StrokeTo(f.h, f.brush, kRed, -100, 300, 0.8f, 5.1f);
             XRD_StrokeTo(f.h, f.brush, kRed, 100, 300, 0.8f, -1.0f);
             return XRD_EndOneStroke(f.h);
         }},
        {"a layer added", [](const Fixture& f) { return XRD_Layer_Add(f.h, 2); }},
        {"a text layer added", [](const Fixture& f) { return XRD_Layer_Add2(f.h, 2, TEXT_LAYER); }},
        {"an image added",
         [](const Fixture& f) {
             // Order 2 puts the image above the two layers the document already has.
             std::vector<unsigned char> rgba = Pixels(8, 8, 200);
             return XRD_Layer_Add_ImageData(f.h, 2, rgba.data(), 8, 8, 0, 0);
         }},
        {"an image imported",
         [](const Fixture& f) {
             // The target is the lower layer, not the one with the undone stroke: a change
             // anywhere in the document cuts the history, not just one on the same layer.
             std::vector<unsigned char> rgba = Pixels(8, 8, 200);
             return XRD_LayerPaint_ImportImageData(f.h, f.below, rgba.data(), 8, 8, 0, 0);
         }},
        {"a layer copied", [](const Fixture& f) { return XRD_Layer_Copy(f.h, f.painted); }},
        {"the order changed", [](const Fixture& f) { return XRD_Layer_ChangeOrder(f.h, f.painted, 0); }},
        {"a layer deleted", [](const Fixture& f) { return XRD_Layer_Delete(f.h, f.below, 0); }},
        {"another layer activated", [](const Fixture& f) { return XRD_Layer_SetActive(f.h, f.below); }},
        {"a layer hidden", [](const Fixture& f) { return XRD_Layer_SetVisible(f.h, f.painted, 0); }},
        {"an alpha committed", [](const Fixture& f) { return XRD_Layer_SetAlpha(f.h, f.painted, 90, 1); }},
        {"an offset", [](const Fixture& f) { return XRD_Layer_SetOffset(f.h, f.painted, 5, 5); }},
        {"a clear", [](const Fixture& f) { return XRD_Layer_Clear(f.h, f.painted); }},
        {"the mask operation on", [](const Fixture& f) { return XRD_EnableSeletionLayerOperation(f.h, 1); }},
        {"a background ratio committed", [](const Fixture& f) { return XRD_SetBackgroundRatio(f.h, 0.5f, 1); }},
        {"no background", [](const Fixture& f) { return XRD_SetBackground(f.h, "null", 0, 0); }},
        {"a transform applied",
         [](const Fixture& f) { return XRD_Layer_ApplyTransform(f.h, f.painted, 1, 0, 0, 1, 16, 0); }},
        {"a filter added", [](const Fixture& f) { return XRD_Layer_AddImageFilter(f.h, f.painted, "Negative"); }},
        {"a painted cell saved",
         [](const Fixture& f) { return XRD_Layer_SaveCellInfo(f.h, f.painted, 0, 0); }},
    };
    return cases;
}

// Holds what the last Prepare measured, so that the tests can compare the document after a call
// with its state before the undo.
class HistoryKept : public ExportedCanvasTest {
protected:
    // Three strokes on layer 2, one undone. frameOfThree is the picture with all three.
    Fixture Prepare(const std::string& doc)
    {
        // On a failed open the half-filled fixture is returned, because a fatal assertion cannot
        // be used in a function that returns a value. The caller's check for null then stops the
        // test.
        Fixture f{Open(doc), nullptr, 1, -1, doc + ".copy"};
        if (!f.h)
            return f;
        f.brush = Brush(f.h);
        // Added before the strokes because they land on the active layer, and the new layer is the
        // active one from here on.
        f.painted = XRD_Layer_Add(f.h, 1);
        for (int y : {-200, 0, 200}) {
            Stroke(f.h, f.brush, y);
            m_ends.push_back(XRD_GetEventIndex(f.h));
        }
        // The picture has to be taken before the undo, while all three strokes are on the canvas.
        m_frameOfThree = Show(f.h);
        EXPECT_EQ(XRD_UndoStroke(f.h), 0);
        return f;
    }

    // The event index after each stroke: entry 1 is the end of the last stroke kept by the undo,
    // entry 2 the end of the undone one. Prepare only appends, so it must be emptied before each
    // new document.
    std::vector<int> m_ends;
    std::vector<uint8_t> m_frameOfThree;
};

TEST_F(HistoryKept, NoLookFailureNoOpOrPreviewCutsTheUndoneStroke)
{
    int n = 0;
    for (const CallCase& c : Looks()) {
        SCOPED_TRACE(c.name);
        // Without this the entries of the first document would stay in front, and entry 2 would go
        // on naming its third stroke.
        m_ends.clear();
        // A fresh file for each case, so no case starts from a history that an earlier one has
        // changed.
        const std::string doc = Path("look" + std::to_string(n++) + ".trdb");
        const Fixture f = Prepare(doc);
        ASSERT_NE(f.h, nullptr);
        // The result is ignored on purpose: many of these calls are expected to fail, and what
        // counts is the history after them.
        c.run(f);
        EXPECT_EQ(XRD_RedoStroke(f.h), 0) << "the third stroke can no longer be redone";
        // Being back at exactly this index shows that the call added no event of its own; a redo
        // that merely succeeds would not show that.
        EXPECT_EQ(XRD_GetEventIndex(f.h), m_ends[2]);
        if (!c.changesView)
            EXPECT_TRUE(Show(f.h) == m_frameOfThree) << "the third stroke is not back";
        Close(f.h);
        // Three means that the undone stroke was neither dropped from the file nor written a
        // second time by the redo.
        EXPECT_EQ(QueryFirstInt(doc, kStrokeEnds), 3);
    }
}

TEST_F(HistoryKept, EveryRecordedChangeCutsTheUndoneStroke)
{
    int n = 0;
    for (const CallCase& c : Changes()) {
        SCOPED_TRACE(c.name);
        m_ends.clear();
        const std::string doc = Path("change" + std::to_string(n++) + ".trdb");
        const Fixture f = Prepare(doc);
        ASSERT_NE(f.h, nullptr);
        // A refused call would leave the redo in place, so the change must first be shown to have
        // happened. Calls that return a new layer's id pass as well as those that return 0.
        EXPECT_GE(c.run(f), 0);
        EXPECT_EQ(XRD_RedoStroke(f.h), -1) << "the undone stroke survived a change";
        // The brush's destruction at the close is the last event.
        const int newest = XRD_GetEventIndex(f.h) + 1;
        // The index is read before the close because the handle is gone afterwards. For example,
        // if the second stroke ends at event 10 and the change records one event, the index is 11,
        // newest is 12 and the file must hold 2 rows above 10.
        Close(f.h);
        // Above the kept strokes the file holds the change's own events alone, numbered on from them, and
        // the remembered position is gone.
        EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM EventDataInfo WHERE EventIndex > " + std::to_string(m_ends[1])),
                  newest - m_ends[1]);
        // Count and maximum together rule out gaps and leftovers: two different indexes above 10
        // with 12 as the highest can only be 11 and 12.
        EXPECT_EQ(QueryFirstInt(doc, "SELECT MAX(EventIndex) FROM EventDataInfo"), newest);
        EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM HistoryPosition"), 0);
    }
}

// A look right after a reopen in the middle of the history keeps it too: the program asks for the mask's id
// and the layers' looks as it shows a reopened document.
TEST_F(HistoryKept, AReopenedDocumentWithUndoneStrokesKeepsThemThroughTheLooksOfItsOpening)
{
    const std::string doc = Path("twenty.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    // The strokes lie 40 apart, from -380 to 380.
    for (int i = 0; i < 20; ++i)
        Stroke(h, brush, -380 + i * 40);
    // Taken with all twenty strokes shown; the redone document of the third session is measured
    // against it.
    const auto all = Show(h);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(XRD_UndoStroke(h), 0);
    // Closed with fifteen strokes current and five undone, so the position has to survive in the
    // file.
    Close(h);

    // This session only looks and closes. It does not redo, so the count below tests the opening,
    // the looks and the close by themselves.
    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    XRD_GetSelectionMaskID(again);
    XRD_Layer_GetAlpha(again, XRD_Layer_GetActive(again));
    Close(again);
    // Fifteen current strokes and five undone ones; a cut at the opening or by a look would leave
    // 15.
    EXPECT_EQ(QueryFirstInt(doc, kStrokeEnds), 20);

    TRContext* third = Open(doc);
    ASSERT_NE(third, nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(XRD_RedoStroke(third), 0) << i;
    // The sixth redo must fail: the remembered position was exactly five strokes back, no more.
    EXPECT_EQ(XRD_RedoStroke(third), -1);
    EXPECT_TRUE(Show(third) == all);
}

// Only a text layer converts, to a paint layer; every other pair is refused with the document as it was.
TEST_F(HistoryKept, ConvertRefusesEveryPairButTextToPaintAndChangesNothing)
{
    const std::string doc = Path("convert.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    Stroke(h, brush, 0);
    std::vector<unsigned char> rgba = Pixels(16, 16, 200);
    // The add returns 0 for success and not the new id, so the id is read from the active layer.
    // On failure the -1 is caught by the next assertion.
    const int image = XRD_Layer_Add_ImageData(h, 1, rgba.data(), 16, 16, 0, 0) == 0 ? XRD_Layer_GetActive(h) : -1;
    ASSERT_GT(image, 0);
    ASSERT_EQ(XRD_Layer_GetType(h, image), IMAGE_LAYER);
    XRD_EnableSeletionLayerOperation(h, 0);
    const int mask = XRD_GetSelectionMaskID(h);
    // Makes sure that a real mask id came back; with an error value the two mask pairs below would
    // test something else.
    ASSERT_GE(mask, 99999);
    // The image was added at order 1, so order 0 is still the layer that holds the stroke.
    const int paint = XRD_Layer_GetIDWithOrder(h, 0);
    ASSERT_EQ(XRD_Layer_GetType(h, paint), PAINT_LAYER);
    XRD_WaitRefreshed2(h);
    // The three queries are sorted so that the comparison does not depend on the order in which
    // rows are stored. The one for cells compares which cells exist and whose they are, not their
    // pixels.
    const std::string rows = "SELECT * FROM Layer ORDER BY layerID";
    const std::string events = "SELECT * FROM EventDataInfo ORDER BY EventIndex";
    const std::string cells = "SELECT StrokeID, posX, posY, layerID FROM StrokesDataInfo ORDER BY 1, 2, 3, 4";
    const struct {
        const char* name;
        int layer;
        int type;
    } pairs[] = {
        {"image to paint", image, PAINT_LAYER},  {"image to text", image, TEXT_LAYER},
        {"paint to text", paint, TEXT_LAYER},    {"paint to image", paint, IMAGE_LAYER},
        {"the mask to paint", mask, PAINT_LAYER}, {"paint to the mask", paint, SELECTION_LAYER},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        // The wait comes before the first copy, so that work begun earlier does not appear as a
        // difference between the two copies.
        XRD_WaitRefreshed2(h);
        XRD_SaveDocumentCopy(h, Path("before.trdb").c_str());
        const int count = XRD_Layer_GetCount(h), index = XRD_GetEventIndex(h);
        // Any negative code will do here, since the codes differ from pair to pair; two of them
        // are pinned down after the loop.
        EXPECT_LT(XRD_Layer_Convert(h, p.layer, p.type), 0);
        EXPECT_EQ(XRD_Layer_GetCount(h), count);
        EXPECT_EQ(XRD_GetEventIndex(h), index);
        // The document stays open through the loop, so its contents are compared through two saved
        // copies and not by reading the live file.
        XRD_SaveDocumentCopy(h, Path("after.trdb").c_str());
        for (const std::string& q : {rows, events, cells})
            EXPECT_EQ(tavrin::test::QueryTextRows(Path("before.trdb"), q), tavrin::test::QueryTextRows(Path("after.trdb"), q))
                << q;
    }
    EXPECT_EQ(XRD_Layer_Convert(h, image, PAINT_LAYER), -1) << "an image layer does not become a paint layer";
    EXPECT_EQ(XRD_Layer_Convert(h, paint, TEXT_LAYER), -2) << "a paint layer is refused as the wrong type";
}

}  // namespace

namespace {

// A document whose HistoryPosition is another program's: it is left exactly as it is, the position is kept
// while the document is open, every stroke reaches the file and the user hears once.
TEST_F(HistoryKept, AForeignHistoryTableIsNeverWrittenAndEveryStrokeReachesTheFile)
{
    const struct {
        const char* name;
        const char* sql;
    } shapes[] = {
        {"a view", "CREATE VIEW HistoryPosition AS SELECT 7 AS EventIndex"},
        {"a table with a trigger",
         "CREATE TABLE HistoryPosition(EventIndex INTEGER); CREATE TABLE Audit(x); "
         "CREATE TRIGGER HistoryAudit AFTER INSERT ON HistoryPosition BEGIN INSERT INTO Audit VALUES(new.EventIndex); END"},
        {"a table without the column", "CREATE TABLE HistoryPosition(Position INTEGER); "
                                       "INSERT INTO HistoryPosition VALUES(3)"},
        {"a table of more columns", "CREATE TABLE historyposition(EventIndex INTEGER, Note TEXT)"},
    };
    // Names are lowered because SQLite ignores their case and one shape uses a lower-case name.
    // Selecting by tbl_name brings in the trigger along with its table, so a dropped trigger would
    // be noticed as well.
    const std::string kForeign = "SELECT type, name, sql FROM sqlite_master WHERE lower(tbl_name) IN "
                                 "('historyposition', 'audit') ORDER BY name";
    const std::string kReport = "cannot be kept in this document";
    int n = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string doc = Path("foreign" + std::to_string(n++) + ".trdb");
        TRContext* h = Open(doc);
        ASSERT_NE(h, nullptr);
        void* brush = Brush(h);
        Stroke(h, brush, -200);
        Stroke(h, brush, 0);
        Close(h);
        // A CREATE fails on a name already taken, so this relies on a document with two strokes
        // and no undo having no HistoryPosition yet.
        tavrin::test::ExecSql(doc, shape.sql);
        // Both snapshots are taken before the program sees the foreign object, to be compared
        // after the session is closed.
        const auto schemaBefore = tavrin::test::QueryTextRows(doc, kForeign);
        const auto rowsBefore = tavrin::test::QueryTextRows(doc, "SELECT * FROM HistoryPosition");

        ::testing::internal::CaptureStdout();
        // The capture already runs at this point, so a report made during the opening is counted
        // with the later ones.
        h = Open(doc);
        ASSERT_NE(h, nullptr);
        // The earlier brush belonged to the context that was closed, so the new session needs its
        // own.
        brush = Brush(h);
        // The position moves three times, each a chance to write to the foreign table or to report
        // again. The last undo leaves one current stroke and one undone, which the first new
        // stroke cuts.
        ASSERT_EQ(XRD_UndoStroke(h), 0);
        ASSERT_EQ(XRD_RedoStroke(h), 0);
        ASSERT_EQ(XRD_UndoStroke(h), 0);
        for (int y : {100, 200, 300})
            Stroke(h, brush, y);
        XRD_WaitRefreshed2(h);
        // Asked while the document is still open. The foreign table must not make the strokes' own
        // writes count as failed.
        EXPECT_EQ(XRD_GetFailedWriteCount(h), 0);
        Close(h);
        // Collected after the close, so a second report made while closing would be found too.
        const std::string output = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(QueryFirstInt(doc, kStrokeEnds), 4) << "one kept, one cut by the new strokes, three new";
        EXPECT_EQ(tavrin::test::QueryTextRows(doc, kForeign), schemaBefore);
        // The view must still give 7 and the table without the column must still hold 3.
        EXPECT_EQ(tavrin::test::QueryTextRows(doc, "SELECT * FROM HistoryPosition"), rowsBefore);
        // An insert that was deleted again would leave the rows equal, but the trigger would have
        // noted it in Audit. An empty Audit shows that no insert took place.
        if (std::string(shape.name) == "a table with a trigger")
            EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM Audit"), 0);
        const size_t first = output.find(kReport);
        EXPECT_NE(first, std::string::npos) << output;
        // The search goes on one character after the first hit. If there was no hit at all, the
        // start wraps round to 0 and again finds nothing, so only the check above fails.
        EXPECT_EQ(output.find(kReport, first + 1), std::string::npos) << "reported more than once";
    }
}

}  // namespace
