// Filled-edge glyphs: outlines meshed at each draw with the font's outset. It may call canvora/base,
// canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the
// canvas.
#include "CPolygonGlyph.h"

#include "CContextFont.h"
#include "DrawingPrimitives.h"

CPolygonGlyph::CPolygonGlyph(FT_GlyphSlot slot, CContextFont* font)
    : FTGlyph(slot), m_pFont(font), m_advance(FTGlyph::Advance(), 0.0)
{
    if (!slot || slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    m_contours = ExtractGlyphContours(slot->outline);
    m_bEvenOdd = (slot->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
}

const FTPoint& CPolygonGlyph::Render(const FTPoint& pen, int)
{
    TEXT_RENDER_CONTEXT* context = m_pFont->GetRenderContext();
    if (!context || m_contours.empty())
        return m_advance;
    const std::vector<GlyphMeshPart> parts =
        MeshGlyphContours(m_contours, m_pFont->GetOutset(), m_bEvenOdd, float(pen.X()), float(pen.Y()));
    for (const GlyphMeshPart& part : parts)
        myccDrawElements(part.xs.data(), part.ys.data(), unsigned(part.xs.size()), part.mode, context);
    return m_advance;
}
