// The alpha textures that pack a texture font's glyph bitmaps. It may call canvora/base, canvora/filters, GL
// (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the canvas.
#include "CGlyphAtlas.h"

#include <algorithm>

#include "GLHelpers.h"

namespace {

// Packs glyph bitmaps left to right in rows on square alpha textures, moving a cursor that each
// page carries. Place tries only the newest page through Fits and calls AddPage when there is no
// room, so gaps on older pages are not filled later. Older textures stay alive for the cells
// already handed out, until Reset or the destructor deletes them, which needs the GL context
// current.
constexpr int kBorder = 2;
constexpr int kPageSide = 1024;

}  // namespace

CGlyphAtlas::~CGlyphAtlas()
{
    Reset();
}

void CGlyphAtlas::Reset()
{
    for (const Page& page : m_pages)
        glDeleteTextures(1, &page.texture);
    m_pages.clear();
}

bool CGlyphAtlas::Fits(const Page& page, int width, int height) const
{
    // Counts the border after the glyph; the cursor already stands past the one before it. On a
    // 1024 page with x at 1000, a width of 22 still fits and 23 needs a new row.
    const int w = width + kBorder, h = height + kBorder;
    if (page.x + w <= page.side && page.y + h <= page.side)
        return true;
    // A new row below the current one.
    return w + kBorder <= page.side && page.y + page.rowHeight + h <= page.side;
}

bool CGlyphAtlas::AddPage(int width, int height)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const int needed = std::max(width, height) + 2 * kBorder;
    int side = kPageSide;
    // Doubles until the glyph and both borders fit: 1500 needs 1504, so 1024 becomes 2048.
    // Comparing with half of maxSide stops side from passing the limit.
    while (side < needed && side <= maxSide / 2)
        side *= 2;
    if (side < needed || side > maxSide)
        return false;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return false;
    cGLBindTexture2D(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Zeros everywhere, so the borders between cells stay clear.
    const std::vector<uint8_t> zeros(size_t(side) * size_t(side), 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, side, side, 0, GL_ALPHA, GL_UNSIGNED_BYTE, zeros.data());
    cGLBindTexture2D(0);
    m_pages.push_back(Page{texture, side, kBorder, kBorder, 0});
    return true;
}

bool CGlyphAtlas::Place(const uint8_t* pixels, int width, int height, GlyphCell& cell)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    if (m_pages.empty() || !Fits(m_pages.back(), width, height)) {
        if (!AddPage(width, height))
            return false;
    }
    // Taken only after AddPage, whose push_back may move the pages in memory.
    Page& page = m_pages.back();
    // Testing the width is enough: Fits has already made sure of the height, on this row or the
    // next.
    if (page.x + width + kBorder > page.side) {
        page.x = kBorder;
        page.y += page.rowHeight;
        page.rowHeight = 0;
    }
    const int x = page.x, y = page.y;
    page.x += width + kBorder;
    page.rowHeight = std::max(page.rowHeight, height + kBorder);

    cGLBindTexture2D(page.texture);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows have no padding; with GL's default alignment of 4, a 13-byte row would be read as 16
    // and the glyph would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    cGLBindTexture2D(0);

    const float side = float(page.side);
    // Reached only on success, so a failed call leaves cell untouched. A 20-wide glyph at x = 2 on
    // a 1024 page spans 2/1024 to 22/1024.
    cell = GlyphCell{page.texture, float(x) / side, float(y) / side, float(x + width) / side, float(y + height) / side};
    return true;
}
