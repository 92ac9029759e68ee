// A filled-edge glyph: the outline kept as contours and meshed at each draw with the font's current outset,
// every mesh part drawn with myccDrawElements in its own primitive type.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <FTGL/ftgl.h>

#include <vector>

#include "GlyphContours.h"

class CContextFont;

class CPolygonGlyph : public FTGlyph {
public:
    CPolygonGlyph(FT_GlyphSlot slot, CContextFont* font);
    const FTPoint& Render(const FTPoint& pen, int renderMode) override;

private:
    CContextFont* m_pFont;
    FTPoint m_advance;
    std::vector<GlyphContour> m_contours;
    bool m_bEvenOdd = false;
};
