// Text that one character at a time draws wrongly: right-to-left and complex scripts, combining marks and
// characters the font lacks. FriBidi gives the visual order, HarfBuzz shapes each run of one direction, script
// and face, and fontconfig's fallback fonts give the characters the font has no glyph for. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct hb_font_t;

// A glyph of a shaped cluster: the face it comes from (0: the text's own font, others: fallbacks), its index
// in that face and its origin from the cluster's pen, in pixels, y up.
struct SHAPED_GLYPH {
    unsigned face;
    unsigned index;
    float x;
    float y;
};

// The glyphs that draw one or more characters together, in visual order.
struct SHAPED_CLUSTER {
    std::vector<SHAPED_GLYPH> glyphs;
    float advance = 0.0f;
    size_t first = 0;     // the line's index of its first character (stored order)
    bool space = false;   // a space between words
    bool joined = false;  // the next cluster goes on with the same connected word: nothing is put between them
};

class CTextShaper {
public:
    // The file's first face at the size (72 dpi, unhinted, as the glyphs are drawn).
    CTextShaper(const std::string& file, int size);
    ~CTextShaper();
    CTextShaper(const CTextShaper&) = delete;
    CTextShaper& operator=(const CTextShaper&) = delete;

    bool IsValid() const { return !m_faces.empty(); }
    int GetSize() const { return m_nSize; }
    // Whether the text needs shaping: a script other than Latin, Greek, Cyrillic and the like, a combining
    // mark, or a character the font has no glyph for.
    bool NeedsShaping(const std::wstring& text);
    // One line in visual order, left to right.
    std::vector<SHAPED_CLUSTER> ShapeLine(const std::wstring& line);
    // The face glyphs of SHAPED_GLYPH::face are loaded from.
    FT_Face GetFace(unsigned face) const;

private:
    struct Face {
        FT_Face face = nullptr;
        hb_font_t* font = nullptr;
    };
    bool OpenFace(const std::string& file, int index);
    // The face that draws the character: the font's own, or the first fallback that has it.
    unsigned FaceFor(char32_t character);
    std::vector<unsigned> ChooseFaces(const std::vector<uint32_t>& text);

    int m_nSize = 0;
    FT_Library m_library = nullptr;
    std::vector<Face> m_faces;
    std::map<std::string, unsigned> m_fallbackFiles;
    std::map<char32_t, unsigned> m_faceOf;
};
