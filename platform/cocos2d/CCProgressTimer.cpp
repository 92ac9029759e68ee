/*
 * Draws a rectangular part of a sprite's texture as one quad, sized by a percentage. The midpoint
 * and change rate turn that percentage into a shown range on each axis, and draw() maps the ranges
 * to both vertex positions and texture coordinates. The sprite supplies texture, rectangle, flips,
 * colour and blending at each draw, and the colour and opacity setters write through to it.
 * Setters mark the node dirty before they change anything.
 */
#include "CCProgressTimer.h"

#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCTexture2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cocos2d {

namespace {

// NaN is tested first because clamp would let it through.
float unit(float v)
{
    return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
}

// The shown extent [lo, hi] of one axis in the unit interval: of length (1 - rate) + alpha * rate around the
// midpoint, pushed back inside where it would leave [0, 1].
std::pair<float, float> extent(float midpoint, float rate, float alpha)
{
    // With midpoint 0.5, rate 1 and alpha 0.4, half is 0.2 and the range is [0.3, 0.7]. Midpoint 0
    // gives [-0.2, 0.2], which is shifted to [0, 0.4]. Rate 0 gives length 1 whatever alpha is, so
    // that axis is shown whole.
    const float half = ((1.f - rate) + alpha * rate) / 2.f;
    float lo = midpoint - half, hi = midpoint + half;
    if (lo < 0.f) {
        hi -= lo;
        lo = 0.f;
    }
    if (hi > 1.f) {
        lo -= hi - 1.f;
        hi = 1.f;
    }
    return {std::max(lo, 0.f), hi};
}

} // namespace

CCProgressTimer::~CCProgressTimer()
{
    // Unregisters while the timer's reference still keeps the texture alive.
    if (m_pWatchedTexture)
        m_pWatchedTexture->removeUser(this);
    CC_SAFE_RELEASE(m_pWatchedTexture);
    CC_SAFE_RELEASE(m_pSprite);
}

