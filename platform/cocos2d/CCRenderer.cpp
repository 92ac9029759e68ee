#include "CCRenderer.h"

#include "CCDirector.h"

#include "CCGLProgram.h"
#include "CCShaderCache.h"
#include "CCTexture2D.h"

#include "kazmath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace cocos2d {

namespace {

bool hasVertexArrayObjects()
{
    static const bool has = epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_vertex_array_object");
    return has;
}

// What the renderer last set in GL during a run of its own draws. Outside a run every draw sets what it needs and
// puts the clean state back; within one, state the previous draw left that the next one needs as it is (program,
// blending, texture, vertex attribute arrays) is not set again, and the clean state comes back only when the run
// ends or hands the context to other code.
struct DrawState {
    int runs = 0;             // nested runs open
    bool known = false;       // the fields below hold what GL has
    bool leftSet = false;     // a draw of the run left state other than the clean one
    GLuint program = 0;
    bool blending = true;
    GLenum src = CC_BLEND_SRC, dst = CC_BLEND_DST;
    GLuint texture = 0;       // on unit 0, the active unit
    unsigned arrays = 0;      // one bit per enabled vertex attribute array
};

DrawState s_state;
std::vector<CCTexture2D*>* s_textureLog = nullptr;

void noteTexture(CCTexture2D* texture)
{
    if (s_textureLog && texture)
        s_textureLog->push_back(texture);
}

constexpr unsigned kPositionArray = 1u << kCCVertexAttrib_Position;
constexpr unsigned kColorArray = 1u << kCCVertexAttrib_Color;
constexpr unsigned kTexCoordArray = 1u << kCCVertexAttrib_TexCoords;
constexpr GLuint kArrayIndices[] = {kCCVertexAttrib_Position, kCCVertexAttrib_Color, kCCVertexAttrib_TexCoords};

void setArrays(unsigned wanted, unsigned had, bool all)
{
    for (GLuint index : kArrayIndices) {
        const unsigned bit = 1u << index;
        if (!all && (wanted & bit) == (had & bit))
            continue;
        if (wanted & bit)
            glEnableVertexAttribArray(index);
        else
            glDisableVertexAttribArray(index);
    }
}

// Everything a draw needs; texture 0 for an untextured one, whose texture binding is left as it is.
void beginDraw(CCGLProgram* program, bool blending, const ccBlendFunc& blend, GLuint texture, unsigned arrays)
{
    // The window's clear for this frame, still waiting for its first drawing, comes first.
    if (CCDirector* director = CCDirector::currentDirector())
        director->makePendingClear();
    DrawState& s = s_state;
    if (s.runs == 0 || !s.known) {
        if (hasVertexArrayObjects())
            glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glUseProgram(program->getProgram());
        if (blending)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFunc(blend.src, blend.dst);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        setArrays(arrays, 0, true);
        s.known = s.runs > 0;
        s.texture = texture;
    } else {
        if (s.program != program->getProgram())
            glUseProgram(program->getProgram());
        if (s.blending != blending) {
            if (blending)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        if (s.src != blend.src || s.dst != blend.dst)
            glBlendFunc(blend.src, blend.dst);
        if (texture && s.texture != texture) {
            glBindTexture(GL_TEXTURE_2D, texture);
            s.texture = texture;
        }
        setArrays(arrays, s.arrays, false);
    }
    s.program = program->getProgram();
    s.blending = blending;
    s.src = blend.src;
    s.dst = blend.dst;
    s.arrays = arrays;
    program->setUniformsForBuiltins();
}

void setTexturedArrays(const ccV2F_C4B_T2F* vertices)
{
    const GLsizei stride = sizeof(ccV2F_C4B_T2F);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride, &vertices[0].vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &vertices[0].colors);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, &vertices[0].texCoords);
}

void setColoredArrays(const ccV2F_C4B* vertices)
{
    const GLsizei stride = sizeof(ccV2F_C4B);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride, &vertices[0].vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &vertices[0].colors);
}

