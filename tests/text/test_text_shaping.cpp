// Text in every script: Latin, Greek and Cyrillic draw exactly as they always have (compared with images kept
// in fixtures/), while right-to-left scripts, combining marks and complex scripts are shaped and drawn in
// visual order, in lines and along the base line.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "CDisplayTexture.h"
#include "CRenderFont.h"
#include "FontMatch.h"
#include "GpuTestSupport.h"

using gputest::GpuTest;
using gputest::Image;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 200;

DRAWING_TEXT_FORMAT LineFormat()
{
    DRAWING_TEXT_FORMAT f{};
    f.FontColor = 0xff208060u;
    f.EdgeColor = 0xff2020c0u;
    f.TxtMode = 1;
    f.Spacing = 1.0f;
    f.BPx0 = 10, f.BPy0 = 60, f.BPx1 = 50, f.BPy1 = 60, f.BPx2 = 500, f.BPy2 = 60, f.BPx3 = 600, f.BPy3 = 60;
    f.EScale = 1.0f;
    f.EWidth = 2.0f;
    f.Align = TR_ALIGN_LEFT;
    f.LineW = 420;
    f.LineS = 1.0f;
    return f;
}

DRAWING_TEXT_FORMAT CurveFormat()
{
    DRAWING_TEXT_FORMAT f = LineFormat();
    f.TxtMode = 0;
    f.BPx0 = 10, f.BPy0 = 150, f.BPx1 = 200, f.BPy1 = 20, f.BPx2 = 420, f.BPy2 = 200, f.BPx3 = 630, f.BPy3 = 80;
    return f;
}

std::string FixturePath(const std::string& name)
{
    return std::string(TAVRIN_SOURCE_DIR) + "/tests/text/fixtures/" + name + ".rgba.z";
}

bool WriteCompressed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK)
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(size));
    return bool(out);
}

bool ReadCompressed(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (packed.empty())
        return false;
    uLongf size = uLongf(bytes.size());
    return uncompress(bytes.data(), &size, packed.data(), uLong(packed.size())) == Z_OK && size == bytes.size();
}

class TextShaping : public GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (HasFatalFailure())
            return;
        m_target = std::make_unique<CDisplayTexture>(kWidth, kHeight);
        m_file = MatchFontFile("DejaVu Sans");
        ASSERT_FALSE(m_file.empty()) << "fontconfig finds no DejaVu Sans";
        ASSERT_TRUE(m_font.Init(m_file, 40, 0));
    }
    void TearDown() override
    {
        m_font.ClearFontInfo();
        m_target.reset();
        GpuTest::TearDown();
    }

    Image Draw(const std::string& text, const DRAWING_TEXT_FORMAT& format, CRenderFont* font = nullptr,
               XR_RECT* extent = nullptr)
    {
        m_target->ClearFBO(0, 0, 0, 0);
        XR_RECT rect{};
        EXPECT_EQ(m_target->UpdateTextToFBO(text, &format, XR_RECT{0, 0, kWidth, kHeight}, font ? font : &m_font,
                                            rect, false, false),
                  0)
            << text;
        if (extent)
            *extent = rect;
        Image image(kWidth, kHeight);
        m_target->GetPixelData(image.pixels.data());
        return image;
    }

    std::unique_ptr<CDisplayTexture> m_target;
    CRenderFont m_font;
    std::string m_file;
};

// Latin, Greek and Cyrillic the font has, with kerning pairs, digits, punctuation and precomposed letters.
const char* const kSimpleTexts[] = {
    "AVATAR Tavrin To wave, fly",
    "The quick brown fox jumps over the lazy dog 0123456789",
    "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 \xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5",
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80! \xd0\xaa\xd1\x8b\xd1\x91",
    "caf\xc3\xa9 na\xc3\xafve \xc3\x85ngstr\xc3\xb6m (\"quoted\") & 50% ~ {x}",
    "Mixed Latin \xce\xb1\xce\xb2\xce\xb3 \xd0\xb0\xd0\xb1\xd0\xb2 line one\nline two after a break",
};

