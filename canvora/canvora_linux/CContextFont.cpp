// An FTGL font whose glyphs draw through the engine's glyph functions. It may call canvora/base, canvora/filters,
// GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the canvas.
#include "CContextFont.h"

#include "COutlineGlyph.h"
#include "CPolygonGlyph.h"
#include "CTextureGlyph.h"

CContextFont::CContextFont(const char* fontFilePath, Kind kind) : FTFont(fontFilePath), m_eKind(kind)
{
    // As FTGL's own texture, polygon and outline fonts load them, so advances and boxes are theirs.
    GlyphLoadFlags(FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
}

CContextFont::~CContextFont() = default;

bool CContextFont::FaceSize(const unsigned int size, const unsigned int res)
{
    const bool ok = FTFont::FaceSize(size, res);
    m_shapedGlyphs.clear();
    m_atlas.Reset();
    return ok;
}

FTGlyph* CContextFont::MakeGlyph(FT_GlyphSlot slot)
{
    switch (m_eKind) {
    case kTexture:
        return new CTextureGlyph(slot, this);
    case kPolygon:
        return new CPolygonGlyph(slot, this);
    case kOutline:
        return new COutlineGlyph(slot, this);
    }
    return nullptr;
}

FTGlyph* CContextFont::GlyphAt(FT_Face face, unsigned faceKey, unsigned index)
{
    const uint64_t key = (uint64_t(faceKey) << 32) | index;
    const auto known = m_shapedGlyphs.find(key);
    if (known != m_shapedGlyphs.end())
        return known->second.get();
    FTGlyph* glyph = nullptr;
    if (face && FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
        glyph = MakeGlyph(face->glyph);
    m_shapedGlyphs[key].reset(glyph);
    return glyph;
}