// The clean state the engine expects, from whatever a draw left.
void putCleanState()
{
    setArrays(0, kPositionArray | kColorArray | kTexCoordArray, true);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glEnable(GL_BLEND);
    glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
}

// After a draw: outside a run the clean state at once, within one when the run lets go of the context.
void endDraw()
{
    if (s_state.runs > 0)
        s_state.leftSet = true;
    else
        putCleanState();
}

// A nine-slice's vertices and more.
constexpr int kMostPlainVertices = 64;
// Quads drawn whole instead of scissored to their non-zero part: at most this share of that part's area, and
// this many more pixels (about what a draw call costs the rasterizing thread) for each draw call saved.
constexpr double kMostWholeQuadsShare = 1.5;
constexpr double kPixelsPerDraw = 2000.0;

// The pixel boxes of node-space rectangles under the current transform and viewport, each grown to whole pixels
// and by a pixel of margin against rounding; false when the transform is not an axis-aligned scale and move.
bool windowBoxes(const std::vector<CCRect>& rects, std::vector<std::array<int, 4>>* boxes)
{
    kmMat4 p, mv, m;
    kmGLGetMatrix(KM_GL_PROJECTION, &p);
    kmGLGetMatrix(KM_GL_MODELVIEW, &mv);
    kmMat4Multiply(&m, &p, &mv);
    const float* a = m.mat;
    if (a[1] != 0.f || a[4] != 0.f || a[3] != 0.f || a[7] != 0.f || a[15] != 1.f)
        return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double sx = a[0] * 0.5 * viewport[2], tx = (a[12] + 1.0) * 0.5 * viewport[2] + viewport[0];
    const double sy = a[5] * 0.5 * viewport[3], ty = (a[13] + 1.0) * 0.5 * viewport[3] + viewport[1];
    constexpr double kMargin = 1.0;
    boxes->clear();
    for (const CCRect& r : rects) {
        if (!(r.size.width > 0.f && r.size.height > 0.f))
            continue;
        const double xa = sx * r.getMinX() + tx, xb = sx * r.getMaxX() + tx;
        const double ya = sy * r.getMinY() + ty, yb = sy * r.getMaxY() + ty;
        const double x0 = std::floor(std::min(xa, xb) - kMargin), x1 = std::ceil(std::max(xa, xb) + kMargin);
        const double y0 = std::floor(std::min(ya, yb) - kMargin), y1 = std::ceil(std::max(ya, yb) + kMargin);
        constexpr double kLimit = 1 << 24;
        if (!(x0 > -kLimit && x1 < kLimit && y0 > -kLimit && y1 < kLimit))
            return false;
        boxes->push_back({int(x0), int(y0), int(x1 - x0), int(y1 - y0)});
    }
    return true;
}

} // namespace

void CCRenderer::drawTextured(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                              const ccBlendFunc& blend)
{
    if (!texture || !texture->getName() || !vertices || count <= 0)
        return;
    noteTexture(texture);
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    if (!program)
        return;
    beginDraw(program, true, blend, texture->getName(), kPositionArray | kColorArray | kTexCoordArray);
    setTexturedArrays(vertices);
    glDrawArrays(mode, 0, count);
    endDraw();
}

void CCRenderer::drawTexturedOpaque(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode)
{
    if (!texture || !texture->getName() || !vertices || count <= 0)
        return;
    noteTexture(texture);
    if (texture->isOpaqueWhite()) {
        // Filtering white gives white and white times the vertex colour is the vertex colour: the colour alone
        // gives the same pixels, without sampling the texture.
        ccV2F_C4B plain[kMostPlainVertices];
        if (count <= kMostPlainVertices) {
            CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor);
            if (!program)
                return;
            for (int i = 0; i < count; ++i)
                plain[i] = {vertices[i].vertices, vertices[i].colors};
            beginDraw(program, false, kCCBlendFuncPremultiplied, 0, kPositionArray | kColorArray);
            setColoredArrays(plain);
            glDrawArrays(mode, 0, count);
            endDraw();
            return;
        }
    }
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    if (!program)
        return;
    beginDraw(program, false, kCCBlendFuncPremultiplied, texture->getName(),
              kPositionArray | kColorArray | kTexCoordArray);
    setTexturedArrays(vertices);
    glDrawArrays(mode, 0, count);
    endDraw();
}

