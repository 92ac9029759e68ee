#include "CCScale9Sprite.h"

#include "CCRenderer.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCAffineTransform.h"
#include "CCArray.h"

#include <algorithm>
#include <cmath>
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

// One axis of a slice: the texture coordinates [s0, s1] (in texels) drawn over [d0, d1] (in points, from the
// picture's left or top edge).
struct Span {
    float s0, s1, d0, d1;
    float at(float s) const { return s1 > s0 ? d0 + (s - s0) * (d1 - d0) / (s1 - s0) : d0; }
    // The texels linear filtering reads for coordinates in the span, clamped to the texture.
    int firstTexel(int n) const { return std::clamp(int(std::floor(s0 - 0.5f)), 0, n - 1); }
    int lastTexel(int n) const { return std::clamp(int(std::floor(s1 - 0.5f)) + 1, 0, n - 1); }
    // The destination of the coordinates whose filtering reads any of texels [first, last].
    void reading(int first, int last, float* from, float* to) const
    {
        if (!(s1 > s0)) {
            *from = d0;
            *to = d1;
            return;
        }
        *from = at(std::max(s0, float(first) - 0.5f));
        *to = at(std::min(s1, float(last) + 1.5f));
    }
    // The destination of the coordinates whose filtering reads only texels within [first, last].
    bool readingOnly(int first, int last, float* from, float* to) const
    {
        const float a = std::max(s0, float(first) + 0.5f), b = std::min(s1, float(last) + 0.5f);
        if (!(s1 > s0) || !(b > a))
            return false;
        *from = at(a);
        *to = at(b);
        return true;
    }
};

// A clear hole smaller than this (points, each way) is not worth the extra draws it costs.
constexpr float kMinHoleSide = 16.f;
// Leaving out less than this share of the area costs more in extra draws than it saves.
constexpr float kMostDrawnShare = 0.9f;

void ordered(float* a, float* b)
{
    if (*a > *b)
        std::swap(*a, *b);
}

// A rectangle of node space, by its edges.
struct Edges {
    float x0, x1, y0, y1;
};

// The parts of a rectangle around a hole that lies within it, each handed to put: below, above, left, right.
template <class Put>
void aroundHole(const Edges& e, const Edges& hole, Put put)
{
    put(Edges{e.x0, e.x1, e.y0, hole.y0});
    put(Edges{e.x0, e.x1, hole.y1, e.y1});
    put(Edges{e.x0, hole.x0, hole.y0, hole.y1});
    put(Edges{hole.x1, e.x1, hole.y0, hole.y1});
}

// The parts of the slices that draw anything, less what the covering sibling hides, and their areas.
struct DrawnParts {
    explicit DrawnParts(const CCRect* hiddenRect) : hidden(hiddenRect) {}

    const CCRect* hidden;
    std::vector<CCRect> parts;
    float drawnArea = 0.f, wholeArea = 0.f;

    void put(const Edges& e)
    {
        if (e.x1 > e.x0 && e.y1 > e.y0) {
            parts.push_back(CCRect(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0));
            drawnArea += (e.x1 - e.x0) * (e.y1 - e.y0);
        }
    }
    // A part less what the covering sibling hides.
    void add(const Edges& e)
    {
        if (!hidden) {
            put(e);
            return;
        }
        const Edges h{std::max(e.x0, hidden->getMinX()), std::min(e.x1, hidden->getMaxX()),
                      std::max(e.y0, hidden->getMinY()), std::min(e.y1, hidden->getMaxY())};
        if (!(h.x1 > h.x0 && h.y1 > h.y0)) {
            put(e);
            return;
        }
        aroundHole(e, h, [this](const Edges& part) { put(part); });
    }
};

// Texels of a texture, by the first and last column and row.
struct Texels {
    int left, top, right, bottom;
};

