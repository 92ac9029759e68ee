#include "CSelectionLayer.h"

#include "CCellBufferCache.h"
#include "CImageFilter.h"

#include <algorithm>

namespace {
// The mask is always drawn at this opacity, whatever its row says.
constexpr int kMaskAlpha = 192;
}  // namespace

CSelectionLayer::CSelectionLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db,
                                 LAYER_REFRESH_CALLBACK callback, void* user, int strokeID)
    : CPaintLayer(row, viewRect, db, callback, user, strokeID), m_pMaskFilter(nullptr)
{
    m_pMaskFilter = new CImageFilter(0, std::string("Ridge"));
}

CSelectionLayer::~CSelectionLayer() { delete m_pMaskFilter; }

void CSelectionLayer::Classify(int cellX, int cellY, const unsigned char* cell)
{
    const STROKE_POSXY pos{cellX, cellY};
    m_mapBlackCells.erase(pos);
    m_mapPartialCells.erase(pos);
    m_mapWhiteCells.erase(pos);
    const bool allZero = std::all_of(cell, cell + CELL_BYTES, [](unsigned char b) { return b == 0; });
    const bool allSet = !allZero && std::all_of(cell, cell + CELL_BYTES, [](unsigned char b) { return b == 0xFF; });
    (allZero ? m_mapBlackCells : allSet ? m_mapWhiteCells : m_mapPartialCells)[pos] = m_nStrokeID;
    // Not committed nor saved: only the drawing uses it.
    nAlpha = kMaskAlpha;
}

void CSelectionLayer::DrawCells(CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells)
{
    static const unsigned char kZeroCell[CELL_BYTES] = {};
    for (const CellToDraw& cell : cells)
        Classify(cell.cellX, cell.cellY, cell.pixels ? cell.pixels : kZeroCell);
    CPaintLayer::DrawCells(display, rect, cells);
}

void CSelectionLayer::DropCellsWithoutData()
{
    for (auto* map : {&m_mapBlackCells, &m_mapPartialCells, &m_mapWhiteCells})
        for (auto it = map->begin(); it != map->end();)
            it = CellHasDataNow(it->first.posX, it->first.posY) ? std::next(it) : map->erase(it);
}

int CSelectionLayer::UndoOneStroke(CDisplayTexture* display, int strokeID)
{
    CPaintLayer::UndoOneStroke(display, strokeID);
    DropCellsWithoutData();
    return 0;
}

int CSelectionLayer::RedoOneStroke(CDisplayTexture* display, int strokeID)
{
    CPaintLayer::RedoOneStroke(display, strokeID);
    DropCellsWithoutData();
    return 0;
}

void CSelectionLayer::SetActive(bool active)
{
    // Switched off, the mask keeps its cached cells and its classification (see the class comment).
    CVirtualLayer::SetActive(active);
}

int CSelectionLayer::RefreshInThread()
{
    // Set on the worker before the refresh looks at it, so no activation on the main thread races it.
    m_bKeepCellsAfterRefresh = true;
    return CPaintLayer::RefreshInThread();
}

bool CSelectionLayer::bEffect()
{
    BringInChangedCells();
    return (!m_mapPartialCells.empty() || !m_mapWhiteCells.empty()) && bVisibleFlag;
}
