// A texture with a frame buffer of its own: other textures are drawn into it, its pixels are cleared and read
// back, and it is shown in the view window. Every operation leaves the frame buffer binding, the viewport, the
// blend state and the programs' projection overrides as it found them. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CTexture2D.h"

class CRenderFont;

// The parts of a texture that were drawn into, kept in squares of kSide pixels (y downwards from the top), so
// that a picture made from the texture need only be remade where it changed.
class CChangedCells {
public:
    static constexpr int kSide = 64;

    // A grid over width x height pixels, every square marked.
    void Resize(int width, int height);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    void MarkAll();
    // The squares the rectangle touches, clipped to the grid.
    void Mark(float x, float y, float w, float h);
    void Clear();
    bool Any() const { return m_nMarked > 0; }
    bool IsMarked(int column, int row) const;
    // Adds the marks of a grid of the same size; one of another size marks everything.
    void Merge(const CChangedCells& other);
    // The marked squares that meet clip, unmarked and given back as few rectangles covering them exactly (whole
    // squares, cut at the grid's edges), rows top first.
    std::vector<XR_RECT> TakeRects(const XR_RECT& clip);

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nColumns = 0;
    int m_nRows = 0;
    int m_nMarked = 0;
    std::vector<unsigned char> m_Marks;
};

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
        if (pixels)
            Settle();
        m_bKnownClear = false;
        m_Changed.MarkAll();
        return CTexture2D::UpdateData(pixels, width, height);
    }

    // Square blocks of side x side pixels (top row first; null pixels: transparent) written straight into the
    // texture with their top left corners at whole pixels (x, y), y downwards, clipped to the texture, replacing
    // what is there: what a replacing quad of the block's own texture at 1:1 would leave, without binding the
    // frame buffer (on a software renderer each binding ends the scene it was drawing). The places are marked
    // changed. Below an opacity of 255 (0 to 255) every byte is scaled by opacity / 255 as a replacing draw of
    // the block through the default filter at that opacity leaves it.
    struct Block {
        const unsigned char* pixels;
        int x, y;
    };
    void ReplaceBlocks(const Block* blocks, size_t count, int side, int opacity = 255);

    // Drawing it shows nothing: every pixel is transparent and it draws through the default filter.
    bool DrawsNothing() const;
    // Where it was drawn into since the last take; the marks are moved into into (the one consumer's record).
    const CChangedCells& GetChangedCells() const { return m_Changed; }
    void TakeChangedCells(CChangedCells& into);

    int GetWidth() const { return m_nFBWidth; }
    int GetHeight() const { return m_nFBHeight; }
    int GetValidWidth() const { return m_nFBWidth; }
    int GetValidHeight() const { return m_nFBHeight; }

    // Binds the frame buffer with a viewport over all of it and computes its projection; End puts the
    // previous binding and viewport back. Everything in it counts as changed, unless drawnIn names the
    // rectangles (pixels, y down) that the drawing up to End stays within.
    void Begin();
    void Begin(const std::vector<TR_RECT>& drawnIn);
    void End();

    // The whole frame buffer, or only the rectangle (y downwards from the top), to the colour given in bytes. A
    // clear to transparent is made when the texture is next drawn into, in the same binding (or before it is
    // sampled, read or written otherwise); a whole one read back meanwhile gives zeros.
    int ClearFBO(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const TR_RECT* rect = nullptr);
    // The part [left, right] x [top, bottom] of the texture (fractions, top measured from the top) in the view
    // window rectangle, each corner moved by the transform after the flip.
    void Draw(float x, float y, float w, float h, float left, float right, float top, float bottom,
              const TRAffineTransform* transform = nullptr);
    // Draw, also when it shows nothing (a renderer that compiles each kind of draw when it first meets it then
    // meets this one before the texture holds anything).
    void DrawEvenIfClear(float x, float y, float w, float h, float left, float right, float top, float bottom);
    // The same without blending: the texture's pixels replace those of the view window. The view rectangles in
    // leftOut (y down) are not drawn.
    void DrawReplacing(float x, float y, float w, float h, float left, float right, float top, float bottom,
                       const std::vector<XR_RECT>& leftOut = {});
    // The parts of area (view rectangles, y down) that no covered rectangle holds, as disjoint boxes in bands
    // from the top; area itself when nothing covers it.
    static std::vector<TR_RECT> UncoveredBoxes(const TR_RECT& area, const std::vector<XR_RECT>& covered);
    // The pixels of rect (y down) of a source of the same size into the same rect of this frame buffer,
    // premultiplied over what is there, or replacing it. A blended source that shows nothing is skipped, unless
    // evenIfClear.
    int CopyRect(CDisplayTexture* source, const XR_RECT& rect, bool blend, bool evenIfClear = false);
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
    // The rectangle (GL window coordinates, as above) read in bands from its top down, within one binding: each
    // band's bytes (bottom row first) go to each with the band's offset below the rectangle's top and its row
    // count, before the next band is read. Bands end at the offsets bandEnds gives (each above the last, up to
    // the rectangle's height); the buffer holds width x the tallest band x 4 bytes.
    template <typename Each>
    int ReadBands(unsigned char* buffer, const XR_RECT& rect, const std::vector<int>& bandEnds, Each each)
    {
        if (!buffer || rect.width <= 0 || rect.height <= 0)
            return 0;
        BeginReading();
        int done = 0;
        for (int end : bandEnds) {
            if (end <= done || end > rect.height)
                continue;
            const int n = end - done;
            ReadRows(buffer, XR_RECT{rect.left, rect.top + rect.height - end, rect.width, n});
            each(static_cast<const unsigned char*>(buffer), done, n);
            done = end;
        }
        EndReading();
        return 0;
    }
    // The orange outline of the four corners, mapped from the view rectangle (logical canvas coordinates)
    // onto this frame buffer.
    int DrawTransformController(const trpoint points[5], const XR_RECT& view);

    // Draws a text in the look of format into this frame buffer, which shows the logical rect view: laid out in
    // lines from the origin, or character by character along the base line (points already in canvas
    // coordinates). outRect receives the logical extent of the fill glyphs. -1, with nothing drawn and outRect
    // untouched, for an empty text, no usable font or an empty view; otherwise 0. The unused flag is ignored.
    int UpdateTextToFBO(const std::string& text, const DRAWING_TEXT_FORMAT* format, const XR_RECT& view,
                        CRenderFont* font, XR_RECT& outRect, bool unused, bool showBaseLine);

    // 0 until the texture is first drawn into or read (see the constructor).
    GLuint GetFramebuffer() const { return m_uFBO; }
    // Valid after the first Begin.
    const float* GetProjection() const { return m_fProjection; }

