#include "CCScale9Sprite.h"

#include "CCRenderer.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

#include <algorithm>
#include <cstring>

namespace cocos2d {
namespace extension {

namespace {

// Column or row boundaries of one axis: the source cuts in rect pixels and the destination edges in points.
struct Axis {
    float src[4];
    float dst[4];
};

Axis splitAxis(float origin, float length, float capStart, float centre, float target)
{
    const float start = std::clamp(capStart, 0.f, length);
    const float mid = std::clamp(centre, 0.f, length - start);
    const float end = length - start - mid;
    Axis a;
    a.src[0] = origin;
    a.src[1] = origin + start;
    a.src[2] = origin + start + mid;
    a.src[3] = origin + length;
    float s = start, e = end;
    const float caps = start + end;
    if (target < caps && caps > 0.f) {
        const float k = std::max(0.f, target) / caps;
        s *= k;
        e *= k;
    }
    a.dst[0] = 0.f;
    a.dst[1] = s;
    a.dst[3] = std::max(target, s + e);
    a.dst[2] = a.dst[3] - e;
    return a;
}

} // namespace

CCScale9Sprite::~CCScale9Sprite()
{
    if (m_pTexture)
        m_pTexture->removeUser(this);
    CC_SAFE_RELEASE(m_pTexture);
}

CCScale9Sprite* CCScale9Sprite::create()
{
    CCScale9Sprite* s = new CCScale9Sprite();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

CCScale9Sprite* CCScale9Sprite::create(const char* file)
{
    return create(file, CCRectZero, CCRectZero);
}

CCScale9Sprite* CCScale9Sprite::create(const char* file, CCRect rect)
{
    return create(file, rect, CCRectZero);
}

CCScale9Sprite* CCScale9Sprite::create(CCRect capInsets, const char* file)
{
    return create(file, CCRectZero, capInsets);
}

CCScale9Sprite* CCScale9Sprite::create(const char* file, CCRect rect, CCRect capInsets)
{
    CCScale9Sprite* s = new CCScale9Sprite();
    if (!s->initWithFile(file, rect, capInsets)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool CCScale9Sprite::init()
{
    return true;
}

bool CCScale9Sprite::initWithFile(const char* file)
{
    return initWithFile(file, CCRectZero, CCRectZero);
}

bool CCScale9Sprite::initWithFile(const char* file, CCRect rect)
{
    return initWithFile(file, rect, CCRectZero);
}

bool CCScale9Sprite::initWithFile(CCRect capInsets, const char* file)
{
    return initWithFile(file, CCRectZero, capInsets);
}

bool CCScale9Sprite::initWithFile(const char* file, CCRect rect, CCRect capInsets)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
    return texture && initWithTexture(texture, rect, capInsets);
}

bool CCScale9Sprite::initWithTexture(CCTexture2D* texture, CCRect rect, CCRect capInsets)
{
    if (!texture)
        return false;
    markDirty();
    texture->retain();
    if (m_pTexture)
        m_pTexture->removeUser(this);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
    m_pTexture->addUser(this);
    m_blendFunc = texture->hasPremultipliedAlpha() ? kCCBlendFuncPremultiplied : kCCBlendFuncStraightAlpha;
    m_bOpacityModifyRGB = texture->hasPremultipliedAlpha();
    if (rect.equals(CCRectZero)) {
        const CCSize s = texture->getContentSize();
        rect = CCRect(0.f, 0.f, s.width, s.height);
    }
    m_spriteRect = rect;
    m_originalSize = rect.size;
    m_capInsets = capInsets;
    m_preferredSize = m_originalSize;
    CCNode::setContentSize(m_originalSize);
    updateGeometry();
    return true;
}

void CCScale9Sprite::setContentSize(const CCSize& size)
{
    CCNode::setContentSize(size);
    m_preferredSize = size;
    updateGeometry();
}

void CCScale9Sprite::setCapInsets(CCRect capInsets)
{
    m_capInsets = capInsets;
    updateGeometry();
}

void CCScale9Sprite::setColor(const ccColor3B& color)
{
    m_tColor = color;
    updateGeometry();
}

void CCScale9Sprite::setOpacity(GLubyte opacity)
{
    m_cOpacity = opacity;
    updateGeometry();
}

void CCScale9Sprite::setOpacityModifyRGB(bool bValue)
{
    m_bOpacityModifyRGB = bValue;
    updateGeometry();
}

void CCScale9Sprite::updateGeometry()
{
    // Only a change of the geometry is drawn again.
    const int oldCount = m_vertexCount;
    ccV2F_C4B_T2F old[54];
    std::memcpy(old, m_vertices, sizeof(old));
    buildGeometry();
    if (m_vertexCount != oldCount ||
        std::memcmp(old, m_vertices, sizeof(ccV2F_C4B_T2F) * size_t(m_vertexCount)) != 0)
        markDirty();
}

void CCScale9Sprite::buildGeometry()
{
    m_vertexCount = 0;
    if (!m_pTexture || m_pTexture->getPixelsWide() == 0 || m_pTexture->getPixelsHigh() == 0)
        return;
    const float w = m_spriteRect.size.width, h = m_spriteRect.size.height;
    CCRect centre = m_capInsets;
    if (centre.equals(CCRectZero))
        centre = CCRect(w / 3.f, h / 3.f, w / 3.f, h / 3.f);
    const Axis x = splitAxis(m_spriteRect.origin.x, w, centre.origin.x, centre.size.width,
                             m_obContentSize.width);
    // Texture rows run top-down; node space runs bottom-up, so the first row band is drawn at the top.
    const Axis y = splitAxis(m_spriteRect.origin.y, h, centre.origin.y, centre.size.height,
                             m_obContentSize.height);
    const float totalH = y.dst[3];
    const float pw = static_cast<float>(m_pTexture->getPixelsWide());
    const float ph = static_cast<float>(m_pTexture->getPixelsHigh());
    const ccColor4B color = CCRenderer::vertexColor(m_tColor, m_cOpacity, m_bOpacityModifyRGB);
    for (int row = 0; row < 3; ++row) {
        const float top = totalH - y.dst[row], bottom = totalH - y.dst[row + 1];
        if (top - bottom <= 0.f)
            continue;
        const float v0 = y.src[row] / ph, v1 = y.src[row + 1] / ph;
        for (int col = 0; col < 3; ++col) {
            const float left = x.dst[col], right = x.dst[col + 1];
            if (right - left <= 0.f)
                continue;
            const float u0 = x.src[col] / pw, u1 = x.src[col + 1] / pw;
            const ccV2F_C4B_T2F bl = {{left, bottom}, color, {u0, v1}};
            const ccV2F_C4B_T2F br = {{right, bottom}, color, {u1, v1}};
            const ccV2F_C4B_T2F tl = {{left, top}, color, {u0, v0}};
            const ccV2F_C4B_T2F tr = {{right, top}, color, {u1, v0}};
            ccV2F_C4B_T2F* v = &m_vertices[m_vertexCount];
            v[0] = bl;
            v[1] = br;
            v[2] = tl;
            v[3] = tl;
            v[4] = br;
            v[5] = tr;
            m_vertexCount += 6;
        }
    }
}

void CCScale9Sprite::draw()
{
    if (m_vertexCount > 0)
        CCRenderer::drawTextured(m_pTexture, m_vertices, m_vertexCount, GL_TRIANGLES, m_blendFunc);
}

} // namespace extension
} // namespace cocos2d
