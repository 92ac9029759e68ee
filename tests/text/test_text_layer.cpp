// Text layers: the look a new layer starts with and its bound rect, the record flag of its format, the refresh
// protocol, the fallback font, loading a document's text-layer rows (an active text layer opens active), and
// the text, font and format edits through the exports with their undo, redo and reopening. Documents are
// written by raw SQL; pixels are read back from the canvas's textures.
#include "TextDocuments.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CPaintCanvas.h"
#include "CRenderFont.h"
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

#include <cstring>
#include <string>
#include <vector>

using texttest::EventRow;
using texttest::TypedLayerRow;

namespace {

// Stands in for the callback that opening a document requires, ignoring both arguments and
// answering 0.
int NoCallback(int, int) { return 0; }

// Canvas, view and render targets share this one side, so a texture pixel and a canvas coordinate
// match one to one. The coverage arithmetic depends on that.
constexpr int kSide = 1024;

// Compares raw bytes, so floats must match bit for bit and any padding counts too. Formats under
// comparison should start as copies of a complete format, as the tests do with the default one.
bool SameFormat(const DRAWING_TEXT_FORMAT& a, const DRAWING_TEXT_FORMAT& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<unsigned char> Pixels(CDisplayTexture* texture)
{
    // The cast comes first so that the product is computed in size_t. Four bytes per pixel make
    // 1024 * 1024 * 4 = 4194304 bytes for a full canvas.
    std::vector<unsigned char> rgba(size_t(texture->GetWidth()) * texture->GetHeight() * 4);
    texture->GetPixelData(rgba.data());
    return rgba;
}

// Pixels with any alpha and their box in canvas coordinates (the view is the canvas at (0, 0)).
struct Coverage {
    int count = 0;
    // The box starts inside out, so the first covered pixel sets all four edges. With a count of 0
    // it stays that way, so check the count before using the edges.
    int left = kSide, top = kSide, right = -1, bottom = -1;
};

// Expects exactly kSide by kSide RGBA pixels. The indexes come from kSide and not from the
// vector's size, so a smaller buffer would be read past its end.
Coverage CoverageOf(const std::vector<unsigned char>& rgba)
{
    Coverage c;
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x)
            if (rgba[(size_t(row) * kSide + x) * 4 + 3] != 0) {
                // Texture rows run from the bottom up while canvas y runs down, so row 0 becomes y
                // 1023 and row 1023 becomes y 0.
                const int y = kSide - 1 - row;
                ++c.count;
                c.left = std::min(c.left, x), c.right = std::max(c.right, x);
                c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
            }
    return c;
}

// Shared ground for the tests: a GL context from the base class, a temporary directory for
// documents and the file of a real font. Some tests build a CTextLayer directly, others go through
// the exported functions on an opened document.
class TextLayerTest : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before going on.
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        // The tests need the path of a font file, not a family name, because they compare it with
        // the path that layers and event rows report.
        m_font = MatchFontFile("DejaVu Sans");
        ASSERT_FALSE(m_font.empty()) << "fontconfig finds no DejaVu Sans";
    }

    std::string Document(const std::string& name, const std::string& sql)
    {
        return tavrin::test::MakeDocument(m_dir, name, sql);
    }

    // Builds a visible, opaque text layer record, with the fields not named here zeroed. The
    // default limit of zero size stands for no limit, so the bound rect then comes from the base
    // line.
    static tr_layer_info Row(int id, int ox, int oy, XR_RECT limit = {0, 0, 0, 0})
    {
        tr_layer_info row{};
        row.layerID = id;
        row.layerType = TEXT_LAYER;
        row.dOrder = 1.0;
        row.bVisible = 1;
        row.nAlpha = 255;
        row.nOffsetX = ox;
        row.nOffsetY = oy;
        row.nLeft = limit.left, row.nTop = limit.top, row.nWidth = limit.width, row.nHeight = limit.height;
        return row;
    }

    // Opens through the export, as the application does.
    TRContext* Open(const std::string& path)
    {
        // The two zeros and four equal sides put the view over the whole canvas at its origin,
        // which is what CoverageOf assumes.
        return XRD_OpenDatabaseAndTable2(path.c_str(), NoCallback, 0, 0, kSide, kSide, kSide, kSide);
    }

    static CPaintCanvas* Canvas(TRContext* h) { return h->canvas; }

    // Refreshes every layer and reads the active layer's group texture.
    static std::vector<unsigned char> Shown(TRContext* h)
    {
        // The refresh must be started and then waited for before the texture is read, otherwise
        // the pixels could predate the last edit. Callers use this while the text layer is the
        // active one.
        XRD_StartRefreshing(h);
        XRD_WaitRefreshed2(h);
        return Pixels(Canvas(h)->GetActiveTexture());
    }

    static std::string Text(TRContext* h, int id)
    {
        // The first call has no buffer and only asks for the length. For "first" that is 5, so 6
        // bytes are allocated, the second call fills them and the resize drops the spare one. A
        // negative result ends as an empty string.
        const int n = XRD_LayerText_GetText(h, id, nullptr, 0);
        std::string text(size_t(std::max(n, 0)) + 1, '\0');
        XRD_LayerText_GetText(h, id, text.data(), n);
        text.resize(size_t(std::max(n, 0)));
        return text;
    }

    static std::vector<std::vector<std::string>> Events(TRContext* h, const std::string& path, int eventClass)
    {
        // Edits are saved in the background, so the queue has to drain before a second connection
        // reads the file. Otherwise the newest rows could be absent.
        Canvas(h)->GetDatabase()->WaitFinfishSaving();
        tavrin::test::RawDb db(path);
        // The column order fixes the indexes used by the tests: 0 is the new value, 1 the previous
        // one and 2 to 6 are Para1 to Para5. For a font event, 2 is the layer, 3 the new size and
        // 5 the old size.
        auto rows = db.Rows("SELECT FileName, FileNameFrom, Para1, Para2, Para3, Para4, Para5 FROM EventDataInfo "
                            "WHERE EventClass = " + std::to_string(eventClass) + " ORDER BY EventIndex");
        // Texts come back as "text:<value>".
        for (auto& row : rows)
            for (std::string& value : row)
                if (value.rfind("text:", 0) == 0)
                    value.erase(0, 5);
        return rows;
    }

    tavrin::test::TempDir m_dir;
    std::string m_font;
    XR_RECT m_view{0, 0, kSide, kSide};
};

