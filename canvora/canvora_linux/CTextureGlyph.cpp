// Fill glyphs: coverage bitmaps in the font's atlas, drawn as quads. It may call canvora/base, canvora/filters, GL
// (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the canvas.
#include "CTextureGlyph.h"

#include <cmath>
#include <cstring>

#include "CContextFont.h"
#include "DrawingPrimitives.h"

CTextureGlyph::CTextureGlyph(FT_GlyphSlot slot, CContextFont* font)
    : FTGlyph(slot), m_pFont(font), m_advance(FTGlyph::Advance(), 0.0)
{
    if (!slot || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer)
        return;
    m_nWidth = int(bitmap.width);
    m_nHeight = int(bitmap.rows);
    m_corner = FTPoint(slot->bitmap_left, slot->bitmap_top);
    m_bitmap.resize(size_t(m_nWidth) * size_t(m_nHeight));
    const int pitch = bitmap.pitch;
    for (int row = 0; row < m_nHeight; ++row) {
        // A negative pitch stores the rows bottom first.
        const unsigned char* source = pitch >= 0 ? bitmap.buffer + size_t(row) * size_t(pitch)
                                                 : bitmap.buffer + size_t(m_nHeight - 1 - row) * size_t(-pitch);
        std::memcpy(&m_bitmap[size_t(row) * size_t(m_nWidth)], source, size_t(m_nWidth));
    }
}

const FTPoint& CTextureGlyph::Render(const FTPoint& pen, int)
{
    TEXT_RENDER_CONTEXT* context = m_pFont->GetRenderContext();
    if (!context || m_nWidth == 0)
        return m_advance;
    if (!m_bPlaced) {
        const bool placed = m_pFont->GetAtlas().Place(m_bitmap.data(), m_nWidth, m_nHeight, m_cell);
        // The upload changed the texture binding.
        context->boundTexture = 0;
        if (!placed)
            return m_advance;
        m_bPlaced = true;
        m_bitmap.clear();
        m_bitmap.shrink_to_fit();
    }
    const float x = std::floor(float(pen.X() + m_corner.X())), y = std::floor(float(pen.Y() + m_corner.Y()));
    const float w = float(m_nWidth), h = float(m_nHeight);
    GLfloat vertices[8] = {x, y, x, y - h, x + w, y, x + w, y - h};
    const GLfloat texCoords[8] = {m_cell.left, m_cell.top, m_cell.left, m_cell.bottom,
                                  m_cell.right, m_cell.top, m_cell.right, m_cell.bottom};
    myDrawTexture(m_cell.texture, vertices, texCoords, context);
    return m_advance;
}
