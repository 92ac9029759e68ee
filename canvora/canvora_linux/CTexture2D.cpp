// RGBA8 textures that draw themselves as a quad or a grid of tiles through their image filter's program. It may
// call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU:
// never the store or the canvas.

// RGBA8 textures that draw themselves as a quad or a grid of tiles through their image filter's program. It may
// call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU:
// never the store or the canvas.
#include "CTexture2D.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CTRContextInfo.h"
#include "DrawingPrimitives.h"
#include "GLHelpers.h"

const int* GetViewWindowSize()
{
    const int* nViewSize = static_cast<const int*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_SCREENVIEW_SIZE));
    if (!nViewSize) {
        // The application stores the size before its first frame; without it there is nothing to place against.
        std::printf("%s\n", "(nViewSize = (int *)CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_SCREENVIEW_SIZE))!= NULL");
        std::fflush(stdout);
    }
    return nViewSize;
}

CTexture2D::CTexture2D(int width, int height)
{
    InitTexture(width, height);
}

CTexture2D::CTexture2D(const void* pixels, int width, int height)
{
    InitTexture(width, height);
    if (pixels)
        UpdateData(pixels, width, height);
}

CTexture2D::~CTexture2D()
{
    if (m_uName)
        glDeleteTextures(1, &m_uName);
}

CTexture2D::CTexture2D(int width, int height, WithoutStorage)
{
    InitObject(width, height);
}

int CTexture2D::InitTexture(int width, int height)
{
    InitObject(width, height);
    MakeStorage();
    return 0;
}

void CTexture2D::InitObject(int width, int height)
{
    InitMyProgram();
    if (m_uName)
        glDeleteTextures(1, &m_uName);
    m_uName = 0;
    glGenTextures(1, &m_uName);
    cGLBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_nWidth = width;
    m_nHeight = height;
    CImageFilter* defaultFilter =
        static_cast<CImageFilter*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_DEFAULT_FILTER));
    SetImageFilter(defaultFilter, 1.0f);
    m_pDefaultFilter = defaultFilter;
}

void CTexture2D::MakeStorage()
{
    cGLBindTexture2D(m_uName);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_nWidth, m_nHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

int CTexture2D::UpdateData(const void* pixels, int width, int height)
{
    if (!pixels)
        return 0;
    cGLBindTexture2D(m_uName);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    CountGLUpload();
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return 0;
}

void CTexture2D::DrawQuad(const GLfloat positions[8], const GLfloat texCoords[8])
{
    DrawArrays(GL_TRIANGLE_STRIP, positions, texCoords, 4);
}

void CTexture2D::DrawTriangles(const GLfloat* positions, const GLfloat* texCoords, int count)
{
    if (count >= 3)
        DrawArrays(GL_TRIANGLES, positions, texCoords, count);
}

void CTexture2D::DrawArrays(GLenum mode, const GLfloat* positions, const GLfloat* texCoords, int count)
{
    if (m_pProgram) {
        m_pProgram->use();
        m_pProgram->setUniformsForBuiltins();
    }
    cGLBindTexture2D(m_uName);
    cGLEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagTexCoords);
    glVertexAttribPointer(CGLProgram::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(CGLProgram::kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(mode, 0, count);
    CountGLDraw();
}

void CTexture2D::DrawInRect(float x, float y, float w, float h, float, float targetHeight, float u, float v)
{
    const float bottom = targetHeight - y - h;
    const GLfloat positions[8] = {x, bottom, x + w, bottom, x, bottom + h, x + w, bottom + h};
    const GLfloat texCoords[8] = {0.0f, 0.0f, u, 0.0f, 0.0f, v, u, v};
    DrawQuad(positions, texCoords);
}

void CTexture2D::TileDrawInRect(float x, float y, float w, float h, float, float targetHeight, float rx, float ry)
{
    // An infinite count would never end; NaN already fails the comparisons below.
    if (!std::isfinite(rx) || !std::isfinite(ry))
        return;
    const float bottom = targetHeight - y - h;
    const GLfloat texCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (int r = 0; float(r) < ry; ++r) {
        for (int c = 0; float(c) < rx; ++c) {
            const float left = x + float(c) * w;
            const float lower = bottom + float(r) * h;
            const GLfloat positions[8] = {left, lower, left + w, lower, left, lower + h, left + w, lower + h};
            DrawQuad(positions, texCoords);
        }
    }
}

void CTexture2D::SetImageFilter(CImageFilter* filter, float opacity)
{
    CImageFilter* chosen = filter ? filter : m_pDefaultFilter;
    if (!chosen)
        return;
    VARIABLE_VALUE value;
    std::memset(&value, 0, sizeof value);
    value.fValue = opacity;
    chosen->SetValue(0, value);
    if (chosen->GetProgram())
        m_pProgram = chosen->GetProgram();
}

trpoint CTexture2D::ScreenViewToCanvasView(int w, int h)
{
    const int* nViewSize = GetViewWindowSize();
    if (!nViewSize)
        return trpoint{0.0f, 0.0f};
    return trpoint{float(nViewSize[0] / 2 - w / 2), float(nViewSize[1] / 2 - h / 2)};
}

int CTexture2D::DrawTransformController(const trpoint points[5], int selectedHandle)
{
    return cDrawTransformController(points, selectedHandle);
}
