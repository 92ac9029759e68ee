/*
 * Keeps one whole picture of a paint layer beside its cells and draws that picture, not single
 * cells, into the display and the thumbnail. CPaintLayer still carries out strokes, undo, import
 * and transforms on the cells; the overrides here then bring m_Image into line, by copying changed
 * cells into it or by rebuilding it from the cell cache. CXRImage owns the pixels and a texture
 * made on demand: after its pixels change, UpdateDataToTexture marks the texture stale and the
 * next GetTexture uploads them. The picture is laid out by nLeft, nTop, nWidth and nHeight,
 * without the layer's offset.
 */
#include "CImageLayer.h"

#include "CCellBuffer.h"
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CTexture2D.h"
#include "PlatformHelpers.h"

#include <cstring>
#include <new>

namespace {
constexpr int kThumbSide = 256;
}  // namespace

// Replaces the picture with a copy of data, which must hold width * height * 4 bytes, or with
// zeros when data is null. The old pixels are freed first, so data must not point into this image.
int CXRImage::Init(int width, int height, const unsigned char* data)
{
    bool zeroed = false;
    if (Allocate(width, height, &zeroed) != 0)
        return -1;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (data)
        std::memcpy(m_pData, data, bytes);
    else if (!zeroed)
        std::memset(m_pData, 0, bytes);
    return 0;
}

// The old picture is gone whatever the outcome: a refused size returns -1 and failed memory
// throws, both leaving the image empty. The new pixels are not cleared here; zeroed tells the
// caller whether they already are.
int CXRImage::Allocate(int width, int height, bool* zeroed)
{
    Free();
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return -1;
    m_pData = CPixelMemory::Allocate(size_t(width) * size_t(height) * 4, zeroed);
    if (!m_pData)
        throw std::bad_alloc();
    m_nWidth = width;
    m_nHeight = height;
    m_bTextureStale = true;
    return 0;
}

// Deletes the texture along with the pixels, so a pointer obtained from GetTexture is dead after
// this call, and also after Init or Allocate, which start with it.
void CXRImage::Free()
{
    CPixelMemory::Free(m_pData);
    m_pData = nullptr;
    delete m_pTexture;
    m_pTexture = nullptr;
    m_nWidth = m_nHeight = 0;
    m_bTextureStale = false;
}

// Only sets a mark, so many pixel changes in a row cost a single upload in the next GetTexture.
int CXRImage::UpdateDataToTexture()
{
    if (!m_pData)
        return -1;
    m_bTextureStale = true;
    return 0;
}

// The image keeps ownership of the returned texture. Its size cannot lag behind the pixels,
// because Free drops both together.
CTexture2D* CXRImage::GetTexture()
{
    if (!m_pData)
        return nullptr;
    if (!m_pTexture)
        m_pTexture = new CTexture2D(m_nWidth, m_nHeight);
    if (m_bTextureStale) {
        m_pTexture->UpdateData(m_pData, m_nWidth, m_nHeight);
        m_bTextureStale = false;
    }
    return m_pTexture;
}

CImageLayer::CImageLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback,
                         void* user, int strokeID, bool nothingStored)
    : CPaintLayer(row, viewRect, db, callback, user, strokeID, nothingStored)
{
    // The thumbnail shows the picture, drawn whole, with the cells changed since laid over it.
    m_bThumbOnDemand = false;
    if (nWidth != 0 && nHeight != 0)
        RefreshImageFromCellsData(m_Image, nullptr, false);
}

CImageLayer::~CImageLayer() = default;

// The layer's place on the canvas, offset included; cell and picture coordinates leave the offset
// out.
XR_RECT CImageLayer::GetBoundRect() { return XR_RECT{nLeft + nOffsetX, nTop + nOffsetY, nWidth, nHeight}; }

void CImageLayer::SetViewPos(XR_RECT rect) { CVirtualLayer::SetViewPos(rect); }

// The status set here is what lets the next UpdateInfoToTexture draw, since that returns -1 at
// once for a refreshed layer.
int CImageLayer::StartRefresh(bool)
{
    // The picture is drawn whole by the next refresh step: no worker loads cells for it.
    CancelRefreshing();
    m_nStatus = LAYER_REFRESHING;
    return 0;
}

// Does not wait for anything: an outstanding refresh is carried out right here by the calling
// thread.
int CImageLayer::WaitForRefreshed(CDisplayTexture* display)
{
    if (m_nStatus != LAYER_REFRESHED)
        UpdateInfoToTexture(display, true);
    return 0;
}

