// A fill glyph: its coverage bitmap in the font's atlas, drawn as one quad with myDrawTexture, which picks the
// text style's program and grows the context's box.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <FTGL/ftgl.h>

#include <cstdint>
#include <vector>

#include "CGlyphAtlas.h"

class CContextFont;

class CTextureGlyph : public FTGlyph {
public:
    CTextureGlyph(FT_GlyphSlot slot, CContextFont* font);
    const FTPoint& Render(const FTPoint& pen, int renderMode) override;

private:
    CContextFont* m_pFont;
    FTPoint m_advance;
    int m_nWidth = 0;
    int m_nHeight = 0;
    FTPoint m_corner;              // the bitmap's upper left corner from the pen
    std::vector<uint8_t> m_bitmap; // until it is placed in the atlas
    GlyphCell m_cell;
    bool m_bPlaced = false;
};
