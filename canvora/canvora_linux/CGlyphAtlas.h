// Alpha textures holding the bitmaps of a texture font's glyphs, packed in rows with a clear border around
// each, so neither linear filtering nor the relief style's neighbour samples reach another glyph. GL thread
// only; textures are made when the first glyph is placed.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

struct GlyphCell {
    GLuint texture = 0;
    // Texture coordinates of the bitmap's left, top, right and bottom edges; the bitmap's first row is its top.
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class CGlyphAtlas {
public:
    CGlyphAtlas() = default;
    ~CGlyphAtlas();
    CGlyphAtlas(const CGlyphAtlas&) = delete;
    CGlyphAtlas& operator=(const CGlyphAtlas&) = delete;

    // Uploads a width x height bitmap (one byte per pixel, rows top first, no padding). False when it cannot
    // be placed (larger than the largest texture GL allows).
    bool Place(const uint8_t* pixels, int width, int height, GlyphCell& cell);
    // Deletes the textures: every cell placed so far is gone.
    void Reset();

    size_t PageCount() const { return m_pages.size(); }

private:
    struct Page {
        GLuint texture;
        int side;
        int x, y, rowHeight;
    };
    bool Fits(const Page& page, int width, int height) const;
    bool AddPage(int width, int height);

    std::vector<Page> m_pages;
};
