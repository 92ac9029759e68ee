// The layer queries of the canvas in one table over unknown ids, the mask and each layer kind, and the
// filter-chain exports: add, live and recorded parameter changes, removal, their events, undo and redo, the
// chain kept across reopening, and a displayed layer drawn through its filter. Documents are written by raw SQL.
#include "TextDocuments.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CImageFilterInfo.h"
#include "CPaintCanvas.h"
#include "CTextLayer.h"
#include "FontMatch.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"
#include "TextForms.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using texttest::EventRow;
using texttest::TypedLayerRow;

namespace {

int NoCallback(int, int) { return 0; }

// Used for all four sizes given to Open. The thumbnail test counts on it: 1024 pixels shown in 256
// is a scale of 1/4, so a change here moves the pixels that test probes.
constexpr int kSide = 1024;

// Clears the whole value before setting the float, so that no byte outside fValue is left
// indeterminate when it is handed to a filter.
VARIABLE_VALUE Number(float f)
{
    VARIABLE_VALUE v;
    std::memset(&v, 0, sizeof v);
    v.fValue = f;
    return v;
}

class LayerQueries : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns from that function alone, so the fatal failure
        // is looked for here before anything below relies on the base fixture.
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        m_font = MatchFontFile("DejaVu Sans");
        ASSERT_FALSE(m_font.empty()) << "fontconfig finds no DejaVu Sans";
    }
    std::string Document(const std::string& name, const std::string& sql)
    {
        return tavrin::test::MakeDocument(m_dir, name, sql);
    }
    // The caller owns the handle and ends it with XRD_CloseDatabase. A test that opens the same
    // document again closes the first handle before doing so.
    TRContext* Open(const std::string& path)
    {
        return XRD_OpenDatabaseAndTable2(path.c_str(), NoCallback, 0, 0, kSide, kSide, kSide, kSide);
    }
    // The FileName and FileNameFrom of the layer's filter chain events, oldest first.
    static std::vector<std::pair<std::string, std::string>> ChainEvents(TRContext* h, const std::string& path)
    {
        // The events are read through a separate connection to the file, so pending saves must be
        // finished first; without the wait the newest rows could be absent.
        h->canvas->GetDatabase()->WaitFinfishSaving();
        std::vector<std::pair<std::string, std::string>> out;
        tavrin::test::RawDb db(path);
        // The first five characters of both returned values are dropped, which leaves text that
        // can be compared with a layer's serial string. A value shorter than five characters would
        // make substr throw.
        for (auto& row : db.Rows("SELECT FileName, FileNameFrom FROM EventDataInfo WHERE EventClass = 70 ORDER BY "
                                 "EventIndex"))
            out.emplace_back(row.at(0).substr(5), row.at(1).substr(5));
        return out;
    }
    // An unknown id has a count of -1, so the loop does not run and the list is empty, the same as
    // for a layer without filters. The name buffer is reused, and each name is copied out before
    // the next call.
    static std::vector<std::string> Filters(TRContext* h, int id)
    {
        std::vector<std::string> names;
        char name[XRD_TEXT_BUFFER_SIZE];
        for (int i = 0; i < XRD_Layer_GetImageFiltersCount(h, id); ++i) {
            XRD_Layer_GetFilterName(h, id, i, name);
            names.emplace_back(name);
        }
        return names;
    }
    static std::vector<unsigned char> Shown(TRContext* h)
    {
        // The refresh is started and then waited for, so the texture read below holds the finished
        // frame. The result has four bytes per pixel, alpha last, and two calls on an unchanged
        // view size can be compared byte by byte.
        XRD_StartRefreshing(h);
        XRD_WaitRefreshed2(h);
        CDisplayTexture* t = h->canvas->GetActiveTexture();
        std::vector<unsigned char> rgba(size_t(t->GetWidth()) * t->GetHeight() * 4);
        t->GetPixelData(rgba.data());
        return rgba;
    }
    tavrin::test::TempDir m_dir;
    std::string m_font;
};

