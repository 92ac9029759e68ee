// The canvas background: a plain colour, optionally covered by an image tiled over the whole plane or placed
// once on the canvas centre, both at a scale ratio. Rendered into a canvas-sized frame buffer for the current
// view rect whenever the view, the image or the ratio changes; the canvas draws that frame buffer first.
// GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <canvora/canvora.h>

#include <memory>
#include <string>

class CDisplayTexture;
class CTexture2D;

// Longest image side kept; larger images are scaled down to it.
constexpr int BACKGROUND_MAX_SIDE = 2048;

// Where the image goes in the frame buffer, in pixels with y down from the top. Tiled: the lower left copy
// of columns x rows copies built upwards; centred: the one copy.
struct BACKGROUND_PLACEMENT {
    bool valid;
    float x;
    float y;
    float width;
    float height;
    int columns;
    int rows;
    // Logical tile size and first tile (tiled only).
    int tileWidth;
    int tileHeight;
    int firstColumn;
    int firstRow;
};

// The placement for view rect view in a fbWidth x fbHeight frame buffer of an imageWidth x imageHeight image
// at ratio. Invalid for an empty view or image, or a ratio that is not a positive finite number.
BACKGROUND_PLACEMENT PlaceBackground(const XR_RECT& view, int fbWidth, int fbHeight, int imageWidth,
                                     int imageHeight, float ratio, bool tile);

// Image size after the limit: the longer side becomes BACKGROUND_MAX_SIDE, the other scaled in integers.
void LimitBackgroundSize(int& width, int& height);

class CMovingBackgroundTexture {
public:
    CMovingBackgroundTexture(int canvasWidth, int canvasHeight, const XR_RECT& view);
    ~CMovingBackgroundTexture();
    CMovingBackgroundTexture(const CMovingBackgroundTexture&) = delete;
    CMovingBackgroundTexture& operator=(const CMovingBackgroundTexture&) = delete;

    // "null" or empty removes the image. -1, and nothing changes, when the image cannot be read.
    int SetBackground(const std::string& name, bool isNamedResource, bool tile);
    // -1, and nothing changes, for a ratio that is not a positive finite number.
    int SetBackgroundRatio(float ratio);
    float GetBackgroundRaito() const { return m_fRatio; }
    void SetBackgroundSavedRatio(float ratio) { m_fSavedRatio = ratio; }
    float GetBackgroundSavedRatio() const { return m_fSavedRatio; }
    void SetRectMovingTo(const XR_RECT& rect);

    // The same corners as the canvas's Display2.
    void Display2(trpoint srcTopLeft, trpoint srcBottomRight, trpoint dstTopLeft, trpoint dstBottomRight);
    // Centred in the destination at 1:1.
    void Display(int x, int y, int width, int height);
    // The frame buffer over the whole of target.
    void DisplayToFBOTexture(CDisplayTexture* target);

    const std::string& GetName() const { return m_strName; }
    bool IsTiled() const { return m_bTile; }
    bool IsNamedResource() const { return m_bNamedResource; }
    int GetImageWidth() const { return m_nImageWidth; }
    int GetImageHeight() const { return m_nImageHeight; }
    bool HasImage() const { return m_pImage != nullptr; }
    // Every pixel of the frame buffer is opaque: the colour alone, or an image without transparent pixels.
    bool IsOpaque() const { return m_Colour[3] == 255 && (!m_pImage || m_bImageOpaque); }
    CDisplayTexture* GetFrameBuffer() const { return m_pFrameBuffer.get(); }

private:
    void Render();

    unsigned char m_Colour[4];
    std::string m_strName;
    int m_nImageWidth;
    int m_nImageHeight;
    bool m_bTile;
    bool m_bNamedResource;
    XR_RECT m_rcView;
    std::unique_ptr<CDisplayTexture> m_pFrameBuffer;
    std::unique_ptr<CTexture2D> m_pImage;
    bool m_bImageOpaque = false;
    float m_fRatio;
    float m_fSavedRatio;
};
