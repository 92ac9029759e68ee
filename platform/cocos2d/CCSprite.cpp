#include "CCSprite.h"

#include "CCRenderer.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace cocos2d {

CCSprite::CCSprite()
{
    std::memset(m_sQuad, 0, sizeof(m_sQuad));
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCSprite::~CCSprite()
{
    if (m_pobTexture)
        m_pobTexture->removeUser(this);
    CC_SAFE_RELEASE(m_pobTexture);
}

CCSprite* CCSprite::create()
{
    CCSprite* sprite = new CCSprite();
    if (!sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CCSprite* CCSprite::create(const char* pszFileName)
{
    CCSprite* sprite = new CCSprite();
    if (!sprite->initWithFile(pszFileName)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CCSprite* CCSprite::create(const char* pszFileName, const CCRect& rect)
{
    CCSprite* sprite = new CCSprite();
    if (!sprite->initWithFile(pszFileName, rect)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* pTexture)
{
    CCSprite* sprite = new CCSprite();
    if (!sprite->initWithTexture(pTexture)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* pTexture, const CCRect& rect)
{
    CCSprite* sprite = new CCSprite();
    if (!sprite->initWithTexture(pTexture, rect)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool CCSprite::init()
{
    return initWithTexture(nullptr, CCRectZero);
}

bool CCSprite::initWithTexture(CCTexture2D* pTexture)
{
    if (!pTexture)
        return false;
    const CCSize size = pTexture->getContentSize();
    return initWithTexture(pTexture, CCRect(0.f, 0.f, size.width, size.height));
}

bool CCSprite::initWithTexture(CCTexture2D* pTexture, const CCRect& rect)
{
    m_bFlipX = m_bFlipY = false;
    m_sColor = ccWHITE;
    m_nOpacity = 255;
    setTexture(pTexture);
    setTextureRect(rect);
    return true;
}

bool CCSprite::initWithFile(const char* pszFilename)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(pszFilename);
    return texture && initWithTexture(texture);
}

bool CCSprite::initWithFile(const char* pszFilename, const CCRect& rect)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(pszFilename);
    return texture && initWithTexture(texture, rect);
}

void CCSprite::setTexture(CCTexture2D* texture)
{
    if (texture == m_pobTexture)
        return;
    markDirty();
    CC_SAFE_RETAIN(texture);
    if (m_pobTexture)
        m_pobTexture->removeUser(this);
    CC_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
    if (m_pobTexture)
        m_pobTexture->addUser(this);
    updateBlendFunc();
    updateQuad();
}

void CCSprite::updateBlendFunc()
{
    const bool premultiplied = !m_pobTexture || m_pobTexture->hasPremultipliedAlpha();
    setBlendFunc(premultiplied ? kCCBlendFuncPremultiplied : kCCBlendFuncStraightAlpha);
    m_bOpacityModifyRGB = premultiplied;
}

void CCSprite::setTextureRect(const CCRect& rect)
{
    m_obRect = rect;
    setContentSize(rect.size);
    updateQuad();
}

void CCSprite::setFlipX(bool bFlipX)
{
    m_bFlipX = bFlipX;
    updateQuad();
}

void CCSprite::setFlipY(bool bFlipY)
{
    m_bFlipY = bFlipY;
    updateQuad();
}

void CCSprite::setColor(const ccColor3B& color)
{
    m_sColor = color;
    updateQuad();
}

void CCSprite::setOpacity(GLubyte opacity)
{
    m_nOpacity = opacity;
    updateQuad();
}

void CCSprite::setOpacityModifyRGB(bool bValue)
{
    m_bOpacityModifyRGB = bValue;
    updateQuad();
}

void CCSprite::updateQuad()
{
    const float w = m_obRect.size.width, h = m_obRect.size.height;
    float left = 0.f, right = 1.f, top = 0.f, bottom = 1.f;
    if (m_pobTexture && m_pobTexture->getPixelsWide() > 0 && m_pobTexture->getPixelsHigh() > 0) {
        const float pw = static_cast<float>(m_pobTexture->getPixelsWide());
        const float ph = static_cast<float>(m_pobTexture->getPixelsHigh());
        left = m_obRect.origin.x / pw;
        right = (m_obRect.origin.x + w) / pw;
        top = m_obRect.origin.y / ph;
        bottom = (m_obRect.origin.y + h) / ph;
    }
    if (m_bFlipX)
        std::swap(left, right);
    if (m_bFlipY)
        std::swap(top, bottom);
    const ccColor4B color = CCRenderer::vertexColor(m_sColor, m_nOpacity, m_bOpacityModifyRGB);
    const ccV2F_C4B_T2F quad[4] = {
        {{0.f, 0.f}, color, {left, bottom}},
        {{w, 0.f}, color, {right, bottom}},
        {{0.f, h}, color, {left, top}},
        {{w, h}, color, {right, top}},
    };
    if (std::memcmp(quad, m_sQuad, sizeof(quad)) == 0)
        return;
    markDirty();
    std::memcpy(m_sQuad, quad, sizeof(quad));
}

void CCSprite::setBlendFunc(ccBlendFunc blendFunc)
{
    if (blendFunc.src == m_sBlendFunc.src && blendFunc.dst == m_sBlendFunc.dst)
        return;
    markDirty();
    m_sBlendFunc = blendFunc;
}

bool CCSprite::drawsOpaque() const
{
    if (!m_pobTexture || m_nOpacity != 255 || !CCRenderer::opaqueDrawIsCopy(m_sBlendFunc))
        return false;
    // Every texel linear filtering reads inside the rect.
    const CCRect& r = m_obRect;
    return m_pobTexture->isBlockOpaque(int(std::floor(r.getMinX() - 0.5f)), int(std::floor(r.getMinY() - 0.5f)),
                                       int(std::floor(r.getMaxX() - 0.5f)) + 2,
                                       int(std::floor(r.getMaxY() - 0.5f)) + 2);
}

void CCSprite::draw()
{
    if (!m_pobTexture)
        return;
    if (drawsOpaque())
        CCRenderer::drawTexturedOpaque(m_pobTexture, m_sQuad, 4, GL_TRIANGLE_STRIP);
    else
        CCRenderer::drawTextured(m_pobTexture, m_sQuad, 4, GL_TRIANGLE_STRIP, m_sBlendFunc);
}

} // namespace cocos2d