TEST_F(LayerQueries, EveryQueryAnswersForEachLayerKindAndForUnknownIds)
{
    // Bottom to top: paint layer 1 hidden at (3, 4) with alpha 128 and a limit rect, text layer 2 (active),
    // image layer 3 at (7, 8) with alpha 200 over the rect (128, 64, 64, 64), paint layer 5; a selection-mask
    // row 9, loaded as the mask.
    const std::string path = Document(
        "queries.trdb",
        "INSERT INTO Layer VALUES(1, 0, 1.0, 0, 3, 4, 128, 0, 0, 0, 64, 128, 64, 64);" +
            TypedLayerRow(2, TEXT_LAYER, 2.0, 1, 10, 20) +
            "INSERT INTO Layer VALUES(3, 2, 2.5, 1, 7, 8, 200, 0, 0, 0, 128, 64, 64, 64);" +
            TypedLayerRow(5, PAINT_LAYER, 3.0, 0) +
            TypedLayerRow(9, SELECTION_LAYER, 4.0, 0) + EventRow(1, EVENT_TEXT, 2, "query me") +
            EventRow(2, EVENT_FILTER_CHAIN, 5, SerialStringAlgorithms({}), ""));
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* query;
        // Held as a function so that the query runs in the loop below and not while the table is
        // being built; rows can then depend on what earlier rows did to the document.
        std::function<int()> run;
        int expected;
    };
    // The out parameters start at -7, which is not an answer expected from them, so a query that
    // leaves one unwritten shows up in the packed result. The rows share these variables.
    int x = -7, y = -7, w = -7, ht = -7;
    std::vector<unsigned char> thumb(256 * 256 * 4, 0xAB);
    char text[16];
    char name[XRD_TEXT_BUFFER_SIZE];
    char font[XRD_TEXT_BUFFER_SIZE];
    int size = -7, style = -7;
    // Answers that are strings or records are folded into one int: 1 when they are what the query must give.
    const auto emptyName = [&](int id, int index) {
        // The filler text makes an untouched buffer differ from an emptied one: the query must
        // return 0 and also write the terminator at the front.
        std::strcpy(name, "unchanged");
        return XRD_Layer_GetFilterName(h, id, index, name) == 0 && name[0] == 0;
    };
    // For a layer that has no text the font name must be emptied, while size and style must be
    // left as they were. Both are set back to -7 on each call so that an earlier row cannot
    // influence the check.
    const auto emptyFont = [&](int id) {
        std::strcpy(font, "unchanged");
        size = style = -7;
        return XRD_LayerText_GetFont(h, id, font, &size, &style) == 0 && font[0] == 0 && size == -7 && style == -7;
    };
    const auto zeroFormat = [&](int id) {
        const DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, id);
        const DRAWING_TEXT_FORMAT zero{};
        return std::memcmp(&format, &zero, sizeof zero) == 0;
    };
    // Asks for parameter 0 of filter 0, which is out of range on a layer whose chain is empty. A
    // known layer then answers with an all-zero value, whereas an unknown id answers -1 in nValue
    // and has its own row.
    const auto zeroParam = [&](int id) {
        const VARIABLE_VALUE value = XRD_Layer_GetFilterParam(h, id, 0, 0);
        const VARIABLE_VALUE zero{};
        return std::memcmp(&value, &zero, sizeof zero) == 0;
    };
    // Packs the rect into one number: left in millions, top in thousands, then width plus height.
    // Layer 1 with (64, 128, 64, 64) gives 64000000 + 128000 + 128 = 64128128, and a layer without
    // a rect gives 0.
    const auto limited = [&](int id) {
        const XR_RECT r = h->canvas->Layer_GetLimited(id);
        return r.left * 1000000 + r.top * 1000 + r.width + r.height;
    };
    // Packs the position as x * 10000 + y * 100 and adds width plus height; a nonzero return would
    // show in the millions. The image's rect (128, 64, 64, 64) moved by its offset (7, 8) starts
    // at (135, 72), which gives 1350000 + 7200 + 128.
    const auto bound = [&](int id) {
        return XRD_GetBoundRect(h, id, &x, &y, &w, &ht) * 1000000 + x * 10000 + y * 100 + w + ht;
    };
    // Reduces the buffer pointer to whether there is one. With readOnly 0 the call can change the
    // layer, as the image rows show: cell (2, 1) has no buffer until it is asked for as writable.
    const auto cell = [&](int id, int cx, int cy, int readOnly) {
        return XRD_Layer_GetCellBuffer(h, id, cx, cy, readOnly) != nullptr;
    };
    // The order of the rows matters. The writable GetCellBuffer rows give the image cell (2, 1)
    // and the mask cell (0, 0) their data, which the UpdateCell and SaveCellInfo rows then need to
    // get 0. Layer 5 is coloured after its "cell without data" rows, which would otherwise risk
    // finding data. For the cell and Bezier calls, -1 stands for an unknown id or a cell without
    // data and -2 for a layer of the wrong kind. GetText returns the full length: 8 for "query me"
    // although 5 bytes were allowed.
    const Case table[] = {
        {"GetCount leaves out the mask", [&] { return XRD_Layer_GetCount(h); }, 4},
        {"GetActive is the text layer", [&] { return XRD_Layer_GetActive(h); }, 2},
        {"GetOrder bottom", [&] { return XRD_Layer_GetOrder(h, 1); }, 0},
        {"GetOrder text", [&] { return XRD_Layer_GetOrder(h, 2); }, 1},
        {"GetOrder image", [&] { return XRD_Layer_GetOrder(h, 3); }, 2},
        {"GetOrder top", [&] { return XRD_Layer_GetOrder(h, 5); }, 3},
        {"GetOrder of the mask counts it", [&] { return XRD_Layer_GetOrder(h, 9); }, 4},
        {"GetOrder unknown is the bottom's", [&] { return XRD_Layer_GetOrder(h, 99); }, 0},
        {"GetIDWithOrder 0", [&] { return XRD_Layer_GetIDWithOrder(h, 0); }, 1},
        {"GetIDWithOrder image", [&] { return XRD_Layer_GetIDWithOrder(h, 2); }, 3},
        {"GetIDWithOrder 3", [&] { return XRD_Layer_GetIDWithOrder(h, 3); }, 5},
        {"GetIDWithOrder the mask", [&] { return XRD_Layer_GetIDWithOrder(h, 4); }, 9},
        {"GetIDWithOrder past the end", [&] { return XRD_Layer_GetIDWithOrder(h, 5); }, -1},
        {"GetIDWithOrder negative", [&] { return XRD_Layer_GetIDWithOrder(h, -1); }, -1},
        {"GetType paint", [&] { return XRD_Layer_GetType(h, 1); }, PAINT_LAYER},
        {"GetType text", [&] { return XRD_Layer_GetType(h, 2); }, TEXT_LAYER},
        {"GetType image", [&] { return XRD_Layer_GetType(h, 3); }, IMAGE_LAYER},
        {"GetType unknown", [&] { return XRD_Layer_GetType(h, 99); }, -1},
        {"GetType of the mask", [&] { return XRD_Layer_GetType(h, 9); }, SELECTION_LAYER},
        {"GetOffset paint", [&] { return XRD_Layer_GetOffset(h, 1, &x, &y) * 1000 + x * 10 + y; }, 34},
        {"GetOffset text", [&] { return XRD_Layer_GetOffset(h, 2, &x, &y) * 1000 + x * 10 + y; }, 120},
        {"GetOffset image", [&] { return XRD_Layer_GetOffset(h, 3, &x, &y) * 1000 + x * 10 + y; }, 78},
        {"GetOffset of the mask", [&] { return XRD_Layer_GetOffset(h, 9, &x, &y) * 1000 + x * 10 + y; }, 0},
        {"GetOffset unknown", [&] { return XRD_Layer_GetOffset(h, 99, &x, &y); }, -1},
        {"IsVisible hidden", [&] { return XRD_Layer_IsVisible(h, 1); }, 0},
        {"IsVisible text", [&] { return XRD_Layer_IsVisible(h, 2); }, 1},
        {"IsVisible image", [&] { return XRD_Layer_IsVisible(h, 3); }, 1},
        {"IsVisible of the mask", [&] { return XRD_Layer_IsVisible(h, 9); }, 1},
        {"IsVisible unknown", [&] { return XRD_Layer_IsVisible(h, 99); }, 1},
        {"GetAlpha paint", [&] { return XRD_Layer_GetAlpha(h, 1); }, 128},
        {"GetAlpha text", [&] { return XRD_Layer_GetAlpha(h, 2); }, 255},
        {"GetAlpha image", [&] { return XRD_Layer_GetAlpha(h, 3); }, 200},
        {"GetAlpha of the mask", [&] { return XRD_Layer_GetAlpha(h, 9); }, 255},
        {"GetAlpha unknown", [&] { return XRD_Layer_GetAlpha(h, 99); }, -1},
        {"GetThumbSize text", [&] { return XRD_Layer_GetThumbSize(h, 2, &w, &ht) * 100000 + w * 1000 + ht; }, 256256},
        {"GetThumbSize image", [&] { return XRD_Layer_GetThumbSize(h, 3, &w, &ht) * 100000 + w * 1000 + ht; }, 256256},
        {"GetThumbSize of the mask", [&] { return XRD_Layer_GetThumbSize(h, 9, &w, &ht) * 100000 + w * 1000 + ht; },
         256256},
        {"GetThumbSize unknown", [&] { return XRD_Layer_GetThumbSize(h, 99, &w, &ht); }, -1},
        {"GetThumbData paint", [&] { return XRD_Layer_GetThumbData(h, 1, thumb.data()); }, 0},
        {"GetThumbData image", [&] { return XRD_Layer_GetThumbData(h, 3, thumb.data()); }, 0},
        {"GetThumbData of the mask", [&] { return XRD_Layer_GetThumbData(h, 9, thumb.data()); }, 0},
        {"GetThumbData unknown", [&] { return XRD_Layer_GetThumbData(h, 99, thumb.data()); }, -1},
        {"GetThumbData without a buffer", [&] { return XRD_Layer_GetThumbData(h, 1, nullptr); }, -1},
        {"GetSelectionMaskID names the mask row", [&] { return XRD_GetSelectionMaskID(h); }, 9},
        {"GetLimited paint", [&] { return limited(1); }, 64128128},
        {"GetLimited image", [&] { return limited(3); }, 128064128},
        {"GetLimited paint without a rect", [&] { return limited(5); }, 0},
        {"GetLimited of the mask", [&] { return limited(9); }, 0},
        {"GetLimited unknown", [&] { return limited(99); }, 0},
        {"GetImageFiltersCount paint", [&] { return XRD_Layer_GetImageFiltersCount(h, 5); }, 0},
        {"GetImageFiltersCount image", [&] { return XRD_Layer_GetImageFiltersCount(h, 3); }, 0},
        {"GetImageFiltersCount of the mask", [&] { return XRD_Layer_GetImageFiltersCount(h, 9); }, 0},
        {"GetImageFiltersCount unknown", [&] { return XRD_Layer_GetImageFiltersCount(h, 99); }, -1},
        {"GetFilterName image out of range", [&] { return int(emptyName(3, 0)); }, 1},
        {"GetFilterName of the mask out of range", [&] { return int(emptyName(9, 0)); }, 1},
        {"GetFilterName unknown", [&] { return int(emptyName(99, 0)); }, 1},
        {"GetFilterParam image out of range is zero", [&] { return int(zeroParam(3)); }, 1},
        {"GetFilterParam of the mask out of range is zero", [&] { return int(zeroParam(9)); }, 1},
        {"GetFilterParam unknown", [&] { return XRD_Layer_GetFilterParam(h, 99, 0, 0).nValue; }, -1},
        {"GetBoundRect paint", [&] { return XRD_GetBoundRect(h, 1, &x, &y, &w, &ht) + x * 1000 + y; }, 67132},
        {"GetBoundRect image is its rect moved", [&] { return bound(3); }, 1357200 + 128},
        {"GetBoundRect of an empty mask is one cell", [&] { return bound(9); }, 128},
        {"GetBoundRect unknown", [&] { return XRD_GetBoundRect(h, 99, &x, &y, &w, &ht) + x + y + w + ht; }, 0},
        {"GetText text", [&] { return XRD_LayerText_GetText(h, 2, text, 5); }, 8},
        {"GetText paint", [&] { return XRD_LayerText_GetText(h, 1, text, 15); }, 2},
        {"GetText image", [&] { return XRD_LayerText_GetText(h, 3, text, 15) * 10 + (text[1] == '2'); }, 21},
        {"GetText of the mask", [&] { return XRD_LayerText_GetText(h, 9, text, 15) * 10 + (text[1] == '2'); }, 21},
        {"GetText unknown", [&] { return XRD_LayerText_GetText(h, 99, nullptr, 0); }, 2},
        {"GetFont paint", [&] { return int(emptyFont(1)); }, 1},
        {"GetFont image", [&] { return int(emptyFont(3)); }, 1},
        {"GetFont of the mask", [&] { return int(emptyFont(9)); }, 1},
        {"GetFont unknown", [&] { return int(emptyFont(99)); }, 1},
        {"GetDrawingTextFormat paint", [&] { return int(zeroFormat(1)); }, 1},
        {"GetDrawingTextFormat image", [&] { return int(zeroFormat(3)); }, 1},
        {"GetDrawingTextFormat of the mask", [&] { return int(zeroFormat(9)); }, 1},
        {"GetDrawingTextFormat unknown", [&] { return int(zeroFormat(99)); }, 1},
        {"SetShowBezier paint", [&] { return XRD_LayerText_SetShowBezier(h, 5, 1); }, -2},
        {"SetShowBezier image", [&] { return XRD_LayerText_SetShowBezier(h, 3, 1); }, -2},
        {"SetShowBezier of the mask", [&] { return XRD_LayerText_SetShowBezier(h, 9, 1); }, -2},
        {"SetShowBezier unknown", [&] { return XRD_LayerText_SetShowBezier(h, 99, 1); }, -1},
        {"GetCellBuffer image, empty cell read-only", [&] { return int(cell(3, 2, 1, 1)); }, 0},
        {"GetCellBuffer image, writable", [&] { return int(cell(3, 2, 1, 0)); }, 1},
        {"GetCellBuffer image, the cell now held", [&] { return int(cell(3, 2, 1, 1)); }, 1},
        {"GetCellBuffer of the mask, writable", [&] { return int(cell(9, 0, 0, 0)); }, 1},
        {"GetCellBuffer text", [&] { return int(cell(2, 0, 0, 0)); }, 0},
        {"GetCellBuffer unknown", [&] { return int(cell(99, 0, 0, 0)); }, 0},
        {"UpdateCell image", [&] { return XRD_Layer_UpdateCell(h, 3, 2, 1, 0); }, 0},
        {"UpdateCell of the mask", [&] { return XRD_Layer_UpdateCell(h, 9, 0, 0, 0); }, 0},
        {"UpdateCell of a cell without data", [&] { return XRD_Layer_UpdateCell(h, 5, 0, 0, 0); }, -1},
        {"UpdateCell text", [&] { return XRD_Layer_UpdateCell(h, 2, 0, 0, 0); }, -2},
        {"UpdateCell unknown", [&] { return XRD_Layer_UpdateCell(h, 99, 0, 0, 0); }, -1},
        {"SaveCellInfo image", [&] { return XRD_Layer_SaveCellInfo(h, 3, 2, 1); }, 0},
        {"SaveCellInfo of the mask", [&] { return XRD_Layer_SaveCellInfo(h, 9, 0, 0); }, 0},
        {"SaveCellInfo of a cell without data", [&] { return XRD_Layer_SaveCellInfo(h, 5, 0, 0); }, -1},
        {"SaveCellInfo text", [&] { return XRD_Layer_SaveCellInfo(h, 2, 0, 0); }, -2},
        {"SaveCellInfo unknown", [&] { return XRD_Layer_SaveCellInfo(h, 99, 0, 0); }, -1},
        {"SetCellsColor paint", [&] { return XRD_SetCellsColor(h, 5, 4, 4, 0xFF0000FFu, 1, 1); }, 0},
        {"SetCellsColor image is not a paint layer", [&] { return XRD_SetCellsColor(h, 3, 0, 0, 0xFF0000FFu, 1, 1); },
         -2},
        {"SetCellsColor of the mask", [&] { return XRD_SetCellsColor(h, 9, 0, 0, 0xFF0000FFu, 1, 1); }, -2},
        {"SetCellsColor text", [&] { return XRD_SetCellsColor(h, 2, 0, 0, 0xFF0000FFu, 1, 1); }, -2},
        {"SetCellsColor unknown", [&] { return XRD_SetCellsColor(h, 99, 0, 0, 0xFF0000FFu, 1, 1); }, -1},
        {"null handle", [&] { return XRD_Layer_GetType(nullptr, 1); }, -1},
    };
    for (const Case& c : table)
        EXPECT_EQ(c.run(), c.expected) << c.query;

    // The table checked mostly lengths, so the text itself is read again here. For a layer that is
    // not text the query writes its error code as a string: "-2" for the wrong kind and "-1" for
    // an unknown id, hence the length 2 in the table.
    XRD_LayerText_GetText(h, 2, text, 5);
    EXPECT_STREQ(text, "query") << "at most maxLength bytes and a terminator";
    XRD_LayerText_GetText(h, 1, text, 15);
    EXPECT_STREQ(text, "-2");
    XRD_LayerText_GetText(h, 99, text, 15);
    EXPECT_STREQ(text, "-1");
    EXPECT_NE(thumb[0], 0xAB) << "the thumbnail was copied";

    // Layer 5 exists but its chain is empty, so filter index 3 is out of range and gives zero, not
    // the -1 of an unknown layer.
    EXPECT_EQ(XRD_Layer_GetFilterParam(h, 5, 3, 0).nValue, 0);
    EXPECT_EQ(XRD_LayerText_GetFont(h, 2, font, &size, &style), 0);
    EXPECT_STRNE(font, "") << "a text layer's font";

    // The union over all layers but the mask: the paint layers' cells and limit, the image's rect and the
    // text's base line box.
    XRD_GetBoundRect(h, -1, &x, &y, &w, &ht);
    // The size of the text box depends on the font in use, so it is taken from the canvas and not
    // written as a number.
    const XR_RECT text2 = h->canvas->GetBoundRect(2);
    EXPECT_EQ(x, std::min(text2.left, 0));
    EXPECT_EQ(y, std::min(text2.top, 0));
    // The image reaches furthest right among the fixed rects: 128 + 7 + 64 = 199, against 64 + 3 +
    // 64 = 131 for layer 1.
    EXPECT_EQ(x + w, std::max(text2.left + text2.width, 199));
    // Layer 1 reaches furthest down among them: 128 + 4 + 64 = 196, against 64 + 8 + 64 = 136 for
    // the image.
    EXPECT_EQ(y + ht, std::max(text2.top + text2.height, 196));
    // Queries log nothing.
    h->canvas->GetDatabase()->WaitFinfishSaving();
    // The two rows are the events the document was written with. The table also ran UpdateCell,
    // SaveCellInfo and SetCellsColor, so this shows that those calls add no event by themselves
    // either.
    EXPECT_EQ(tavrin::test::RawDb(path).Count("EventDataInfo"), 2);
    XRD_CloseDatabase(h);
}

