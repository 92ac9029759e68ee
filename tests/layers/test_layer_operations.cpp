// Every layer operation on the active and on a non-active layer: its result, the events it logs, what one
// undo and one redo give, and that the operation after an undo cuts the redo history.
#include "LayerTestKit.h"

#include "CDatabase.h"
#include "CVirtualLayer.h"

#include <SqlFixtures.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace layertest;

// One expected event. Parameters that are not listed are not compared, so a case names just the
// leading ones it cares about.
struct Logged {
    int eventClass;
    std::vector<float> params;  // Para1.. as far as given
};

// One row of the operation table. The same row runs once with layer 1 and once with layer 2 as
// target, so its events are computed from the target instead of being fixed.
struct OperationCase {
    const char* name;
    std::function<int(CPaintCanvas&, int target)> run;
    int result;
    // The events the operation appends, given the target and the non-target layer.
    std::function<std::vector<Logged>(int target, int other)> events;
    // Undo (and redo) presses that cover the operation.
    int steps = 1;
    // Reordering gives new order keys on undo; the order itself is compared.
    bool keysMove = false;
};

// Fills a picture whose pixels vary along and across the rows, so a shifted or partial import
// shows up. For pixel 10 the byte offset i is 40: red is 280 wrapped to 24, green is 8, blue stays
// 0 and alpha is 200.
std::vector<unsigned char> Picture(int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<unsigned char>(i * 7);
        rgba[i + 1] = static_cast<unsigned char>(i / 5);
        rgba[i + 3] = 200;
    }
    return rgba;
}

// Reads back the events stored after the given index, oldest first, and returns an empty list if
// there are none. Each event found becomes the starting point for the next lookup.
std::vector<EVENT_INFO> EventsAfter(CPaintCanvas& canvas, int index)
{
    CDatabase* db = canvas.GetDatabase();
    // Events reach the database through a queue, so it has to drain first or the last ones would
    // be missing from the result.
    db->WaitFinfishSaving();
    std::vector<EVENT_INFO> events;
    for (;;) {
        EVENT_INFO e;
        // The second condition ends the loop when the lookup returns an event that does not lie
        // beyond the index; without it the same event could be appended forever.
        if (db->GetNextEventInfo(e, index, true) <= 0 || e.EventIndex <= index)
            return events;
        events.push_back(e);
        index = e.EventIndex;
    }
}

// Cuts each stretch from " order " up to the following " visible ", so "1 order 2.5 visible 1"
// becomes "1 visible 1". Text after the last key is kept. The sequence of the layers stays in the
// text, which is how a reordering still shows as a change.
std::string WithoutKeys(const std::string& state)
{
    std::string out;
    size_t i = 0;
    while (i < state.size()) {
        size_t at = state.find(" order ", i);
        if (at == std::string::npos) {
            out += state.substr(i);
            break;
        }
        out += state.substr(i, at - i);
        // If no " visible " follows, the position becomes npos, the loop ends and the remainder is
        // dropped.
        i = state.find(" visible ", at);
    }
    return out;
}

class LayerOperations : public LayerTest {
protected:
    // Layer 1 below and layer 2 above, active, each with a stroke of its own.
    std::unique_ptr<CPaintCanvas> TwoPaintedLayers(const std::string& name)
    {
        // The second stroke lands on layer 2 because adding a layer also activates it. The strokes
        // differ in place and colour, so the layers cannot be mistaken for each other in the
        // compared states.
        auto canvas = Open(Path(name));
        void* brush = Brush(*canvas);
        Stroke(*canvas, brush, Line(-100, 0, -40));
        EXPECT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 2);
        Stroke(*canvas, brush, Line(0, 100, 40), 0xFF0000);
        // Refreshing has to finish before the canvas is handed out, so that the first state a test
        // reads is settled.
        canvas->WaitRefreshedOnly();
        return canvas;
    }
};

