#pragma once
#include "CCNode.h"
#include "CCRGBAProtocol.h"

namespace cocos2d {

class CCTexture2D;

// A textured rectangle: a region of a texture (rect in texture pixels, origin at the top-left) drawn over the
// node's content size, tinted by its colour, faded by its opacity, optionally flipped. Anchored at its centre.
class CCSprite : public CCNode, public CCRGBAProtocol, public CCBlendProtocol {
public:
    CCSprite();
    ~CCSprite() override;

    static CCSprite* create();
    // Null when the image cannot be loaded.
    static CCSprite* create(const char* pszFileName);
    static CCSprite* create(const char* pszFileName, const CCRect& rect);
    static CCSprite* createWithTexture(CCTexture2D* pTexture);
    static CCSprite* createWithTexture(CCTexture2D* pTexture, const CCRect& rect);

    bool init() override;
    virtual bool initWithTexture(CCTexture2D* pTexture);
    virtual bool initWithTexture(CCTexture2D* pTexture, const CCRect& rect);
    virtual bool initWithFile(const char* pszFilename);
    virtual bool initWithFile(const char* pszFilename, const CCRect& rect);

    // Keeps the texture rect; the blend function follows the texture's alpha kind.
    virtual void setTexture(CCTexture2D* texture);
    virtual CCTexture2D* getTexture() const { return m_pobTexture; }
    // Also makes the rect's size the content size.
    virtual void setTextureRect(const CCRect& rect);
    const CCRect& getTextureRect() const { return m_obRect; }

    void setFlipX(bool bFlipX);
    bool isFlipX() const { return m_bFlipX; }
    void setFlipY(bool bFlipY);
    bool isFlipY() const { return m_bFlipY; }

    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_sColor; }
    GLubyte getOpacity() override { return m_nOpacity; }
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool bValue) override;
    bool isOpacityModifyRGB() override { return m_bOpacityModifyRGB; }
    void setBlendFunc(ccBlendFunc blendFunc) override;
    ccBlendFunc getBlendFunc() override { return m_sBlendFunc; }

    // Whether every pixel it draws comes out opaque: at full opacity over texels all opaque.
    bool drawsOpaque() const;

    void draw() override;

protected:
    // Draws within its content rectangle.
    CCRect drawnContentRect() override { return contentRect(); }
    // Its quad, when it draws opaque.
    bool opaqueDrawnRect(CCRect* rect) override;
    void updateBlendFunc();
    void updateQuad();
    // The part of the quad whose texels are not all zero (what lies outside blends to nothing and is left out).
    void findDrawnPart();

    CCTexture2D* m_pobTexture = nullptr;
    CCRect m_obRect;
    bool m_bFlipX = false;
    bool m_bFlipY = false;
    ccColor3B m_sColor = ccWHITE;
    GLubyte m_nOpacity = 255;
    bool m_bOpacityModifyRGB = true;
    ccBlendFunc m_sBlendFunc = kCCBlendFuncPremultiplied;
    ccV2F_C4B_T2F m_sQuad[4];  // bottom-left, bottom-right, top-left, top-right
    enum class Coverage { Whole, Within, Nothing };
    Coverage m_eCoverage = Coverage::Whole;
    CCRect m_obDrawnPart;  // node space, where m_eCoverage is Within
    bool m_bPartKnown = false;
    unsigned int m_uPartPixelsVersion = 0;
};

} // namespace cocos2d