// Draws the picture in one step and marks the layer refreshed, even when there was no picture or
// display to draw with. The blend argument affects the thumbnail only; the display is always
// blended.
int CImageLayer::UpdateInfoToTexture(CDisplayTexture* display, bool blend)
{
    if (m_nStatus == LAYER_REFRESHED)
        return -1;
    const XR_RECT v = m_rcView;
    CTexture2D* picture = display && v.width > 0 && v.height > 0 ? m_Image.GetTexture() : nullptr;
    if (picture) {
        const float validW = float(display->GetValidWidth()), validH = float(display->GetValidHeight());
        // Maps canvas pixels to display pixels. With a view from 100 that is 500 wide and a valid
        // width of 1000, a layer at 150 lands at (150 - 100) * 1000 / 500 = 100, and a width of
        // 200 becomes 400.
        const float x = float((double(nOffsetX) + nLeft - v.left) * validW / v.width);
        const float y = float((double(nOffsetY) + nTop - v.top) * validH / v.height);
        const float w = float(double(nWidth) * validW / v.width), h = float(double(nHeight) * validH / v.height);
        picture->SetImageFilter(DisplayFilter(), float(nAlpha) / 255.0f);
        if (bVisibleFlag)
            display->UpdateTextureToFBOInRect(picture, x, y, w, h, 1.0f, 1.0f, true);
        // The thumbnail is drawn without the display filter but with the layer's opacity, and also
        // when the layer is hidden.
        picture->SetImageFilter(nullptr, float(nAlpha) / 255.0f);
        m_pThumbTexture->ClearFBO(0, 0, 0, 0);
        // Fits the whole view into the square thumbnail, each axis by its own factor: with a valid
        // width of 1000, x = 100 becomes 25.6.
        const float sx = float(kThumbSide) / validW, sy = float(kThumbSide) / validH;
        m_pThumbTexture->UpdateTextureToFBOInRect(picture, x * sx, y * sy, w * sx, h * sy, 1.0f, 1.0f,
                                                  blend);
        picture->SetImageFilter(nullptr, 1.0f);
    }
    m_nStatus = LAYER_REFRESHED;
    return LAYER_JUST_FINISHED;
}

int CImageLayer::EndOneStroke()
{
    CPaintLayer::EndOneStroke();
    return 1;
}

// The cells are reverted first, because the picture is then read back from them. It starts from
// zeros, so pixels of cells that no longer read back do not linger.
int CImageLayer::UndoOneStroke(CDisplayTexture* display, int strokeID)
{
    CPaintLayer::UndoOneStroke(display, strokeID);
    RefreshImageFromCellsData(m_Image, nullptr, true);
    return 0;
}

int CImageLayer::RedoOneStroke(CDisplayTexture* display, int strokeID)
{
    CPaintLayer::RedoOneStroke(display, strokeID);
    RefreshImageFromCellsData(m_Image, nullptr, false);
    return 0;
}

int CImageLayer::ImportImageData(CDisplayTexture*, const unsigned char* rgba, int width, int height, int x, int y,
                                 int strokeID)
{
    if (!ImportArgumentsValid(rgba, width, height, x, y))
        return -1;
    MAX_STROKE_MAP before;
    // Taken before the import, which adds cells and can change the layer's rect.
    m_pCellBufferCache->GetMaxStrokesInfo(before);
    const bool sameRect = nLeft == x && nTop == y && nWidth == width && nHeight == height;
    // A picture laid over earlier content, or one that is not the whole limited rect, is taken from the cells
    // afterwards; otherwise the picture is the imported pixels, copied while the cells are filled.
    const bool copy = before.empty() && (sameRect || nWidth == 0 || nHeight == 0);
    bool zeroed = false;
    // Allocate leaves the texture marked stale, so the pixels written during the import need no
    // separate UpdateDataToTexture call.
    if (copy)
        m_Image.Allocate(width, height, &zeroed);
    int result = 0;
    try {
        result = CPaintLayer::ImportPixels(nullptr, rgba, width, height, x, y, strokeID,
                                           copy ? m_Image.m_pData : nullptr);
    } catch (...) {
        // A half-written picture is not shown: the next refresh rebuilds it from the cells.
        if (copy)
            m_Image.Free();
        throw;
    }
    if (result != 0)
        return result;
    if (!copy)
        RefreshImageFromCellsData(m_Image, nullptr, true);
    return 0;
}

int CImageLayer::ApplyTransform(CDisplayTexture* display, TRAffineTransform& transform, int strokeID)
{
    // Worked out before the base call, which receives the transform by reference and works on the
    // layer whose bounds are read here.
    XR_RECT newRect{0, 0, 0, 0};
    GetTransformedRect(GetBoundRect(), newRect, transform);
    // Keeps DrawCells from copying cells into a picture that is rebuilt below anyway. It must be
    // reset on a throw too, or later strokes would no longer reach the picture.
    m_bRebuildingPicture = true;
    int result = 0;
    try {
        result = CPaintLayer::ApplyTransform(display, transform, strokeID);
    } catch (...) {
        m_bRebuildingPicture = false;
        throw;
    }
    m_bRebuildingPicture = false;
    // From a zeroed picture: pixels whose cells now hold nothing must not keep what was there before.
    RefreshImageFromCellsData(m_Image, &newRect, true);
    return result;
}

int CImageLayer::Clear(CDisplayTexture* display, int strokeID)
{
    const int result = CPaintLayer::Clear(display, strokeID);
    if (result == 0 && !display)
        RefreshImageFromCellsData(m_Image, nullptr, true);
    return result;
}