// Each case runs in a fresh document and goes through the same path: run, compare the log, undo to
// the state before, redo to the state after, undo again and repeat the operation. The states are
// compared as text from LayerState, so an operation is only covered as far as that text describes
// it.
TEST_F(LayerOperations, EachOperationLogsUndoesRedoesAndCutsTheHistory)
{
    // It is static so that the lambdas below can use it without a capture.
    static std::vector<unsigned char> picture = Picture(40, 30);
    const std::vector<OperationCase> cases = {
        {"set active", [](CPaintCanvas& c, int t) { return c.Layer_SetActive(t); }, 0,
         [](int t, int o) { return std::vector<Logged>{{EVENT_LAYER_ACTIVE, {float(t), float(o)}}}; }},
        {"change order", [](CPaintCanvas& c, int t) { return c.Layer_ChangeOrder(t, t == 1 ? 1 : 0); }, 0,
         [](int t, int) {
             // The new position comes before the old one. Layer 1 moves from 0 to 1 and logs {1,
             // 1, 0}; layer 2 moves from 1 to 0 and logs {2, 0, 1}.
             return std::vector<Logged>{{EVENT_LAYER_ORDER, {float(t), t == 1 ? 1.0f : 0.0f, t == 1 ? 0.0f : 1.0f}}};
         },
         1, true},
        {"hide", [](CPaintCanvas& c, int t) { return c.Layer_SetVisible(t, false); }, 0,
         [](int t, int) { return std::vector<Logged>{{EVENT_LAYER_VISIBLE, {float(t), 0.0f}}}; }},
        {"alpha", [](CPaintCanvas& c, int t) { return c.Layer_SetAlpha(t, 100, true); }, 0,
         [](int t, int) { return std::vector<Logged>{{EVENT_LAYER_ALPHA, {float(t), 100.0f, 255.0f}}}; }},
        {"offset", [](CPaintCanvas& c, int t) { return c.Layer_SetOffset(t, 64, -70); }, 0,
         [](int t, int) { return std::vector<Logged>{{EVENT_LAYER_OFFSET, {float(t), 64, -70, 0, 0}}}; }},
        {"clear", [](CPaintCanvas& c, int t) { return c.Layer_Clear(t); }, 0,
         [](int t, int) {
             // Operations that change pixels are wrapped in a stroke's begin and end events, yet
             // one undo press takes back all three.
             return std::vector<Logged>{
                 {EVENT_STROKE_BEGIN, {float(t)}}, {EVENT_LAYER_CLEARED, {float(t)}}, {EVENT_STROKE_END, {float(t)}}};
         }},
        {"import",
         [](CPaintCanvas& c, int t) { return c.LayerPaint_ImportImageData(t, picture.data(), 40, 30, -90, -50); }, 0,
         [](int t, int) {
             return std::vector<Logged>{{EVENT_STROKE_BEGIN, {float(t)}},
                                        {EVENT_IMAGE_IMPORTED, {float(t), 40, 30, -90, -50}},
                                        {EVENT_STROKE_END, {float(t)}}};
         }},
        {"copy", [](CPaintCanvas& c, int t) { return c.Layer_Copy(t, -1, -1); }, 0,
         [](int t, int) { return std::vector<Logged>{{EVENT_LAYER_COPIED, {float(t), 3.0f}}}; }},
        {"delete", [](CPaintCanvas& c, int t) { return c.Layer_Delete(t); }, 0,
         [](int t, int) {
             // The second value is the position the layer had and the fourth tells whether it was
             // active. Deleting layer 2 gives {2, 1, 1, 1, 0}, deleting layer 1 gives {1, 0, 1, 0,
             // 0}.
             return std::vector<Logged>{
                 {EVENT_LAYER_DELETED, {float(t), float(t - 1), 1.0f, t == 2 ? 1.0f : 0.0f, 0.0f}}};
         }},
        {"add", [](CPaintCanvas& c, int) { return c.Layer_Add(1, PAINT_LAYER, -1, -1, -1); }, 3,
         [](int, int) { return std::vector<Logged>{{EVENT_LAYER_ADDED, {3.0f, 1.0f, 0.0f}}}; }},
        {"add mask", [](CPaintCanvas& c, int) { return c.Layer_Add(2, SELECTION_LAYER, -1, -1, -1); }, 99999,
         [](int, int) { return std::vector<Logged>{{EVENT_MASK_CREATED, {99999, 99999, 3}}}; }},
        {"mask operation on", [](CPaintCanvas& c, int) { return c.EnableSeletionLayerOperation(true); }, 0,
         [](int, int) {
             // The canvas has no mask yet, so switching the operation on creates one first. Both
             // events belong to a single undo step.
             return std::vector<Logged>{{EVENT_MASK_CREATED, {99999, 99999, 3}}, {EVENT_MASK_OPERATION, {99999, 1}}};
         }},
        {"add image",
         [](CPaintCanvas& c, int) { return c.Layer_Add_ImageData(2, picture.data(), 40, 30, 5, -60); }, 0,
         [](int, int) {
             // Five events make two steps: the new layer with its limit rectangle, then the import
             // wrapped as a stroke. That is why this case asks for two presses.
             return std::vector<Logged>{{EVENT_LAYER_ADDED, {3, 2, 2}},
                                        {EVENT_LIMIT_RECT, {3, 5, -60, 40, 30, 0, 0, 0, 0}},
                                        {EVENT_STROKE_BEGIN, {3}},
                                        {EVENT_IMAGE_IMPORTED, {3, 40, 30, 5, -60}},
                                        {EVENT_STROKE_END, {3}}};
         },
         2},
    };
    int n = 0;
    for (const OperationCase& c : cases) {
        for (int target : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (target == 2 ? " on the active layer" : " on a non-active layer"));
            // Layer 2 is already active and activating it again is refused, which the refusal test
            // below covers.
            if (c.name == std::string("set active") && target == 2)
                continue;
            // A new file for each run keeps ids predictable: the next layer is 3 and the first
            // mask is 99999, as the expected events assume.
            auto canvas = TwoPaintedLayers("op" + std::to_string(n++) + ".trdb");
            const int other = target == 1 ? 2 : 1;
            // Waits for refreshing before reading, so before, after, undo and redo are all taken
            // from a settled canvas.
            auto state = [&c, &canvas] {
                canvas->WaitRefreshedOnly();
                return c.keysMove ? WithoutKeys(LayerState(*canvas)) : LayerState(*canvas);
            };
            const std::string before = state();
            // Taken before the operation, this index separates its events from those of the
            // strokes and the layer added during setup.
            const int index = canvas->GetEventIndex();
            EXPECT_EQ(c.run(*canvas, target), c.result);
            const std::string after = state();
            EXPECT_NE(after, before) << "the operation changed nothing";

            const std::vector<EVENT_INFO> logged = EventsAfter(*canvas, index);
            const std::vector<Logged> expected = c.events(target, other);
            // The loop below indexes both lists together, so a differing length has to stop the
            // test here.
            ASSERT_EQ(logged.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(logged[i].EventClass, expected[i].eventClass) << "event " << i;
                // The nine parameters are gathered into an array so that they can be compared by
                // position with the shorter expected list.
                const float got[] = {logged[i].Para1, logged[i].Para2, logged[i].Para3, logged[i].Para4,
                                     logged[i].Para5, logged[i].Para6, logged[i].Para7, logged[i].Para8,
                                     logged[i].Para9};
                for (size_t p = 0; p < expected[i].params.size(); ++p)
                    EXPECT_EQ(got[p], expected[i].params[p]) << "event " << i << " Para" << p + 1;
            }

            for (int s = 0; s < c.steps; ++s)
                EXPECT_EQ(canvas->UndoStroke(), 0);
            EXPECT_EQ(state(), before) << "undo";
            for (int s = 0; s < c.steps; ++s)
                EXPECT_EQ(canvas->RedoStroke(), 0);
            EXPECT_EQ(state(), after) << "redo";

            // Undone again, the operation made anew cuts what was undone.
            for (int s = 0; s < c.steps; ++s)
                EXPECT_EQ(canvas->UndoStroke(), 0);
            // The status is set to painting between the undo and the repeated operation. The
            // repeat's result is not compared, as only the lost redo matters here: RedoStroke
            // answers -1 when there is nothing to redo.
            canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
            c.run(*canvas, target);
            EXPECT_EQ(canvas->RedoStroke(), -1) << "the redo history survived";
        }
    }
}

