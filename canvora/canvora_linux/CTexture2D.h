// An RGBA8 texture that draws itself as one quad (or a grid of tiles) through the program of the image filter
// set on it last. Rectangles are pixels with y downwards from the top of the bound target; row 0 of uploaded
// pixels is the lower edge of the texture. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <canvora/canvora.h>
#include <epoxy/gl.h>

class CGLProgram;
class CImageFilter;

class CTexture2D {
public:
    CTexture2D(int width, int height);
    // pixels: width x height RGBA bytes, bottom row first.
    CTexture2D(const void* pixels, int width, int height);
    virtual ~CTexture2D();
    CTexture2D(const CTexture2D&) = delete;
    CTexture2D& operator=(const CTexture2D&) = delete;

    int InitTexture(int width, int height);
    int UpdateData(const void* pixels, int width, int height);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetValidWidth() const { return m_nWidth; }
    int GetValidHeight() const { return m_nHeight; }

    // Into the rectangle of the bound target of height targetHeight, texture coordinates (0, 0) to (u, v).
    void DrawInRect(float x, float y, float w, float h, float targetWidth, float targetHeight, float u, float v);
    // The whole texture as w x h tiles from the rectangle's lower left corner, rx across and ry upwards; a
    // fractional count draws one more whole tile.
    void TileDrawInRect(float x, float y, float w, float h, float targetWidth, float targetHeight, float rx, float ry);
    // A null filter means the default filter. Sets the filter's opacity (applying the filter at once) and draws
    // with its program from now on. A filter without a program changes only its opacity.
    void SetImageFilter(CImageFilter* filter, float opacity);

    // The offset that centres a w x h canvas in the view window (registry object 8).
    static trpoint ScreenViewToCanvasView(int w, int h);
    static int DrawTransformController(const trpoint points[5], int selectedHandle);

    // One quad from client memory: four positions and four texture coordinates in the order lower left, lower
    // right, upper left, upper right, with this texture on unit 0 and its program (the current one when none).
    void DrawQuad(const GLfloat positions[8], const GLfloat texCoords[8]);
    // count vertices drawn as triangles (two coordinates each in both arrays).
    void DrawTriangles(const GLfloat* positions, const GLfloat* texCoords, int count);

    GLuint GetName() const { return m_uName; }
    CGLProgram* GetProgram() const { return m_pProgram; }
    CImageFilter* GetDefaultFilter() const { return m_pDefaultFilter; }

protected:
    // The texture object with its size, parameters and filter, but no storage yet: MakeStorage gives it some.
    struct WithoutStorage {};
    CTexture2D(int width, int height, WithoutStorage);
    // Storage of the texture's size, contents undefined; the texture stays bound on unit 0.
    void MakeStorage();

    GLuint m_uName = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CGLProgram* m_pProgram = nullptr;
    CImageFilter* m_pDefaultFilter = nullptr;

private:
    void InitObject(int width, int height);
    void DrawArrays(GLenum mode, const GLfloat* positions, const GLfloat* texCoords, int count);
};

// The registry's view window size for the current context; null, with the broken condition printed, when the
// application has not stored one.
const int* GetViewWindowSize();
