// Textures with a frame buffer of their own: drawing into them, clearing, uploading blocks, reading back, and
// drawing text into them. It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz,
// FriBidi, fontconfig and GLU: never the store or the canvas.
#include "CDisplayTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CRenderFont.h"
#include "CTRContextInfo.h"
#include "DrawingPrimitives.h"
#include "GLBlendState.h"
#include "GLHelpers.h"
#include "FloatToInt.h"
#include "PlatformHelpers.h"
#include "TRGeometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVRIN_SCALE_AVX2 1
#endif

namespace {

constexpr int kFullOpacity = 255;

// x / 255 rounded down, exact for every x below 65535: what the scaling below needs without a division.
inline unsigned DivideBy255(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }

#if defined(TAVRIN_SCALE_AVX2)
// The same rounding as below, 32 bytes a step: ((v * opacity + 128) * 257) >> 16 equals it for every byte and
// opacity. A selection stroke scales every cell it touches, so this runs over whole cells each stroke.
__attribute__((target("avx2"))) size_t ScaleBytesAvx2(unsigned char* to, const unsigned char* from, size_t bytes,
                                                      int opacity)
{
    const __m256i zero = _mm256_setzero_si256(), factor = _mm256_set1_epi16(short(opacity));
    const __m256i half = _mm256_set1_epi16(128), by257 = _mm256_set1_epi16(257);
    auto scale = [&](__m256i v) __attribute__((target("avx2"))) {
        return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, factor), half), by257);
    };
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        // Unpacking and packing both work within each 128-bit half, so the bytes come back in their order.
        const __m256i lo = scale(_mm256_unpacklo_epi8(v, zero)), hi = scale(_mm256_unpackhi_epi8(v, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Every byte times opacity / 255, rounded to the nearest value (a tie cannot occur), which is what a draw of the
// bytes through the default filter at that opacity stores in an 8-bit target.
void ScaleBytes(unsigned char* to, const unsigned char* from, size_t bytes, int opacity)
{
    size_t i = 0;
#if defined(TAVRIN_SCALE_AVX2)
    if (HasAvx2())
        i = ScaleBytesAvx2(to, from, bytes, opacity);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(short(opacity));
    const __m128i half = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
    auto scale = [&](__m128i v) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, factor), half);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i lo = scale(_mm_unpacklo_epi8(v, zero)), hi = scale(_mm_unpackhi_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < bytes; ++i)
        to[i] = static_cast<unsigned char>(DivideBy255(unsigned(from[i]) * unsigned(opacity) + 127));
}

void ApplyTransform(GLfloat positions[8], const TRAffineTransform* transform)
{
    if (!transform)
        return;
    for (int i = 0; i < 4; ++i) {
        const trpoint p = TRPointApplyAffineTransform(trpoint{positions[2 * i], positions[2 * i + 1]}, *transform);
        positions[2 * i] = p.x;
        positions[2 * i + 1] = p.y;
    }
}

}  // namespace

void CChangedCells::Resize(int width, int height)
{
    m_nWidth = std::max(0, width);
    m_nHeight = std::max(0, height);
    m_nColumns = (m_nWidth + kSide - 1) / kSide;
    m_nRows = (m_nHeight + kSide - 1) / kSide;
    m_Marks.assign(size_t(m_nColumns) * size_t(m_nRows), 0);
    MarkAll();
}

void CChangedCells::MarkAll()
{
    std::fill(m_Marks.begin(), m_Marks.end(), 1);
    m_nMarked = int(m_Marks.size());
}

void CChangedCells::Clear()
{
    std::fill(m_Marks.begin(), m_Marks.end(), 0);
    m_nMarked = 0;
}

bool CChangedCells::IsMarked(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_nColumns || row >= m_nRows)
        return false;
    return m_Marks[size_t(row) * size_t(m_nColumns) + size_t(column)] != 0;
}

void CChangedCells::Mark(float x, float y, float w, float h)
{
    if (m_Marks.empty())
        return;
    // A rectangle of no size marks nothing; one that is not finite may have drawn anywhere.
    if (!(w > 0.0f) || !(h > 0.0f))
        return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
        MarkAll();
        return;
    }
    const double left = std::clamp(std::floor(double(x) / kSide), 0.0, double(m_nColumns));
    const double top = std::clamp(std::floor(double(y) / kSide), 0.0, double(m_nRows));
    const double right = std::clamp(std::ceil((double(x) + w) / kSide), 0.0, double(m_nColumns));
    const double bottom = std::clamp(std::ceil((double(y) + h) / kSide), 0.0, double(m_nRows));
    for (int row = int(top); row < int(bottom); ++row)
        for (int column = int(left); column < int(right); ++column) {
            unsigned char& mark = m_Marks[size_t(row) * size_t(m_nColumns) + size_t(column)];
            m_nMarked += mark == 0;
            mark = 1;
        }
}

void CChangedCells::Merge(const CChangedCells& other)
{
    if (!other.Any())
        return;
    if (other.m_nWidth != m_nWidth || other.m_nHeight != m_nHeight) {
        MarkAll();
        return;
    }
    for (size_t i = 0; i < m_Marks.size(); ++i)
        if (other.m_Marks[i] && !m_Marks[i]) {
            m_Marks[i] = 1;
            ++m_nMarked;
        }
}

