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
