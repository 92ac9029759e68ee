// Drawing many 64 x 64 cells into frame-buffer textures at once, from a pool of textures fenced against reuse. It
// may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU:
// never the store or the canvas.
#include "CCellBatch.h"

#include <algorithm>
#include <cstring>

#include "CDisplayTexture.h"
#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CTRContextInfo.h"
#include "GLBlendState.h"
#include "GLHelpers.h"

namespace {

constexpr int kCellSide = 64;
constexpr size_t kCellBytes = size_t(kCellSide) * kCellSide * 4;
// Cells uploaded and drawn between two fences. Small chunks: with more than about eight cells uploaded ahead
// of their draws, LeakSanitizer's thread tracer crashes at exit under Mesa's software renderer (the tests' ASan
// tier), and the cost of the extra target bindings does not show beside the uploads.
constexpr size_t kChunk = 8;
// Beyond this many textures a new chunk waits for the oldest one instead of making more.
constexpr size_t kMaxTextures = 512;
// Textures kept for the next frames (a frame of painting changes a few dozen cells); a large refresh's others
// are given back when it ends. GL frees a deleted texture only once the draws that read it are done.
constexpr size_t kKept = 128;
// Textures used between two fences.
constexpr size_t kFenceAfter = 64;

bool HaveFences()
{
    static const bool have = epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_sync");
    return have;
}

// The cell's rows in GL order: textures keep their lower edge first.
void FlipCellRows(const unsigned char* cell, unsigned char* out)
{
    const size_t row = size_t(kCellSide) * 4;
    for (int r = 0; r < kCellSide; ++r)
        std::memcpy(out + size_t(kCellSide - 1 - r) * row, cell + size_t(r) * row, row);
}

}  // namespace

CCellBatch::~CCellBatch()
{
    for (InFlight& batch : m_dequeBusy) {
        if (batch.fence)
            glDeleteSync(batch.fence);
        if (!batch.names.empty())
            glDeleteTextures(GLsizei(batch.names.size()), batch.names.data());
    }
    if (!m_vecFree.empty())
        glDeleteTextures(GLsizei(m_vecFree.size()), m_vecFree.data());
    if (!m_vecUnfenced.empty())
        glDeleteTextures(GLsizei(m_vecUnfenced.size()), m_vecUnfenced.data());
    if (m_uZero)
        glDeleteTextures(1, &m_uZero);
}

GLuint CCellBatch::NewTexture(const void* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    cGLBindTexture2D(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCellSide, kCellSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return name;
}

void CCellBatch::Reclaim(bool wait)
{
    while (!m_dequeBusy.empty()) {
        InFlight& oldest = m_dequeBusy.front();
        if (oldest.fence) {
            const GLuint64 timeout = wait ? GLuint64(10'000'000'000ull) : 0;
            const GLenum state = glClientWaitSync(oldest.fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, timeout);
            if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
                return;
            glDeleteSync(oldest.fence);
        }
        m_vecFree.insert(m_vecFree.end(), oldest.names.begin(), oldest.names.end());
        m_dequeBusy.pop_front();
        wait = false;
    }
}

void CCellBatch::FenceUsed()
{
    if (m_vecUnfenced.empty())
        return;
    GLsync fence = HaveFences() ? glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    m_dequeBusy.push_back(InFlight{fence, std::move(m_vecUnfenced)});
    m_vecUnfenced.clear();
}

void CCellBatch::Trim()
{
    if (m_nTextures > kKept + m_vecFree.size())
        FenceUsed();
    while (m_nTextures > kKept && !m_vecFree.empty()) {
        glDeleteTextures(1, &m_vecFree.back());
        m_vecFree.pop_back();
        --m_nTextures;
    }
    while (m_nTextures > kKept && !m_dequeBusy.empty()) {
        InFlight& oldest = m_dequeBusy.front();
        if (oldest.fence)
            glDeleteSync(oldest.fence);
        if (!oldest.names.empty())
            glDeleteTextures(GLsizei(oldest.names.size()), oldest.names.data());
        m_nTextures -= oldest.names.size();
        m_dequeBusy.pop_front();
    }
}

void CCellBatch::Draw(const Cell* cells, size_t count, CImageFilter* filter, float opacity, const Target* targets,
                      size_t targetCount)
{
    if (!cells || count == 0 || !targets || targetCount == 0)
        return;
    InitMyProgram();
    CImageFilter* defaultFilter =
        static_cast<CImageFilter*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_DEFAULT_FILTER));
    CGLProgram* program = ChooseProgram(filter ? filter : defaultFilter, defaultFilter, opacity);
    MakeZeroTextureFor(cells, count);

    std::vector<unsigned char> flipped(kCellBytes);
    for (size_t first = 0; first < count; first += kChunk) {
        const size_t n = std::min(kChunk, count - first);
        Reclaim(false);
        ReadyFreeTextures(n);
        std::vector<GLuint> names(n), used;
        used.reserve(n);
        UploadChunk(cells + first, n, flipped, names, used);
        for (size_t t = 0; t < targetCount; ++t)
            if (targets[t].texture)
                DrawInto(targets[t], names, cells + first, n, program);
        m_vecUnfenced.insert(m_vecUnfenced.end(), used.begin(), used.end());
        if (m_vecUnfenced.size() >= kFenceAfter)
            FenceUsed();
    }
    Reclaim(false);
    Trim();
    if (defaultFilter) {
        VARIABLE_VALUE value;
        std::memset(&value, 0, sizeof value);
        value.fValue = 1.0f;
        defaultFilter->SetValue(0, value);
    }
}