CCProgressTimer* CCProgressTimer::create(CCSprite* sp)
{
    CCProgressTimer* timer = new CCProgressTimer();
    if (!timer->initWithSprite(sp)) {
        // Deleted directly, since the timer has not been given to the autorelease pool yet.
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool CCProgressTimer::initWithSprite(CCSprite* sp)
{
    if (!sp || !init())
        return false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setSprite(sp);
    m_fPercentage = 0.f;
    return true;
}

void CCProgressTimer::setType(CCProgressTimerType type)
{
    if (type == m_eType)
        return;
    markDirty();
    m_eType = type;
}

void CCProgressTimer::setPercentage(float fPercentage)
{
    const float percentage = std::isnan(fPercentage) ? 0.f : std::clamp(fPercentage, 0.f, 100.f);
    // Compared after clamping, so setting 150 on a timer already at 100 asks for no redraw.
    if (percentage == m_fPercentage)
        return;
    markDirty();
    m_fPercentage = percentage;
}

void CCProgressTimer::setSprite(CCSprite* pSprite)
{
    if (!pSprite || pSprite == m_pSprite)
        return;
    markDirty();
    // The new sprite is retained before the old one is released, in case the old one held the last
    // reference to it.
    pSprite->retain();
    CC_SAFE_RELEASE(m_pSprite);
    m_pSprite = pSprite;
    // The timer shows the sprite's texture: a change of its pixels is the timer's.
    CCTexture2D* texture = pSprite->getTexture();
    // Retained ahead of the release below, as both sprites may share this texture. The pointer is
    // kept apart from the sprite so that removeUser reaches the very texture addUser was called
    // on.
    CC_SAFE_RETAIN(texture);
    if (m_pWatchedTexture)
        m_pWatchedTexture->removeUser(this);
    CC_SAFE_RELEASE(m_pWatchedTexture);
    m_pWatchedTexture = texture;
    if (texture)
        texture->addUser(this);
    setContentSize(pSprite->getContentSize());
}

void CCProgressTimer::setMidpoint(CCPoint point)
{
    markDirty();
    m_tMidpoint = CCPoint(unit(point.x), unit(point.y));
}

void CCProgressTimer::setBarChangeRate(CCPoint rate)
{
    markDirty();
    m_tBarChangeRate = CCPoint(unit(rate.x), unit(rate.y));
}

void CCProgressTimer::draw()
{
    CCTexture2D* texture = m_pSprite ? m_pSprite->getTexture() : nullptr;
    // Also guards the divisions by the texture's size below.
    if (!texture || texture->getPixelsWide() == 0 || texture->getPixelsHigh() == 0)
        return;
    const float alpha = m_fPercentage / 100.f;
    const auto [x0, x1] = extent(m_tMidpoint.x, m_tBarChangeRate.x, alpha);
    const auto [y0, y1] = extent(m_tMidpoint.y, m_tBarChangeRate.y, alpha);
    // At 0 percent an axis with rate 1 has no length, so nothing is drawn.
    if (!(x1 > x0 && y1 > y0))
        return;

    const CCRect r = m_pSprite->getTextureRect();
    const float pw = static_cast<float>(texture->getPixelsWide()), ph = static_cast<float>(texture->getPixelsHigh());
    float left = r.origin.x / pw, right = (r.origin.x + r.size.width) / pw;
    // Texture rows run top-down; unit y runs up.
    float bottom = (r.origin.y + r.size.height) / ph, top = r.origin.y / ph;
    // Flips swap only texture coordinates: the picture is mirrored while the shown range stays
    // where it is in the node.
    if (m_pSprite->isFlipX())
        std::swap(left, right);
    if (m_pSprite->isFlipY())
        std::swap(bottom, top);
    // Maps a unit fraction to a texture coordinate. A rectangle at x 10, 20 wide, in a texture 100
    // wide has left 0.1 and right 0.3, so f = 0.5 gives 0.2.
    auto u = [&](float f) { return left + (right - left) * f; };
    auto v = [&](float f) { return bottom + (top - bottom) * f; };
    const float w = r.size.width, h = r.size.height;
    const ccColor4B c =
        CCRenderer::vertexColor(m_pSprite->getColor(), m_pSprite->getOpacity(), m_pSprite->isOpacityModifyRGB());
    // Lower left, lower right, upper left, upper right: the order in which a strip's two triangles
    // fill the rectangle.
    const ccV2F_C4B_T2F quad[4] = {
        {{x0 * w, y0 * h}, c, {u(x0), v(y0)}},
        {{x1 * w, y0 * h}, c, {u(x1), v(y0)}},
        {{x0 * w, y1 * h}, c, {u(x0), v(y1)}},
        {{x1 * w, y1 * h}, c, {u(x1), v(y1)}},
    };
    CCRenderer::drawTextured(texture, quad, 4, GL_TRIANGLE_STRIP, m_pSprite->getBlendFunc());
}

void CCProgressTimer::setColor(const ccColor3B& color)
{
    markDirty();
    if (m_pSprite)
        m_pSprite->setColor(color);
}

const ccColor3B& CCProgressTimer::getColor()
{
    // Without a sprite the getters answer as for an untinted, opaque one, and the setters store
    // nothing.
    return m_pSprite ? m_pSprite->getColor() : ccWHITE;
}

GLubyte CCProgressTimer::getOpacity()
{
    return m_pSprite ? m_pSprite->getOpacity() : 255;
}

void CCProgressTimer::setOpacity(GLubyte opacity)
{
    markDirty();
    if (m_pSprite)
        m_pSprite->setOpacity(opacity);
}

void CCProgressTimer::setOpacityModifyRGB(bool bValue)
{
    markDirty();
    if (m_pSprite)
        m_pSprite->setOpacityModifyRGB(bValue);
}

bool CCProgressTimer::isOpacityModifyRGB()
{
    return m_pSprite ? m_pSprite->isOpacityModifyRGB() : true;
}

} // namespace cocos2d
