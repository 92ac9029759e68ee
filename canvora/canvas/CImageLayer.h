// The layer of an imported picture: a paint layer whose cells hold the pixels as usual (strokes, undo,
// snapshots and playback work unchanged) but which shows the pixels of its limited rect as one picture,
// drawn as one textured quad instead of cell by cell.
#pragma once

#include "CPaintLayer.h"

#include <memory>

class CTexture2D;

// An owned RGBA picture (premultiplied, bottom row first) with the texture that shows it.
class CXRImage {
public:
    CXRImage() = default;
    CXRImage(const CXRImage&) = delete;
    CXRImage& operator=(const CXRImage&) = delete;
    ~CXRImage() { Free(); }

    // Zeroed when data is null. -1 for a size over the cap.
    int Init(int width, int height, const unsigned char* data);
    // Init without filling: *zeroed tells whether the bytes are 0 already; the caller writes the rest.
    int Allocate(int width, int height, bool* zeroed);
    void Free();
    // The texture takes the pixels as they are when it is next asked for.
    int UpdateDataToTexture();
    // The texture showing the pixels, made and filled when first asked for after a change: a picture that is
    // imported and not shown costs no upload. Null without pixels. GL thread only.
    CTexture2D* GetTexture();

    unsigned char* m_pData = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;

private:
    CTexture2D* m_pTexture = nullptr;
    bool m_bTextureStale = false;
};

class CImageLayer : public CPaintLayer {
public:
    CImageLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback,
                void* user, int strokeID, bool nothingStored = false);
    ~CImageLayer() override;

    XR_RECT GetBoundRect() override;
    void SetViewPos(XR_RECT rect) override;
    int StartRefresh(bool unused) override;
    int UpdateInfoToTexture(CDisplayTexture* display, bool blend) override;
    int WaitForRefreshed(CDisplayTexture* display) override;
    // 1: the canvas then asks whether the limited rect must grow.
    int EndOneStroke() override;
    int UndoOneStroke(CDisplayTexture* display, int strokeID) override;
    int RedoOneStroke(CDisplayTexture* display, int strokeID) override;
    int ImportImageData(CDisplayTexture* display, const unsigned char* rgba, int width, int height, int x, int y,
                        int strokeID) override;
    // The picture is rebuilt over the transformed rect, which the canvas then makes the limited rect.
    int ApplyTransform(CDisplayTexture* display, TRAffineTransform& transform, int strokeID) override;
    // Without a display the changed cells are drawn by no one: the picture takes them at once.
    int Clear(CDisplayTexture* display, int strokeID) override;
    int UpdateCellToDisplay(CDisplayTexture* display, int cellX, int cellY, bool blend) override;

    int RefreshDataToTexture();
    // The 64-aligned bounds of all the layer's snapshots in rect; true when they reach beyond the limited rect.
    bool bNeedRefreshLimited(XR_RECT& rect);
    // rect null: the limited rect.
    int RefreshImageFromCellsData(CXRImage& image, const XR_RECT* rect, bool force);

    const CXRImage& GetImage() const { return m_Image; }

protected:
    // The picture follows every cell drawn.
    void DrawCells(CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells) override;

private:
    CXRImage m_Image;
    // While a transform draws its cells: the picture is rebuilt over the new rect afterwards, so the cells
    // are not copied into the old one.
    bool m_bRebuildingPicture = false;
};