// A filter without a program changes only its opacity; the cells then draw with the default program.
CGLProgram* CCellBatch::ChooseProgram(CImageFilter* chosen, CImageFilter* defaultFilter, float opacity)
{
    CGLProgram* program = defaultFilter ? defaultFilter->GetProgram() : nullptr;
    if (chosen) {
        VARIABLE_VALUE value;
        std::memset(&value, 0, sizeof value);
        value.fValue = opacity;
        chosen->SetValue(0, value);
        if (chosen->GetProgram())
            program = chosen->GetProgram();
    }
    return program;
}

// Cells without pixels all draw the one transparent texture, made the first time one comes.
void CCellBatch::MakeZeroTextureFor(const Cell* cells, size_t count)
{
    if (!m_uZero && std::any_of(cells, cells + count, [](const Cell& cell) { return !cell.pixels; })) {
        std::vector<unsigned char> zero(kCellBytes, 0);
        m_uZero = NewTexture(zero.data());
        CountGLUpload();
    }
}

void CCellBatch::ReadyFreeTextures(size_t n)
{
    while (m_vecFree.size() < n) {
        if (m_nTextures >= kMaxTextures && (!m_dequeBusy.empty() || !m_vecUnfenced.empty())) {
            FenceUsed();
            Reclaim(true);
            continue;
        }
        m_vecFree.push_back(NewTexture(nullptr));
        ++m_nTextures;
    }
}

// Each cell with pixels into a free texture; names[i] is the texture cell i draws, used the ones taken.
void CCellBatch::UploadChunk(const Cell* cells, size_t n, std::vector<unsigned char>& flipped,
                             std::vector<GLuint>& names, std::vector<GLuint>& used)
{
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t i = 0; i < n; ++i) {
        const Cell& cell = cells[i];
        if (!cell.pixels) {
            names[i] = m_uZero;
            continue;
        }
        names[i] = m_vecFree.back();
        m_vecFree.pop_back();
        used.push_back(names[i]);
        FlipCellRows(cell.pixels, flipped.data());
        cGLBindTexture2D(names[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCellSide, kCellSide, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        CountGLUpload();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void CCellBatch::DrawInto(const Target& target, const std::vector<GLuint>& names, const Cell* cells, size_t count,
                          CGLProgram* program)
{
    CDisplayTexture* texture = target.texture;
    const float height = float(texture->GetHeight());
    std::vector<GLfloat> positions(count * 8), texCoords(count * 8);
    std::vector<TR_RECT> drawnIn(count);
    static const GLfloat kWhole[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < count; ++i) {
        const float x = cells[i].x * target.scaleX, y = cells[i].y * target.scaleY;
        const float w = cells[i].w * target.scaleX, h = cells[i].h * target.scaleY;
        const float bottom = height - y - h;
        const GLfloat quad[8] = {x, bottom, x + w, bottom, x, bottom + h, x + w, bottom + h};
        std::memcpy(&positions[i * 8], quad, sizeof quad);
        std::memcpy(&texCoords[i * 8], kWhole, sizeof kWhole);
        drawnIn[i] = TR_RECT{x, y, w, h};
    }
    texture->Begin(drawnIn);
    {
        GLBlendState saved;
        if (program) {
            program->SetProjectionOverride(texture->GetProjection());
            program->use();
            program->setUniformsForBuiltins();
        }
        cGLEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagTexCoords);
        glVertexAttribPointer(CGLProgram::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
        glVertexAttribPointer(CGLProgram::kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords.data());
        // Replacing cells first, then blended ones: the quads of one batch do not overlap, so order is free.
        for (const bool blend : {false, true}) {
            bool set = false;
            for (size_t i = 0; i < count; ++i) {
                if (cells[i].blend != blend)
                    continue;
                if (!set) {
                    GLBlendState::Premultiplied(!blend);
                    set = true;
                }
                cGLBindTexture2D(names[i]);
                glDrawArrays(GL_TRIANGLE_STRIP, GLint(i * 4), 4);
                CountGLDraw();
            }
        }
        if (program)
            program->ClearProjectionOverride();
    }
    texture->End();
}
