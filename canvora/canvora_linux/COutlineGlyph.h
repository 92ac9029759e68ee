// A stroked-edge glyph: each contour moved outwards by the font's outset and drawn as a closed line loop with
// myccDrawPoly, in the GL line width of the moment.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <FTGL/ftgl.h>

#include <vector>

#include "GlyphContours.h"

class CContextFont;

class COutlineGlyph : public FTGlyph {
public:
    COutlineGlyph(FT_GlyphSlot slot, CContextFont* font);
    const FTPoint& Render(const FTPoint& pen, int renderMode) override;

private:
    CContextFont* m_pFont;
    FTPoint m_advance;
    std::vector<GlyphContour> m_contours;
};