// The images were drawn by the renderer before shaping existed; every stored document with such text must look
// as it did. TAVRIN_WRITE_TEXT_FIXTURES=1 writes them anew.
TEST_F(TextShaping, SimpleScriptsDrawByteIdenticalToTheKeptImages)
{
    const bool write = std::getenv("TAVRIN_WRITE_TEXT_FIXTURES") != nullptr;
    int index = 0;
    for (const char* text : kSimpleTexts) {
        for (int look = 0; look < 3; ++look) {
            DRAWING_TEXT_FORMAT f = look == 0 ? LineFormat() : CurveFormat();
            if (look == 2) {
                f.bEdge = 1;
                f.Align = TR_ALIGN_CENTER;
            }
            const Image image = Draw(text, f);
            const std::string name = "simple-" + std::to_string(index) + "-" + std::to_string(look);
            SCOPED_TRACE(name + ": " + text);
            ASSERT_TRUE(std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t b) { return b != 0; }));
            if (write) {
                ASSERT_TRUE(WriteCompressed(FixturePath(name), image.pixels));
                continue;
            }
            std::vector<uint8_t> kept(image.pixels.size());
            ASSERT_TRUE(ReadCompressed(FixturePath(name), kept)) << FixturePath(name);
            size_t differing = 0;
            for (size_t i = 0; i < kept.size(); ++i)
                differing += kept[i] != image.pixels[i];
            EXPECT_EQ(differing, 0u);
        }
        ++index;
    }
}

// The ink of an image: its box and the count of pixels with any alpha.
struct Ink {
    int left = kWidth, right = -1, bottom = kHeight, top = -1;  // frame buffer rows, bottom first
    int count = 0;
};

Ink InkOf(const Image& image, int fromX = 0, int toX = kWidth - 1)
{
    Ink ink;
    for (int y = 0; y < kHeight; ++y)
        for (int x = std::max(0, fromX); x <= std::min(kWidth - 1, toX); ++x)
            if (image.at(x, y)[3] != 0) {
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y), ink.top = std::max(ink.top, y);
            }
    return ink;
}

// Pixels that differ between two images within the columns.
int Differing(const Image& a, const Image& b, int fromX = 0, int toX = kWidth - 1)
{
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = std::max(0, fromX); x <= std::min(kWidth - 1, toX); ++x)
            count += std::memcmp(a.at(x, y), b.at(x, y), 4) != 0;
    return count;
}

DRAWING_TEXT_FORMAT RightAligned()
{
    DRAWING_TEXT_FORMAT f = LineFormat();
    f.Align = TR_ALIGN_RIGHT;
    return f;
}

