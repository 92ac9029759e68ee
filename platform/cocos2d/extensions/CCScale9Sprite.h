#pragma once
#include "CCNode.h"
#include "CCRGBAProtocol.h"

#include <vector>

namespace cocos2d {
class CCTexture2D;

namespace extension {

// A nine-slice sprite: a texture rect cut by the cap insets into corners (drawn at their size), edges
// (stretched along one axis) and a centre (stretched along both) to fill the preferred size. Cap insets are the
// centre rectangle in the rect's pixels (origin at the top-left); a zero rect means the middle third. When the
// preferred size is smaller than the two caps of an axis, the caps of that axis shrink proportionally and the
// centre vanishes. Anchored at its centre; tint and opacity apply to all nine slices.
class CCScale9Sprite : public CCNode, public CCRGBAProtocol {
public:
    CCScale9Sprite()
    {
        setAnchorPoint(CCPoint(0.5f, 0.5f));
        drawsThroughRendererOnly();
    }
    ~CCScale9Sprite() override;

    static CCScale9Sprite* create();
    // Null when the image cannot be loaded.
    static CCScale9Sprite* create(const char* file);
    static CCScale9Sprite* create(const char* file, CCRect rect);
    static CCScale9Sprite* create(const char* file, CCRect rect, CCRect capInsets);
    static CCScale9Sprite* create(CCRect capInsets, const char* file);

    bool init() override;
    virtual bool initWithFile(const char* file);
    virtual bool initWithFile(const char* file, CCRect rect);
    virtual bool initWithFile(const char* file, CCRect rect, CCRect capInsets);
    virtual bool initWithFile(CCRect capInsets, const char* file);
    // A zero rect means the whole texture.
    virtual bool initWithTexture(CCTexture2D* texture, CCRect rect, CCRect capInsets);

    void setContentSize(const CCSize& size) override;
    virtual void setPreferredSize(CCSize size) { setContentSize(size); }
    virtual CCSize getPreferredSize() const { return m_preferredSize; }
    virtual void setCapInsets(CCRect capInsets);
    virtual CCRect getCapInsets() const { return m_capInsets; }
    // The size of the texture rect.
    virtual CCSize getOriginalSize() const { return m_originalSize; }
    CCTexture2D* getTexture() const { return m_pTexture; }

    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColor; }
    GLubyte getOpacity() override { return m_cOpacity; }
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool bValue) override;
    bool isOpacityModifyRGB() override { return m_bOpacityModifyRGB; }

    // A sibling drawn after this one (a higher z) that covers part of it with opaque pixels, as a panel's content
    // covers the middle of its frame: while the sibling is shown and opaque, what lies under it is left out. Not
    // retained; once it is no longer among the parent's children it is ignored.
    void setCoveringSibling(CCScale9Sprite* sibling) { m_pCoveringSibling = sibling; }
    // Whether every pixel it draws comes out opaque: shown, at full opacity, over texels all opaque.
    bool drawsOpaque();

    // The share of its area the last draw filled (what it left out blends to nothing or lies under the covering
    // sibling): 1 when drawn whole, 0 when not at all.
    float getDrawnShare() const { return m_fDrawnShare; }

    void draw() override;

protected:
    // Draws within its content rectangle.
    CCRect drawnContentRect() override { return contentRect(); }
    // Its slices, when drawn whole and opaque.
    bool opaqueDrawnRect(CCRect* rect) override;

private:
    void updateGeometry();
    void buildGeometry();
    // Which parts of the slices have texels that are not all zero (the rest blends to nothing and is left out).
    void findDrawnParts(const CCRect* hidden);
    // The covering sibling's rectangle in this node's space, while it covers.
    bool coveredRect(CCRect* rect);

    CCTexture2D* m_pTexture = nullptr;
    CCRect m_spriteRect;
    CCRect m_capInsets;
    CCSize m_originalSize;
    CCSize m_preferredSize;
    ccColor3B m_tColor = ccWHITE;
    GLubyte m_cOpacity = 255;
    bool m_bOpacityModifyRGB = true;
    ccBlendFunc m_blendFunc = kCCBlendFuncPremultiplied;
    ccV2F_C4B_T2F m_vertices[54];  // 9 quads as triangles
    int m_vertexCount = 0;
    enum class Coverage { Whole, Within, Nothing };
    Coverage m_coverage = Coverage::Whole;
    std::vector<CCRect> m_drawnParts;  // node space, where m_coverage is Within
    bool m_bPartsKnown = false;
    bool m_bPartsHidden = false;
    float m_fDrawnShare = 1.f;
    float m_fDrawnWithinShare = 1.f;
    CCRect m_partsHidden;
    CCScale9Sprite* m_pCoveringSibling = nullptr;
    unsigned int m_uPartsPixelsVersion = 0;
};

} // namespace extension
} // namespace cocos2d
