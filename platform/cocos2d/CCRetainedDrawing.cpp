#include "CCRetainedDrawing.h"

#include "CCArray.h"
#include "CCDirector.h"
#include "CCEGLView.h"
#include "CCNode.h"
#include "CCRenderer.h"
#include "CCTexture2D.h"

#include "kazmath.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {

namespace {

// How far from a pixel's centre an edge must lie for both ways of placing a vertex (here and in GL) to agree on
// which side of it the centre is.
constexpr float kEdgeSlack = 1e-3f;
constexpr float kLimit = float(1 << 24);
// Scissored draws of the parts of children outside a picture's box: past this many, the picture saves too little.
constexpr size_t kMostBands = 8;

using Box = CCRetainedDrawings::Box;

// The pixels whose centres lie inside a window rectangle, whatever rounding: those an opaque draw of it surely
// covers; or, grown, every pixel a draw within it may touch. Empty boxes have no width or height.
Box pixelBox(const CCRect& r, bool surely)
{
    const float slack = surely ? kEdgeSlack : -kEdgeSlack;
    if (!(r.size.width > 0.f && r.size.height > 0.f) || !(std::fabs(r.getMinX()) < kLimit) ||
        !(std::fabs(r.getMaxX()) < kLimit) || !(std::fabs(r.getMinY()) < kLimit) ||
        !(std::fabs(r.getMaxY()) < kLimit))
        return {0, 0, 0, 0};
    const int x0 = int(std::ceil(r.getMinX() - 0.5f + slack)), x1 = int(std::floor(r.getMaxX() - 0.5f - slack)) + 1;
    const int y0 = int(std::ceil(r.getMinY() - 0.5f + slack)), y1 = int(std::floor(r.getMaxY() - 0.5f - slack)) + 1;
    if (x1 <= x0 || y1 <= y0)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

Box intersect(const Box& a, const Box& b)
{
    const int x0 = std::max(a[0], b[0]), x1 = std::min(a[0] + a[2], b[0] + b[2]);
    const int y0 = std::max(a[1], b[1]), y1 = std::min(a[1] + a[3], b[1] + b[3]);
    if (x1 <= x0 || y1 <= y0)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool isEmpty(const Box& b)
{
    return b[2] <= 0 || b[3] <= 0;
}

bool contains(const Box& outer, const Box& inner)
{
    return isEmpty(inner) || (inner[0] >= outer[0] && inner[1] >= outer[1] &&
                              inner[0] + inner[2] <= outer[0] + outer[2] && inner[1] + inner[3] <= outer[1] + outer[3]);
}

// The parts of a box outside another one that lies within it: at most four.
std::vector<Box> outside(const Box& all, const Box& hole)
{
    std::vector<Box> parts;
    const int ax1 = all[0] + all[2], ay1 = all[1] + all[3], hx1 = hole[0] + hole[2], hy1 = hole[1] + hole[3];
    if (hole[1] > all[1])
        parts.push_back({all[0], all[1], all[2], hole[1] - all[1]});
    if (ay1 > hy1)
        parts.push_back({all[0], hy1, all[2], ay1 - hy1});
    if (hole[0] > all[0])
        parts.push_back({all[0], hole[1], hole[0] - all[0], hole[3]});
    if (ax1 > hx1)
        parts.push_back({hx1, hole[1], ax1 - hx1, hole[3]});
    return parts;
}

bool sameTransform(const CCAffineTransform& a, const CCAffineTransform& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

CCNode* childAt(CCArray* children, size_t i)
{
    return static_cast<CCNode*>(children->objectAtIndex(unsigned(i)));
}

// Notes the parts of the window a child touches outside the box; false when the bands grow too many.
bool addBands(size_t child, const Box& touched, const Box& box, CCRetainedDrawings::Bands* bands, size_t* bandCount)
{
    if (contains(box, touched))
        return true;
    const Box inside = intersect(touched, box);
    std::vector<Box> parts = isEmpty(inside) ? std::vector<Box>{touched} : outside(touched, inside);
    *bandCount += parts.size();
    if (*bandCount > kMostBands)
        return false;
    bands->emplace_back(child, std::move(parts));
    return true;
}

} // namespace

CCRetainedDrawings::~CCRetainedDrawings()
{
    // Without a context nothing of GL can go; releaseGL has run when the director tore down.
    for (auto& [node, entry] : m_entries)
        for (auto& used : entry.textures)
            used.first->release();
}

void CCRetainedDrawings::setEnabled(bool enabled)
{
    m_bEnabled = enabled;
}

void CCRetainedDrawings::releaseGL()
{
    for (auto& [node, entry] : m_entries)
        dropPicture(node, entry);
    if (m_pTexture)
        m_pTexture->release();
    m_pTexture = nullptr;
    m_nWidth = m_nHeight = 0;
}

void CCRetainedDrawings::forget(CCNode* node)
{
    auto it = m_entries.find(node);
    if (it == m_entries.end())
        return;
    dropPicture(node, it->second);
    m_entries.erase(it);
}

void CCRetainedDrawings::dropPicture(CCNode* node, Entry& entry)
{
    node->m_bKeptPictureFresh = false;
    for (auto& used : entry.textures)
        used.first->release();
    entry.textures.clear();
}

bool CCRetainedDrawings::overlapsOthers(const CCNode* node, const Box& box) const
{
    for (const auto& [other, entry] : m_entries) {
        if (other == node)
            continue;
        const bool holds = other->m_bKeptPictureFresh ||
                           (entry.plan != Plan::Direct && entry.planFrame == node->measuredFrame());
        if (holds && !isEmpty(intersect(box, entry.box)))
            return true;
    }
    return false;
}

bool CCRetainedDrawings::keepable(CCNode* node, const CCAffineTransform& toWindow, Box* box, size_t* body,
                                  Bands* bands) const
{
    Box window;
    if (!plainWindowBox(node, &window))
        return false;
    return findBodyAndBands(node, toWindow, window, box, body, bands) && drawnByRendererOnly(node);
}

// The window's pixels, when the view maps them one to one to the window's points and the node draws as the
// plain node does.
bool CCRetainedDrawings::plainWindowBox(CCNode* node, Box* window)
{
    CCDirector* director = CCDirector::currentDirector();
    CCEGLView* view = director ? director->getOpenGLView() : nullptr;
    if (!view || view->getScaleX() != 1.f || view->getScaleY() != 1.f || node->drawsItself())
        return false;
    const CCSize win = director->getWinSize();
    const CCRect& port = view->getViewPortRect();
    const int width = int(win.width), height = int(win.height);
    if (port.origin.x != 0.f || port.origin.y != 0.f || port.size.width != win.width ||
        port.size.height != win.height || width <= 0 || height <= 0)
        return false;
    *window = {0, 0, width, height};
    return true;
}

// The body among the visible children, and the parts outside its box that it and the children after it touch.
bool CCRetainedDrawings::findBodyAndBands(CCNode* node, const CCAffineTransform& toWindow, const Box& window,
                                          Box* box, size_t* body, Bands* bands)
{
    CCArray* children = node->getChildren();
    bool found = false;
    bands->clear();
    size_t bandCount = 0;
    for (size_t i = 0; i < children->count(); ++i) {
        CCNode* child = childAt(children, i);
        if (!child->isVisible())
            continue;
        const Box touched = intersect(pixelBox(child->getDrawnRect(), false), window);
        if (!found) {
            const BodyCheck check = checkBody(child, toWindow, window, box);
            if (check == BodyCheck::Unkeepable)
                return false;
            if (check == BodyCheck::NotBody)
                continue;  // drawn ahead of the picture, as usual
            *body = i;
            found = true;
        }
        if (!addBands(i, touched, *box, bands, &bandCount))
            return false;
    }
    return found;
}

// Whether the child is the body: it covers an axis-aligned window box opaquely, one large enough to be worth it.
CCRetainedDrawings::BodyCheck CCRetainedDrawings::checkBody(CCNode* child, const CCAffineTransform& toWindow,
                                                            const Box& window, Box* box)
{
    CCRect own;
    if (!child->opaqueDrawnRect(&own))
        return BodyCheck::NotBody;
    const CCAffineTransform t = CCAffineTransformConcat(child->nodeToParentTransform(), toWindow);
    if (t.b != 0.f || t.c != 0.f)
        return BodyCheck::Unkeepable;
    const CCRect r = CCRectApplyAffineTransform(own, t);
    if (r.size.width < CCFrameCovers::kLeastSide || r.size.height < CCFrameCovers::kLeastSide)
        return BodyCheck::NotBody;
    *box = intersect(pixelBox(r, true), window);
    return isEmpty(*box) ? BodyCheck::Unkeepable : BodyCheck::Body;
}

// Only the renderer's own draws can be drawn into the picture as they are drawn into the window.
bool CCRetainedDrawings::drawnByRendererOnly(CCNode* node)
{
    std::vector<CCNode*> stack{node};
    while (!stack.empty()) {
        CCNode* n = stack.back();
        stack.pop_back();
        if (!n->isVisible())
            continue;
        if (!n->drawIsRenderersOnly() || n->drawsOwnFramebuffers())
            return false;
        for (CCObject* o : *n->getChildren())
            stack.push_back(static_cast<CCNode*>(o));
    }
    return true;
}

int CCRetainedDrawings::measured(CCNode* node, const CCAffineTransform& toWindow, unsigned int frame)
{
    Entry& entry = m_entries[node];
    entry.planFrame = frame;
    entry.plan = Plan::Direct;
    if (!m_bEnabled)
        return -1;
    if (node->m_bKeptPictureFresh) {
        CCDirector* director = CCDirector::currentDirector();
        const CCSize win = director ? director->getWinSize() : CCSize();
        bool holds = int(win.width) == m_nWidth && int(win.height) == m_nHeight &&
                     sameTransform(toWindow, entry.toWindow);
        for (const auto& used : entry.textures)
            holds = holds && used.first->getPixelsVersion() == used.second;
        if (holds) {
            entry.plan = Plan::Kept;
            size_t draws = entry.body + 1;
            for (const auto& banded : entry.bands)
                draws += banded.second.size();
            return int(draws);
        }
        dropPicture(node, entry);
        node->m_uQuietFrames = 0;
    } else if (!entry.textures.empty()) {
        dropPicture(node, entry);
    }
    Box box{};
    size_t body = 0;
    Bands bands;
    if (node->m_uQuietFrames >= 1 && keepable(node, toWindow, &box, &body, &bands)) {
        entry.plan = Plan::Build;  // if the frame is drawn whole
        entry.box = box;
        entry.body = body;
        entry.bands = std::move(bands);
        entry.toWindow = toWindow;
        if (overlapsOthers(node, box))
            entry.plan = Plan::Direct;
    }
    if (node->m_uQuietFrames < 255)
        ++node->m_uQuietFrames;
    return -1;
}

bool CCRetainedDrawings::ensureTarget()
{
    CCDirector* director = CCDirector::currentDirector();
    if (!director)
        return false;
    const CCSize win = director->getWinSize();
    const int width = int(win.width), height = int(win.height);
    if (m_pTexture && width == m_nWidth && height == m_nHeight)
        return true;
    releaseGL();
    auto* texture = new CCTexture2D();
    if (!texture->initForCopies(unsigned(width), unsigned(height))) {
        texture->release();
        return false;
    }
    m_pTexture = texture;
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

bool CCRetainedDrawings::build(CCNode* node, Entry& entry)
{
    if (!ensureTarget())
        return false;
    // Drawn into the window as usual; its box then holds the picture, before anything later in the frame draws.
    std::vector<CCTexture2D*> used;
    CCRenderer::setTextureLog(&used);
    // A change made while it draws leaves the picture old at once.
    node->m_bKeptPictureFresh = true;
    m_pBuilding = node;
    node->visit();
    m_pBuilding = nullptr;
    CCRenderer::setTextureLog(nullptr);
    if (!node->m_bKeptPictureFresh)
        return true;
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    if (read != draw)
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
    CCRenderer::forgetState();  // the texture binding changes
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_pTexture->getName());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, entry.box[0], entry.box[1], entry.box[0], entry.box[1], entry.box[2],
                        entry.box[3]);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (read != draw)
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (CCTexture2D* texture : used) {
        texture->retain();
        entry.textures.emplace_back(texture, texture->getPixelsVersion());
    }
    return true;
}

void CCRetainedDrawings::drawKept(CCNode* node, const Entry& entry)
{
    CCArray* children = node->getChildren();
    kmGLPushMatrix();
    node->transform();
    for (size_t i = 0; i < entry.body && i < children->count(); ++i) {
        CCNode* child = childAt(children, i);
        child->retain();
        child->visit();
        child->release();
    }
    if (!entry.bands.empty()) {
        // Pixels outside the box, within whatever clip the frame has.
        const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        GLint outer[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, outer);
        const Box clip = scissored ? Box{outer[0], outer[1], outer[2], outer[3]} : Box{0, 0, m_nWidth, m_nHeight};
        glEnable(GL_SCISSOR_TEST);
        for (const auto& [index, parts] : entry.bands) {
            if (index >= children->count())
                continue;
            CCNode* child = childAt(children, index);
            child->retain();
            for (const Box& band : parts) {
                const Box part = intersect(band, clip);
                if (isEmpty(part))
                    continue;
                glScissor(part[0], part[1], part[2], part[3]);
                child->visit();
            }
            child->release();
        }
        if (scissored)
            glScissor(outer[0], outer[1], outer[2], outer[3]);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    kmGLPopMatrix();

    const float x0 = float(entry.box[0]), y0 = float(entry.box[1]);
    const float x1 = x0 + float(entry.box[2]), y1 = y0 + float(entry.box[3]);
    const float w = float(m_nWidth), h = float(m_nHeight);
    const ccColor4B white = {255, 255, 255, 255};
    const ccV2F_C4B_T2F quad[4] = {
        {{x0, y0}, white, {x0 / w, y0 / h}},
        {{x1, y0}, white, {x1 / w, y0 / h}},
        {{x0, y1}, white, {x0 / w, y1 / h}},
        {{x1, y1}, white, {x1 / w, y1 / h}},
    };
    kmGLPushMatrix();
    kmGLLoadIdentity();
    CCRenderer::drawTexturedOpaque(m_pTexture, quad, 4, GL_TRIANGLE_STRIP);
    kmGLPopMatrix();
}

unsigned int CCRetainedDrawings::keptDrawnInLastFrame() const
{
    CCDirector* director = CCDirector::currentDirector();
    return director && m_uKeptFrame == director->getDrawnFrames() ? m_uKeptDrawn : 0;
}

bool CCRetainedDrawings::visit(CCNode* node)
{
    if (m_pBuilding || !m_bEnabled)
        return false;
    CCDirector* director = CCDirector::currentDirector();
    auto it = m_entries.find(node);
    if (!director || it == m_entries.end())
        return false;
    Entry& entry = it->second;
    if (entry.planFrame != director->getDrawnFrames() || entry.planFrame != node->measuredFrame())
        return false;
    switch (entry.plan) {
    case Plan::Kept:
        if (!node->m_bKeptPictureFresh || !m_pTexture)
            return false;
        break;
    case Plan::Build:
        return !director->getPartialFrameRect(nullptr) && build(node, entry);
    case Plan::Direct:
        return false;
    }
    drawKept(node, entry);
    if (m_uKeptFrame != entry.planFrame) {
        m_uKeptFrame = entry.planFrame;
        m_uKeptDrawn = 0;
    }
    ++m_uKeptDrawn;
    return true;
}

} // namespace cocos2d
