// A texture with a frame buffer of its own: other textures are drawn into it, its pixels are cleared and read
// back, and it is shown in the view window. Every operation leaves the frame buffer binding, the viewport, the
// blend state and the programs' projection overrides as it found them. GL thread only.
#pragma once

#include <cstdint>
#include <string>

#include "CTexture2D.h"

class CRenderFont;

class CDisplayTexture : public CTexture2D {
public:
    CDisplayTexture(int width, int height);
    ~CDisplayTexture() override;

    // Drawing the texture into a target of a given size stays available beside the view window forms.
    using CTexture2D::DrawInRect;

    // Shows the whole texture at its own size at (rect.left, rect.top) of the view window.
    virtual void DrawInRect(const XR_RECT& rect);
    // Shows the texture at (x, y) of the view window at its own size (w and h are not used), texture
    // coordinates (0, 0) to (u, v), blended as premultiplied colour.
    virtual void DrawInRect(float x, float y, float w, float h, float u, float v);

    // Uploads pixels bottom row first, as the plain texture does; the texture is no longer known to be clear.
    int UpdateData(const void* pixels, int width, int height)
    {
        m_bKnownClear = false;
        return CTexture2D::UpdateData(pixels, width, height);
    }

    int GetWidth() const { return m_nFBWidth; }
    int GetHeight() const { return m_nFBHeight; }
    int GetValidWidth() const { return m_nFBWidth; }
    int GetValidHeight() const { return m_nFBHeight; }

    // Binds the frame buffer with a viewport over all of it and computes its projection; End puts the
    // previous binding and viewport back.
    void Begin();
    void End();

    // The whole frame buffer, or only the rectangle (y downwards from the top), to the colour given in bytes.
    int ClearFBO(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const TR_RECT* rect = nullptr);
    // The part [left, right] x [top, bottom] of the texture (fractions, top measured from the top) in the view
    // window rectangle, each corner moved by the transform after the flip.
    void Draw(float x, float y, float w, float h, float left, float right, float top, float bottom,
              const TRAffineTransform* transform = nullptr);
    // The source over the rectangle of this frame buffer, premultiplied, texture coordinates (0, 0) to (u, v).
    int UpdateTextureToFBOInRect(CDisplayTexture* source, float x, float y, float w, float h, float u, float v,
                                 bool unused, const TRAffineTransform* transform = nullptr);
    // The source into the rectangle: tiled rx by ry when either count is above 1, otherwise once with texture
    // coordinates (0, 0) to (rx, ry). Blended as premultiplied colour, or replacing the pixels when blend is false.
    int UpdateTextureToFBOInRect(CTexture2D* source, float x, float y, float w, float h, float rx, float ry,
                                 bool blend);
    // RGBA bytes, bottom row first: the whole frame buffer, or the rectangle taken as GL window coordinates
    // (y upwards, no flip). The buffer holds width x height x 4 bytes.
    int GetPixelData(void* buffer, const XR_RECT* rect = nullptr);
    // The orange outline of the four corners, mapped from the view rectangle (logical canvas coordinates)
    // onto this frame buffer.
    int DrawTransformController(const trpoint points[5], const XR_RECT& view);

    // Draws a text in the look of format into this frame buffer, which shows the logical rect view: laid out in
    // lines from the origin, or character by character along the base line (points already in canvas
    // coordinates). outRect receives the logical extent of the fill glyphs. -1, with nothing drawn and outRect
    // untouched, for an empty text, no usable font or an empty view; otherwise 0. The unused flag is ignored.
    int UpdateTextToFBO(const std::string& text, const DRAWING_TEXT_FORMAT* format, const XR_RECT& view,
                        CRenderFont* font, XR_RECT& outRect, bool unused, bool showBaseLine);

    GLuint GetFramebuffer() const { return m_uFBO; }
    // Valid after the first Begin.
    const float* GetProjection() const { return m_fProjection; }

private:
    void DrawSourceIntoFramebuffer(CTexture2D* source, const GLfloat positions[8], const GLfloat texCoords[8]);

    int m_nFBWidth;
    int m_nFBHeight;
    GLuint m_uFBO = 0;
    GLint m_nSavedFBO = 0;
    GLint m_nSavedReadFBO = 0;
    float m_fProjection[16] = {};
    // Every pixel is transparent black: nothing was drawn into the texture since it was made or so cleared.
    bool m_bKnownClear = false;
};