// Right to left: with the line aligned right, a word and the same word without its last letter share their
// right part (the first letters sit at the right), and the first letter alone ends where the word ends.
TEST_F(TextShaping, RightToLeftWordsStartAtTheRight)
{
    struct Case {
        const char* name;
        const char* word;
        const char* withoutLast;
        const char* first;  // the first letter in the form it has in the word
    } cases[] = {
        {"Arabic", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", "\xd8\xb3\xd9\x84\xd8\xa7", "\xd8\xb3\xe2\x80\x8d"},
        {"Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95", "\xd7\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image word = Draw(c.word, RightAligned());
        const Image shorter = Draw(c.withoutLast, RightAligned());
        const Image first = Draw(c.first, RightAligned());
        const Ink wordInk = InkOf(word), shorterInk = InkOf(shorter), firstInk = InkOf(first);
        ASSERT_GT(wordInk.count, 100);
        ASSERT_GT(shorterInk.count, 50);
        EXPECT_LT(wordInk.left, shorterInk.left - 4) << "the last letter is at the left";
        EXPECT_EQ(Differing(word, shorter, shorterInk.left + 2), 0);
        EXPECT_NEAR(firstInk.right, wordInk.right, 1);
    }
}

// Arabic letters join: the word differs from its letters kept apart by zero-width non-joiners, in lines and
// along a curved base line.
TEST_F(TextShaping, ArabicLettersJoin)
{
    const char* joined = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
    const char* apart = "\xd8\xb3\xe2\x80\x8c\xd9\x84\xe2\x80\x8c\xd8\xa7\xe2\x80\x8c\xd9\x85";
    for (const DRAWING_TEXT_FORMAT& f : {LineFormat(), CurveFormat()}) {
        SCOPED_TRACE(f.TxtMode);
        const Image a = Draw(joined, f), b = Draw(apart, f);
        ASSERT_GT(InkOf(a).count, 100);
        ASSERT_GT(InkOf(b).count, 100);
        EXPECT_GT(Differing(a, b), 200);
    }
    // Joined letters meet along the base line too: no spacing is put between them.
    DRAWING_TEXT_FORMAT wide = CurveFormat();
    wide.Spacing = 2.0f;
    const Ink narrow = InkOf(Draw(joined, CurveFormat())), spaced = InkOf(Draw(joined, wide));
    EXPECT_NEAR(spaced.right - spaced.left, narrow.right - narrow.left, 2);
}

// A letter and its combining mark draw as the precomposed letter, not side by side.
TEST_F(TextShaping, CombiningMarksSitOnTheirLetters)
{
    for (const DRAWING_TEXT_FORMAT& f : {LineFormat(), CurveFormat()}) {
        SCOPED_TRACE(f.TxtMode);
        const Image decomposed = Draw("e\xcc\x81x", f);
        const Image precomposed = Draw("\xc3\xa9x", f);
        const Ink d = InkOf(decomposed), p = InkOf(precomposed);
        ASSERT_GT(p.count, 100);
        EXPECT_NEAR(d.left, p.left, 1);
        EXPECT_NEAR(d.right, p.right, 1);
        EXPECT_NEAR(d.top, p.top, 1);
        EXPECT_LT(Differing(decomposed, precomposed), p.count / 10);
    }
}

// Mixed directions: a right-to-left paragraph with a Latin word shows the Latin word at the left, as the same
// runs in a left-to-right paragraph are shown.
TEST_F(TextShaping, MixedRunsAreInVisualOrder)
{
    const Image rtl = Draw("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 abc", LineFormat());
    const Image ltr = Draw("abc \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", LineFormat());
    const Image latin = Draw("abc", LineFormat());
    const Ink latinInk = InkOf(latin);
    ASSERT_GT(latinInk.count, 100);
    EXPECT_EQ(Differing(rtl, latin, 0, latinInk.right + 1), 0) << "abc comes first on the left";
    EXPECT_LT(Differing(rtl, ltr), InkOf(ltr).count / 20);
    // Along the base line too.
    EXPECT_LT(Differing(Draw("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 abc", CurveFormat()),
                        Draw("abc \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", CurveFormat())),
              InkOf(ltr).count / 10);
}

// A Devanagari conjunct is one cluster, narrower than its letters set side by side.
TEST_F(TextShaping, ADevanagariConjunctDrawsAsOneCluster)
{
    std::string file = MatchFontFile("Lohit Devanagari");
    if (file.empty() || file.find("ohit") == std::string::npos)
        file = MatchFontFile("Noto Sans Devanagari");
    if (file.empty() || file.find("Devanagari") == std::string::npos)
        GTEST_SKIP() << "no Devanagari font installed";
    CRenderFont font;
    ASSERT_TRUE(font.Init(file, 40, 0));
    const char* conjunct = "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7";  // ka virama ssa
    for (const DRAWING_TEXT_FORMAT& f : {LineFormat(), CurveFormat()}) {
        SCOPED_TRACE(f.TxtMode);
        const Ink together = InkOf(Draw(conjunct, f, &font));
        const Ink ka = InkOf(Draw("\xe0\xa4\x95", f, &font)), ssa = InkOf(Draw("\xe0\xa4\xb7", f, &font));
        ASSERT_GT(together.count, 100);
        EXPECT_LT(together.right - together.left, (ka.right - ka.left) + (ssa.right - ssa.left));
    }
}

// A character the font lacks is drawn from the first fallback font that has it.
TEST_F(TextShaping, ACharacterTheFontLacksComesFromAFallbackFont)
{
    const char32_t han = 0x4e2d;
    std::string fallback;
    int index = 0;
    if (!MatchFallbackFontFile(han, fallback, index) || index != 0)
        GTEST_SKIP() << "no font with CJK characters installed";
    CRenderFont cjk;
    ASSERT_TRUE(cjk.Init(fallback, 40, 0));
    for (const DRAWING_TEXT_FORMAT& f : {LineFormat(), CurveFormat()}) {
        SCOPED_TRACE(f.TxtMode);
        const Image inLatinFont = Draw("\xe4\xb8\xad", f);
        const Image inItsFont = Draw("\xe4\xb8\xad", f, &cjk);
        ASSERT_GT(InkOf(inItsFont).count, 100);
        EXPECT_EQ(Differing(inLatinFont, inItsFont), 0);
    }
    // Among Latin letters it takes its place between them.
    const Ink mixed = InkOf(Draw("A\xe4\xb8\xad" "B", LineFormat())), plain = InkOf(Draw("AB", LineFormat()));
    EXPECT_GT(mixed.right - plain.right, 20);
}

// A font file of a kind, found through fontconfig: the first scalable face 0 that has every letter of word.
std::string FontFileOfKind(const char* format, const char* suffix, const std::string& word)
{
    FcPattern* pattern = FcPatternCreate();
    if (format)
        FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>(format));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::string found;
    for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
        FcChar8* file = nullptr;
        FcCharSet* chars = nullptr;
        int index = -1;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch || index != 0 ||
            FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch)
            continue;
        const std::string name = reinterpret_cast<const char*>(file);
        if (name.size() < std::strlen(suffix) || name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) != 0)
            continue;
        bool all = true;
        for (char c : word)
            all = all && FcCharSetHasChar(chars, FcChar32(c));
        if (all)
            found = name;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// FreeType's own coverage of the word at the size (unhinted, as the text is drawn), each glyph at the pen the