TEST_F(LayerQueries, FiltersAreAddedChangedAndRemovedWithOneEventEachAndUndoRedoAndReopen)
{
    const std::string path = Document("filters.trdb", tavrin::test::LayerRow(1, 1.0, 1) +
                                                          EventRow(1, EVENT_LAYER_ADDED, 1, "") +
                                                          EventRow(2, EVENT_BRUSH_CREATED, 0, "brush"));
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    // The serial form of a chain without filters. It is the "from" text of the first event and the
    // state the last undo must return to.
    const std::string empty = SerialStringAlgorithms({});
    EXPECT_EQ(XRD_Layer_AddImageFilter(h, 1, "NoSuchFilter"), -1);
    EXPECT_EQ(XRD_Layer_AddImageFilter(h, 99, "Negative"), -1);
    EXPECT_EQ(XRD_Layer_AddImageFilter(h, 1, nullptr), -1);
    EXPECT_TRUE(ChainEvents(h, path).empty()) << "refused adds log nothing";

    // The serial string is captured after each successful step, and these snapshots serve below as
    // the expected event texts and as the states for undo, redo and reopening. The adds are
    // asserted because the later calls address the filters by index: Negative at 0, Brightness at
    // 1.
    ASSERT_EQ(XRD_Layer_AddImageFilter(h, 1, "Negative"), 0);
    const std::string negative = h->canvas->GetLayerFromLayerID(1)->GetImgFiltersSerialString();
    ASSERT_EQ(XRD_Layer_AddImageFilter(h, 1, "Brightness"), 0);
    const std::string both = h->canvas->GetLayerFromLayerID(1)->GetImgFiltersSerialString();
    EXPECT_EQ(Filters(h, 1), (std::vector<std::string>{"Negative", "Brightness"}));
    // A slider drag: live changes, then one recorded release.
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
        EXPECT_EQ(XRD_Layer_SetFilterParam(h, 1, 1, 0, Number(v), 0), 0);
    EXPECT_EQ(XRD_Layer_GetFilterParam(h, 1, 1, 0).fValue, 0.5f) << "the hidden opacity is skipped";
    // The last argument 1 records the change, where the drag above passed 0. The event must lead
    // from the chain as last recorded, with the parameter at 0, and not from the live 0.5;
    // otherwise undo would stop at a value that was never recorded.
    EXPECT_EQ(XRD_Layer_SetFilterParam(h, 1, 1, 0, Number(0.25f), 1), 0);
    const std::string changed = h->canvas->GetLayerFromLayerID(1)->GetImgFiltersSerialString();
    // With two filters the valid indices are 0 and 1, so index 2 is refused here and in the
    // removal below. These refusals ask for recording too, and the event list must still show no
    // trace of them.
    EXPECT_EQ(XRD_Layer_SetFilterParam(h, 1, 2, 0, Number(1), 1), -1);
    EXPECT_EQ(XRD_Layer_SetFilterParam(h, 99, 0, 0, Number(1), 1), -1);
    EXPECT_EQ(XRD_Layer_RemoveImageFilter(h, 1, 2), -1);
    EXPECT_EQ(XRD_Layer_RemoveImageFilter(h, 99, 0), -1);
    // Removing index 0 moves Brightness down from index 1 to 0. That is why its parameter is read
    // at filter 1 after the first undo but at filter 0 once the document is opened again.
    ASSERT_EQ(XRD_Layer_RemoveImageFilter(h, 1, 0), 0);
    const std::string removed = h->canvas->GetLayerFromLayerID(1)->GetImgFiltersSerialString();
    EXPECT_EQ(Filters(h, 1), (std::vector<std::string>{"Brightness"}));

    // Pairs of new chain and previous chain. Two adds, one recorded change and one removal make
    // four events, and the "from" of each is the "to" of the one before; the five live changes and
    // the refused calls have none.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {negative, empty}, {both, negative}, {changed, both}, {removed, changed}};
    EXPECT_EQ(ChainEvents(h, path), expected);

    // Looks the layer up again on each call, so no pointer is kept across an undo or redo.
    auto chain = [&] { return h->canvas->GetLayerFromLayerID(1)->GetImgFiltersSerialString(); };
    // Four undos walk back through the snapshots: the removal, the change to 0.25, the Brightness
    // filter, then Negative. After the second one the parameter is 0, the value before the drag
    // began.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(chain(), changed);
    EXPECT_EQ(XRD_Layer_GetFilterParam(h, 1, 1, 0).fValue, 0.25f);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(chain(), both);
    EXPECT_EQ(XRD_Layer_GetFilterParam(h, 1, 1, 0).fValue, 0.0f);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(chain(), negative);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(chain(), empty);
    // Redo visits the same states forwards. The last saved string has to move along with the live
    // chain, because a stale one would no longer describe the state that the next recorded change
    // starts from.
    for (const std::string& next : {negative, both, changed, removed}) {
        ASSERT_EQ(XRD_RedoStroke(h), 0);
        EXPECT_EQ(chain(), next);
        EXPECT_EQ(h->canvas->GetLayerFromLayerID(1)->GetLastSavedImgFiltersSerialString(), next);
    }
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    XRD_CloseDatabase(h);

    // The first handle is closed by now, so the chain and the 0.25 found here come from the stored
    // document and not from the earlier canvas.
    TRContext* again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->canvas->GetLayerFromLayerID(1)->GetImgFiltersSerialString(), removed);
    EXPECT_EQ(XRD_Layer_GetFilterParam(again, 1, 0, 0).fValue, 0.25f);
    XRD_CloseDatabase(again);
}

