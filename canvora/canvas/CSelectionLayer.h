// The selection mask of a canvas: a paint layer whose cells hold the selection as alpha. It remembers how each
// cell looked when last drawn (nothing, partly or all selected), which decides whether it limits painting and
// copying on the other layers; the canvas shows it through its own "Ridge" filter.
//
// Unlike the user's layers, the mask keeps its cached cells while its operation is off and after a refresh:
// the tools switch it on for every selection stroke and off again after it, and every stroke on another
// layer reads it while it limits painting. Dropped, its cells would be read back from the document each
// time, behind whatever commit the save thread is syncing. There is one mask, so this keeps at most one
// layer's cells more, as the active layer keeps its own.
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
    int RefreshInThread() override;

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