std::vector<XR_RECT> CChangedCells::TakeRects(const XR_RECT& clip)
{
    std::vector<XR_RECT> rects;
    if (!Any() || clip.width <= 0 || clip.height <= 0)
        return rects;
    const long long c0 = std::max(0LL, (long long)clip.left / kSide);
    const long long r0 = std::max(0LL, (long long)clip.top / kSide);
    const long long c1 = std::min((long long)m_nColumns, ((long long)clip.left + clip.width + kSide - 1) / kSide);
    const long long r1 = std::min((long long)m_nRows, ((long long)clip.top + clip.height + kSide - 1) / kSide);
    // Runs of marked squares along each row; a run just like one of the row above extends its rectangle.
    struct Open {
        int c0, c1;
        size_t index;
    };
    std::vector<Open> above, current;
    for (long long row = r0; row < r1; ++row) {
        current.clear();
        for (long long column = c0; column < c1;) {
            if (!m_Marks[size_t(row) * size_t(m_nColumns) + size_t(column)]) {
                ++column;
                continue;
            }
            const long long start = column;
            while (column < c1 && m_Marks[size_t(row) * size_t(m_nColumns) + size_t(column)]) {
                m_Marks[size_t(row) * size_t(m_nColumns) + size_t(column)] = 0;
                --m_nMarked;
                ++column;
            }
            const int x0 = int(start * kSide), x1 = int(std::min<long long>(column * kSide, m_nWidth));
            const int y0 = int(row * kSide), y1 = int(std::min<long long>((row + 1) * kSide, m_nHeight));
            auto same = std::find_if(above.begin(), above.end(),
                                     [&](const Open& o) { return o.c0 == int(start) && o.c1 == int(column); });
            if (same != above.end()) {
                rects[same->index].height = y1 - rects[same->index].top;
                current.push_back(*same);
            } else {
                rects.push_back(XR_RECT{x0, y0, x1 - x0, y1 - y0});
                current.push_back(Open{int(start), int(column), rects.size() - 1});
            }
        }
        above.swap(current);
    }
    return rects;
}

namespace {

bool DriverClearsTextures()
{
    static const bool clears = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_clear_texture");
    return clears;
}

}  // namespace

CDisplayTexture::CDisplayTexture(int width, int height)
    : CTexture2D(width, height, WithoutStorage{}), m_nFBWidth(width), m_nFBHeight(height)
{
    m_Changed.Resize(width, height);
    // Storage and frame buffer are made when the texture is first drawn into, read or sampled; until then it
    // is transparent, as after a clear still to be made. A canvas makes several canvas-sized textures of
    // which a new document draws into few (the mask and scratch ones only with a selection or an export),
    // and new storage costs a software renderer its whole size in zeroed pages.
    if (width > 0 && height > 0) {
        m_bClearPending = true;
        m_bKnownClear = true;
        return;
    }
    // One of no size is made at once, so that its incomplete frame buffer is reported where it is made.
    MakeStorage();
    m_bHasStorage = true;
    MakeFramebuffer();
}

void CDisplayTexture::MakeFramebuffer()
{
    GLint previousFramebuffer = 0, previousReadFramebuffer = 0, previousRenderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousReadFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
    glGenFramebuffers(1, &m_uFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_uName, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("CDisplayTexture::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE\n");
        std::fflush(stdout);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderbuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousReadFramebuffer));
}

void CDisplayTexture::MakeStorageKeepingBinding()
{
    // Made in the middle of someone's drawing: their texture unit and binding stay as they were.
    GLint unit = GL_TEXTURE0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    MakeStorage();
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glActiveTexture(GLenum(unit));
    m_bHasStorage = true;
}

void CDisplayTexture::MakeStorageCleared()
{
    if (m_bHasStorage)
        return;
    MakeStorageKeepingBinding();
    // Where the driver clears a texture itself, no frame buffer need be bound for it: a binding would end a
    // scene a software renderer is drawing. Otherwise the clear still pending is made with the first binding.
    // Part of making the texture, not an upload of pixels: it is not counted as one.
    if (m_bClearPending && DriverClearsTextures()) {
        glClearTexImage(m_uName, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        m_bClearPending = false;
    }
}

CDisplayTexture::~CDisplayTexture()
{
    if (m_uFBO)
        glDeleteFramebuffers(1, &m_uFBO);
}

bool CDisplayTexture::DrawsNothing() const
{
    return m_bKnownClear && m_pDefaultFilter && m_pProgram == m_pDefaultFilter->GetProgram();
}

void CDisplayTexture::TakeChangedCells(CChangedCells& into)
{
    into.Merge(m_Changed);
    m_Changed.Clear();
}

namespace {

using Block = CDisplayTexture::Block;

// Each upload costs the driver a fixed few microseconds beyond its bytes: blocks side by side in a row go up
// in one. Only blocks on one grid, each place once, may be reordered for it, as none then covers another;
// otherwise they go in the order given, one by one.
std::vector<size_t> UploadOrder(const Block* blocks, size_t count, int side, bool& merge)
{
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    const auto place = [&](size_t i) { return std::pair<long long, long long>(blocks[i].y, blocks[i].x); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return place(a) < place(b); });
    merge = true;
    for (size_t k = 0; k < count && merge; ++k) {
        const Block& b = blocks[order[k]];
        merge = ((long long)b.x - blocks[0].x) % side == 0 && ((long long)b.y - blocks[0].y) % side == 0 &&
                (k == 0 || place(order[k]) != place(order[k - 1]));
    }
    if (!merge)
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
    return order;
}

// The run: the next blocks of the same row, each right of the one before, all with pixels or all without.
size_t RunLength(const Block* blocks, const std::vector<size_t>& order, size_t k, int side, bool merge)
{
    const Block& first = blocks[order[k]];
    size_t n = 1;
    while (merge && k + n < order.size()) {
        const Block& next = blocks[order[k + n]];
        const Block& before = blocks[order[k + n - 1]];
        if (next.y != first.y || (long long)next.x != (long long)before.x + side || !next.pixels != !first.pixels)
            break;
        ++n;
    }
    return n;
}

// One texture row of a run: each block's share of it, columns [c0, c1) of the run.
void FillRunRow(unsigned char* row, const Block* const* run, int side, long long x0, long long x1, long long y,
                int opacity)
{
    for (long long c0 = x0; c0 < x1;) {
        const size_t j = size_t(c0 / side);
        const long long c1 = std::min(x1, (long long)(j + 1) * side);
        const Block& block = *run[j];
        unsigned char* to = row + size_t(c0 - x0) * 4;
        const size_t bytes = size_t(c1 - c0) * 4;
        const unsigned char* from =
            block.pixels ? block.pixels + (size_t(y) * size_t(side) + size_t(c0 - (long long)j * side)) * 4 : nullptr;
        if (from && opacity == kFullOpacity)
            std::memcpy(to, from, bytes);
        else if (from)
            ScaleBytes(to, from, bytes, opacity);
        else
            std::memset(to, 0, bytes);
        c0 = c1;
    }
}

}  // namespace

