// Stroked-edge glyphs: contours moved outwards and drawn as line loops. It may call canvora/base, canvora/filters,
// GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the canvas.
#include "COutlineGlyph.h"

#include "CContextFont.h"
#include "DrawingPrimitives.h"

COutlineGlyph::COutlineGlyph(FT_GlyphSlot slot, CContextFont* font)
    : FTGlyph(slot), m_pFont(font), m_advance(FTGlyph::Advance(), 0.0)
{
    if (slot && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        m_contours = ExtractGlyphContours(slot->outline);
}

const FTPoint& COutlineGlyph::Render(const FTPoint& pen, int)
{
    TEXT_RENDER_CONTEXT* context = m_pFont->GetRenderContext();
    if (!context)
        return m_advance;
    const float outset = m_pFont->GetOutset();
    std::vector<GLfloat> xs, ys;
    for (const GlyphContour& contour : m_contours) {
        xs.clear();
        ys.clear();
        for (size_t i = 0; i < contour.points.size(); ++i) {
            const trpoint p = OutsetPoint(contour, i, outset);
            xs.push_back(p.x + float(pen.X()));
            ys.push_back(p.y + float(pen.Y()));
        }
        myccDrawPoly(xs.data(), ys.data(), unsigned(xs.size()), true, context);
    }
    return m_advance;
}