// Without a display, copies the one cell into the picture, provided the picture has the layer's
// size; CopyCellPart is given the layer's rect as the layout of the pixels.
int CImageLayer::UpdateCellToDisplay(CDisplayTexture* display, int cellX, int cellY, bool blend)
{
    const int result = CPaintLayer::UpdateCellToDisplay(display, cellX, cellY, blend);
    if (result != 0 || display || !m_Image.m_pData || m_Image.m_nWidth != nWidth || m_Image.m_nHeight != nHeight)
        return result;
    std::unique_ptr<unsigned char[]> cell(new unsigned char[CELL_BYTES]);
    if (m_pCellBufferCache->GetCellBuffer(cellX, cellY, -1, cell.get()) < 0)
        return result;
    CopyCellPart(cell.get(), cellX, cellY, XR_RECT{nLeft, nTop, nWidth, nHeight}, m_Image.m_pData);
    m_Image.UpdateDataToTexture();
    return result;
}

// Mirrors the drawn cells into the picture's memory; a cell with null pixels is written as zeros,
// which erases its part. The texture is not marked stale here; RefreshDataToTexture does that.
void CImageLayer::DrawCells(CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells)
{
    static const unsigned char kZeroCell[CELL_BYTES] = {};
    CPaintLayer::DrawCells(display, rect, cells);
    if (m_bRebuildingPicture || !m_Image.m_pData || m_Image.m_nWidth != nWidth || m_Image.m_nHeight != nHeight)
        return;
    for (const CellToDraw& cell : cells)
        CopyCellPart(cell.pixels ? cell.pixels : kZeroCell, cell.cellX, cell.cellY, XR_RECT{nLeft, nTop, nWidth, nHeight},
                     m_Image.m_pData);
}

int CImageLayer::RefreshDataToTexture()
{
    // The stroke's last cells reach the picture when they are drawn.
    BringInChangedCells();
    if (m_Image.m_pData && m_Image.m_nWidth == nWidth && m_Image.m_nHeight == nHeight)
        return m_Image.UpdateDataToTexture();
    return RefreshImageFromCellsData(m_Image, nullptr, false);
}

// Returns true when the stored cells reach beyond the layer's rect. rect receives their bounds
// even when the final comparison gives false, but stays untouched on the earlier returns.
bool CImageLayer::bNeedRefreshLimited(XR_RECT& rect)
{
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!m_pDatabase || m_pDatabase->GetMaxStroke(layerID) < 0 ||
        m_pDatabase->GetBoundRect(minX, minY, maxX, maxY, layerID, -1) != 0)
        return false;
    const int64_t left = int64_t(minX) * CELL_SIDE, top = int64_t(minY) * CELL_SIDE;
    // The maximum cell is included, hence the extra CELL_SIDE: cells -1 to 2 span four cells. The
    // 64-bit sums keep large cell numbers from overflowing before the limits are checked.
    const int64_t width = (int64_t(maxX) - minX) * CELL_SIDE + CELL_SIDE;
    const int64_t height = (int64_t(maxY) - minY) * CELL_SIDE + CELL_SIDE;
    if (left < INT32_MIN || top < INT32_MIN || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    rect = XR_RECT{int(left), int(top), int(width), int(height)};
    return left < nLeft || top < nTop || left + width > int64_t(nLeft) + nWidth ||
           top + height > int64_t(nTop) + nHeight;
}

// Without force, a picture of the right size keeps its pixels and only cells that read back are
// written over it. Only the size is compared, so a caller whose content has moved or vanished must
// pass force. An empty rect frees the picture.
int CImageLayer::RefreshImageFromCellsData(CXRImage& image, const XR_RECT* rect, bool force)
{
    const XR_RECT r = rect ? *rect : XR_RECT{nLeft, nTop, nWidth, nHeight};
    if (r.width <= 0 || r.height <= 0) {
        image.Free();
        return 0;
    }
    if (force || !image.m_pData || image.m_nWidth != r.width || image.m_nHeight != r.height) {
        if (image.Init(r.width, r.height, nullptr) != 0)
            return 0;
    }
    const int firstX = CellOfPixel(int64_t(r.left)), firstY = CellOfPixel(int64_t(r.top));
    // Uses the last pixel inside the rect, so one that ends exactly on a cell border does not take
    // in the next cell.
    const int lastX = CellOfPixel(int64_t(r.left) + r.width - 1), lastY = CellOfPixel(int64_t(r.top) + r.height - 1);
    MAX_STROKE_MAP cells;
    m_pCellBufferCache->GetMaxStrokesInfo(cells);
    std::unique_ptr<unsigned char[]> cell(new unsigned char[CELL_BYTES]);
    for (const auto& entry : cells) {
        const int cx = entry.first.posX, cy = entry.first.posY;
        if (cx < firstX || cx > lastX || cy < firstY || cy > lastY)
            continue;
        if (m_pCellBufferCache->GetCellBuffer(cx, cy, -1, cell.get()) < 0)
            continue;
        CopyCellPart(cell.get(), cx, cy, r, image.m_pData);
    }
    image.UpdateDataToTexture();
    return 0;
}