void CDisplayTexture::ReplaceBlocks(const Block* blocks, size_t count, int side, int opacity)
{
    if (!blocks || count == 0 || side <= 0 || m_nFBWidth <= 0 || m_nFBHeight <= 0)
        return;
    opacity = std::clamp(opacity, 0, kFullOpacity);
    Settle();
    const bool clearsTextures = DriverClearsTextures();
    bool merge = true;
    const std::vector<size_t> order = UploadOrder(blocks, count, side, merge);
    std::vector<unsigned char> rows;
    std::vector<const Block*> run;
    cGLBindTexture2D(m_uName);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    for (size_t k = 0; k < count;) {
        const size_t n = RunLength(blocks, order, k, side, merge);
        run.clear();
        for (size_t j = 0; j < n; ++j)
            run.push_back(&blocks[order[k + j]]);
        k += n;
        UploadRun(run, side, opacity, clearsTextures, rows);
    }
    glPopClientAttrib();
    m_bKnownClear = false;
}

void CDisplayTexture::UploadRun(const std::vector<const Block*>& run, int side, int opacity, bool clearsTextures,
                                std::vector<unsigned char>& rows)
{
    const Block& first = *run[0];
    const long long runSide = (long long)side * (long long)run.size();
    // The part of the run inside the texture, in run pixels.
    const long long x0 = std::max(0LL, -(long long)first.x), y0 = std::max(0LL, -(long long)first.y);
    const long long x1 = std::min<long long>(runSide, (long long)m_nFBWidth - first.x);
    const long long y1 = std::min<long long>(side, (long long)m_nFBHeight - first.y);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int w = int(x1 - x0), h = int(y1 - y0);
    const int left = int(first.x + x0);
    // Texture rows run bottom first: the run's lowest row inside the texture is the first one written.
    const int lower = int((long long)m_nFBHeight - first.y - y1);
    m_Changed.Mark(float(left), float(first.y + y0), float(w), float(h));
    if (!first.pixels && clearsTextures) {
        glClearTexSubImage(m_uName, 0, left, lower, 0, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        CountGLUpload();
        return;
    }
    const size_t span = size_t(w) * 4;
    rows.resize(span * size_t(h));
    for (int r = 0; r < h; ++r)
        FillRunRow(rows.data() + size_t(h - 1 - r) * span, run.data(), side, x0, x1, y0 + r, opacity);
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, lower, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    CountGLUpload();
}

void CDisplayTexture::Begin()
{
    m_Changed.MarkAll();
    m_bKnownClear = false;
    Bind();
}

void CDisplayTexture::Begin(const std::vector<TR_RECT>& drawnIn)
{
    for (const TR_RECT& r : drawnIn)
        m_Changed.Mark(r.x, r.y, r.width, r.height);
    m_bKnownClear = false;
    Bind();
}

void CDisplayTexture::Bind()
{
    // The clear still pending is made in this binding, with what is drawn in it.
    if (!m_bHasStorage)
        MakeStorageKeepingBinding();
    if (!m_uFBO)
        MakeFramebuffer();
    glPushAttrib(GL_VIEWPORT_BIT);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_nSavedFBO);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_nSavedReadFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFBO);
    glViewport(0, 0, m_nFBWidth, m_nFBHeight);
    cMat4OrthographicProjection(m_fProjection, 0.0f, float(m_nFBWidth), 0.0f, float(m_nFBHeight), 0.0f, 1.0f);
    if (m_bClearPending || m_bBoxClearPending) {
        // The clear colour and scissor are the caller's.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
        if (m_bClearPending) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            glScissor(m_PendingBox[0], m_PendingBox[1], m_PendingBox[2], m_PendingBox[3]);
        }
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glPopAttrib();
        m_bClearPending = m_bBoxClearPending = false;
    }
}

void CDisplayTexture::Settle()
{
    if (!m_bHasStorage)
        MakeStorageCleared();
    if (!m_bClearPending && !m_bBoxClearPending)
        return;
    Bind();
    End();
}

void CDisplayTexture::End()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_nSavedFBO));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_nSavedReadFBO));
    glPopAttrib();
}

int CDisplayTexture::ClearFBO(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const TR_RECT* rect)
{
    const bool toTransparent = !rect && r == 0 && g == 0 && b == 0 && a == 0;
    // Nothing was drawn since the last such clear: binding the frame buffer would only cost a flush.
    if (toTransparent && m_bKnownClear)
        return 0;
    // Made with the next drawing into the texture: a binding of its own would end a pass of a software
    // renderer over the whole texture for the clear alone, and a texture cleared and then not drawn into
    // (a group with no layer in it) is never bound at all.
    if (toTransparent) {
        m_Changed.MarkAll();
        m_bClearPending = true;
        m_bBoxClearPending = false;
        m_bKnownClear = true;
        return 0;
    }
    if (rect && r == 0 && g == 0 && b == 0 && a == 0)
        ClearBoxLater(*rect);
    else
        ClearNow(r, g, b, a, rect);
    return 0;
}

