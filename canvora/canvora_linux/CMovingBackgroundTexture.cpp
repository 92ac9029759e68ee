// The canvas background: a colour, optionally under an image tiled or centred, rendered for the current view. It
// may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU:
// never the store or the canvas.
#include "CMovingBackgroundTexture.h"

#include "CDisplayTexture.h"
#include "CTexture2D.h"
#include "PlatformHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Beyond this many copies across or down a copy is smaller than a frame-buffer pixel; drawing more would only
// stall the frame.
constexpr long long kMaxTileCopies = 4096;
constexpr float kMaxTileSide = float(1 << 30);
// The ratios the background panel offers.
constexpr float kMinBackgroundRatio = 0.2f;
constexpr float kMaxBackgroundRatio = 5.0f;

bool IsNull(const std::string& name) { return name.empty() || name == "null"; }

}  // namespace

void LimitBackgroundSize(int& width, int& height)
{
    if (width <= BACKGROUND_MAX_SIDE && height <= BACKGROUND_MAX_SIDE)
        return;
    if (width < height) {
        width = int((long long)width * BACKGROUND_MAX_SIDE / height);
        height = BACKGROUND_MAX_SIDE;
    } else {
        height = int((long long)height * BACKGROUND_MAX_SIDE / width);
        width = BACKGROUND_MAX_SIDE;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

BACKGROUND_PLACEMENT PlaceBackground(const XR_RECT& view, int fbWidth, int fbHeight, int imageWidth,
                                     int imageHeight, float ratio, bool tile)
{
    BACKGROUND_PLACEMENT p{};
    if (view.width <= 0 || view.height <= 0 || fbWidth <= 0 || fbHeight <= 0 || imageWidth <= 0 ||
        imageHeight <= 0 || !std::isfinite(ratio) || ratio <= 0.0f)
        return p;
    const double Wf = fbWidth, Hf = fbHeight, w = view.width, h = view.height;
    if (tile) {
        // At least one logical pixel a tile, so the tile grid below never divides by zero.
        const long long tw = (long long)std::clamp(float(imageWidth) * ratio, 1.0f, kMaxTileSide);
        const long long th = (long long)std::clamp(float(imageHeight) * ratio, 1.0f, kMaxTileSide);
        const long long c0 = ((long long)view.left + 1 - tw) / tw;
        const long long r0 = ((long long)view.top + 1 - th) / th;
        // The counts reach at least to the far edges: for a view right of or below the origin the first tile
        // lies a whole tile before the view, and the plain counts would leave a strip at the far edge bare.
        const long long nc = std::max(((long long)view.width + tw + 1) / tw + 1,
                                      ((long long)view.left + view.width - 1 - c0 * tw) / tw + 1);
        const long long nr = std::max(((long long)view.height + th + 1) / th + 1,
                                      ((long long)view.top + view.height - 1 - r0 * th) / th + 1);
        p.valid = true;
        p.tileWidth = int(tw);
        p.tileHeight = int(th);
        p.firstColumn = int(c0);
        p.firstRow = int(r0);
        p.columns = int(std::min(nc, kMaxTileCopies));
        p.rows = int(std::min(nr, kMaxTileCopies));
        // In floats: integer sizes would let the copies drift off the logical tile lines in a zoomed view.
        p.width = float(double(tw) * Wf / w);
        p.height = float(double(th) * Hf / h);
        p.x = float(Wf * double(c0 * tw - view.left) / w);
        p.y = float(Hf * double((r0 + nr - 1) * th - view.top) / h);
        return p;
    }
    const double iw = double(imageWidth) * ratio, ih = double(imageHeight) * ratio;
    const double cx = double(view.left) + double(view.width / 2), cy = double(view.top) + double(view.height / 2);
    const double x = Wf / 2 + Wf * (-iw * 0.5 - cx) / w, y = Hf / 2 + Hf * (-ih * 0.5 - cy) / h;
    const double width = Wf * iw / w, height = Hf * ih / h;
    for (double v : {x, y, width, height})
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return p;
    p.valid = true;
    p.x = float((long long)x);
    p.y = float((long long)y);
    p.width = float((long long)width);
    p.height = float((long long)height);
    p.columns = p.rows = 1;
    return p;
}

CMovingBackgroundTexture::CMovingBackgroundTexture(int canvasWidth, int canvasHeight, const XR_RECT& view)
    : m_Colour{255, 255, 255, 255}, m_nImageWidth(0), m_nImageHeight(0), m_bTile(false), m_bNamedResource(false),
      m_rcView(view), m_fRatio(1.0f), m_fSavedRatio(1.0f)
{
    m_pFrameBuffer = std::make_unique<CDisplayTexture>(canvasWidth, canvasHeight);
    m_pFrameBuffer->ClearFBO(m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
}

CMovingBackgroundTexture::~CMovingBackgroundTexture() = default;

int CMovingBackgroundTexture::SetBackground(const std::string& name, bool isNamedResource, bool tile)
{
    if (IsNull(name)) {
        m_pImage.reset();
        m_nImageWidth = m_nImageHeight = 0;
        m_pFrameBuffer->ClearFBO(m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
        m_strName = name;
        m_bNamedResource = isNamedResource;
        m_bTile = tile;
        return 0;
    }
    int width = 0, height = 0;
    if (GetImageInfo(name.c_str(), isNamedResource ? 1 : 0, &width, &height, nullptr, 0) != 0 || width <= 0 ||
        height <= 0)
        return -1;
    LimitBackgroundSize(width, height);
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The file may have changed since its size was read: a failed decode leaves everything as it was.
    int decodedW = width, decodedH = height;
    if (GetImageInfo(name.c_str(), isNamedResource ? 1 : 0, &decodedW, &decodedH, pixels.data(), 0) != 0)
        return -1;
    auto image = std::make_unique<CTexture2D>(pixels.data(), width, height);
    m_pImage = std::move(image);
    m_bImageOpaque = true;
    for (size_t i = 3; i < pixels.size() && m_bImageOpaque; i += 4)
        m_bImageOpaque = pixels[i] == 255;
    m_nImageWidth = width;
    m_nImageHeight = height;
    m_bTile = tile;
    m_strName = name;
    m_bNamedResource = isNamedResource;
    Render();
    return 0;
}

int CMovingBackgroundTexture::SetBackgroundRatio(float ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0f)
        return -1;
    // The background panel's range; a ratio far outside it (from a caller or a document) would make the
    // tiles of one frame number in the millions, or one tile larger than any texture.
    m_fRatio = std::clamp(ratio, kMinBackgroundRatio, kMaxBackgroundRatio);
    if (m_pImage)
        Render();
    return 0;
}

void CMovingBackgroundTexture::SetRectMovingTo(const XR_RECT& rect)
{
    m_rcView = rect;
    if (m_pImage)
        Render();
}

void CMovingBackgroundTexture::Render()
{
    CDisplayTexture& fb = *m_pFrameBuffer;
    if (!m_pImage) {
        fb.ClearFBO(m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
        return;
    }
    const BACKGROUND_PLACEMENT p =
        PlaceBackground(m_rcView, fb.GetValidWidth(), fb.GetValidHeight(), m_nImageWidth, m_nImageHeight, m_fRatio,
                        m_bTile);
    if (m_bTile)
        fb.ClearFBO(m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
    else
        fb.ClearFBO(255, 255, 255, 255);
    if (!p.valid)
        return;
    // The image replaces what is under it: its own transparent pixels show no colour.
    m_pImage->SetImageFilter(nullptr, 1.0f);
    if (m_bTile)
        fb.UpdateTextureToFBOInRect(m_pImage.get(), p.x, p.y, p.width, p.height, float(p.columns), float(p.rows),
                                    false);
    else
        fb.UpdateTextureToFBOInRect(m_pImage.get(), p.x, p.y, p.width, p.height, 1.0f, 1.0f, false);
}

void CMovingBackgroundTexture::Display2(trpoint srcTopLeft, trpoint srcBottomRight, trpoint dstTopLeft,
                                        trpoint dstBottomRight)
{
    const float W = float(m_pFrameBuffer->GetValidWidth()), H = float(m_pFrameBuffer->GetValidHeight());
    const float X = float(int(dstTopLeft.x)), Y = float(int(dstTopLeft.y));
    const float Wd = float(int(dstBottomRight.x - dstTopLeft.x)), Hd = float(int(dstBottomRight.y - dstTopLeft.y));
    m_pFrameBuffer->Draw(X, Y, Wd, Hd, srcTopLeft.x / W, srcBottomRight.x / W, srcTopLeft.y / H,
                         srcBottomRight.y / H);
}

void CMovingBackgroundTexture::Display(int x, int y, int width, int height)
{
    const long long W = m_pFrameBuffer->GetValidWidth(), H = m_pFrameBuffer->GetValidHeight();
    m_pFrameBuffer->DrawInRect(float((long long)x + width / 2 - W / 2), float((long long)y + height / 2 - H / 2),
                               float(W), float(H), 1.0f, 1.0f);
}

void CMovingBackgroundTexture::DisplayToFBOTexture(CDisplayTexture* target)
{
    if (!target)
        return;
    target->UpdateTextureToFBOInRect(m_pFrameBuffer.get(), 0.0f, 0.0f, float(target->GetValidWidth()),
                                     float(target->GetValidHeight()), 1.0f, 1.0f, true);
}