TEST_F(LayerQueries, ADisplayedTextLayerIsDrawnThroughItsFilter)
{
    // The font event comes before the text event, and the layer is visible at full opacity. The
    // text only has to put enough covered pixels on the screen for the comparison below.
    const std::string path =
        Document("shown.trdb", TypedLayerRow(2, TEXT_LAYER, 1.0, 1) + EventRow(1, EVENT_TEXT_FONT, 2, m_font, "", 64) +
                                   EventRow(2, EVENT_TEXT, 2, "Negative"));
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    // The unfiltered frame is taken first and serves as the reference; the filter is the one thing
    // changed between the two frames.
    const std::vector<unsigned char> plain = Shown(h);
    ASSERT_EQ(XRD_Layer_AddImageFilter(h, 2, "Negative"), 0);
    const std::vector<unsigned char> filtered = Shown(h);
    // Negative on premultiplied colour: each channel becomes alpha minus the channel, alpha stays.
    int covered = 0, worst = 0;
    // A pixel with alpha 200 and red 50 must come out with red 150 and alpha still 200. A fully
    // transparent pixel must stay all zero, so a filter that spilled into the background would be
    // caught as well. The largest deviation over all channels is kept.
    for (size_t i = 0; i < plain.size(); i += 4) {
        const int a = plain[i + 3];
        covered += a != 0;
        worst = std::max(worst, std::abs(int(filtered[i + 3]) - a));
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(filtered[i + k]) - (a - int(plain[i + k]))));
    }
    // An empty frame would satisfy the comparison, since zeros map to zeros, so a minimum number
    // of covered pixels is required.
    EXPECT_GT(covered, 200);
    // A difference of up to 2 steps per channel is accepted as rounding on the way through the
    // filter and the display.
    EXPECT_LE(worst, 2) << "active " << XRD_Layer_GetActive(h) << " mask " << XRD_GetSelectionMaskID(h) << " count " << XRD_Layer_GetCount(h);
    XRD_CloseDatabase(h);
}