bool CCRenderer::opaqueDrawIsCopy(const ccBlendFunc& blend)
{
    return blend.dst == GL_ONE_MINUS_SRC_ALPHA && (blend.src == GL_ONE || blend.src == GL_SRC_ALPHA);
}

bool CCRenderer::clearDrawChangesNothing(const ccBlendFunc& blend)
{
    // Any source factor times zero is zero; the destination must be kept whole.
    return blend.dst == GL_ONE_MINUS_SRC_ALPHA || blend.dst == GL_ONE;
}

bool CCRenderer::drawQuadsMeetingRects(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                                       const ccBlendFunc& blend, const std::vector<CCRect>& rects, size_t boxCount)
{
    // Quads of six vertices (a nine-slice's slices): those that meet no rectangle only draw zero texels, which
    // change nothing, and those that do draw the same pixels as the scissored draws, all in one draw. Worth it while
    // the pixels drawn for nothing cost less than the draws saved.
    if (mode != GL_TRIANGLES || count % 6 != 0 || count > kMostPlainVertices)
        return false;
    constexpr float kTouching = 0.5f;
    double rectsArea = 0.0;
    for (const CCRect& r : rects)
        rectsArea += double(r.size.width) * double(r.size.height);
    ccV2F_C4B_T2F kept[kMostPlainVertices];
    int keptCount = 0;
    double keptArea = 0.0;
    for (int q = 0; q < count; q += 6) {
        float x0 = vertices[q].vertices.x, x1 = x0, y0 = vertices[q].vertices.y, y1 = y0;
        for (int i = q + 1; i < q + 6; ++i) {
            x0 = std::min(x0, vertices[i].vertices.x);
            x1 = std::max(x1, vertices[i].vertices.x);
            y0 = std::min(y0, vertices[i].vertices.y);
            y1 = std::max(y1, vertices[i].vertices.y);
        }
        const bool meets = std::any_of(rects.begin(), rects.end(), [&](const CCRect& r) {
            return r.size.width > 0.f && r.size.height > 0.f && x0 <= r.getMaxX() + kTouching &&
                   x1 >= r.getMinX() - kTouching && y0 <= r.getMaxY() + kTouching && y1 >= r.getMinY() - kTouching;
        });
        if (!meets)
            continue;
        std::copy(vertices + q, vertices + q + 6, kept + keptCount);
        keptCount += 6;
        keptArea += double(x1 - x0) * double(y1 - y0);
    }
    if (keptArea > kMostWholeQuadsShare * rectsArea + kPixelsPerDraw * double(boxCount - 1))
        return false;
    if (keptCount > 0)
        drawTextured(texture, kept, keptCount, mode, blend);
    return true;
}

void CCRenderer::drawTexturedWithin(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                                    const ccBlendFunc& blend, const std::vector<CCRect>& rects)
{
    noteTexture(texture);
    std::vector<std::array<int, 4>> boxes;
    if (!clearDrawChangesNothing(blend) || !windowBoxes(rects, &boxes)) {
        drawTextured(texture, vertices, count, mode, blend);
        return;
    }
    if (!texture || !texture->getName() || !vertices || count <= 0)
        return;
    boxes = disjointBoxes(boxes);
    if (boxes.empty())
        return;
    if (boxes.size() > 1 && drawQuadsMeetingRects(texture, vertices, count, mode, blend, rects, boxes.size()))
        return;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    if (!program)
        return;
    // Within a scissor already set (a partial frame, a scroll view), only its part of each box.
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLint outer[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, outer);
    beginDraw(program, true, blend, texture->getName(), kPositionArray | kColorArray | kTexCoordArray);
    setTexturedArrays(vertices);
    glEnable(GL_SCISSOR_TEST);
    for (const std::array<int, 4>& b : boxes) {
        int x0 = b[0], y0 = b[1], x1 = b[0] + b[2], y1 = b[1] + b[3];
        if (scissored) {
            x0 = std::max(x0, outer[0]);
            y0 = std::max(y0, outer[1]);
            x1 = std::min(x1, outer[0] + outer[2]);
            y1 = std::min(y1, outer[1] + outer[3]);
        }
        if (x1 <= x0 || y1 <= y0)
            continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glDrawArrays(mode, 0, count);
    }
    glScissor(outer[0], outer[1], outer[2], outer[3]);
    if (!scissored)
        glDisable(GL_SCISSOR_TEST);
    endDraw();
}

