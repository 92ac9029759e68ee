// One font file used three ways by a text layer: textured glyphs for the fill, filled polygons for a filled
// edge and stroked outlines for an outline edge; and the placement of single characters along a cubic Bezier
// base line. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <canvora/canvora.h>

#include <memory>
#include <string>
#include <vector>

#include "CContextFont.h"
#include "TextShaping.h"

// A character placed on the base line: its origin (logical canvas coordinates) and direction (radians).
struct CHARACTER_INFO {
    float x;
    float y;
    float angle;
    std::wstring character;
};

class CRenderFont {
public:
    // The text layer's default font; where no such file exists it stands for fontconfig's match for it.
    static constexpr const char* kFallbackFontPath = "/Library/Fonts/Arial Unicode.ttf";
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 1000;

    CRenderFont() = default;
    virtual ~CRenderFont();
    CRenderFont(const CRenderFont&) = delete;
    CRenderFont& operator=(const CRenderFont&) = delete;

    // Opens the three fonts from the path at the size (clamped to 1..1000) at 72 dpi, outset 1, and selects
    // the FreeType encoding characterMap when it is not 0. False, with no fonts held, when the file cannot
    // be opened as a font.
    bool Init(const std::string& path, int size, int characterMap);
    void ClearFontInfo();
    // Grows the edge and outline glyphs; a changed outset re-applies the face size, which empties the caches.
    void SetOutset(float outset);
    void SetSize(int size);

    bool HasFonts() const { return m_pFillFont != nullptr; }
    const std::string& GetPath() const { return m_strFontPath; }
    unsigned GetCharacterMap() const { return m_uCharacterMap; }
    float GetOutset() const { return m_fOutset; }
    // The fill font's face size; 0 without fonts.
    int GetFaceSize() const;
    CContextFont* GetFillFont() const { return m_pFillFont.get(); }
    CContextFont* GetEdgeFont() const { return m_pEdgeFont.get(); }
    CContextFont* GetOutlineFont() const { return m_pOutlineFont.get(); }
    // The file the fonts were opened from: the path itself, or the match that stands for the fallback.
    const std::string& GetOpenedFile() const { return m_strOpenedFile; }
    // The shaper of the opened file at the face size, made on first use; null without fonts or with shaping
    // off.
    CTextShaper* GetShaper();
    // Shaping is on unless turned off; off, every text is drawn one character at a time in stored order as the
    // font library lays it out, which is what the cost of shaping is measured against.
    void SetShaping(bool on) { m_bShaping = on; }

private:
    bool ApplySize(int size);

    std::string m_strFontPath;
    unsigned m_uCharacterMap = 0;
    float m_fOutset = 1.0f;
    std::unique_ptr<CContextFont> m_pFillFont;
    std::unique_ptr<CContextFont> m_pEdgeFont;
    std::unique_ptr<CContextFont> m_pOutlineFont;
    std::string m_strOpenedFile;
    std::unique_ptr<CTextShaper> m_pShaper;
    bool m_bShaping = true;
};

// A character's or cluster's place on the base line: its origin, direction and index in what was placed.
struct BASE_LINE_PLACE {
    float x;
    float y;
    float angle;
    size_t index;
};

// The base line's unit of spacing: the right edge of "T" in the font.
float BaseLineSpacingUnit(FTFont* font);
// Places n pieces of advances[i] followed by extra[i] each along the cubic Bezier basePoints[0..3], aligned
// left, centre or right; justify places none.
void PlaceAlongBaseLine(const trpoint* basePoints, const std::vector<float>& advances,
                        const std::vector<float>& extra, TEXT_ALIGMENT align, std::vector<BASE_LINE_PLACE>& out);

// Places the characters of text along the cubic Bezier basePoints[0..3] with the advances of font, aligned
// left, centre or right; justify places none. Returns 0.
int GetPathPoints(const trpoint* basePoints, const std::wstring& text, std::vector<CHARACTER_INFO>& out,
                  TEXT_ALIGMENT align, float spacing, FTFont* font);
// The base line's direction at sample k, from the samples on either side of it.
float GetPointAngle(int k, const std::vector<trpoint>& points);
