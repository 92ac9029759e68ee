// An FTGL font whose glyphs draw only through the engine's glyph functions (DrawingPrimitives.h) with the
// render context the font holds at the time of drawing. FTGL keeps doing the work of a font: loading and
// caching glyphs, pen advance, kerning, bounding boxes and the simple layout. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <FTGL/ftgl.h>

#include <cstdint>
#include <map>
#include <memory>

#include "CGlyphAtlas.h"
#include "TextRenderContext.h"

class CContextFont : public FTFont {
public:
    enum Kind {
        kTexture,  // the fill: one textured quad per glyph
        kPolygon,  // a filled edge: the outline grown by the outset, meshed at each draw
        kOutline   // a stroked edge: the contours moved out by the outset, drawn as line loops
    };

    // Opening failures show in Error(), as with every FTGL font.
    CContextFont(const char* fontFilePath, Kind kind);
    ~CContextFont() override;

    // The context every later Render passes to its glyphs; null draws nothing.
    void SetRenderContext(TEXT_RENDER_CONTEXT* context) { m_pContext = context; }
    TEXT_RENDER_CONTEXT* GetRenderContext() const { return m_pContext; }

    using FTFont::FaceSize;
    // A new size drops every glyph, so the atlas cells they held go with them.
    bool FaceSize(const unsigned int size, const unsigned int res = 72) override;
    void Outset(float outset) override { m_fOutset = outset; }
    void Outset(float front, float) override { m_fOutset = front; }
    float GetOutset() const { return m_fOutset; }
    Kind GetKind() const { return m_eKind; }

    CGlyphAtlas& GetAtlas() { return m_atlas; }

    // A shaped glyph, by its index in a face the shaper opened at this font's size (faceKey tells the faces
    // apart), drawn the way of this font; made on first use and kept until the size changes. Null when the
    // face has no such glyph.
    FTGlyph* GlyphAt(FT_Face face, unsigned faceKey, unsigned index);

protected:
    FTGlyph* MakeGlyph(FT_GlyphSlot slot) override;

private:
    Kind m_eKind;
    TEXT_RENDER_CONTEXT* m_pContext = nullptr;
    float m_fOutset = 0.0f;
    CGlyphAtlas m_atlas;
    std::map<uint64_t, std::unique_ptr<FTGlyph>> m_shapedGlyphs;
};
