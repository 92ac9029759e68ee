// The selection mask of a canvas: a paint layer whose cells hold the selection as alpha. It remembers how each
// cell looked when last drawn (nothing, partly or all selected), which decides whether it limits painting and
// copying on the other layers; the canvas shows it through its own "Ridge" filter.
#pragma once

#include "CPaintLayer.h"

class CImageFilter;

class CSelectionLayer : public CPaintLayer {
public:
    CSelectionLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback,
                    void* user, int strokeID);
    ~CSelectionLayer() override;

    int UndoOneStroke(CDisplayTexture* display, int strokeID) override;
    int RedoOneStroke(CDisplayTexture* display, int strokeID) override;
    void SetActive(bool active) override;

    // Whether the mask limits painting and copying: some drawn cell selects something and the mask is shown.
    // Cells changed but not yet drawn are drawn first, so a selection just made counts at once.
    bool bEffect();
    CImageFilter* GetMaskFilter() const { return m_pMaskFilter; }

    // After drawing the cells still waiting to be drawn.
    size_t BlackCellCount() { BringInChangedCells(); return m_mapBlackCells.size(); }
    size_t PartialCellCount() { BringInChangedCells(); return m_mapPartialCells.size(); }
    size_t WhiteCellCount() { BringInChangedCells(); return m_mapWhiteCells.size(); }

protected:
    void DrawCells(CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells) override;

private:
    void Classify(int cellX, int cellY, const unsigned char* cell);
    // Forgets the cells that hold nothing at the layer's stroke id now, so an emptied selection limits nothing.
    void DropCellsWithoutData();

    std::map<STROKE_POSXY, int, stroke_posxy_cmp> m_mapBlackCells;
    std::map<STROKE_POSXY, int, stroke_posxy_cmp> m_mapPartialCells;
    std::map<STROKE_POSXY, int, stroke_posxy_cmp> m_mapWhiteCells;
    CImageFilter* m_pMaskFilter;
};