// A clear hole in the box (a frame's middle), grown from the box's middle texel; false when that texel is not
// clear.
bool growClearHole(const CCTexture2D& texture, const Texels& box, Texels* hole)
{
    const auto clear = [&texture](int x0, int y0, int x1, int y1) { return texture.isBlockClear(x0, y0, x1, y1); };
    int hl = (box.left + box.right) / 2, hr = hl, ht = (box.top + box.bottom) / 2, hb = ht;
    const bool found = clear(hl, ht, hr + 1, hb + 1);
    for (bool grew = found; grew;) {
        grew = false;
        if (hl > box.left && clear(hl - 1, ht, hl, hb + 1)) {
            --hl;
            grew = true;
        }
        if (hr < box.right && clear(hr + 1, ht, hr + 2, hb + 1)) {
            ++hr;
            grew = true;
        }
        if (ht > box.top && clear(hl, ht - 1, hr + 1, ht)) {
            --ht;
            grew = true;
        }
        if (hb < box.bottom && clear(hl, hb + 1, hr + 1, hb + 2)) {
            ++hb;
            grew = true;
        }
    }
    *hole = Texels{hl, ht, hr, hb};
    return found;
}

// The parts of one slice that draw anything: the box of its texels that are not all zero, less a clear hole in it
// large enough to be worth leaving out.
void addSliceParts(const CCTexture2D& texture, const ccV2F_C4B_T2F* quad, DrawnParts* found)
{
    const int tw = int(texture.getPixelsWide()), th = int(texture.getPixelsHigh());
    const float pw = float(tw), ph = float(th);
    // The first vertex is bottom-left and the last top-right; texture rows run top-down and node space bottom-up.
    const ccV2F_C4B_T2F& bl = quad[0];
    const ccV2F_C4B_T2F& tr = quad[5];
    const Span sx{bl.texCoords.u * pw, tr.texCoords.u * pw, bl.vertices.x, tr.vertices.x};
    const Span sy{tr.texCoords.v * ph, bl.texCoords.v * ph, tr.vertices.y, bl.vertices.y};
    found->wholeArea += (tr.vertices.x - bl.vertices.x) * (tr.vertices.y - bl.vertices.y);
    Texels box{sx.firstTexel(tw), sy.firstTexel(th), sx.lastTexel(tw), sy.lastTexel(th)};
    // The box of the texels that are not all zero.
    if (!texture.shrinkToUnclear(&box.left, &box.top, &box.right, &box.bottom))
        return;
    Edges e;
    sx.reading(box.left, box.right, &e.x0, &e.x1);
    sy.reading(box.top, box.bottom, &e.y0, &e.y1);
    ordered(&e.x0, &e.x1);
    ordered(&e.y0, &e.y1);
    Texels clear;
    Edges h{0.f, 0.f, 0.f, 0.f};
    const bool hole = growClearHole(texture, box, &clear) && sx.readingOnly(clear.left, clear.right, &h.x0, &h.x1) &&
                      sy.readingOnly(clear.top, clear.bottom, &h.y0, &h.y1);
    ordered(&h.x0, &h.x1);
    ordered(&h.y0, &h.y1);
    h = Edges{std::max(h.x0, e.x0), std::min(h.x1, e.x1), std::max(h.y0, e.y0), std::min(h.y1, e.y1)};
    if (!hole || h.x1 - h.x0 < kMinHoleSide || h.y1 - h.y0 < kMinHoleSide) {
        found->add(e);
        return;
    }
    aroundHole(e, h, [found](const Edges& part) { found->add(part); });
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
    m_bPartsKnown = false;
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

void CCScale9Sprite::findDrawnParts(const CCRect* hidden)
{
    m_bPartsKnown = true;
    m_uPartsPixelsVersion = m_pTexture ? m_pTexture->getPixelsVersion() : 0;
    m_bPartsHidden = hidden != nullptr;
    m_partsHidden = hidden ? *hidden : CCRectZero;
    m_coverage = Coverage::Whole;
    m_drawnParts.clear();
    if (!m_pTexture || m_vertexCount == 0 || !CCRenderer::clearDrawChangesNothing(m_blendFunc))
        return;
    DrawnParts found{hidden};
    // Each slice is a quad of six vertices.
    for (int q = 0; q + 6 <= m_vertexCount; q += 6)
        addSliceParts(*m_pTexture, &m_vertices[q], &found);
    if (found.parts.empty()) {
        m_coverage = Coverage::Nothing;
    } else if (found.drawnArea < kMostDrawnShare * found.wholeArea) {
        m_coverage = Coverage::Within;
        m_drawnParts.swap(found.parts);
        m_fDrawnWithinShare = found.wholeArea > 0.f ? found.drawnArea / found.wholeArea : 0.f;
    }
}

bool CCScale9Sprite::drawsOpaque()
{
    if (!m_pTexture || m_vertexCount == 0 || !isVisible() || m_cOpacity != 255 ||
        !CCRenderer::opaqueDrawIsCopy(m_blendFunc))
        return false;
    // Every texel linear filtering reads inside the rect.
    const CCRect& r = m_spriteRect;
    return m_pTexture->isBlockOpaque(int(std::floor(r.getMinX() - 0.5f)), int(std::floor(r.getMinY() - 0.5f)),
                                     int(std::floor(r.getMaxX() - 0.5f)) + 2, int(std::floor(r.getMaxY() - 0.5f)) + 2);
}

bool CCScale9Sprite::coveredRect(CCRect* rect)
{
    CCNode* parent = getParent();
    if (!m_pCoveringSibling || !parent || !parent->getChildren())
        return false;
    bool present = false;
    CCObject* child = nullptr;
    CCARRAY_FOREACH(parent->getChildren(), child)
    {
        if (child == m_pCoveringSibling)
            present = true;
    }
    CCScale9Sprite* cover = m_pCoveringSibling;
    if (!present || cover->getZOrder() <= getZOrder() || !cover->drawsOpaque())
        return false;
    const CCAffineTransform mine = nodeToParentTransform(), theirs = cover->nodeToParentTransform();
    if (mine.b != 0.f || mine.c != 0.f || theirs.b != 0.f || theirs.c != 0.f || mine.a == 0.f || mine.d == 0.f)
        return false;
    const CCSize size = cover->getContentSize();
    const CCRect inParent = CCRectApplyAffineTransform(CCRect(0.f, 0.f, size.width, size.height), theirs);
    float x0 = (inParent.getMinX() - mine.tx) / mine.a, x1 = (inParent.getMaxX() - mine.tx) / mine.a;
    float y0 = (inParent.getMinY() - mine.ty) / mine.d, y1 = (inParent.getMaxY() - mine.ty) / mine.d;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    if (!(x1 > x0 && y1 > y0))
        return false;
    *rect = CCRect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

bool CCScale9Sprite::opaqueDrawnRect(CCRect* rect)
{
    // What the last draw found of its parts holds until they change, which draws them again.
    if (m_vertexCount == 0 || !m_bPartsKnown || m_bPartsHidden || m_coverage != Coverage::Whole || !drawsOpaque())
        return false;
    float x0 = m_vertices[0].vertices.x, x1 = x0, y0 = m_vertices[0].vertices.y, y1 = y0;
    for (int i = 1; i < m_vertexCount; ++i) {
        x0 = std::min(x0, m_vertices[i].vertices.x);
        x1 = std::max(x1, m_vertices[i].vertices.x);
        y0 = std::min(y0, m_vertices[i].vertices.y);
        y1 = std::max(y1, m_vertices[i].vertices.y);
    }
    *rect = CCRect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

void CCScale9Sprite::draw()
{
    if (m_vertexCount == 0)
        return;
    CCRect hidden;
    const bool covered = coveredRect(&hidden);
    if (!m_bPartsKnown || m_uPartsPixelsVersion != m_pTexture->getPixelsVersion() || covered != m_bPartsHidden ||
        (covered && !hidden.equals(m_partsHidden)))
        findDrawnParts(covered ? &hidden : nullptr);
    m_fDrawnShare = 1.f;
    if (m_coverage == Coverage::Nothing) {
        m_fDrawnShare = 0.f;
        return;
    }
    if (m_coverage == Coverage::Within) {
        m_fDrawnShare = m_fDrawnWithinShare;
        CCRenderer::drawTexturedWithin(m_pTexture, m_vertices, m_vertexCount, GL_TRIANGLES, m_blendFunc,
                                       m_drawnParts);
    } else if (drawsOpaque())
        CCRenderer::drawTexturedOpaque(m_pTexture, m_vertices, m_vertexCount, GL_TRIANGLES);
    else
        CCRenderer::drawTextured(m_pTexture, m_vertices, m_vertexCount, GL_TRIANGLES, m_blendFunc);
}

} // namespace extension
} // namespace cocos2d