TEST_F(TextLayerTest, ANewLayerHasTheDefaultLookAndABoundRectFromItsBaseLine)
{
    struct Case {
        const char* name;
        int ox, oy;
        XR_RECT limit;
        XR_RECT bound;
    };
    // The base line box is (-128, -64, 1024, 256), and the offset moves it: -128 + 100 = -28 and
    // -64 + 50 = -14. A limit replaces that box and moves likewise, 10 + 5 = 15 and 20 + 5 = 25. A
    // limit with width 0 is ignored even though its height is 40.
    const Case table[] = {
        {"no offset", 0, 0, {0, 0, 0, 0}, {-128, -64, 1024, 256}},
        {"offset (100, 50)", 100, 50, {0, 0, 0, 0}, {-28, -14, 1024, 256}},
        {"limit of zero size", 0, 0, {10, 20, 0, 40}, {-128, -64, 1024, 256}},
        {"limit moved by the offset", 5, 5, {10, 20, 30, 40}, {15, 25, 30, 40}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const tr_layer_info row = Row(7, c.ox, c.oy, c.limit);
        // The three null pointers leave the layer without a document around it, so what follows is
        // the layer's own initial state.
        CTextLayer layer(&row, m_view, nullptr, nullptr, nullptr, -1);
        const XR_RECT b = layer.GetBoundRect();
        EXPECT_EQ(b.left, c.bound.left);
        EXPECT_EQ(b.top, c.bound.top);
        EXPECT_EQ(b.width, c.bound.width);
        EXPECT_EQ(b.height, c.bound.height);
        EXPECT_TRUE(SameFormat(*layer.GetDrawngTextFormat(), DefaultDrawingTextFormat()));
        EXPECT_TRUE(SameFormat(*layer.GetLastSavedDrawngTextFormat(), DefaultDrawingTextFormat()));
        EXPECT_EQ(layer.GetText(), "");
        std::string path;
        // The map starts at -1 so that the 0 expected below must have been written by GetFont.
        int size = 0, map = -1;
        layer.GetFont(path, size, map);
        EXPECT_EQ(path, CRenderFont::kFallbackFontPath);
        EXPECT_EQ(size, 72);
        EXPECT_EQ(map, 0);
        // A new layer counts as refreshed, so it draws nothing until SetNeedRefresh is called.
        EXPECT_EQ(layer.GetStatus(), LAYER_REFRESHED);
    }
    // The loop compares layers with this same function, so a changed default would pass there.
    // These literal values catch it.
    EXPECT_EQ(DefaultDrawingTextFormat().FontColor, 0xff208060u);
    EXPECT_EQ(DefaultDrawingTextFormat().BPx3, 800.0f);
    EXPECT_EQ(DefaultDrawingTextFormat().LineW, 400);
}

TEST_F(TextLayerTest, TheRecordFlagDecidesWhetherTheLastRecordedFormatFollows)
{
    const tr_layer_info row = Row(7, 0, 0);
    CTextLayer layer(&row, m_view, nullptr, nullptr, nullptr, -1);
    DRAWING_TEXT_FORMAT f = DefaultDrawingTextFormat();
    f.FontColor = 0xff0000ffu;
    f.TextStyleIndex = 11;
    // Without the flag only the current format changes. The last saved one stays, so it can still
    // serve as the previous value of a later recorded edit.
    EXPECT_EQ(layer.SetDrawingTextFormat(&f, false), 0);
    EXPECT_TRUE(SameFormat(*layer.GetDrawngTextFormat(), f));
    EXPECT_TRUE(SameFormat(*layer.GetLastSavedDrawngTextFormat(), DefaultDrawingTextFormat()));
    // The format is already current, yet the recorded copy must still catch up when the flag is
    // set.
    EXPECT_EQ(layer.SetDrawingTextFormat(&f, true), 0);
    EXPECT_TRUE(SameFormat(*layer.GetLastSavedDrawngTextFormat(), f));
    // A null format is refused with -1, whatever the flag says.
    EXPECT_EQ(layer.SetDrawingTextFormat(nullptr, true), -1);
}

TEST_F(TextLayerTest, ARefreshDrawsOnceAndAHiddenLayerOnlySetsItsFilterAndStatus)
{
    const tr_layer_info row = Row(7, 0, 0);
    CTextLayer layer(&row, m_view, nullptr, nullptr, nullptr, -1);
    ASSERT_EQ(layer.SetFont(m_font, 48, 0), 0);
    layer.SetText("Tavrin");
    CDisplayTexture target(kSide, kSide);
    target.ClearFBO(0, 0, 0, 0);
    EXPECT_EQ(layer.UpdateInfoToTexture(&target, false), -1) << "a new layer is refreshed";
    layer.SetNeedRefresh();
    // One request gives one draw: the call that finishes it reports LAYER_JUST_FINISHED, and the
    // next finds nothing to do and returns -1.
    EXPECT_EQ(layer.UpdateInfoToTexture(&target, false), LAYER_JUST_FINISHED);
    EXPECT_EQ(layer.UpdateInfoToTexture(&target, false), -1);
    const Coverage drawn = CoverageOf(Pixels(&target));
    ASSERT_GT(drawn.count, 100);
    // The bound rect became the drawn text's extent.
    const XR_RECT b = layer.GetBoundRect();
    // Antialiased edges may spill over the reported rect, so each side gets one pixel of
    // tolerance.
    EXPECT_LE(b.left, drawn.left + 1);
    EXPECT_LE(b.top, drawn.top + 1);
    EXPECT_GE(b.left + b.width, drawn.right - 1);
    EXPECT_GE(b.top + b.height, drawn.bottom - 1);
    EXPECT_LT(b.width, 1024) << "no longer the base line box";

    // The earlier glyphs must be wiped first, or the zero coverage expected below could not show
    // that the hidden layer drew nothing.
    target.ClearFBO(0, 0, 0, 0);
    layer.SetVisible(false);
    layer.SetNeedRefresh();
    // A hidden layer still completes the request and becomes refreshed, so a caller waiting for it
    // does not wait forever.
    EXPECT_EQ(layer.UpdateInfoToTexture(&target, false), LAYER_JUST_FINISHED);
    EXPECT_EQ(layer.GetStatus(), LAYER_REFRESHED);
    EXPECT_EQ(CoverageOf(Pixels(&target)).count, 0);

    // Cleared text draws nothing.
    layer.SetVisible(true);
    // The layer was made visible again first, so the empty result below is due to the missing text
    // and not to the layer being hidden.
    EXPECT_EQ(layer.Clear(&target, 0), 0);
    EXPECT_EQ(layer.GetText(), "");
    layer.SetNeedRefresh();
    EXPECT_EQ(layer.WaitForRefreshed(&target), 0);
    EXPECT_EQ(layer.GetStatus(), LAYER_REFRESHED);
    EXPECT_EQ(CoverageOf(Pixels(&target)).count, 0);
}

TEST_F(TextLayerTest, AnUnopenableFontFallsBackToTheDefaultFontsMatch)
{
    const tr_layer_info row = Row(7, 0, 0);
    CTextLayer layer(&row, m_view, nullptr, nullptr, nullptr, -1);
    // SetFont reports success for a file that does not exist. The layer then takes the fallback
    // font's path but keeps the requested size of 40.
    EXPECT_EQ(layer.SetFont(m_dir.file("no-such-font.ttf"), 40, 0), 0);
    ASSERT_NE(layer.GetRenderFont(), nullptr);
    // The file really opened is the match for the fallback path, which need not be that path
    // itself. GetFont below reports the unmatched fallback path.
    EXPECT_EQ(layer.GetRenderFont()->GetOpenedFile(), MatchFontFile(CRenderFont::kFallbackFontPath));
    std::string path;
    int size = 0, map = 0;
    layer.GetFont(path, size, map);
    EXPECT_EQ(path, CRenderFont::kFallbackFontPath);
    EXPECT_EQ(size, 40);
}

TEST_F(TextLayerTest, AnActiveTextLayerOfADocumentOpensActiveWithItsRecordedLook)
{
    DRAWING_TEXT_FORMAT f = DefaultDrawingTextFormat();
    // Red sits in the lowest byte and alpha in the highest, so 0xff0000ff is opaque red. The pixel
    // check at the end relies on this.
    f.FontColor = 0xff0000ffu;
    // Equal y values for all four points make the base line flat at y = 300.
    f.BPy0 = f.BPy1 = f.BPy2 = f.BPy3 = 300.0f;
    // Layer 1 is an inactive paint layer and layer 2 the active text layer. The three events hold
    // its font at size 60, its text and its format, each with the value it replaced.
    const std::string path =
        Document("text.trdb", tavrin::test::LayerRow(1, 1.0, 0) + TypedLayerRow(2, TEXT_LAYER, 2.0, 1) +
                                  EventRow(1, EVENT_TEXT_FONT, 2, m_font, "", 60, 0, 72, 0) +
                                  EventRow(2, EVENT_TEXT, 2, "Hello, layer", "") +
                                  EventRow(3, EVENT_TEXT_FORMAT, 2, SerialStringDrawingTextFormat(f),
                                           SerialStringDrawingTextFormat(DefaultDrawingTextFormat())));
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(XRD_Layer_GetCount(h), 2) << "no paint layer was added for want of an active one";
    EXPECT_EQ(XRD_Layer_GetActive(h), 2);
    EXPECT_EQ(XRD_Layer_GetType(h, 2), TEXT_LAYER);
    EXPECT_EQ(Text(h, 2), "Hello, layer");
    char font[XRD_TEXT_BUFFER_SIZE];
    int size = 0, style = -1;
    EXPECT_EQ(XRD_LayerText_GetFont(h, 2, font, &size, &style), 0);
    EXPECT_EQ(std::string(font), m_font);
    EXPECT_EQ(size, 60);
    EXPECT_EQ(style, 0);
    EXPECT_TRUE(SameFormat(XRD_LayerText_GetDrawingTextFormat(h, 2), f));

    // Glyphs in the format's colour, on its base line, inside the reported bound rect.
    const std::vector<unsigned char> shown = Shown(h);
    const Coverage c = CoverageOf(shown);
    ASSERT_GT(c.count, 200);
    int x = 0, y = 0, w = 0, ht = 0;
    EXPECT_EQ(XRD_GetBoundRect(h, 2, &x, &y, &w, &ht), 0);
    EXPECT_GE(c.left, x - 1);
    EXPECT_GE(c.top, y - 1);
    EXPECT_LE(c.right, x + w + 1);
    EXPECT_LE(c.bottom, y + ht + 1);
    // With a flat base line at 300 and a font size of 60, the glyphs should reach into the band
    // from 300 - 60 = 240 to 300. The two checks ask that the drawn box overlaps it.
    EXPECT_LT(c.top, 300);
    EXPECT_GT(c.bottom, 240);
    bool red = false;
    // Edge pixels are only partly covered and may hold blended values, so one fully opaque, pure
    // red pixel is enough.
    for (size_t i = 0; i < shown.size(); i += 4)
        red = red || (shown[i + 3] == 255 && shown[i] == 255 && shown[i + 1] == 0 && shown[i + 2] == 0);
    EXPECT_TRUE(red) << "fully covered pixels take the font colour";
    XRD_CloseDatabase(h);
}

TEST_F(TextLayerTest, TextFontAndFormatEditsUndoRedoAndReopenWithTheSameGlyphs)
{
    // The two seeded events are not text edits, so the queries by class below count only what this
    // test adds.
    const std::string path = Document("edits.trdb", tavrin::test::LayerRow(1, 1.0, 0) +
                                                        TypedLayerRow(2, TEXT_LAYER, 2.0, 1) +
                                                        EventRow(1, EVENT_LAYER_ADDED, 1, "") +
                                                        EventRow(2, EVENT_BRUSH_CREATED, 0, "brush"));
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    // The five calls leave four history steps: the font, "first", "second" and the recorded
    // format. The undo and redo sequences below count on exactly these.
    EXPECT_EQ(XRD_LayerText_SetFont(h, 2, m_font.c_str(), 50, 0), 0);
    EXPECT_EQ(XRD_LayerText_SetText(h, 2, "first"), 0);
    EXPECT_EQ(XRD_LayerText_SetText(h, 2, "second"), 0);
    DRAWING_TEXT_FORMAT f = DefaultDrawingTextFormat();
    f.FontColor = 0xffff0000u;
    f.bEdge = 1;
    // The same format is set twice, first unrecorded. The logged event must still name the default
    // as its previous value, so the unrecorded change must not move the last saved format.
    EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(h, 2, &f, 0), 0) << "not recorded";
    EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(h, 2, &f, 1), 0);

    const auto fonts = Events(h, path, EVENT_TEXT_FONT);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0][0], m_font);
    EXPECT_EQ(fonts[0][1], CRenderFont::kFallbackFontPath);
    EXPECT_EQ(fonts[0][2], "2");
    EXPECT_EQ(fonts[0][3], "50");
    EXPECT_EQ(fonts[0][5], "72");
    const auto texts = Events(h, path, EVENT_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    // The second text event carries the text it replaced, which is what an undo needs to restore
    // "first".
    EXPECT_EQ(texts[1][0], "second");
    EXPECT_EQ(texts[1][1], "first");
    const auto formats = Events(h, path, EVENT_TEXT_FORMAT);
    ASSERT_EQ(formats.size(), 1u) << "only the recorded format change is logged";
    EXPECT_EQ(formats[0][0], SerialStringDrawingTextFormat(f));
    EXPECT_EQ(formats[0][1], SerialStringDrawingTextFormat(DefaultDrawingTextFormat()));
    // These pixels are the reference for both the redo and the reopened document.
    const std::vector<unsigned char> edited = Shown(h);
    ASSERT_GT(CoverageOf(edited).count, 100);

    // Each undo takes back one edit, newest first.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    // One undo goes straight back to the default format, past the unrecorded change, which made no
    // step of its own.
    EXPECT_TRUE(SameFormat(XRD_LayerText_GetDrawingTextFormat(h, 2), DefaultDrawingTextFormat()));
    EXPECT_EQ(Text(h, 2), "second");
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(Text(h, 2), "first");
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(Text(h, 2), "");
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    char font[XRD_TEXT_BUFFER_SIZE];
    int size = 0, style = 0;
    XRD_LayerText_GetFont(h, 2, font, &size, &style);
    EXPECT_EQ(std::string(font), CRenderFont::kFallbackFontPath);
    EXPECT_EQ(size, 72);
    EXPECT_EQ(CoverageOf(Shown(h)).count, 0) << "no text is left";

    // Redo brings them back in order.
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    XRD_LayerText_GetFont(h, 2, font, &size, &style);
    EXPECT_EQ(std::string(font), m_font);
    EXPECT_EQ(size, 50);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_EQ(Text(h, 2), "first");
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_EQ(Text(h, 2), "second");
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_TRUE(SameFormat(XRD_LayerText_GetDrawingTextFormat(h, 2), f));
    // Four steps were undone and four redone, so a fifth redo has nothing left and returns -1.
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    // The vectors are compared byte for byte, so replayed edits must draw exactly as the original
    // ones did.
    EXPECT_EQ(Shown(h), edited);
    XRD_CloseDatabase(h);

    // The first handle is closed by now, so this state can only come from the rows in the file.
    TRContext* again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Text(again, 2), "second");
    EXPECT_TRUE(SameFormat(XRD_LayerText_GetDrawingTextFormat(again, 2), f));
    EXPECT_EQ(Shown(again), edited) << "reopening shows the same glyph pixels";
    XRD_CloseDatabase(again);
}