private:
    // Uploads one run of ReplaceBlocks: blocks side by side in a row, all with pixels or all without.
    void UploadRun(const std::vector<const Block*>& run, int side, int opacity, bool clearsTextures,
                   std::vector<unsigned char>& rows);
    // ClearFBO's steps: a box cleared to transparent with the next drawing, or any other clear made at once.
    void ClearBoxLater(const TR_RECT& rect);
    void ClearNow(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const TR_RECT* rect);
    void MakeFramebuffer();
    void MakeStorageKeepingBinding();
    // Storage for sampling the texture or writing it without a binding, cleared when a whole clear is pending
    // and the driver can clear it without one.
    void MakeStorageCleared();
    void Bind();
    // Makes a pending clear, for a use of the texture's pixels outside a binding of its frame buffer.
    void Settle();
    // A binding for reads with tightly packed rows, and one read in it.
    void BeginReading();
    void ReadRows(void* buffer, const XR_RECT& rect);
    void EndReading();
    void DrawQuadInView(float x, float y, float w, float h, float left, float right, float top, float bottom,
                        const TRAffineTransform* transform, bool blend);
    void DrawSourceIntoFramebuffer(CTexture2D* source, const GLfloat positions[8], const GLfloat texCoords[8]);

    int m_nFBWidth;
    int m_nFBHeight;
    GLuint m_uFBO = 0;
    GLint m_nSavedFBO = 0;
    GLint m_nSavedReadFBO = 0;
    float m_fProjection[16] = {};
    // The texture object has its storage (see the constructor).
    bool m_bHasStorage = false;
    // Every pixel is transparent black: nothing was drawn into the texture since it was made or so cleared.
    bool m_bKnownClear = false;
    // A whole clear to transparent that is still to be made, or one of the scissor box (GL pixels, y up).
    bool m_bClearPending = false;
    bool m_bBoxClearPending = false;
    int m_PendingBox[4] = {};
    CChangedCells m_Changed;
};