// Calls that must leave the layers and the event index untouched. Most are refused with -1 or -2,
// but moving a layer to its own position and showing a visible layer return 0 and are still
// expected to log nothing.
TEST_F(LayerOperations, RefusalsChangeNothingAndLogNothing)
{
    auto canvas = TwoPaintedLayers("refusals.trdb");
    // Even switching the operation off creates the mask when there is none. It is done before the
    // loop so that the mask cases have a real id and its creation event is not counted against any
    // of them.
    ASSERT_EQ(canvas->EnableSeletionLayerOperation(false), 0);
    const int mask = canvas->GetSelectionMaskID();
    ASSERT_GE(mask, 99999);
    canvas->WaitRefreshedOnly();
    // The 4 x 4 picture holds 64 bytes. The case that claims 16385 x 1 pixels would need 65540, so
    // it has to be turned down before any pixel is read.
    std::vector<unsigned char> picture = Picture(4, 4);
    const struct {
        const char* name;
        std::function<int(CPaintCanvas&)> run;
        int result;
    } cases[] = {
        {"activate a missing layer", [](CPaintCanvas& c) { return c.Layer_SetActive(77); }, -1},
        {"activate the active layer", [](CPaintCanvas& c) { return c.Layer_SetActive(2); }, -1},
        {"activate the mask", [mask](CPaintCanvas& c) { return c.Layer_SetActive(mask); }, -1},
        {"reorder the mask", [mask](CPaintCanvas& c) { return c.Layer_ChangeOrder(mask, 0); }, -1},
        {"reorder past the top", [](CPaintCanvas& c) { return c.Layer_ChangeOrder(1, 2); }, -1},
        {"reorder to where it is", [](CPaintCanvas& c) { return c.Layer_ChangeOrder(1, 0); }, 0},
        {"show a shown layer", [](CPaintCanvas& c) { return c.Layer_SetVisible(1, true); }, 0},
        {"alpha at its recorded value", [](CPaintCanvas& c) { return c.Layer_SetAlpha(1, 255, true); }, -1},
        {"alpha of a missing layer", [](CPaintCanvas& c) { return c.Layer_SetAlpha(77, 10, true); }, -1},
        {"offset of a missing layer", [](CPaintCanvas& c) { return c.Layer_SetOffset(77, 1, 1); }, -1},
        {"clear a missing layer", [](CPaintCanvas& c) { return c.Layer_Clear(77); }, -1},
        {"delete a missing layer", [](CPaintCanvas& c) { return c.Layer_Delete(77); }, -1},
        {"copy a missing layer", [](CPaintCanvas& c) { return c.Layer_Copy(77, -1, -1); }, -1},
        {"copy the mask", [mask](CPaintCanvas& c) { return c.Layer_Copy(mask, -1, -1); }, -2},
        {"convert paint", [](CPaintCanvas& c) { return c.Layer_Convert(1, 1, -1, -1); }, -2},
        {"convert a missing layer", [](CPaintCanvas& c) { return c.Layer_Convert(77, 0, -1, -1); }, -1},
        {"a second mask", [](CPaintCanvas& c) { return c.Layer_Add(0, SELECTION_LAYER, -1, -1, -1); }, -1},
        {"a layer of no type", [](CPaintCanvas& c) { return c.Layer_Add(0, 9, -1, -1, -1); }, -1},
        {"import into a missing layer",
         [&picture](CPaintCanvas& c) { return c.LayerPaint_ImportImageData(77, picture.data(), 4, 4, 0, 0); }, -1},
        {"import null", [](CPaintCanvas& c) { return c.LayerPaint_ImportImageData(1, nullptr, 4, 4, 0, 0); }, -1},
        {"import a negative size",
         [&picture](CPaintCanvas& c) { return c.LayerPaint_ImportImageData(1, picture.data(), -4, 4, 0, 0); }, -1},
        {"import over the size cap",
         [&picture](CPaintCanvas& c) { return c.LayerPaint_ImportImageData(1, picture.data(), 16385, 1, 0, 0); }, -1},
        {"import at the edge of the range",
         [&picture](CPaintCanvas& c) {
             // The left edge is 2147483637 and the right edge 2147483641, which still fits an int;
             // the import is refused for lying so close to the limit.
             return c.LayerPaint_ImportImageData(1, picture.data(), 4, 4, 2147483647 - 10, 0);
         },
         -1},
        {"add image null", [](CPaintCanvas& c) { return c.Layer_Add_ImageData(0, nullptr, 4, 4, 0, 0); }, -1},
        {"add image of size zero",
         [&picture](CPaintCanvas& c) { return c.Layer_Add_ImageData(0, picture.data(), 0, 4, 0, 0); }, -1},
        {"copy out of a missing layer",
         [](CPaintCanvas& c) {
             // The buffer matches the stated size, 10 x 10 pixels of 4 bytes, so the missing layer
             // is what causes the refusal.
             int w = 10, h = 10;
             unsigned char b[400];
             return c.Layer_CopyToImageBuf(77, b, &w, &h);
         },
         -1},
        {"copy out into null", [](CPaintCanvas& c) { int w = 10, h = 10; return c.Layer_CopyToImageBuf(1, nullptr, &w, &h); },
         -1},
        {"copy out into a small buffer",
         [](CPaintCanvas& c) {
             // Here the layer exists, but its stroke runs from -100 to 0 and does not fit into 10
             // x 10 pixels.
             int w = 10, h = 10;
             unsigned char b[400];
             return c.Layer_CopyToImageBuf(1, b, &w, &h);
         },
         -1},
        {"cell update of a missing layer", [](CPaintCanvas& c) { return c.Layer_UpdateCell(77, 0, 0, 0); }, -1},
        {"cell save of a missing layer", [](CPaintCanvas& c) { return c.Layer_SaveCellInfo(77, 0, 0); }, -1},
        {"cell save of an empty cell", [](CPaintCanvas& c) { return c.Layer_SaveCellInfo(1, 40, 40); }, -1},
        {"colour the mask", [mask](CPaintCanvas& c) { return c.SetCellsColor(mask, 0, 0, 0xFF0000FF, 1, 1); }, -2},
        {"colour a missing layer", [](CPaintCanvas& c) { return c.SetCellsColor(77, 0, 0, 0xFF0000FF, 1, 1); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This state is settled because the previous round, or the setup before the first one,
        // ended by waiting for refreshing.
        const std::string before = LayerState(*canvas);
        const int index = canvas->GetEventIndex();
        EXPECT_EQ(c.run(*canvas), c.result);
        canvas->WaitRefreshedOnly();
        EXPECT_EQ(LayerState(*canvas), before);
        EXPECT_EQ(canvas->GetEventIndex(), index) << "an event was logged";
    }
    // These two return a pointer instead of a code, so they stand outside the table.
    EXPECT_EQ(canvas->Layer_GetCellBuffer(77, 0, 0, 1), nullptr);
    EXPECT_EQ(canvas->Layer_GetCellBuffer(1, 40, 40, 1), nullptr) << "a read-only look at an empty cell";
}

// A moved layer gets a key between its new neighbours, or one above the highest when it goes to
// the top, and the other layers keep theirs. The second half follows which layer becomes active
// after a deletion and after its undo.
TEST_F(LayerOperations, OrderKeysAndActivationFollowTheRules)
{
    auto canvas = Open(Path("keys.trdb"));
    ASSERT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 2);
    ASSERT_EQ(canvas->Layer_Add(2, PAINT_LAYER, -1, -1, -1), 3);
    EXPECT_EQ(canvas->Layer_ChangeOrder(1, 1), 0);
    // With keys 1, 2 and 3, layer 1 moves between layers 2 and 3 and gets (2.0 + 3.0) / 2 = 2.5.
    EXPECT_DOUBLE_EQ(canvas->GetLayerFromLayerID(1)->GetOrderPara(), 2.5);
    EXPECT_EQ(canvas->Layer_ChangeOrder(2, 2), 0);
    // Moving to the top has no upper neighbour, so the key is the highest one plus one: 3.0 + 1 =
    // 4.0.
    EXPECT_DOUBLE_EQ(canvas->GetLayerFromLayerID(2)->GetOrderPara(), 4.0);
    // Bottom to top now 1 (2.5), 3 (3.0), 2 (4.0); 3 is active. Deleting the active middle layer activates
    // the one that was above it; deleting the active top layer activates the one below.
    EXPECT_EQ(canvas->Layer_Delete(3), 0);
    EXPECT_EQ(canvas->Layer_GetActive(), 2);
    EXPECT_EQ(canvas->Layer_Delete(2), 0);
    EXPECT_EQ(canvas->Layer_GetActive(), 1);
    EXPECT_EQ(canvas->Layer_ChangeOrder(1, 0), -1) << "one layer cannot move";
    // Undoing the deletion of an inactive layer leaves the active one.
    ASSERT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 4);
    // Adding layer 4 made it active, so layer 1 is activated first to make this the deletion of an
    // inactive layer.
    ASSERT_EQ(canvas->Layer_SetActive(1), 0);
    ASSERT_EQ(canvas->Layer_Delete(4), 0);
    ASSERT_EQ(canvas->UndoStroke(), 0);
    ASSERT_NE(canvas->GetLayerFromLayerID(4), nullptr);
    EXPECT_FALSE(canvas->GetLayerFromLayerID(4)->bActived());
    EXPECT_EQ(canvas->Layer_GetActive(), 1);
}