// font library's layout gives it, from (x, y) on the base line in canvas pixels (y down): kWidth x kHeight, rows
// top first.
std::vector<uint8_t> FreeTypeCoverage(const std::string& file, int size, const std::string& word, float x, float y,
                                      FTFont* layout, long& total)
{
    std::vector<uint8_t> coverage(size_t(kWidth) * kHeight, 0);
    total = 0;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return coverage;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0 && FT_Set_Char_Size(face, 0, size * 64, 72, 72) == 0) {
        for (size_t i = 0; i < word.size(); ++i) {
            const float pen = i == 0 ? 0.0f : layout->Advance(word.substr(0, i).c_str());
            const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(word[i]));
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap& b = face->glyph->bitmap;
            const int left = int(std::floor(x + std::floor(pen + float(face->glyph->bitmap_left))));
            const int top = int(std::floor(y)) - face->glyph->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned col = 0; col < b.width; ++col) {
                    const int cx = left + int(col), cy = top + int(row);
                    const uint8_t v = b.buffer[size_t(row) * size_t(b.pitch) + col];
                    total += v;
                    if (cx >= 0 && cx < kWidth && cy >= 0 && cy < kHeight)
                        coverage[size_t(cy) * kWidth + size_t(cx)] = std::max(coverage[size_t(cy) * kWidth + size_t(cx)], v);
                }
        }
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

// Whether any pixel within one of (x, y) passes the test.
template <typename Test> bool Near(int x, int y, Test test)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kHeight && test(x + dx, y + dy))
                return true;
    return false;
}

// Every kind of font file the system offers draws a known word with ink where FreeType's own bitmap of the same
// glyphs has it, in a line and along a curved base line.
TEST_F(TextShaping, EveryKindOfFontFileDrawsItsGlyphs)
{
    const std::string word = "Tavrin";
    struct Kind {
        const char* name;
        const char* format;
        const char* suffix;
    } kinds[] = {
        {"TrueType", "TrueType", ".ttf"},
        {"CFF OpenType", "CFF", ".otf"},
        {"Type 1", "Type 1", ""},
        {"collection", nullptr, ".ttc"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string file = FontFileOfKind(kind.format, kind.suffix, word);
        if (file.empty()) {
            std::printf("no %s font installed: not checked\n", kind.name);
            continue;
        }
        SCOPED_TRACE(file);
        CRenderFont font;
        ASSERT_TRUE(font.Init(file, 40, 0));
        DRAWING_TEXT_FORMAT line = LineFormat();
        line.TxtMode = 1;
        const Image drawn = Draw(word, line, &font);
        long total = 0;
        const std::vector<uint8_t> reference = FreeTypeCoverage(file, 40, word, line.BPx0, line.BPy0, font.GetFillFont(), total);
        ASSERT_GT(total, 0);
        auto alpha = [&](int x, int y) { return int(drawn.at(x, kHeight - 1 - y)[3]); };
        auto covered = [&](int x, int y) { return int(reference[size_t(y) * kWidth + size_t(x)]); };
        long drawnTotal = 0;
        int missing = 0, stray = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                drawnTotal += alpha(x, y);
                if (covered(x, y) >= 192 && !Near(x, y, [&](int a, int b) { return alpha(a, b) > 0; }))
                    ++missing;
                if (alpha(x, y) >= 192 && !Near(x, y, [&](int a, int b) { return covered(a, b) > 0; }))
                    ++stray;
            }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(stray, 0);
        EXPECT_NEAR(double(drawnTotal), double(total), double(total) * 0.05);
        // Along the curve the glyphs are turned: their ink stays as much as FreeType's.
        const Image curved = Draw(word, CurveFormat(), &font);
        long curvedTotal = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                curvedTotal += curved.at(x, y)[3];
        EXPECT_NEAR(double(curvedTotal), double(total), double(total) * 0.15);
        EXPECT_LT(InkOf(curved).left, 60) << "the word starts at the base line's start";
    }
}

// A font HarfBuzz cannot read itself (Type 1) still shapes with its own glyphs.
TEST_F(TextShaping, AType1FontShapesWithItsOwnGlyphs)
{
    const std::string file = FontFileOfKind("Type 1", "", "Ab");
    if (file.empty())
        GTEST_SKIP() << "no Type 1 font installed";
    CRenderFont font;
    ASSERT_TRUE(font.Init(file, 40, 0));
    const Image plain = Draw("Ab", LineFormat(), &font);
    const Image marked = Draw("Ab\xcc\x81", LineFormat(), &font);
    const Ink a = InkOf(Draw("A", LineFormat(), &font));
    ASSERT_GT(a.count, 100);
    EXPECT_EQ(Differing(plain, marked, 0, a.right), 0) << file;
    EXPECT_GT(InkOf(marked).count, InkOf(plain).count) << "the mark is drawn";
}

}  // namespace