TEST_F(LayerQueries, AThumbnailShowsThePaintLayersCellsScaledBottomRowFirst)
{
    const std::string path = Document("thumb.trdb", tavrin::test::LayerRow(1, 1.0, 1));
    {
        // One opaque red cell at the canvas's top left.
        std::vector<unsigned char> cell(64 * 64 * 4);
        // Sets red and alpha to 255 and leaves green and blue at the zeros the vector was created
        // with.
        for (size_t i = 0; i < cell.size(); i += 4)
            cell[i] = 255, cell[i + 3] = 255;
        // The cell is written through a temporary that ends with this statement, before the canvas
        // opens the same file.
        tavrin::test::RawDb(path).InsertCell(1, 0, 0, 1, cell);
    }
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    int w = 0, ht = 0;
    // The size is asserted because the lookup below has 256 as row length and 255 as last row
    // built in; with other dimensions it would read the wrong pixels or run past the buffer.
    ASSERT_EQ(XRD_Layer_GetThumbSize(h, 1, &w, &ht), 0);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(ht, 256);
    // Filled with 0xAB so that an alpha of 0 found later was written by the query and is not just
    // an untouched byte.
    std::vector<unsigned char> thumb(size_t(w) * ht * 4, 0xAB);
    ASSERT_EQ(XRD_Layer_GetThumbData(h, 1, thumb.data()), 0);
    // The data starts with the bottom row, so a row counted from the top is mirrored: (8, 8) is in
    // stored row 247, at byte (247 * 256 + 8) * 4 = 252960. With the rows the other way round this
    // probe would miss the red cell.
    auto at = [&](int x, int yFromTop) { return &thumb[(size_t(255 - yFromTop) * 256 + x) * 4]; };
    // The 64-pixel cell of a 1024-pixel view is 16 thumbnail pixels.
    EXPECT_EQ(at(8, 8)[0], 255);
    EXPECT_EQ(at(8, 8)[3], 255);
    // Columns and rows from 16 on lie outside the cell. The probes to its right, below it and far
    // off along the diagonal must be transparent, which a wrong scale or a repeated cell would
    // break.
    EXPECT_EQ(at(40, 8)[3], 0);
    EXPECT_EQ(at(8, 40)[3], 0);
    EXPECT_EQ(at(200, 200)[3], 0);
    XRD_CloseDatabase(h);
}

} // namespace
