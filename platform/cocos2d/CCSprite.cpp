/*
 * Draws a region of a texture as a four-vertex strip kept in m_sQuad. The setters for rect, flips,
 * colour and opacity store their value and call updateQuad, which marks the node dirty only when
 * the strip really changes. findDrawnPart works out how much of the quad has visible texels, and
 * that answer is kept until the quad, the texture, the blend function or the texture's pixel
 * version changes. From it draw chooses between no draw, a clipped one, an opaque one and a
 * blended one. The sprite retains its texture and registers as its user, so that the texture can
 * ask for a redraw.
 */
#include "CCSprite.h"

#include "CCRenderer.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace cocos2d {

namespace {
// Leaving out less than this share of the quad saves less than the clip costs.
constexpr float kMostDrawnShare = 0.8f;
}

CCSprite::CCSprite()
{
    // updateQuad compares against these bytes, so they need defined values before its first call.
    std::memset(m_sQuad, 0, sizeof(m_sQuad));
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    drawsThroughRendererOnly();
}

CCSprite::~CCSprite()
{
    // Unregistering comes before the release, which may delete the texture, and keeps a dead
    // sprite out of its user list.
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
    // A sprite without a texture is valid and draws nothing; only the overload without a rect
    // refuses null.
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
    m_bPartKnown = false;
    if (m_pobTexture)
        m_pobTexture->addUser(this);
    // This sets m_bOpacityModifyRGB, which updateQuad needs for the vertex colour, so it goes
    // first. It also replaces a blend function set earlier by the caller.
    updateBlendFunc();
    updateQuad();
}

void CCSprite::updateBlendFunc()
{
    // No texture counts as premultiplied, in line with the members' initial values.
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
        // Pixels become shares of the texture: x = 16 and width 32 in a texture 64 wide give left
        // 0.25 and right 0.75.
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
    // Node y grows upwards while texture rows count from the top, so the vertices at y = 0 take
    // the bottom coordinate.
    const ccV2F_C4B_T2F quad[4] = {
        {{0.f, 0.f}, color, {left, bottom}},
        {{w, 0.f}, color, {right, bottom}},
        {{0.f, h}, color, {left, top}},
        {{w, h}, color, {right, top}},
    };
    // Setting a value that changes nothing visible ends here and causes no redraw.
    if (std::memcmp(quad, m_sQuad, sizeof(quad)) == 0)
        return;
    markDirty();
    std::memcpy(m_sQuad, quad, sizeof(quad));
    m_bPartKnown = false;
}

void CCSprite::setBlendFunc(ccBlendFunc blendFunc)
{
    if (blendFunc.src == m_sBlendFunc.src && blendFunc.dst == m_sBlendFunc.dst)
        return;
    markDirty();
    m_sBlendFunc = blendFunc;
    m_bPartKnown = false;
}

bool CCSprite::drawsOpaque() const
{
    if (!m_pobTexture || m_nOpacity != 255 || !CCRenderer::opaqueDrawIsCopy(m_sBlendFunc))
        return false;
    // Every texel linear filtering reads inside the rect.
    const CCRect& r = m_obRect;
    // The end bounds are exclusive. A rect from 0 to 32 asks for -1 up to 33, one texel beyond
    // each edge, and isBlockOpaque clamps that to the texture.
    return m_pobTexture->isBlockOpaque(int(std::floor(r.getMinX() - 0.5f)), int(std::floor(r.getMinY() - 0.5f)),
                                       int(std::floor(r.getMaxX() - 0.5f)) + 2,
                                       int(std::floor(r.getMaxY() - 0.5f)) + 2);
}

