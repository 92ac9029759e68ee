/*
 * Draws text into a small frame buffer, reads the pixels back and checks coverage, colour,
 * placement, return codes and GL state. The fixture loads a font at size 72 and offers one drawing
 * helper that clears, renders and copies the result into m_image, from which the other helpers
 * count and bound what was drawn. A second draw replaces that image, so tests that compare two
 * drawings copy it first. Some tests call GetPathPoints directly to check character positions
 * without rendering. The fixture needs GL and a fontconfig that knows the test family; without
 * them it fails before a test body runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CContextFont.h"
#include "CDisplayTexture.h"
#include "CGLProgram.h"
#include "CRenderFont.h"
#include "CTRContextInfo.h"
#include "FontMatch.h"
#include "GpuTestSupport.h"

using gputest::GpuTest;
using gputest::Image;
using tavrin::test::rgba;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 256;
// Packed pixels keep red in the lowest byte and alpha in the highest, so this is 0xff00ff00 and
// kRed is 0xff0000ff. Tests that pick out one channel with shifts rely on that order.
constexpr uint32_t kGreen = rgba(0, 255, 0, 255);
constexpr uint32_t kRed = rgba(255, 0, 0, 255);

// The baseline most tests start from: plain text on a straight line at y = 100, with no edge and
// no style. Tests change single fields of the returned copy, so a new default here shifts the
// numbers expected in many of them.
DRAWING_TEXT_FORMAT DefaultFormat()
{
    // Value-initialised, so a field that is not set below starts at zero.
    DRAWING_TEXT_FORMAT f{};
    // Same packing as the pixels: 0xff208060 is alpha 0xff, blue 0x20, green 0x80, red 0x60.
    f.FontColor = 0xff208060u;
    f.EdgeColor = 0xff208060u;
    f.TxtMode = 0;
    f.Spacing = 1.0f;
    // Four control points of a cubic Bezier curve. With equal y values the curve is a straight
    // line from x = 0 to 800, but the inner points are uneven, so x does not grow in step with the
    // curve parameter: at t = 0.5, x is (0 + 150 + 2100 + 800) / 8 = 381.25, not 400.
    f.BPx0 = 0, f.BPy0 = 100, f.BPx1 = 50, f.BPy1 = 100, f.BPx2 = 700, f.BPy2 = 100, f.BPx3 = 800, f.BPy3 = 100;
    f.bEdge = 0;
    f.bEFilled = 0;
    f.EScale = 1.0f;
    f.EWidth = 2.0f;
    f.Align = TR_ALIGN_LEFT;
    f.LineW = 400;
    f.LineS = 1.0f;
    f.TextStyleIndex = 0;
    return f;
}

// Asks fontconfig for the file, so no font path is fixed in the tests. An empty result means no
// match, which SetUp reports as a failure.
std::string TestFontFile()
{
    return MatchFontFile("DejaVu Sans");
}

uint8_t Alpha(uint32_t w)
{
    return uint8_t(w >> 24);
}

// The frame buffer is 1024 x 256 and shows the logical rect (0, 0, 1024, 256): canvas pixel (x, y) is frame
// buffer pixel (x, 255 - y).
class TextRendering : public GpuTest {
protected:
    void SetUp() override
    {
        // An ASSERT that fails in the base SetUp returns from that function only, so the failure
        // has to be checked here before the target is created.
        GpuTest::SetUp();
        if (HasFatalFailure())
            return;
        // Created here and not in the constructor, because the base SetUp has to run first.
        m_target = std::make_unique<CDisplayTexture>(kWidth, kHeight);
        ASSERT_FALSE(TestFontFile().empty()) << "fontconfig finds no DejaVu Sans";
        ASSERT_TRUE(m_font.Init(TestFontFile(), 72, 0));
    }
    // Runs even when SetUp failed, so m_target may still be null here; resetting a null pointer
    // does nothing. Font and target are released explicitly because the members' own destructors
    // would run only after the base TearDown.
    void TearDown() override
    {
        m_font.ClearFontInfo();
        m_target.reset();
        GpuTest::TearDown();
    }

    // Renders with the current m_font and m_view and returns the code from UpdateTextToFBO. The
    // image and, if given, out are filled in whatever that code is, so a failed draw leaves a
    // blank image instead of the one from the draw before.
    int Draw(const std::string& text, const DRAWING_TEXT_FORMAT& format, XR_RECT* out = nullptr,
             bool showBaseLine = false)
    {
        // Clearing to zero alpha first lets the helpers treat each pixel with nonzero alpha as
        // drawn by this call.
        m_target->ClearFBO(0, 0, 0, 0);
        // The start value -1 shows in out when the call leaves the rect untouched.
        XR_RECT rect{-1, -1, -1, -1};
        const int result = m_target->UpdateTextToFBO(text, &format, m_view, &m_font, rect, false, showBaseLine);
        if (out)
            *out = rect;
        m_image = Image(kWidth, kHeight);
        m_target->GetPixelData(m_image.pixels.data());
        return result;
    }
    // Canvas coordinates, y down.
    uint32_t At(int x, int y) const { return m_image.word(x, kHeight - 1 - y); }
    // Counts partly covered pixels too, so antialiased fringes add to the number. The thresholds
    // in the tests are therefore loose lower bounds, not exact areas.
    int Covered() const
    {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                count += Alpha(At(x, y)) > 0;
        return count;
    }
    // The box of the drawn pixels in canvas coordinates: {minX, minY, maxX, maxY}.
    std::vector<int> CoveredBox() const
    {
        // Starts inverted, so the first drawn pixel replaces all four values. With nothing drawn
        // the result stays {1024, 256, -1, -1}; a maximum of -1 means empty. The maxima are
        // inclusive pixel indices.
        std::vector<int> box = {kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Alpha(At(x, y)) > 0)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        return box;
    }

    std::unique_ptr<CDisplayTexture> m_target;
    CRenderFont m_font;
    // The logical rect passed to each draw. At maps canvas to image one to one only while this is
    // (0, 0, 1024, 256); tests that change it check just the rect or the coverage count. Each test
    // gets a new fixture object, so a change does not carry over.
    XR_RECT m_view{0, 0, kWidth, kHeight};
    Image m_image;
};

TEST_F(TextRendering, DefaultFormatDrawsGlyphsInsideTheReportedRectOnTheBaseLine)
{
    XR_RECT rect{};
    ASSERT_EQ(Draw("Hello", DefaultFormat(), &rect), 0);
    ASSERT_GT(Covered(), 500);
    const std::vector<int> box = CoveredBox();
    EXPECT_GE(box[0], rect.left);
    EXPECT_GE(box[1], rect.top);
    // The box maximum is the index of the last drawn pixel, and the check leaves one pixel of
    // slack for a fractional edge.
    EXPECT_LT(box[2], rect.left + rect.width + 1);
    EXPECT_LT(box[3], rect.top + rect.height + 1);
    // "H" starts near the line's start and stands on the line y = 100, about a cap height tall.
    EXPECT_LE(box[0], 12);
    EXPECT_NEAR(box[3], 100, 2);  // round letters reach a little below the line
    // The topmost drawn row must lie between 44 and 52, which makes the text 48 to 56 pixels tall
    // above the base line.
    EXPECT_NEAR(100 - box[1], 52, 4);
    // Full coverage shows the font colour, premultiplied: red 0x60, green 0x80, blue 0x20.
    bool solid = false;
    // One exact match is enough, and both loops stop at it. Edge pixels blend with the clear
    // background and would not match.
    for (int y = box[1]; y <= box[3] && !solid; ++y)
        for (int x = box[0]; x <= box[2] && !solid; ++x)
            solid = At(x, y) == rgba(0x60, 0x80, 0x20, 0xff);
    EXPECT_TRUE(solid);
}

// Missing input is told apart from input that yields no glyphs: here the call returns -1 and does
// not write the rect, while the next test gets 0 and an empty rect.
TEST_F(TextRendering, NothingToDrawReturnsMinusOneAndLeavesTheRect)
{
    // Never initialised, so it holds no fonts.
    CRenderFont none;
    const DRAWING_TEXT_FORMAT format = DefaultFormat();
    struct Case {
        const char* what;
        std::string text;
        CRenderFont* font;
        XR_RECT view;
    } cases[] = {
        {"empty text", "", &m_font, m_view},
        {"no font", "abc", &none, m_view},
        {"null font", "abc", nullptr, m_view},
        {"view of no width", "abc", &m_font, XR_RECT{0, 0, 0, 256}},
        {"view of negative height", "abc", &m_font, XR_RECT{0, 0, 100, -5}},
    };
    for (const Case& c : cases) {
        // Distinct start values show whether the call wrote to the rect before giving up.
        XR_RECT rect{7, 8, 9, 10};
        m_target->ClearFBO(0, 0, 0, 0);
        EXPECT_EQ(m_target->UpdateTextToFBO(c.text, &format, c.view, c.font, rect, false, false), -1) << c.what;
        EXPECT_EQ(rect.left, 7) << c.what;
        EXPECT_EQ(rect.height, 10) << c.what;
    }
    XR_RECT rect{7, 8, 9, 10};
    EXPECT_EQ(m_target->UpdateTextToFBO("abc", nullptr, m_view, &m_font, rect, false, false), -1);
    // The last clear came before the final case of the loop, so this one read covers that case and
    // the null format call.
    m_image = Image(kWidth, kHeight);
    m_target->GetPixelData(m_image.pixels.data());
    EXPECT_EQ(Covered(), 0);
}

// These inputs are accepted, so the result is 0 and the rect is written, but it has no size and
// sits at the view's left edge and lower side.
TEST_F(TextRendering, NoFillGlyphGivesAnEmptyRectAtTheViewsLowerLeft)
{
    DRAWING_TEXT_FORMAT justify = DefaultFormat();
    justify.Align = TR_ALIGN_JUSTIFY;
    DRAWING_TEXT_FORMAT unknown = DefaultFormat();
    unknown.Align = 9;
    DRAWING_TEXT_FORMAT noLine = DefaultFormat();
    noLine.TxtMode = 1;
    noLine.LineW = 0;
    struct Case {
        const char* what;
        std::string text;
        DRAWING_TEXT_FORMAT format;
    } cases[] = {
        {"justify along the base line", "abc", justify},
        {"alignment out of range", "abc", unknown},
        {"spaces only", "   ", DefaultFormat()},
        {"line mode with no line length", "abc", noLine},
    };
    // An offset view shows that the empty rect follows the view and not the origin: left is -30
    // and top is 20 + 256 = 276.
    m_view = XR_RECT{-30, 20, kWidth, kHeight};
    for (const Case& c : cases) {
        XR_RECT rect{};
        EXPECT_EQ(Draw(c.text, c.format, &rect), 0) << c.what;
        EXPECT_EQ(Covered(), 0) << c.what;
        EXPECT_EQ(rect.left, -30) << c.what;
        EXPECT_EQ(rect.top, 20 + kHeight) << c.what;
        EXPECT_EQ(rect.width, 0) << c.what;
        EXPECT_EQ(rect.height, 0) << c.what;
    }
}

// The two kinds of edge are layered in opposite order. A stroked edge covers part of the fill,
// while a filled edge lies beneath it and shows only outside the glyph, by an amount set with
// EScale.
TEST_F(TextRendering, StrokedEdgeLiesOverTheFillAndFilledEdgeGrowsBelowIt)
{
    // A larger glyph gives the body of the "O" room for fill to remain visible between the inner
    // and outer strokes.
    ASSERT_TRUE(m_font.Init(TestFontFile(), 120, 0));
    DRAWING_TEXT_FORMAT plain = DefaultFormat();
    plain.BPy0 = plain.BPy1 = plain.BPy2 = plain.BPy3 = 180;
    plain.FontColor = kGreen;
    plain.EdgeColor = kRed;
    ASSERT_EQ(Draw("O", plain), 0);
    // A copy, since later draws overwrite m_image. It serves as the mask of where the plain fill
    // was.
    const Image fill = m_image;
    const int fillCovered = Covered();
    auto fillAt = [&](int x, int y) { return fill.word(x, kHeight - 1 - y); };

    DRAWING_TEXT_FORMAT stroked = plain;
    stroked.bEdge = 1;
    stroked.EWidth = 6.0f;
    stroked.EScale = 0.0f;
    ASSERT_EQ(Draw("O", stroked), 0);
    int redOverFill = 0, greenKept = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (fillAt(x, y) == kGreen) {
                // Only pixels that were fully green before are examined. Mostly red is accepted
                // instead of exact red, because an antialiased stroke mixes with the green beneath
                // it.
                redOverFill += (At(x, y) & 0xFFu) > 200 && ((At(x, y) >> 8) & 0xFFu) < 60;
                greenKept += At(x, y) == kGreen;
            }
    EXPECT_GT(redOverFill, 100) << "the stroke is drawn above the fill";
    EXPECT_GT(greenKept, 100) << "inside the ring the fill shows";

    // Holds one outset and the red pixels it produced. The loop takes these by reference so that
    // both counts are still there for the comparison after it.
    struct Grown {
        float scale;
        int red = 0;
    } grown[] = {{1.0f}, {4.0f}};
    for (Grown& g : grown) {
        DRAWING_TEXT_FORMAT filled = plain;
        filled.bEdge = 1;
        filled.bEFilled = 1;
        filled.EScale = g.scale;
        ASSERT_EQ(Draw("O", filled), 0);
        int fillChanged = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A pixel of solid fill that changed in any way would mean the edge was drawn on
                // top of it.
                fillChanged += fillAt(x, y) == kGreen && At(x, y) != kGreen;
                // Counts solid red only where the plain drawing left the background untouched, so
                // the overlap with the fill's soft rim is left out.
                g.red += Alpha(fillAt(x, y)) == 0 && At(x, y) == kRed;
            }
        EXPECT_EQ(fillChanged, 0) << "the fill lies on top of a filled edge";
        EXPECT_GT(g.red, 100) << "the edge shows around the fill, scale " << g.scale;
        EXPECT_GT(Covered(), fillCovered);
    }
    EXPECT_GT(grown[1].red, 2 * grown[0].red) << "a larger outset grows the edge";
}

TEST_F(TextRendering, ReliefStyleDiffersFromPlainAndUnknownStylesDrawPlain)
{
    const std::string text = "Relief";
    DRAWING_TEXT_FORMAT format = DefaultFormat();
    // Mid grey leaves room for the relief to go both lighter and darker; with black or white one
    // of the two counts could not rise.
    format.FontColor = rgba(128, 128, 128, 255);
    ASSERT_EQ(Draw(text, format), 0);
    const Image plain = m_image;
    format.TextStyleIndex = 11;
    ASSERT_EQ(Draw(text, format), 0);
    const Image relief = m_image;
    // Drawn after the relief, so a match with the first image also shows that the style set before
    // has not stuck.
    format.TextStyleIndex = 5;
    ASSERT_EQ(Draw(text, format), 0);
    EXPECT_EQ(m_image.pixels, plain.pixels);

    int lighter = 0, darker = 0;
    for (size_t i = 0; i < plain.pixels.size(); i += 4) {
        // The coverage is the same; only the colour of the edges changes.
        ASSERT_EQ(plain.pixels[i + 3], relief.pixels[i + 3]);
        // Index i is the red byte of a four-byte pixel. The margin of 20 keeps small rounding
        // differences out of both counts.
        lighter += relief.pixels[i] > plain.pixels[i] + 20;
        darker += relief.pixels[i] + 20 < plain.pixels[i];
    }
    EXPECT_GT(lighter, 50);
    EXPECT_GT(darker, 50);
}

// Recomputes the pen position of each character from the font's boxes and compares it with what
// GetPathPoints returns.
TEST_F(TextRendering, CharactersFollowTheStraightDefaultBaseLine)
{
    const DRAWING_TEXT_FORMAT f = DefaultFormat();
    const trpoint line[4] = {{f.BPx0, f.BPy0}, {f.BPx1, f.BPy1}, {f.BPx2, f.BPy2}, {f.BPx3, f.BPy3}};
    CContextFont* font = m_font.GetFillFont();
    const std::wstring text = L"Ab c";
    std::vector<CHARACTER_INFO> chars;
    ASSERT_EQ(GetPathPoints(line, text, chars, TR_ALIGN_LEFT, 1.0f, font), 0);
    ASSERT_EQ(chars.size(), text.size());
    EXPECT_EQ(chars[0].x, 0.0f);
    EXPECT_EQ(chars[0].y, 100.0f);
    EXPECT_EQ(chars[0].angle, 0.0f);
    // The width of "T" is the unit for spacing: a space counts as half of it, and a quarter of it
    // follows each character when Spacing is 1.
    const float u = float(font->BBox(L"T").Upper().X());
    float before = 0.0f;
    for (size_t c = 0; c < text.size(); ++c) {
        EXPECT_EQ(chars[c].character, text.substr(c, 1));
        EXPECT_NEAR(chars[c].y, 100.0f, 1e-3f);
        EXPECT_NEAR(chars[c].angle, 0.0f, 1e-4f);
        // The first sample past the advance of the characters before it, samples being under a pixel apart.
        if (c > 0) {
            EXPECT_GE(chars[c].x, before - 1.0f) << c;
            EXPECT_LE(chars[c].x, before + 1.0f) << c;
        }
        const float own = text[c] == L' ' ? u / 2.0f : float(font->BBox(text.substr(c, 1).c_str()).Upper().X());
        // Added after the checks, so it applies to the next character. For "Ab c" the final "c" is
        // expected at width(A) + width(b) + u / 2 + 3 * u / 4, that is the two widths plus 1.25 u.
        before += own + u / 4.0f;
    }
}

TEST_F(TextRendering, PlacementAlongTheBaseLineIsCutAndDegenerateLinesPlaceOneCharacter)
{
    CContextFont* font = m_font.GetFillFont();
    const trpoint line[4] = {{0, 100}, {50, 100}, {700, 100}, {800, 100}};
    // Four equal control points make a curve of zero length. One character is still placed,
    // exactly on the point, whatever the left, centre or right alignment.
    const trpoint point[4] = {{40, 60}, {40, 60}, {40, 60}, {40, 60}};
    const std::wstring longText(60, L'W');
    struct Case {
        const char* what;
        const trpoint* base;
        std::wstring text;
        TEXT_ALIGMENT align;
        size_t placedMin, placedMax;
    } cases[] = {
        {"longer than the line, left", line, longText, TR_ALIGN_LEFT, 5, 20},
        {"longer than the line, centre", line, longText, TR_ALIGN_CENTER, 5, 20},
        {"longer than the line, right", line, longText, TR_ALIGN_RIGHT, 5, 20},
        {"justify places none", line, L"abc", TR_ALIGN_JUSTIFY, 0, 0},
        {"a point, left", point, L"abc", TR_ALIGN_LEFT, 1, 1},
        {"a point, centre", point, L"abc", TR_ALIGN_CENTER, 1, 1},
        {"a point, right", point, L"abc", TR_ALIGN_RIGHT, 1, 1},
        {"fits, left", line, L"abc", TR_ALIGN_LEFT, 3, 3},
        {"fits, centre", line, L"abc", TR_ALIGN_CENTER, 3, 3},
        {"fits, right", line, L"abc", TR_ALIGN_RIGHT, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<CHARACTER_INFO> chars;
        GetPathPoints(c.base, c.text, chars, c.align, 1.0f, font);
        EXPECT_GE(chars.size(), c.placedMin) << c.what;
        EXPECT_LE(chars.size(), c.placedMax) << c.what;
        // Compares the array's address, not its contents, to pick out the zero-length cases.
        if (c.base == point && !chars.empty()) {
            EXPECT_EQ(chars[0].x, 40.0f) << c.what;
            EXPECT_EQ(chars[0].y, 60.0f) << c.what;
        }
    }
    // Centred and right-aligned short texts end up in the middle and at the end of the line.
    std::vector<CHARACTER_INFO> centre, right;
    GetPathPoints(line, L"abc", centre, TR_ALIGN_CENTER, 1.0f, font);
    GetPathPoints(line, L"abc", right, TR_ALIGN_RIGHT, 1.0f, font);
    ASSERT_EQ(centre.size(), 3u);
    ASSERT_EQ(right.size(), 3u);
    // The box of the whole string lacks the quarter-unit gaps added between placed characters, so
    // the checks below allow 30 and 40 pixels.
    const float width = float(font->BBox(L"abc").Upper().X());
    EXPECT_NEAR(centre[0].x, 400.0f - width / 2.0f, 30.0f);
    EXPECT_NEAR(right[0].x, 800.0f - width, 40.0f);
    EXPECT_LT(right[2].x, 800.0f);
}

TEST_F(TextRendering, CurvedBaseLinePlacesTheFirstGlyphAtItsStartAndFollowsIt)
{
    DRAWING_TEXT_FORMAT f = DefaultFormat();
    // An arch: up the left side, across the top, down the right side.
    f.BPx0 = 100, f.BPy0 = 240, f.BPx1 = 100, f.BPy1 = -60, f.BPx2 = 900, f.BPy2 = -60, f.BPx3 = 900, f.BPy3 = 240;
    // A smaller size than the fixture's, so that the whole sentence of 24 characters fits on the
    // arch; the size check below depends on it.
    ASSERT_TRUE(m_font.Init(TestFontFile(), 28, 0));
    const trpoint base[4] = {{f.BPx0, f.BPy0}, {f.BPx1, f.BPy1}, {f.BPx2, f.BPy2}, {f.BPx3, f.BPy3}};
    const std::wstring text = L"Along a curved base line";
    std::vector<CHARACTER_INFO> chars;
    GetPathPoints(base, text, chars, TR_ALIGN_LEFT, 1.0f, m_font.GetFillFont());
    ASSERT_EQ(chars.size(), text.size());
    EXPECT_EQ(chars[0].x, 100.0f);
    EXPECT_EQ(chars[0].y, 240.0f);
    // The first control segment runs from (100, 240) to (100, -60). With y pointing down that is
    // atan2(-300, 0), or -pi / 2.
    EXPECT_NEAR(chars[0].angle, -M_PI / 2, 0.01);  // straight up the screen

    // Evaluates the curve independently of the tested code, so the expected positions and angles
    // do not come from GetPathPoints itself.
    auto bezier = [&](float t) {
        const float u = 1 - t;
        return trpoint{u * u * u * base[0].x + 3 * u * u * t * base[1].x + 3 * u * t * t * base[2].x + t * t * t * base[3].x,
                       u * u * u * base[0].y + 3 * u * u * t * base[1].y + 3 * u * t * t * base[2].y + t * t * t * base[3].y};
    };
    // Keeps the previous character's parameter. A smaller value for the next one would mean the
    // text runs backwards along the curve.
    float lastT = 0.0f;
    for (size_t c = 0; c < chars.size(); ++c) {
        // Each character sits on the curve, further along than the one before, turned to its tangent.
        float bestT = 0.0f, best = 1e9f;
        // Finds the nearest curve point by brute force in 10001 steps. The curve moves at most
        // 1200 pixels per unit of t, so the steps are no more than 0.12 pixels apart, well within
        // the 0.5 allowed.
        for (int i = 0; i <= 10000; ++i) {
            const trpoint p = bezier(float(i) / 10000.0f);
            const float d = std::hypot(p.x - chars[c].x, p.y - chars[c].y);
            if (d < best)
                best = d, bestT = float(i) / 10000.0f;
        }
        EXPECT_LT(best, 0.5f) << c;
        EXPECT_GE(bestT, lastT) << c;
        lastT = bestT;
        // The tangent comes from two points just before and after the match. Clamping t to 0..1
        // makes this a one-sided difference at the ends of the curve.
        const trpoint a = bezier(std::max(0.0f, bestT - 0.001f)), b = bezier(std::min(1.0f, bestT + 0.001f));
        EXPECT_NEAR(chars[c].angle, std::atan2(b.y - a.y, b.x - a.x), 0.02) << c;
    }
    EXPECT_GT(lastT, 0.4f);

    XR_RECT rect{};
    ASSERT_EQ(Draw("Along a curved base line", f, &rect), 0);
    // The first glyph, "A", rises from the start along the curve with its top towards the outside (left).
    int nearStart = 0;
    for (int y = 200; y < 241; ++y)
        for (int x = 60; x < 101; ++x)
            nearStart += Alpha(At(x, y)) > 0;
    EXPECT_GT(nearStart, 40);
    // At y = 215 the curve has moved only to about x = 102, so glyphs facing the wrong way would
    // cover pixels in this block to its right.
    for (int y = 215; y < 250; ++y)
        for (int x = 104; x < 140; ++x)
            ASSERT_EQ(Alpha(At(x, y)), 0) << "inside the arch at " << x << ", " << y;
    // Every drawn pixel lies within a glyph height of the curve, and inside the rect.
    std::vector<trpoint> samples;
    // Coarser than the search above because each drawn pixel is compared with every sample. The
    // samples are still at most 0.6 pixels apart, which matters little against the limit of 36.
    for (int i = 0; i <= 2000; ++i)
        samples.push_back(bezier(float(i) / 2000.0f));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (Alpha(At(x, y)) == 0)
                continue;
            float best = 1e9f;
            for (const trpoint& p : samples)
                best = std::min(best, std::hypot(p.x - float(x), p.y - float(y)));
            ASSERT_LT(best, 36.0f) << x << ", " << y;
            ASSERT_GE(x, rect.left);
            ASSERT_GE(y, rect.top);
            ASSERT_LE(x, rect.left + rect.width);
            ASSERT_LE(y, rect.top + rect.height);
        }
    // Further along, the glyphs have come round towards the top of the arch.
    int nearTop = 0;
    // Between x = 300 and 420 the curve climbs from about y = 42 to y = 19, so glyphs standing on
    // its outer side reach into these rows.
    for (int y = 0; y < 40; ++y)
        for (int x = 300; x < 420; ++x)
            nearTop += Alpha(At(x, y)) > 0;
    EXPECT_GT(nearTop, 50);
}

// In line mode the first base point alone is set as the origin, and LineW limits how wide a line
// may get before it wraps.
TEST_F(TextRendering, LineModeLaysOutWrappedLinesFromTheOrigin)
{
    DRAWING_TEXT_FORMAT f = DefaultFormat();
    f.TxtMode = 1;
    f.BPx0 = 40;
    f.BPy0 = 60;
    f.LineW = 300;
    ASSERT_TRUE(m_font.Init(TestFontFile(), 24, 0));
    XR_RECT rect{};
    ASSERT_EQ(Draw("one two three four five six seven eight", f, &rect), 0);
    const std::vector<int> box = CoveredBox();
    // Guards the checks below against the inverted box that an empty drawing would give.
    ASSERT_GE(box[2], 0);
    EXPECT_NEAR(box[0], 40, 4);
    EXPECT_LE(box[2], 40 + 300);
    // The first line's glyphs stand on y = 60; later lines go down by the line height.
    EXPECT_NEAR(box[1], 60 - 18, 4);
    // At least a second line, one line height further down.
    const float lineHeight = m_font.GetFillFont()->LineHeight();
    // The second line stands at about 60 plus one line height, so drawn pixels below that level
    // need at least two lines. A single unwrapped line would end near y = 60.
    EXPECT_GT(box[3], 60 + int(lineHeight));
    EXPECT_GE(box[0], rect.left);
    EXPECT_LE(box[3], rect.top + rect.height);
}

// Covers paths that cannot be used as a font: missing, empty, not a font, a directory and a named
// pipe. After each failed Init the object reports an empty path and size 0, as if nothing had been
// loaded.
TEST_F(TextRendering, UnopenableFontsFailAndTheFallbackIsAFontconfigMatch)
{
    tavrin::test::TempDir dir;
    const std::string notAFont = dir.file("notes.ttf");
    // The temporary stream closes at the end of the statement, so the text is on disk before Init
    // reads the file.
    std::ofstream(notAFont) << "not a font at all";
    const std::string pipe = dir.file("pipe.ttf");
    // Opening a pipe for reading blocks until a writer appears. Init therefore has to reject it
    // before a plain open, or this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/nonexistent/font.ttf"), std::string(""), notAFont, dir.path(), pipe}) {
        CRenderFont font;
        EXPECT_FALSE(font.Init(path, 72, 0)) << path;
        EXPECT_FALSE(font.HasFonts()) << path;
        EXPECT_EQ(font.GetPath(), "") << path;
        EXPECT_EQ(font.GetFaceSize(), 0) << path;
    }
    // A failed Init drops the fonts held before.
    EXPECT_FALSE(m_font.Init(notAFont, 72, 0));
    // With the old font gone, drawing gives the same -1 as a font that was never initialised.
    EXPECT_EQ(Draw("abc", DefaultFormat()), -1);

    ASSERT_TRUE(m_font.Init(CRenderFont::kFallbackFontPath, 72, 0));
    EXPECT_EQ(m_font.GetPath(), CRenderFont::kFallbackFontPath);
    // GetPath keeps the name that was asked for, while GetOpenedFile tells which file was really
    // loaded. Fontconfig answers with its closest match, so the named family need not be
    // installed.
    EXPECT_EQ(m_font.GetOpenedFile(), MatchFontFile("Arial Unicode MS"));
    EXPECT_TRUE(IsRegularFontFile(m_font.GetOpenedFile()));
    EXPECT_EQ(m_font.GetFaceSize(), 72);
    EXPECT_EQ(Draw("Fallback", DefaultFormat()), 0);
    EXPECT_GT(Covered(), 500);
}

// Sizes are held to the range 1 to 1000, both in Init and in SetSize: 5000 becomes 1000, and 0 and
// -7 become 1.
TEST_F(TextRendering, FontSizesAreClampedAndTheOutsetOnlyChangesWhenItDiffers)
{
    struct Case {
        int size, face;
    } cases[] = {{5000, 1000}, {1000, 1000}, {0, 1}, {-7, 1}, {1, 1}, {48, 48}};
    for (const Case& c : cases) {
        ASSERT_TRUE(m_font.Init(TestFontFile(), c.size, 0)) << c.size;
        EXPECT_EQ(m_font.GetFaceSize(), c.face) << c.size;
        m_font.SetSize(c.size);
        EXPECT_EQ(m_font.GetFaceSize(), c.face) << c.size;
        EXPECT_EQ(m_font.GetOutset(), 1.0f);
    }
    // A change of 0.00005 counts as no change and the old outset stays. A real change reaches the
    // edge and outline fonts and leaves the face size alone; 48 is left from the last case.
    m_font.SetOutset(1.00005f);
    EXPECT_EQ(m_font.GetOutset(), 1.0f);
    m_font.SetOutset(3.0f);
    EXPECT_EQ(m_font.GetOutset(), 3.0f);
    EXPECT_EQ(m_font.GetEdgeFont()->GetOutset(), 3.0f);
    EXPECT_EQ(m_font.GetOutlineFont()->GetOutset(), 3.0f);
    EXPECT_EQ(m_font.GetFaceSize(), 48);
    // A glyph 1000 pixels high still draws.
    ASSERT_TRUE(m_font.Init(TestFontFile(), 1000, 0));
    DRAWING_TEXT_FORMAT f = DefaultFormat();
    f.BPy0 = f.BPy1 = f.BPy2 = f.BPy3 = 900;
    // Four times the frame buffer in each direction, to hold a glyph this tall with its base line
    // at y = 900. Only the coverage is checked, as At no longer maps canvas to image one to one.
    m_view = XR_RECT{0, 0, 4096, 1024};
    EXPECT_EQ(Draw("W", f), 0);
    EXPECT_GT(Covered(), 1000);
}

// Compares against plain FTGL fonts loaded from the same file: texture for the fill, polygon for
// the filled edge and outline for the stroke. Layout relies on these numbers, so a wrapper that
// measured differently would move the text.
TEST_F(TextRendering, AdvancesAndBoxesAreFtglsOwn)
{
    const std::string file = TestFontFile();
    FTTextureFont texture(file.c_str());
    FTPolygonFont polygon(file.c_str());
    FTOutlineFont outline(file.c_str());
    for (FTFont* reference : std::initializer_list<FTFont*>{&texture, &polygon, &outline})
        ASSERT_TRUE(reference->FaceSize(72, 72));
    // The samples bring in letter pairs that are often kerned, Hebrew letters and combining marks,
    // where advances are most likely to differ.
    const wchar_t* samples[] = {L"AVATAR Tavrin", L"To wave, fly", L"\u05e9\u05dc\u05d5\u05dd", L"e\u0301a\u0308"};
    for (const wchar_t* s : samples) {
        EXPECT_FLOAT_EQ(m_font.GetFillFont()->Advance(s), texture.Advance(s));
        EXPECT_FLOAT_EQ(m_font.GetEdgeFont()->Advance(s), polygon.Advance(s));
        EXPECT_FLOAT_EQ(m_font.GetOutlineFont()->Advance(s), outline.Advance(s));
        EXPECT_FLOAT_EQ(m_font.GetFillFont()->BBox(s).Upper().Xf(), texture.BBox(s).Upper().Xf());
        EXPECT_FLOAT_EQ(m_font.GetFillFont()->BBox(s).Lower().Yf(), texture.BBox(s).Lower().Yf());
    }
}

TEST_F(TextRendering, RightToLeftTextAndCombiningMarksDraw)
{
    const char* texts[] = {
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",                  // Hebrew
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",          // Arabic
        "e\xcc\x81\xcc\xa7 a\xcc\x88 o\xcc\x83\xcc\x84",     // stacked combining marks
        "\xcc\x81\xcc\x81leading marks",                     // marks with nothing to sit on
        "mixed \xd7\xa9\xd7\x9c abc \xd9\x85\xd8\xb1",
    };
    // Both layouts are run, text along the base line and wrapped lines, each with a stroked and
    // then a filled edge.
    for (int mode : {0, 1}) {
        for (const char* text : texts) {
            DRAWING_TEXT_FORMAT f = DefaultFormat();
            f.TxtMode = mode;
            f.bEdge = 1;
            XR_RECT rect{};
            EXPECT_EQ(Draw(text, f, &rect), 0) << text;
            EXPECT_GT(Covered(), 50) << text;
            EXPECT_GT(rect.width, 0) << text;
            f.bEFilled = 1;
            EXPECT_EQ(Draw(text, f, &rect), 0) << text;
            // GL keeps an error flag until it is read, so one query after both draws reports an
            // error from either of them.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << text;
        }
    }
}

TEST_F(TextRendering, InvalidUtf8IsHarmless)
{
    // The overlong pair is a two-byte form of "/", the surrogate is U+D800, and "beyond" is
    // U+110000, one past the last code point. The remaining strings have lone continuation bytes,
    // cut-off sequences or bytes that UTF-8 never uses.
    const std::string texts[] = {
        "\xff\xfe",
        "abc\xe2\x82",                 // cut off in a sequence
        "\xc0\xaf overlong",
        "\xed\xa0\x80 surrogate",
        "\xf4\x90\x80\x80 beyond",
        std::string("a\0b", 3),        // an embedded terminator
        "\x80\x80\x80",
        "\xe2",
    };
    for (int mode : {0, 1}) {
        for (const std::string& text : texts) {
            DRAWING_TEXT_FORMAT f = DefaultFormat();
            f.TxtMode = mode;
            f.bEdge = 1;
            XR_RECT rect{};
            // The bytes are not empty, so the call returns 0 even where no valid character can be
            // read from them. Coverage is left unchecked here, since some of these strings may
            // show nothing.
            EXPECT_EQ(Draw(text, f, &rect), 0);
            f.bEFilled = 1;
            EXPECT_EQ(Draw(text, f, &rect), 0);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    DRAWING_TEXT_FORMAT f = DefaultFormat();
    ASSERT_EQ(Draw("abc\xe2\x82", f), 0);
    EXPECT_GT(Covered(), 100) << "the valid part still draws";
}

// Puts one or two extreme values at a time into an otherwise normal format. Just the return code
// and the GL error flag are checked, because no particular picture is expected.
TEST_F(TextRendering, HostileFormatNumbersDrawWithoutHarm)
{
    // Comparisons with NaN are false, so a limit written as "if (x < low)" lets it through. That
    // is why NaN has cases of its own beside the infinite and huge values.
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char* what;
        DRAWING_TEXT_FORMAT format;
    };
    std::vector<Case> cases;
    // Starts each case from a fresh default with the edge turned on, then stores a copy, so one
    // case's change does not reach the next.
    auto add = [&](const char* what, auto change) {
        DRAWING_TEXT_FORMAT f = DefaultFormat();
        f.bEdge = 1;
        change(f);
        cases.push_back({what, f});
    };
    add("NaN base line", [&](DRAWING_TEXT_FORMAT& f) { f.BPx1 = nan; });
    add("infinite base line", [&](DRAWING_TEXT_FORMAT& f) { f.BPx3 = inf; });
    // Close to the float limit of about 3.4e38, so merely doubling either value already overflows
    // to infinity.
    add("huge base line", [&](DRAWING_TEXT_FORMAT& f) { f.BPx3 = 3e38f; f.BPy2 = -3e38f; });
    add("NaN spacing", [&](DRAWING_TEXT_FORMAT& f) { f.Spacing = nan; });
    add("negative spacing", [&](DRAWING_TEXT_FORMAT& f) { f.Spacing = -50.0f; });
    add("NaN outset, filled", [&](DRAWING_TEXT_FORMAT& f) { f.EScale = nan; f.bEFilled = 1; });
    add("huge outset, filled", [&](DRAWING_TEXT_FORMAT& f) { f.EScale = 1e30f; f.bEFilled = 1; });
    add("NaN line width", [&](DRAWING_TEXT_FORMAT& f) { f.EWidth = nan; });
    add("negative line width", [&](DRAWING_TEXT_FORMAT& f) { f.EWidth = -3.0f; });
    add("line mode, NaN spacing", [&](DRAWING_TEXT_FORMAT& f) { f.TxtMode = 1; f.LineS = nan; });
    add("line mode, negative line", [&](DRAWING_TEXT_FORMAT& f) { f.TxtMode = 1; f.LineW = -5; });
    add("line mode, bad alignment", [&](DRAWING_TEXT_FORMAT& f) { f.TxtMode = 1; f.Align = -1; });
    // The largest 32-bit signed integer; adding anything to it in that type would overflow.
    add("line mode, huge line", [&](DRAWING_TEXT_FORMAT& f) { f.TxtMode = 1; f.LineW = 2147483647; });
    add("huge origin", [&](DRAWING_TEXT_FORMAT& f) { f.TxtMode = 1; f.BPx0 = 3e38f; });
    // The cases share one font and one target, so values left behind by one of them would also
    // affect those that follow.
    for (const Case& c : cases) {
        XR_RECT rect{};
        EXPECT_EQ(Draw("Hostile text", c.format, &rect), 0) << c.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

// Sets up caller state, draws twice and reads the state back. Blend factors, line width, point
// size, hint, alignment and active unit differ from the GL defaults, so resetting to defaults
// instead of restoring would be noticed.
TEST_F(TextRendering, GlStateIsRestored)
{
    tavrin::test::OffscreenTarget other(64, 64);
    other.bind();
    glViewport(3, 4, 50, 40);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA);
    glLineWidth(3.0f);
    glDisable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glPointSize(4.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // The caller's texture on unit 0, with unit 1 active.
    GLuint own = 0;
    glGenTextures(1, &own);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, own);
    // With unit 1 active, drawing code that binds a texture on unit 0 has to restore both the
    // active unit and that unit's binding.
    glActiveTexture(GL_TEXTURE1);

    DRAWING_TEXT_FORMAT f = DefaultFormat();
    f.bEdge = 1;
    f.EWidth = 7.0f;
    XR_RECT rect{};
    // Called directly, because Draw also clears the target and reads pixels, and those calls would
    // then be part of what is measured. The first call takes the stroked edge, the second the
    // filled edge and the relief style, and both draw the base line.
    ASSERT_EQ(m_target->UpdateTextToFBO("State", &f, m_view, &m_font, rect, false, true), 0);
    f.bEFilled = 1;
    f.TextStyleIndex = 11;
    ASSERT_EQ(m_target->UpdateTextToFBO("State", &f, m_view, &m_font, rect, false, true), 0);

    GLint framebuffer = -1, viewport[4] = {}, blendSrc = 0, blendDst = 0, blendSrcA = 0, blendDstA = 0, hint = 0,
          alignment = 0;
    GLfloat lineWidth = 0, pointSize = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstA);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &hint);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(GLuint(framebuffer), other.framebuffer());
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(blendSrc, GL_SRC_ALPHA);
    EXPECT_EQ(blendDst, GL_ONE);
    EXPECT_EQ(blendSrcA, GL_ZERO);
    EXPECT_EQ(blendDstA, GL_DST_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_EQ(hint, GL_FASTEST);
    EXPECT_EQ(lineWidth, 3.0f);
    EXPECT_EQ(pointSize, 4.0f);
    EXPECT_EQ(alignment, 8);
    GLint unit = 0, bound = 0;
    // Read before the switch to unit 0 below, which changes this value. The switch is needed
    // because the texture binding query answers for the active unit only.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), own);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &own);
    // The programs come from the context info and outlive a single draw, so a projection override
    // left switched on would still apply the next time they are used.
    for (GLOABL_OBJECT_ID id : {OBJECT_PROGRAM_UCOLOR, OBJECT_PROGRAM_TEXTSTYLE0, OBJECT_PROGRAM_TEXTSTYLE11}) {
        auto* program = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(id));
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsProjectionOverridden());
    }
    // Puts the changed settings back to GL defaults. Frame buffer 0 is bound before other goes out
    // of scope, so its frame buffer is no longer current when it is destroyed.
    glDisable(GL_BLEND);
    glPointSize(1.0f);
    glLineWidth(1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(TextRendering, TheBaseLineIsDrawnOnRequestInOrange)
{
    DRAWING_TEXT_FORMAT f = DefaultFormat();
    f.FontColor = 0;  // the text itself shows nothing
    ASSERT_EQ(Draw("abc", f, nullptr, true), 0);
    // The point (400, 100) is in the middle of the straight default line. Red of at least 250 with
    // green near 128 gives orange, and the empty pixel ten rows higher shows that the line is
    // thin.
    EXPECT_GE(At(400, 100) & 0xFFu, 250u);
    EXPECT_NEAR(int((At(400, 100) >> 8) & 0xFFu), 128, 2);
    EXPECT_EQ(At(400, 90), 0u);
    // The same draw without the flag leaves nothing at all, which proves that the orange came from
    // the base line and not from the transparent text.
    ASSERT_EQ(Draw("abc", f, nullptr, false), 0);
    EXPECT_EQ(Covered(), 0);
}

}  // namespace