void CDisplayTexture::ClearBoxLater(const TR_RECT& rect)
{
    if (m_bKnownClear)
        return;
    const int width = TruncToIntClamped(rect.width + 0.5f);
    const int height = TruncToIntClamped(rect.height + 0.5f);
    if (width <= 0 || height <= 0)
        return;
    // One box is kept; an earlier one is made first.
    Settle();
    m_Changed.Mark(rect.x - 1.0f, rect.y - 1.0f, rect.width + 2.0f, rect.height + 2.0f);
    m_PendingBox[0] = TruncToIntClamped(rect.x + 0.5f);
    m_PendingBox[1] = TruncToIntClamped(float(m_nFBHeight) - rect.y - rect.height + 0.5f);
    m_PendingBox[2] = width;
    m_PendingBox[3] = height;
    m_bBoxClearPending = true;
}

// Not a whole clear to transparent: those are made later.
void CDisplayTexture::ClearNow(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const TR_RECT* rect)
{
    // The scissor box rounds the rectangle's edges, which can reach a pixel past it.
    if (rect)
        Begin({TR_RECT{rect->x - 1.0f, rect->y - 1.0f, rect->width + 2.0f, rect->height + 2.0f}});
    else
        Begin();
    // The clear colour and scissor are the caller's too.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    bool clear = true;
    if (rect) {
        const int width = TruncToIntClamped(rect->width + 0.5f);
        const int height = TruncToIntClamped(rect->height + 0.5f);
        // A negative size would leave the scissor box as it was and clear the wrong pixels.
        clear = width > 0 && height > 0;
        glEnable(GL_SCISSOR_TEST);
        if (clear)
            glScissor(TruncToIntClamped(rect->x + 0.5f), TruncToIntClamped(float(m_nFBHeight) - rect->y - rect->height + 0.5f), width,
                      height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    if (clear)
        glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glPopAttrib();
    End();
    m_bKnownClear = false;
}

void CDisplayTexture::DrawInRect(const XR_RECT& rect)
{
    DrawInRect(float(rect.left), float(rect.top), float(rect.width), float(rect.height), 1.0f, 1.0f);
}

void CDisplayTexture::DrawInRect(float x, float y, float, float, float u, float v)
{
    const int* viewSize = GetViewWindowSize();
    if (!viewSize)
        return;
    Settle();
    GLBlendState saved;
    GLBlendState::Premultiplied();
    CTexture2D::DrawInRect(x, y, float(m_nFBWidth), float(m_nFBHeight), float(viewSize[0]), float(viewSize[1]), u, v);
}

void CDisplayTexture::Draw(float x, float y, float w, float h, float left, float right, float top, float bottom,
                           const TRAffineTransform* transform)
{
    // Transparent over anything leaves it as it is.
    if (DrawsNothing())
        return;
    DrawQuadInView(x, y, w, h, left, right, top, bottom, transform, true);
}

void CDisplayTexture::DrawEvenIfClear(float x, float y, float w, float h, float left, float right, float top,
                                      float bottom)
{
    DrawQuadInView(x, y, w, h, left, right, top, bottom, nullptr, true);
}

void CDisplayTexture::DrawReplacing(float x, float y, float w, float h, float left, float right, float top,
                                    float bottom, const std::vector<XR_RECT>& leftOut)
{
    const std::vector<TR_RECT> boxes = UncoveredBoxes(TR_RECT{x, y, w, h}, leftOut);
    if (boxes.size() == 1 && boxes[0].x == x && boxes[0].y == y && boxes[0].width == w && boxes[0].height == h) {
        DrawQuadInView(x, y, w, h, left, right, top, bottom, nullptr, false);
        return;
    }
    if (boxes.empty())
        return;
    const int* viewSize = GetViewWindowSize();
    if (!viewSize)
        return;
    Settle();
    // A quad per box, all in one draw, each with the texture coordinates the whole quad has there.
    std::vector<GLfloat> positions, texCoords;
    positions.reserve(boxes.size() * 12);
    texCoords.reserve(boxes.size() * 12);
    const float viewHeight = float(viewSize[1]);
    for (const TR_RECT& b : boxes) {
        const float u0 = left + (b.x - x) / w * (right - left), u1 = left + (b.x + b.width - x) / w * (right - left);
        const float t0 = top + (b.y - y) / h * (bottom - top), t1 = top + (b.y + b.height - y) / h * (bottom - top);
        const float x0 = b.x, x1 = b.x + b.width;
        const float y0 = viewHeight - b.y - b.height, y1 = viewHeight - b.y;  // window rows run up
        const GLfloat p[12] = {x0, y0, x1, y0, x0, y1, x0, y1, x1, y0, x1, y1};
        const float v0 = 1.0f - t1, v1 = 1.0f - t0;
        const GLfloat t[12] = {u0, v0, u1, v0, u0, v1, u0, v1, u1, v0, u1, v1};
        positions.insert(positions.end(), p, p + 12);
        texCoords.insert(texCoords.end(), t, t + 12);
    }
    GLBlendState saved;
    glDisable(GL_BLEND);
    DrawTriangles(positions.data(), texCoords.data(), int(positions.size() / 2));
}

std::vector<TR_RECT> CDisplayTexture::UncoveredBoxes(const TR_RECT& area, const std::vector<XR_RECT>& covered)
{
    std::vector<TR_RECT> boxes;
    if (!(area.width > 0.0f && area.height > 0.0f))
        return boxes;
    const float ax1 = area.x + area.width, ay1 = area.y + area.height;
    std::vector<TR_RECT> cuts;
    for (const XR_RECT& r : covered) {
        if (r.width <= 0 || r.height <= 0)
            continue;
        const float x0 = std::max(area.x, float(r.left)), x1 = std::min(ax1, float((long long)r.left + r.width));
        const float y0 = std::max(area.y, float(r.top)), y1 = std::min(ay1, float((long long)r.top + r.height));
        if (x1 > x0 && y1 > y0)
            cuts.push_back(TR_RECT{x0, y0, x1 - x0, y1 - y0});
    }
    if (cuts.empty()) {
        boxes.push_back(area);
        return boxes;
    }
    // Bands between the covers' top and bottom edges; in each, the runs of the row no cover spans.
    std::vector<float> edges{area.y, ay1};
    for (const TR_RECT& c : cuts) {
        edges.push_back(c.y);
        edges.push_back(c.y + c.height);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<float, float>> spans;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const float top = edges[i], bottom = edges[i + 1];
        spans.clear();
        for (const TR_RECT& c : cuts)
            if (c.y <= top && c.y + c.height >= bottom)
                spans.emplace_back(c.x, c.x + c.width);
        std::sort(spans.begin(), spans.end());
        float from = area.x;
        for (const auto& span : spans) {
            if (span.first > from)
                boxes.push_back(TR_RECT{from, top, span.first - from, bottom - top});
            from = std::max(from, span.second);
        }
        if (from < ax1)
            boxes.push_back(TR_RECT{from, top, ax1 - from, bottom - top});
    }
    return boxes;
}

void CDisplayTexture::DrawQuadInView(float x, float y, float w, float h, float left, float right, float top,
                                     float bottom, const TRAffineTransform* transform, bool blend)
{
    const int* viewSize = GetViewWindowSize();
    if (!viewSize)
        return;
    Settle();
    const float lower = float(viewSize[1]) - y - h;
    GLfloat positions[8] = {x, lower, x + w, lower, x, lower + h, x + w, lower + h};
    ApplyTransform(positions, transform);
    const GLfloat texCoords[8] = {left, 1.0f - bottom, right, 1.0f - bottom, left, 1.0f - top, right, 1.0f - top};
    GLBlendState saved;
    if (blend)
        GLBlendState::Premultiplied();
    else
        glDisable(GL_BLEND);
    DrawQuad(positions, texCoords);
}

int CDisplayTexture::CopyRect(CDisplayTexture* source, const XR_RECT& rect, bool blend, bool evenIfClear)
{
    if (!source || rect.width <= 0 || rect.height <= 0 || source->m_nFBWidth != m_nFBWidth ||
        source->m_nFBHeight != m_nFBHeight)
        return -1;
    if (blend && !evenIfClear && source->DrawsNothing())
        return 0;
    source->Settle();
    const float W = float(m_nFBWidth), H = float(m_nFBHeight);
    const float x0 = float(rect.left), x1 = float((long long)rect.left + rect.width);
    const float y0 = H - float((long long)rect.top + rect.height), y1 = H - float(rect.top);
    Begin({TR_RECT{float(rect.left), float(rect.top), float(rect.width), float(rect.height)}});
    {
        GLBlendState saved;
        GLBlendState::Premultiplied(!blend);
        const GLfloat positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        const GLfloat texCoords[8] = {x0 / W, y0 / H, x1 / W, y0 / H, x0 / W, y1 / H, x1 / W, y1 / H};
        DrawSourceIntoFramebuffer(source, positions, texCoords);
    }
    End();
    return 0;
}

void CDisplayTexture::DrawSourceIntoFramebuffer(CTexture2D* source, const GLfloat positions[8],
                                                const GLfloat texCoords[8])
{
    CGLProgram* program = source->GetProgram();
    if (program)
        program->SetProjectionOverride(m_fProjection);
    source->DrawQuad(positions, texCoords);
    if (program)
        program->ClearProjectionOverride();
}

int CDisplayTexture::UpdateTextureToFBOInRect(CDisplayTexture* source, float x, float y, float w, float h, float u,
                                              float v, bool, const TRAffineTransform* transform)
{
    // Transparent over anything leaves it as it is: an empty group costs no canvas-sized blend.
    if (!source || source->DrawsNothing())
        return 0;
    source->Settle();
    if (transform)
        Begin();
    else
        Begin({TR_RECT{x, y, w, h}});
    {
        GLBlendState saved;
        GLBlendState::Premultiplied();
        const float lower = float(m_nFBHeight) - y - h;
        GLfloat positions[8] = {x, lower, x + w, lower, x, lower + h, x + w, lower + h};
        ApplyTransform(positions, transform);
        const GLfloat texCoords[8] = {0.0f, 0.0f, u, 0.0f, 0.0f, v, u, v};
        DrawSourceIntoFramebuffer(source, positions, texCoords);
    }
    End();
    return 0;
}

int CDisplayTexture::UpdateTextureToFBOInRect(CTexture2D* source, float x, float y, float w, float h, float rx,
                                              float ry, bool blend)
{
    if (!source)
        return 0;
    if (auto* display = dynamic_cast<CDisplayTexture*>(source))
        display->Settle();
    if (rx > 1.0f || ry > 1.0f)
        Begin();
    else
        Begin({TR_RECT{x, y, w, h}});
    {
        GLBlendState saved;
        GLBlendState::Premultiplied(!blend);
        CGLProgram* program = source->GetProgram();
        if (program)
            program->SetProjectionOverride(m_fProjection);
        if (rx > 1.0f || ry > 1.0f)
            source->TileDrawInRect(x, y, w, h, float(m_nFBWidth), float(m_nFBHeight), rx, ry);
        else
            source->DrawInRect(x, y, w, h, float(m_nFBWidth), float(m_nFBHeight), rx, ry);
        if (program)
            program->ClearProjectionOverride();
        // No flush: every reader of this frame buffer uses the same context, where GL keeps the order, and a
        // flush per uploaded cell stalls a software renderer's threads on every stroke point.
    }
    End();
    return 0;
}

int CDisplayTexture::GetPixelData(void* buffer, const XR_RECT* rect)
{
    if (!buffer)
        return 0;
    // Still to be cleared: the pixels are zeros, and nothing need be bound or waited for.
    if (m_bClearPending) {
        if (!rect)
            std::memset(buffer, 0, size_t(m_nFBWidth) * size_t(m_nFBHeight) * 4);
        else if (rect->width > 0 && rect->height > 0)
            std::memset(buffer, 0, size_t(rect->width) * size_t(rect->height) * 4);
        return 0;
    }
    BeginReading();
    if (rect) {
        if (rect->width > 0 && rect->height > 0)
            ReadRows(buffer, *rect);
    } else {
        ReadRows(buffer, XR_RECT{0, 0, m_nFBWidth, m_nFBHeight});
    }
    EndReading();
    return 0;
}

void CDisplayTexture::BeginReading()
{
    // Reading draws nothing (beyond a clear still to be made).
    Bind();
    // Tightly packed rows whatever the caller's pack state, so the read never runs past width x height x 4.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

void CDisplayTexture::ReadRows(void* buffer, const XR_RECT& rect)
{
    glReadPixels(rect.left, rect.top, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
}

void CDisplayTexture::EndReading()
{
    glPopClientAttrib();
    End();
}

int CDisplayTexture::DrawTransformController(const trpoint points[5], const XR_RECT& view)
{
    if (!points || view.width <= 0 || view.height <= 0)
        return 0;
    const float width = float(m_nFBWidth), height = float(m_nFBHeight);
    trpoint corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = trpoint{(points[i].x - float(view.left)) * width / float(view.width),
                             height - (points[i].y - float(view.top)) * height / float(view.height)};
    Begin();
    mccDrawColor4F(1.0f, 0.5f, 0.0f, 0.8f);
    InitMyProgram();
    CGLProgram* program = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_PROGRAM_UCOLOR));
    if (program)
        program->SetProjectionOverride(m_fProjection);
    mccDrawPoly(corners, 4, true);
    if (program)
        program->ClearProjectionOverride();
    End();
    return 0;
}

namespace {

constexpr GLOABL_OBJECT_ID kTextPrograms[] = {OBJECT_PROGRAM_UCOLOR, OBJECT_PROGRAM_TEXTSTYLE0,
                                              OBJECT_PROGRAM_TEXTSTYLE11};

void SetTextProgramsProjection(const float* projection)
{
    for (GLOABL_OBJECT_ID id : kTextPrograms) {
        auto* program = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(id));
        if (!program)
            continue;
        if (projection)
            program->SetProjectionOverride(projection);
        else
            program->ClearProjectionOverride();
    }
}

std::wstring WideText(const std::string& utf8)
{
    const std::u32string text = UTF8toWchar(utf8);
    return std::wstring(text.begin(), text.end());
}

// Pieces placed along the base line, each on its own (so no kerning between them) and turned to the base
// line's direction at its place: the filled edge below the fill, the stroked edge above it. draw(font, piece)
// renders a piece with one of the three fonts at the origin.
template <typename Place, typename Draw>
void DrawPlacedAlongBaseLine(const std::vector<Place>& places, const DRAWING_TEXT_FORMAT& format, CRenderFont& font,
                             TEXT_RENDER_CONTEXT& context, const TRAffineTransform& view, Draw draw)
{
    font.SetOutset(format.EScale);
    if (!font.HasFonts())
        return;
    CContextFont* fill = font.GetFillFont();
    CContextFont* edge = font.GetEdgeFont();
    CContextFont* outline = font.GetOutlineFont();
    for (CContextFont* f : {fill, edge, outline})
        f->SetRenderContext(&context);
    for (const Place& place : places) {
        const float c = std::cos(place.angle), s = std::sin(place.angle);
        // (x, y) -> (cx + x cos a + y sin a, cy + x sin a - y cos a): mirrored to y down, turned, moved.
        context.transform = TRAffineTransformConcat(TRAffineTransformMake(c, s, s, -c, place.x, place.y), view);
        if (format.bEdge && format.bEFilled) {
            context.color = format.EdgeColor;
            draw(edge, place);
        }
        context.color = format.FontColor;
        draw(fill, place);
        if (format.bEdge && !format.bEFilled) {
            context.color = format.EdgeColor;
            draw(outline, place);
        }
    }
    for (CContextFont* f : {fill, edge, outline})
        f->SetRenderContext(nullptr);
}

// The glyphs of a shaped cluster at the pen, through the font's kind of glyph.
void RenderCluster(CContextFont* font, CTextShaper& shaper, const SHAPED_CLUSTER& cluster, float penX, float penY)
{
    for (const SHAPED_GLYPH& g : cluster.glyphs)
        if (FTGlyph* glyph = font->GlyphAt(shaper.GetFace(g.face), g.face, g.index))
            glyph->Render(FTPoint(double(penX + g.x), double(penY + g.y)), FTGL::RENDER_ALL);
}

float ClustersWidth(const std::vector<SHAPED_CLUSTER>& clusters)
{
    float width = 0.0f;
    for (const SHAPED_CLUSTER& c : clusters)
        width += c.advance;
    return width;
}

// The length of a line without the spaces at its end.
size_t TrimmedLength(const std::wstring& line)
{
    size_t used = line.size();
    while (used > 0 && (line[used - 1] == L' ' || line[used - 1] == L'\t'))
        --used;
    return used;
}

// The width each stored character adds, from the paragraph shaped whole.
std::vector<float> CharacterWidths(const std::vector<SHAPED_CLUSTER>& whole, size_t length)
{
    std::vector<float> widths(length, 0.0f);
    for (const SHAPED_CLUSTER& c : whole)
        if (c.first < widths.size())
            widths[c.first] += c.advance;
    return widths;
}

// Shaped lines one below the other from the origin, each aligned within the line length.
struct SHAPED_LINES {
    CContextFont* fill;
    CTextShaper& shaper;
    const DRAWING_TEXT_FORMAT& format;
    float lineStep;
    float penY = 0.0f;

    void DrawClusters(const std::vector<SHAPED_CLUSTER>& clusters)
    {
        const float lineLength = float(format.LineW);
        const float width = ClustersWidth(clusters);
        float penX = 0.0f;
        if (format.Align == TR_ALIGN_CENTER)
            penX = (lineLength - width) / 2.0f;
        else if (format.Align == TR_ALIGN_RIGHT)
            penX = lineLength - width;
        for (const SHAPED_CLUSTER& c : clusters) {
            RenderCluster(fill, shaper, c, penX, penY);
            penX += c.advance;
        }
        penY -= lineStep;
    }

    // Spaces at the line's end take no room in its alignment.
    void DrawLine(const std::wstring& line) { DrawClusters(shaper.ShapeLine(line.substr(0, TrimmedLength(line)))); }

    // The paragraph broken at spaces where it would pass the line length (as the simple layout does).
    void DrawParagraph(const std::wstring& paragraph)
    {
        const float lineLength = float(format.LineW);
        const std::vector<SHAPED_CLUSTER> whole = shaper.ShapeLine(paragraph);
        // A paragraph that fits is drawn as it was shaped.
        if (TrimmedLength(paragraph) == paragraph.size() && ClustersWidth(whole) <= lineLength) {
            DrawClusters(whole);
            return;
        }
        const std::vector<float> widths = CharacterWidths(whole, paragraph.size());
        size_t lineStart = 0, lastBreak = std::wstring::npos;
        float width = 0.0f, widthAtBreak = 0.0f;
        for (size_t i = 0; i < paragraph.size(); ++i) {
            if (paragraph[i] == L' ') {
                lastBreak = i;
                widthAtBreak = width + widths[i];
            }
            width += widths[i];
            if (width > lineLength && paragraph[i] != L' ' && lastBreak != std::wstring::npos && lastBreak >= lineStart) {
                DrawLine(paragraph.substr(lineStart, lastBreak - lineStart));
                lineStart = lastBreak + 1;
                width -= widthAtBreak;
                lastBreak = std::wstring::npos;
            }
        }
        DrawLine(paragraph.substr(lineStart));
    }
};

// Shaped lines from the origin: each paragraph broken at spaces where it would pass the line length (as the
// simple layout does), each line shaped and put in visual order, aligned within the line length.
void DrawShapedTextInLines(const std::wstring& text, const DRAWING_TEXT_FORMAT& format, CRenderFont& font,
                           CTextShaper& shaper, TEXT_RENDER_CONTEXT& context, const TRAffineTransform& view)
{
    CContextFont* fill = font.GetFillFont();
    context.transform = TRAffineTransformConcat(
        TRAffineTransformMake(1.0f, 0.0f, 0.0f, -1.0f, format.BPx0, format.BPy0), view);
    context.color = format.FontColor;
    fill->SetRenderContext(&context);
    SHAPED_LINES lines{fill, shaper, format, fill->LineHeight() * format.LineS};
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find(L'\n', start);
        if (stop == std::wstring::npos)
            stop = text.size();
        lines.DrawParagraph(text.substr(start, stop - start));
        start = stop + 1;
    }
    fill->SetRenderContext(nullptr);
}

// Shaped clusters along the base line, in visual order, each turned to the base line's direction at its
// place; the letters of a connected word get no spacing between them.
void DrawShapedTextAlongBaseLine(const std::wstring& text, const DRAWING_TEXT_FORMAT& format, CRenderFont& font,
                                 CTextShaper& shaper, TEXT_RENDER_CONTEXT& context, const TRAffineTransform& view)
{
    const trpoint base[4] = {{format.BPx0, format.BPy0}, {format.BPx1, format.BPy1}, {format.BPx2, format.BPy2},
                             {format.BPx3, format.BPy3}};
    std::wstring line = text;
    std::replace(line.begin(), line.end(), L'\n', L' ');
    const std::vector<SHAPED_CLUSTER> clusters = shaper.ShapeLine(line);
    if (clusters.empty())
        return;
    const float u = BaseLineSpacingUnit(font.GetFillFont());
    const float extra = format.Spacing * u / 4.0f;
    std::vector<float> advances(clusters.size()), extras(clusters.size());
    for (size_t i = 0; i < clusters.size(); ++i) {
        const SHAPED_CLUSTER& c = clusters[i];
        // As a single character: a space half the unit, anything else its ink's right edge; a joined letter
        // its advance, so that it meets the next.
        float ink = 0.0f;
        for (const SHAPED_GLYPH& g : c.glyphs)
            if (FTGlyph* glyph = font.GetFillFont()->GlyphAt(shaper.GetFace(g.face), g.face, g.index))
                ink = std::max(ink, g.x + glyph->BBox().Upper().Xf());
        advances[i] = c.space ? u / 2.0f : c.joined ? c.advance : ink;
        extras[i] = c.joined ? 0.0f : extra;
    }
    std::vector<BASE_LINE_PLACE> places;
    PlaceAlongBaseLine(base, advances, extras, TEXT_ALIGMENT(format.Align), places);
    DrawPlacedAlongBaseLine(places, format, font, context, view, [&](CContextFont* f, const BASE_LINE_PLACE& place) {
        RenderCluster(f, shaper, clusters[place.index], 0.0f, 0.0f);
    });
}

// Lines laid out by FTGL from the origin (BPx0, BPy0); glyph y goes up, canvas y down.
void DrawTextInLines(const std::wstring& text, const DRAWING_TEXT_FORMAT& format, CRenderFont& font,
                     TEXT_RENDER_CONTEXT& context, const TRAffineTransform& view)
{
    // FTGL's wrapping has no meaning for a line of no length, and its alignments are 0..3 only.
    if (format.LineW <= 0 || format.Align < TR_ALIGN_LEFT || format.Align > TR_ALIGN_JUSTIFY)
        return;
    CTextShaper* shaper = font.GetShaper();
    if (shaper && shaper->NeedsShaping(text)) {
        DrawShapedTextInLines(text, format, font, *shaper, context, view);
        return;
    }
    CContextFont* fill = font.GetFillFont();
    FTSimpleLayout layout;
    layout.SetFont(fill);
    layout.SetLineLength(float(format.LineW));
    layout.SetLineSpacing(format.LineS);
    layout.SetAlignment(FTGL::TextAlignment(format.Align));
    context.transform = TRAffineTransformConcat(
        TRAffineTransformMake(1.0f, 0.0f, 0.0f, -1.0f, format.BPx0, format.BPy0), view);
    context.color = format.FontColor;
    fill->SetRenderContext(&context);
    layout.Render(text.c_str(), int(text.size()), FTPoint());
    fill->SetRenderContext(nullptr);
}

// Each character on its own (so no kerning between them), turned to the base line's direction: the filled
// edge below the fill, the stroked edge above it.
void DrawTextAlongBaseLine(const std::wstring& text, const DRAWING_TEXT_FORMAT& format, CRenderFont& font,
                           TEXT_RENDER_CONTEXT& context, const TRAffineTransform& view)
{
    if (format.Align < TR_ALIGN_LEFT || format.Align > TR_ALIGN_JUSTIFY)
        return;
    CTextShaper* shaper = font.GetShaper();
    if (shaper && shaper->NeedsShaping(text)) {
        DrawShapedTextAlongBaseLine(text, format, font, *shaper, context, view);
        return;
    }
    const trpoint base[4] = {{format.BPx0, format.BPy0}, {format.BPx1, format.BPy1}, {format.BPx2, format.BPy2},
                             {format.BPx3, format.BPy3}};
    std::vector<CHARACTER_INFO> characters;
    GetPathPoints(base, text, characters, TEXT_ALIGMENT(format.Align), format.Spacing, font.GetFillFont());
    DrawPlacedAlongBaseLine(characters, format, font, context, view,
                            [](CContextFont* f, const CHARACTER_INFO& character) {
                                f->Render(character.character.c_str(), 1);
                            });
}

}  // namespace

