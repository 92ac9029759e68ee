/*
 * Draws the layer's content rectangle in one flat colour. The create and init variants end in the
 * initWithColor that takes a size, which splits the colour into m_tColor and m_cOpacity; setters
 * change these separately, and draw joins them again for the vertices. The colour, opacity and
 * blend setters return early on equal values, so markDirty runs only for a real change.
 */
#include "CCLayerColor.h"

#include "CCDirector.h"
#include "CCRenderer.h"

namespace cocos2d {

CCLayerColor* CCLayerColor::create()
{
    CCLayerColor* layer = new CCLayerColor();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color)
{
    CCLayerColor* layer = new CCLayerColor();
    if (!layer->initWithColor(color)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color, GLfloat width, GLfloat height)
{
    CCLayerColor* layer = new CCLayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool CCLayerColor::init()
{
    // Black with opacity 0; a later setColor alone leaves the opacity at 0.
    return initWithColor(ccc4(0, 0, 0, 0));
}

bool CCLayerColor::initWithColor(const ccColor4B& color)
{
    const CCSize s = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool CCLayerColor::initWithColor(const ccColor4B& color, GLfloat width, GLfloat height)
{
    if (!CCLayer::init())
        return false;
    m_tColor = ccc3(color.r, color.g, color.b);
    m_cOpacity = color.a;
    // CCLayer::init has just set the window size, so the requested size must come after it.
    setContentSize(CCSize(width, height));
    return true;
}

void CCLayerColor::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
}

void CCLayerColor::setColor(const ccColor3B& color)
{
    if (color.r == m_tColor.r && color.g == m_tColor.g && color.b == m_tColor.b)
        return;
    markDirty();
    m_tColor = color;
}

void CCLayerColor::setOpacity(GLubyte opacity)
{
    if (opacity == m_cOpacity)
        return;
    markDirty();
    m_cOpacity = opacity;
}

void CCLayerColor::setBlendFunc(ccBlendFunc blendFunc)
{
    if (blendFunc.src == m_tBlendFunc.src && blendFunc.dst == m_tBlendFunc.dst)
        return;
    markDirty();
    m_tBlendFunc = blendFunc;
}

void CCLayerColor::changeWidth(GLfloat w)
{
    setContentSize(CCSize(w, m_obContentSize.height));
}

void CCLayerColor::changeHeight(GLfloat h)
{
    setContentSize(CCSize(m_obContentSize.width, h));
}

void CCLayerColor::changeWidthAndHeight(GLfloat w, GLfloat h)
{
    setContentSize(CCSize(w, h));
}

bool CCLayerColor::opaqueDrawnRect(CCRect* rect)
{
    // Both conditions must hold for the rectangle to replace what lies behind it; on false, *rect
    // is left as it was.
    if (m_cOpacity != 255 || !CCRenderer::opaqueDrawIsCopy(m_tBlendFunc))
        return false;
    *rect = contentRect();
    return true;
}

void CCLayerColor::draw()
{
    // A source factor of GL_ONE doesn't multiply by alpha while blending, so the colour must
    // already carry it.
    const bool premultiplied = m_tBlendFunc.src == GL_ONE;
    const ccColor4B c = CCRenderer::vertexColor(m_tColor, m_cOpacity, premultiplied);
    const float w = m_obContentSize.width, h = m_obContentSize.height;
    // In strip order, corners 0, 1, 2 and 1, 2, 3 form two triangles sharing the diagonal from (w,
    // 0) to (0, h); listing the corners around the edge would leave a gap.
    const ccV2F_C4B quad[4] = {{{0.f, 0.f}, c}, {{w, 0.f}, c}, {{0.f, h}, c}, {{w, h}, c}};
    CCRenderer::drawColored(quad, 4, GL_TRIANGLE_STRIP, m_tBlendFunc);
}

} // namespace cocos2d