// A call with false as its last argument changes the shown alpha only, while one with true also
// records and logs it. The commit is compared with the recorded value, not the previewed one:
// after a preview of 40, committing 255 counts as no change.
TEST_F(LayerOperations, AlphaPreviewAndCommit)
{
    auto canvas = Open(Path("alpha.trdb"));
    const int index = canvas->GetEventIndex();
    EXPECT_EQ(canvas->Layer_SetAlpha(1, 40, false), 0);
    EXPECT_EQ(canvas->Layer_GetAlpha(1), 40);
    EXPECT_EQ(canvas->GetEventIndex(), index) << "a preview logs nothing";
    // The commit back to the recorded value ends the preview, logs nothing and says so.
    EXPECT_EQ(canvas->Layer_SetAlpha(1, 255, true), -1);
    EXPECT_EQ(canvas->Layer_GetAlpha(1), 255);
    EXPECT_EQ(canvas->GetEventIndex(), index);
    EXPECT_EQ(canvas->Layer_SetAlpha(1, 90, true), 0);
    EXPECT_EQ(canvas->GetLayerFromLayerID(1)->GetLastSavedAlpha(), 90);
}

// Runs one operation, closes the document and opens it again; the stored rows, the layer state and
// the shown pixels must all match. The mask case imports into the mask, so its content is covered
// as well.
TEST_F(LayerOperations, CloseAndReopenKeepRowsAndPicture)
{
    static std::vector<unsigned char> picture = Picture(50, 20);
    const struct {
        const char* name;
        std::function<void(CPaintCanvas&)> run;
    } cases[] = {
        {"active", [](CPaintCanvas& c) { c.Layer_SetActive(1); }},
        {"order", [](CPaintCanvas& c) { c.Layer_ChangeOrder(1, 1); }},
        {"hidden", [](CPaintCanvas& c) { c.Layer_SetVisible(2, false); }},
        {"alpha", [](CPaintCanvas& c) { c.Layer_SetAlpha(2, 128, true); }},
        {"offset", [](CPaintCanvas& c) {
             // The refresh after the move is started by the case itself, before the common one
             // that follows every case.
             c.Layer_SetOffset(2, 30, 20);
             c.StartRefreshing(false);
         }},
        {"clear", [](CPaintCanvas& c) { c.Layer_Clear(1); }},
        {"import", [](CPaintCanvas& c) { c.LayerPaint_ImportImageData(1, picture.data(), 50, 20, -30, 60); }},
        {"copy", [](CPaintCanvas& c) { c.Layer_Copy(1, -1, -1); }},
        {"delete", [](CPaintCanvas& c) { c.Layer_Delete(2); }},
        {"add image", [](CPaintCanvas& c) { c.Layer_Add_ImageData(1, picture.data(), 50, 20, -200, -200); }},
        {"mask", [](CPaintCanvas& c) {
             c.EnableSeletionLayerOperation(true);
             c.LayerPaint_ImportImageData(c.GetSelectionMaskID(), picture.data(), 50, 20, 0, 0);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = Path("reopen" + std::to_string(n++) + ".trdb");
        // These outlive the inner scope, because they are compared after the first canvas is gone.
        std::vector<std::string> rows;
        std::string state;
        std::vector<unsigned char> shown;
        {
            auto canvas = Open(doc);
            void* brush = Brush(*canvas);
            Stroke(*canvas, brush, Line(-100, 0, -40));
            ASSERT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 2);
            Stroke(*canvas, brush, Line(0, 100, 40), 0xFF0000);
            c.run(*canvas);
            canvas->StartRefreshing(false);
            shown = ShownPixels(*canvas);
            state = LayerState(*canvas);
            // The rows are read from the file while the canvas is still open, so pending writes
            // must be finished first. Reading them again after reopening also shows that neither
            // closing nor opening altered them.
            canvas->GetDatabase()->WaitFinfishSaving();
            rows = tavrin::test::QueryTextRows(doc, "SELECT * FROM Layer ORDER BY layerID");
        }
        auto reopened = Open(doc);
        EXPECT_EQ(tavrin::test::QueryTextRows(doc, "SELECT * FROM Layer ORDER BY layerID"), rows);
        EXPECT_EQ(LayerState(*reopened), state);
        EXPECT_TRUE(ShownPixels(*reopened) == shown) << "the picture differs after reopening";
    }
}

}  // namespace