std::vector<std::array<int, 4>> CCRenderer::disjointBoxes(const std::vector<std::array<int, 4>>& boxes)
{
    // A grid on every box edge; each grid cell inside some box is covered once, cells joined into runs along a
    // band and runs into taller boxes where consecutive bands have the same runs.
    std::vector<int> xs, ys;
    for (const auto& b : boxes) {
        if (b[2] <= 0 || b[3] <= 0)
            continue;
        xs.push_back(b[0]);
        xs.push_back(b[0] + b[2]);
        ys.push_back(b[1]);
        ys.push_back(b[1] + b[3]);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const auto covered = [&boxes](int x, int y) {
        return std::any_of(boxes.begin(), boxes.end(), [x, y](const std::array<int, 4>& b) {
            return x >= b[0] && x < b[0] + b[2] && y >= b[1] && y < b[1] + b[3];
        });
    };
    std::vector<std::array<int, 4>> out;
    std::vector<std::pair<int, int>> previousRuns;
    std::vector<size_t> previousBoxes;
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        std::vector<std::pair<int, int>> runs;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            if (!covered(xs[i], ys[j]))
                continue;
            if (!runs.empty() && runs.back().second == xs[i])
                runs.back().second = xs[i + 1];
            else
                runs.emplace_back(xs[i], xs[i + 1]);
        }
        std::vector<size_t> runBoxes;
        if (runs == previousRuns) {
            for (size_t k : previousBoxes)
                out[k][3] = ys[j + 1] - out[k][1];
            runBoxes = previousBoxes;
        } else {
            for (const auto& run : runs) {
                runBoxes.push_back(out.size());
                out.push_back({run.first, ys[j], run.second - run.first, ys[j + 1] - ys[j]});
            }
        }
        previousRuns.swap(runs);
        previousBoxes.swap(runBoxes);
    }
    return out;
}

void CCRenderer::drawColored(const ccV2F_C4B* vertices, int count, GLenum mode, const ccBlendFunc& blend)
{
    if (!vertices || count <= 0)
        return;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor);
    if (!program)
        return;
    beginDraw(program, true, blend, 0, kPositionArray | kColorArray);
    setColoredArrays(vertices);
    glDrawArrays(mode, 0, count);
    endDraw();
}

void CCRenderer::beginRun()
{
    ++s_state.runs;
}

void CCRenderer::endRun()
{
    if (s_state.runs <= 0)
        return;
    if (--s_state.runs == 0)
        pauseRun();
}

int CCRenderer::pauseRun()
{
    if (s_state.leftSet) {
        putCleanState();
        s_state.leftSet = false;
    }
    s_state.known = false;
    const int runs = s_state.runs;
    s_state.runs = 0;
    return runs;
}

void CCRenderer::resumeRun(int run)
{
    s_state.runs = run > 0 ? run : 0;
    s_state.known = false;
}

void CCRenderer::forgetState()
{
    s_state.known = false;
}

void CCRenderer::setTextureLog(std::vector<CCTexture2D*>* log)
{
    s_textureLog = log;
}

bool CCRenderer::inRun()
{
    return s_state.runs > 0;
}

ccColor4B CCRenderer::vertexColor(const ccColor3B& color, GLubyte opacity, bool premultiplied)
{
    if (!premultiplied)
        return ccc4(color.r, color.g, color.b, opacity);
    auto scale = [opacity](GLubyte c) { return static_cast<GLubyte>((c * opacity + 127) / 255); };
    return ccc4(scale(color.r), scale(color.g), scale(color.b), opacity);
}

} // namespace cocos2d