int CDisplayTexture::UpdateTextToFBO(const std::string& text, const DRAWING_TEXT_FORMAT* format, const XR_RECT& view,
                                     CRenderFont* font, XR_RECT& outRect, bool, bool showBaseLine)
{
    if (text.empty() || !format || !font || !font->HasFonts() || view.width <= 0 || view.height <= 0)
        return -1;
    const std::wstring wide = WideText(text);
    Begin();
    InitMyProgram();
    SetTextProgramsProjection(m_fProjection);
    // Blending, line width, line smoothing and its hint, and the point size the outline glyphs set.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_HINT_BIT | GL_POINT_BIT);
    GLBlendState::Premultiplied();
    if (std::isfinite(format->EWidth) && format->EWidth > 0.0f)
        glLineWidth(format->EWidth);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);

    // Logical canvas coordinates to this frame buffer's pixels, y flipped.
    const float sx = float(m_nFBWidth) / float(view.width), sy = float(m_nFBHeight) / float(view.height);
    const TRAffineTransform toPixels = TRAffineTransformMake(sx, 0.0f, 0.0f, -sy, -float(view.left) * sx,
                                                             float(m_nFBHeight) + float(view.top) * sy);
    // The glyphs of a run bind their atlas once; the caller's unit and binding come back at the end.
    GLint savedUnit = GL_TEXTURE0, savedTexture = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    TEXT_RENDER_CONTEXT context{};
    context.transform = toPixels;
    context.style = format->TextStyleIndex;

    if (showBaseLine) {
        auto at = [&](float x, float y) { return TRPointApplyAffineTransform(trpoint{x, y}, toPixels); };
        mccDrawColor4F(1.0f, 0.5f, 0.0f, 1.0f);
        mccDrawCubicBezier(at(format->BPx0, format->BPy0), at(format->BPx1, format->BPy1),
                           at(format->BPx2, format->BPy2), at(format->BPx3, format->BPy3), 100);
    }
    if (format->TxtMode == 1)
        DrawTextInLines(wide, *format, *font, context, toPixels);
    else
        DrawTextAlongBaseLine(wide, *format, *font, context, toPixels);

    const TR_RECT extent = TRRectApplyAffineTransform(context.box, TRAffineTransformInvert(toPixels));
    outRect = XR_RECT{TruncToIntClamped(extent.x), TruncToIntClamped(extent.y), TruncToIntClamped(extent.width), TruncToIntClamped(extent.height)};

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(savedTexture));
    glActiveTexture(GLenum(savedUnit));
    glPopAttrib();
    SetTextProgramsProjection(nullptr);
    End();
    return 0;
}