void CCSprite::findDrawnPart()
{
    // Recorded up front so that the early returns below are remembered too, with Whole as the
    // answer that leaves nothing out. Callers make sure there is a texture.
    m_bPartKnown = true;
    m_uPartPixelsVersion = m_pobTexture->getPixelsVersion();
    m_eCoverage = Coverage::Whole;
    const int tw = int(m_pobTexture->getPixelsWide()), th = int(m_pobTexture->getPixelsHigh());
    // Parts can be left out only if drawing a clear texel would leave the target as it was.
    if (tw <= 0 || th <= 0 || !CCRenderer::clearDrawChangesNothing(m_sBlendFunc))
        return;
    // Texture coordinates in texels at the quad's left and right, bottom and top edges (flips swap them).
    const float u0 = m_sQuad[0].texCoords.u * float(tw), u1 = m_sQuad[1].texCoords.u * float(tw);
    const float v0 = m_sQuad[0].texCoords.v * float(th), v1 = m_sQuad[2].texCoords.v * float(th);
    const float w = m_sQuad[3].vertices.x, h = m_sQuad[3].vertices.y;
    // The texels linear filtering reads, clamped to the texture.
    const auto first = [](float a, float b, int n) { return std::clamp(int(std::floor(std::min(a, b) - 0.5f)), 0, n - 1); };
    const auto last = [](float a, float b, int n) { return std::clamp(int(std::floor(std::max(a, b) - 0.5f)) + 1, 0, n - 1); };
    // Coordinates from 16 to 48 give texels 15 to 48, both included, when the texture is wide
    // enough.
    int left = first(u0, u1, tw), right = last(u0, u1, tw), top = first(v0, v1, th), bottom = last(v0, v1, th);
    if (!m_pobTexture->shrinkToUnclear(&left, &top, &right, &bottom)) {
        m_eCoverage = Coverage::Nothing;
        return;
    }
    // The coordinates reading those texels, [first - 0.5, last + 1.5], mapped onto the quad.
    const auto onto = [](float s, float s0, float s1, float length) {
        return s1 != s0 ? std::clamp((s - s0) / (s1 - s0), 0.f, 1.f) * length : 0.f;
    };
    // With u from 16 to 48 over a width of 32, unclear texels 20 to 29 give x0 = 19.5 - 16 = 3.5
    // and x1 = 30.5 - 16 = 14.5.
    float x0 = onto(float(left) - 0.5f, u0, u1, w), x1 = onto(float(right) + 1.5f, u0, u1, w);
    float y0 = onto(float(top) - 0.5f, v0, v1, h), y1 = onto(float(bottom) + 1.5f, v0, v1, h);
    // With equal coordinates the whole side reads the same texels, so none of it can be cut off.
    if (u1 == u0) {
        x0 = 0.f;
        x1 = w;
    }
    if (v1 == v0) {
        y0 = 0.f;
        y1 = h;
    }
    // A flipped quad maps the ends in reverse: with u from 48 to 16 the same texels give 28.5 and
    // 17.5.
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // For a 32 by 32 quad the limit is 819.2: a part of 20 by 32 (640) is clipped, while one of 30
    // by 32 (960) leaves the quad drawn whole.
    if ((x1 - x0) * (y1 - y0) < kMostDrawnShare * w * h) {
        m_eCoverage = Coverage::Within;
        m_obDrawnPart = CCRect(x0, y0, x1 - x0, y1 - y0);
    }
}

bool CCSprite::opaqueDrawnRect(CCRect* rect)
{
    if (!m_pobTexture)
        return false;
    // The version check catches new texture pixels, which change nothing in the sprite itself.
    if (!m_bPartKnown || m_uPartPixelsVersion != m_pobTexture->getPixelsVersion())
        findDrawnPart();
    // The whole quad can be reported only if draw fills all of it; a clipped draw leaves some out.
    if (m_eCoverage != Coverage::Whole || !drawsOpaque())
        return false;
    // Vertices 0 and 3 are opposite corners; the minimum and absolute values below keep the rect
    // positive for a negative width or height.
    const float x0 = m_sQuad[0].vertices.x, y0 = m_sQuad[0].vertices.y;
    const float x1 = m_sQuad[3].vertices.x, y1 = m_sQuad[3].vertices.y;
    *rect = CCRect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
    return true;
}

void CCSprite::draw()
{
    if (!m_pobTexture)
        return;
    if (!m_bPartKnown || m_uPartPixelsVersion != m_pobTexture->getPixelsVersion())
        findDrawnPart();
    if (m_eCoverage == Coverage::Nothing)
        return;
    if (m_eCoverage == Coverage::Within)
        CCRenderer::drawTexturedWithin(m_pobTexture, m_sQuad, 4, GL_TRIANGLE_STRIP, m_sBlendFunc, {m_obDrawnPart});
    else if (drawsOpaque())
        CCRenderer::drawTexturedOpaque(m_pobTexture, m_sQuad, 4, GL_TRIANGLE_STRIP);
    else
        CCRenderer::drawTextured(m_pobTexture, m_sQuad, 4, GL_TRIANGLE_STRIP, m_sBlendFunc);
}

} // namespace cocos2d