TEST_F(TextLayerTest, EditsOfOtherLayersAndHostileEventsChangeNothing)
{
    // Layer 1 is the active paint layer. The rows give layer 2 a size of 1e30 and a style of -5, a
    // format with a 100000-character name, and texts aimed at a paint layer and at an id that does
    // not exist.
    const std::string path = Document(
        "hostile.trdb", tavrin::test::LayerRow(1, 1.0, 1) + TypedLayerRow(2, TEXT_LAYER, 2.0, 0) +
                            EventRow(1, EVENT_TEXT_FONT, 2, m_font, "", 1e30f, -5, 72, 0) +
                            EventRow(2, EVENT_TEXT_FORMAT, 2, std::string(100000, 'x') + "=" + "1", "cut=") +
                            EventRow(3, EVENT_TEXT, 1, "not a text layer", "") +
                            EventRow(4, EVENT_TEXT, 99, "no such layer", ""));
    TRContext* h = Open(path);
    ASSERT_NE(h, nullptr);
    // The exports tell two refusals apart: -2 for a layer that exists but is not a text layer, -1
    // for an id with no layer.
    EXPECT_EQ(XRD_LayerText_SetText(h, 1, "x"), -2);
    EXPECT_EQ(XRD_LayerText_SetText(h, 42, "x"), -1);
    EXPECT_EQ(XRD_LayerText_SetFont(h, 1, m_font.c_str(), 10, 0), -2);
    // The null format still gives -2, so the layer's type is checked before the format.
    EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(h, 1, nullptr, 1), -2);
    EXPECT_EQ(XRD_LayerText_SetShowBezier(h, 1, 1), -2);
    EXPECT_EQ(XRD_LayerText_SetShowBezier(h, 42, 1), -1);
    EXPECT_EQ(XRD_LayerText_SetShowBezier(h, 2, 1), 0);
    // The two rows are the seeded ones, events 3 and 4. A logged refusal would make it more.
    EXPECT_TRUE(Events(h, path, EVENT_TEXT).size() == 2u) << "refused edits log nothing";
    // The damaged format left the defaults but its first field.
    char font[XRD_TEXT_BUFFER_SIZE];
    int size = 0, style = 0;
    XRD_LayerText_GetFont(h, 2, font, &size, &style);
    EXPECT_EQ(size, 72) << "a size no int holds reads as the default";
    DRAWING_TEXT_FORMAT expected = DefaultDrawingTextFormat();
    // The value 1 lands in FontColor although the name before the equals sign is only a run of x,
    // so the field is found by its position and not by its name.
    expected.FontColor = 1;
    EXPECT_TRUE(SameFormat(XRD_LayerText_GetDrawingTextFormat(h, 2), expected));
    // The walk over the bad events ends without harm.
    for (int i = 0; i < 6; ++i)
        XRD_UndoStroke(h);
    // Six calls exceed the four seeded events, so both walks also run past the end of the history.
    // Their results are ignored because only getting through matters here.
    for (int i = 0; i < 6; ++i)
        XRD_RedoStroke(h);
    XRD_CloseDatabase(h);
}

} // namespace

