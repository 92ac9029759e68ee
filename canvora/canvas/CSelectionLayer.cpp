#include "CSelectionLayer.h"

#include "CCellBufferCache.h"
#include "CImageFilter.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {
// The mask is always drawn at this opacity, whatever its row says.
constexpr int kMaskAlpha = 192;

enum class CellCoverage { NONE, PARTIAL, ALL };

// Every cell a selection stroke touches is classified as it is drawn, so this runs over whole cells each
// stroke: in words, one pass for both questions, stopping once the cell is known to be partial.
CellCoverage CoverageOf(const unsigned char* cell)
{
    constexpr size_t kWords = CELL_BYTES / sizeof(uint64_t);
    constexpr size_t kBlock = 64;
    uint64_t any = 0, all = ~uint64_t(0);
    for (size_t first = 0; first < kWords; first += kBlock) {
        for (size_t i = first; i < first + kBlock && i < kWords; ++i) {
            uint64_t word;
            std::memcpy(&word, cell + i * sizeof word, sizeof word);
            any |= word;
            all &= word;
        }
        if (any != 0 && all != ~uint64_t(0))
            return CellCoverage::PARTIAL;
    }
    return any == 0 ? CellCoverage::NONE : all == ~uint64_t(0) ? CellCoverage::ALL : CellCoverage::PARTIAL;
}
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
    const CellCoverage coverage = CoverageOf(cell);
    (coverage == CellCoverage::NONE  ? m_mapBlackCells
     : coverage == CellCoverage::ALL ? m_mapWhiteCells
                                     : m_mapPartialCells)[pos] = m_nStrokeID;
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