namespace {

// A document whose text layer's newest stored text is longer than a layer keeps opens with what the engine can
// keep: the text the layer showed before (as that event recorded it), or none; the document keeps every row.
TEST_F(TextLayerTest, AStoredTextOverTheBoundOpensAsAReplayShowsIt)
{
    const size_t bound = CTextLayer::kMaxTextBytes;
    // The lengths sit on either side of the limit: bound + 1 is the shortest text that is refused,
    // bound the longest that is kept.
    const std::string longText(bound + 1, 'w'), boundText(bound, 'b');
    struct Case {
        const char* name;
        std::string newest, before;
        std::string expected;
    };
    // In the second case the newest text has bound + 2 bytes and the one before it bound + 1, so
    // neither fits and the layer opens empty. In the third the newest is exactly at the bound and
    // wins over "Before".
    const Case cases[] = {
        {"one byte over, a short text before", longText, "Before", "Before"},
        {"over, and over before it too", longText + "x", longText, ""},
        {"exactly at the bound", boundText, "Before", boundText},
        {"short", "Hello", "Before", "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address difference gives the case's index, so the files are bound0.trdb to
        // bound3.trdb in the shared directory. It needs c to be a reference into the array, not a
        // copy. Layer 3's text event lies between the two of layer 2, so falling back must not
        // pick up the other layer's text.
        const std::string path =
            Document(std::string("bound") + std::to_string(&c - cases) + ".trdb",
                     tavrin::test::LayerRow(1, 1.0, 0) + TypedLayerRow(2, TEXT_LAYER, 2.0, 1) +
                         TypedLayerRow(3, TEXT_LAYER, 3.0, 0) +
                         EventRow(1, EVENT_TEXT_FONT, 2, m_font, "", 40, 0, 72, 0) +
                         EventRow(2, EVENT_TEXT, 2, c.before, "") + EventRow(3, EVENT_TEXT, 3, "Other layer", "") +
                         EventRow(4, EVENT_TEXT, 2, c.newest, c.before));
        TRContext* h = Open(path);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(XRD_Layer_GetCount(h), 3);
        EXPECT_EQ(XRD_Layer_GetActive(h), 2);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole long text, and the
        // size is reported instead.
        EXPECT_TRUE(Text(h, 2) == c.expected) << "opened with " << Text(h, 2).size() << " bytes";
        EXPECT_EQ(Text(h, 3), "Other layer");
        // A short text is drawn; the refresh completes.
        if (c.expected.size() < 64) {
            const Coverage shown = CoverageOf(Shown(h));
            // Coverage must be present exactly when text is expected, so this also checks that the
            // case with no usable text draws nothing.
            EXPECT_EQ(shown.count > 0, !c.expected.empty());
        }
        Canvas(h)->GetDatabase()->WaitFinfishSaving();
        XRD_CloseDatabase(h);
        // Nothing of the document was dropped: the long text is still its newest text row.
        tavrin::test::RawDb db(path);
        // The text events are numbers 2, 3 and 4, so rows[2] is the newest. The texts use one-byte
        // characters, so the SQL length equals the byte size of the string.
        const auto rows = db.Rows("SELECT length(FileName) FROM EventDataInfo WHERE EventClass = " +
                                  std::to_string(EVENT_TEXT) + " ORDER BY EventIndex");
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_EQ(rows[2].size(), 1u);
        EXPECT_EQ(rows[2][0], std::to_string(c.newest.size()));
    }
}

} // namespace
