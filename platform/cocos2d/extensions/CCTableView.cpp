/*
 * Shows a list through the scroll view while keeping cells only for the rows in sight. Row lengths
 * from the data source are summed into m_vCellsPositions, from which content size, cell places and
 * row lookups are derived. Offset changes arrive in scrollViewDidScroll, which queues the cells
 * that went out of sight and asks the source for the rows that came in. Cells in use stand in
 * m_pCellsUsed by rising index, mirrored by flags in m_indices, and free ones wait in
 * m_pCellsFreed. A press highlights a cell and counts as a tap if it did not become a drag.
 */
#include "CCTableView.h"

#include "CCArray.h"
#include "CCTableViewCell.h"
#include "CCTouch.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace extension {

CCTableView::~CCTableView()
{
    CC_SAFE_RELEASE(m_pTouchedCell);
    CC_SAFE_RELEASE(m_pCellsUsed);
    CC_SAFE_RELEASE(m_pCellsFreed);
}

CCTableView* CCTableView::create(CCTableViewDataSource* dataSource, CCSize size)
{
    return create(dataSource, size, nullptr);
}

CCTableView* CCTableView::create(CCTableViewDataSource* dataSource, CCSize size, CCNode* container)
{
    CCTableView* table = new CCTableView();
    if (!table->initWithViewSize(size, container)) {
        delete table;
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    // The order matters: the sums need the data source, and the content size needs the sums.
    // Setting the size may also set the first offset, which already fills the visible rows.
    table->_updateCellPositions();
    table->_updateContentSize();
    return table;
}

bool CCTableView::initWithViewSize(CCSize size, CCNode* container)
{
    if (!CCScrollView::initWithViewSize(size, container))
        return false;
    if (!m_pCellsUsed)
        m_pCellsUsed = new CCArray();
    if (!m_pCellsFreed)
        m_pCellsFreed = new CCArray();
    m_eVordering = kCCTableViewFillBottomUp;
    setDirection(kCCScrollViewDirectionVertical);
    // The table is its own scroll listener; the caller's listener sits in m_pTableViewDelegate and
    // is told from there.
    CCScrollView::setDelegate(this);
    return true;
}

void CCTableView::setVerticalFillOrder(CCTableViewVerticalFillOrder order)
{
    if (m_eVordering == order)
        return;
    m_eVordering = order;
    if (m_pCellsUsed->count() > 0)
        reloadData();
}

void CCTableView::reloadData()
{
    // Callbacks during the reload may drop the last outside reference to the table.
    retain();
    // Held while the loop runs: a recycle callback may reload the table again.
    const std::vector<CCObject*> used = m_pCellsUsed->data();
    for (CCObject* o : used)
        o->retain();
    // The cells given back stay in the container, first in the queue and in row order: the rows asked for
    // again take them back where they are, without leaving the scene and entering it anew.
    unsigned int front = 0;
    for (CCObject* o : used) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(o);
        // A nested reload may already have put this cell away, and a second pass would report it
        // twice.
        if (m_pCellsUsed->containsObject(cell))
            _moveCellOutOfSight(cell, &front);
    }
    std::fill(m_indices.begin(), m_indices.end(), false);
    m_pCellsUsed->removeAllObjects();
    _updateCellPositions();
    _updateContentSize();
    if (m_vCellsPositions.size() > 1)
        scrollViewDidScroll(this);
    // What no row took back leaves the container, as a cell out of sight does.
    for (CCObject* o : used) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(o);
        if (cell->getParent() == m_pContainer && !m_pCellsUsed->containsObject(cell))
            m_pContainer->removeChild(cell, true);
        cell->release();
    }
    release();
}

CCTableViewCell* CCTableView::cellAtIndex(unsigned int idx)
{
    if (!inUse(idx))
        return nullptr;
    for (CCObject* o : *m_pCellsUsed) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(o);
        if (cell->getIdx() == idx)
            return cell;
    }
    return nullptr;
}

void CCTableView::updateCellAtIndex(unsigned int idx)
{
    if (idx == CC_INVALID_INDEX || !m_pDataSource || m_vCellsPositions.size() < 2)
        return;
    fillCellAtIndex(idx, m_pDataSource->numberOfCellsInTableView(this));
}

void CCTableView::fillCellAtIndex(unsigned int idx, unsigned int count)
{
    if (idx == CC_INVALID_INDEX || !m_pDataSource || m_vCellsPositions.size() < 2)
        return;
    // The source's count may have changed since the sums were built: with sums for 10 rows, a
    // count of 12 still allows only 10 rows, and a count of 7 allows 7.
    const unsigned int rows = std::min(count, static_cast<unsigned int>(m_vCellsPositions.size() - 1));
    if (idx >= rows)
        return;
    retain();
    // The old cell goes first, so that the source can dequeue it for the same row.
    if (CCTableViewCell* old = cellAtIndex(idx))
        _moveCellOutOfSight(old);
    CCTableViewCell* cell = m_pDataSource->tableCellAtIndex(this, idx);
    if (cell) {
        // A data source may hand back a cell it kept instead of one from the queue.
        cell->retain();
        if (m_pCellsUsed->containsObject(cell)) {
            // Its former row is freed before the index is overwritten; otherwise that row would
            // count as filled and stay blank.
            markInUse(cell->getIdx(), false);
            m_pCellsUsed->removeObject(cell);
        }
        // A cell on display must not remain in the queue, or dequeueCell would hand it out for
        // another row.
        m_pCellsFreed->removeObject(cell);
        _setIndexForCell(idx, cell);
        _addCellIfNecessary(cell);
        cell->release();
    }
    release();
}

CCTableViewCell* CCTableView::dequeueCell()
{
    if (m_pCellsFreed->count() == 0)
        return nullptr;
    CCTableViewCell* cell = static_cast<CCTableViewCell*>(m_pCellsFreed->objectAtIndex(0));
    // The queue may hold the last reference, so the cell is retained across the removal and then
    // left to the autorelease pool.
    cell->retain();
    m_pCellsFreed->removeObjectAtIndex(0);
    cell->autorelease();
    return cell;
}

void CCTableView::scrollViewDidScroll(CCScrollView*)
{
    if (m_pTableViewDelegate)
        m_pTableViewDelegate->scrollViewDidScroll(this);
    // Cells asked for below can move the content again; the outer pass fills for the latest offset anyway.
    if (m_bUpdatingCells || !m_pDataSource || !m_pContainer)
        return;
    float lo = 0.f, hi = 0.f;
    visibleSpan(&lo, &hi);
    size_t first = 0, last = 0;
    const bool any = visibleRows(lo, hi, &first, &last);

    retain();
    m_bUpdatingCells = true;
    // Hidden cells are queued before rows are filled, so that a scroll can reuse the cells it has
    // just freed.
    moveHiddenCellsOutOfSight(any, first, last);
    if (any)
        fillRows(first, last);
    m_bUpdatingCells = false;
    release();
}

// Turns the offset into a stretch along the rows in unscaled container points. With a view 200
// high, content 1000 high and an offset of -300, bottom-up rows give 300 to 500 and top-down rows
// 500 to 700. A zero scale gives an empty stretch, so no row is shown.
void CCTableView::visibleSpan(float* lo, float* hi)
{
    const CCPoint offset = getContentOffset();
    const float sx = m_pContainer->getScaleX(), sy = m_pContainer->getScaleY();
    if (m_eDirection == kCCScrollViewDirectionHorizontal) {
        *lo = sx != 0.f ? -offset.x / sx : 0.f;
        *hi = sx != 0.f ? *lo + m_tViewSize.width / sx : 0.f;
    } else {
        const float yLo = sy != 0.f ? -offset.y / sy : 0.f;
        const float yHi = sy != 0.f ? yLo + m_tViewSize.height / sy : 0.f;
        if (m_eVordering == kCCTableViewFillTopDown) {
            const float h = m_pContainer->getContentSize().height;
            *lo = h - yHi;
            *hi = h - yLo;
        } else {
            *lo = yLo;
            *hi = yHi;
        }
    }
}

// With sums 0, 40, 100, 150 and a stretch from 40 to 110, the row ends 40, 100, 150 give first = 1
// and the row starts 0, 40, 100 give last = 2. Row 0 ends exactly at 40 and is left out.
bool CCTableView::visibleRows(float lo, float hi, size_t* first, size_t* last) const
{
    const size_t rows = m_vCellsPositions.empty() ? 0 : m_vCellsPositions.size() - 1;
    // Rows overlapping [lo, hi): the first whose end is past lo to the last whose start is before hi.
    *first = rows;
    *last = 0;
    bool any = false;
    if (rows > 0 && std::isfinite(lo) && std::isfinite(hi) && hi > lo) {
        *first = static_cast<size_t>(
            std::upper_bound(m_vCellsPositions.begin() + 1, m_vCellsPositions.end(), lo) -
            (m_vCellsPositions.begin() + 1));
        const size_t before = static_cast<size_t>(
            std::lower_bound(m_vCellsPositions.begin(), m_vCellsPositions.end() - 1, hi) - m_vCellsPositions.begin());
        // Testing before > 0 first keeps before - 1 from wrapping, as the type is unsigned.
        any = before > 0 && *first < rows && *first <= before - 1;
        if (any)
            *last = before - 1;
    }
    return any;
}

void CCTableView::moveHiddenCellsOutOfSight(bool any, size_t first, size_t last)
{
    // Works on a retained copy because the recycle callback may change m_pCellsUsed or release
    // cells during the loop.
    const std::vector<CCObject*> used = m_pCellsUsed->data();
    for (CCObject* o : used)
        o->retain();
    for (CCObject* o : used) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(o);
        const size_t idx = cell->getIdx();
        if (m_pCellsUsed->containsObject(cell) && (!any || idx < first || idx > last))
            _moveCellOutOfSight(cell);
        cell->release();
    }
}

void CCTableView::fillRows(size_t first, size_t last)
{
    // The data source is asked for its count once for the pass, not once for each row it fills.
    const unsigned int count = m_pDataSource->numberOfCellsInTableView(this);
    // A callback may rebuild the table in mid-loop; fillCellAtIndex tests each index against the
    // sums of that moment.
    for (size_t i = first; i <= last; ++i) {
        if (!inUse(static_cast<unsigned int>(i)))
            fillCellAtIndex(static_cast<unsigned int>(i), count);
    }
}

void CCTableView::scrollViewDidZoom(CCScrollView*)
{
    if (m_pTableViewDelegate)
        m_pTableViewDelegate->scrollViewDidZoom(this);
}

float CCTableView::axisPosition(CCPoint point)
{
    if (m_eDirection == kCCScrollViewDirectionHorizontal)
        return point.x;
    // Top-down rows count from the upper edge while y grows upwards: in content 1000 high, y 900
    // is position 100.
    if (m_eVordering == kCCTableViewFillTopDown)
        return m_pContainer->getContentSize().height - point.y;
    return point.y;
}

unsigned int CCTableView::_indexFromOffset(CCPoint offset)
{
    if (m_vCellsPositions.size() < 2 || !m_pContainer)
        return CC_INVALID_INDEX;
    const size_t rows = m_vCellsPositions.size() - 1;
    const float s = axisPosition(offset);
    // The far edge of the last row still belongs to it.
    if (std::isnan(s) || s > m_vCellsPositions.back())
        return CC_INVALID_INDEX;
    if (s < 0.f)
        return 0;
    const size_t idx = static_cast<size_t>(
        std::upper_bound(m_vCellsPositions.begin() + 1, m_vCellsPositions.end(), s) -
        (m_vCellsPositions.begin() + 1));
    // With sums 0, 40, 100, 150, position 40 finds row 1, and position 150 finds 3, which is cut
    // back to row 2.
    return static_cast<unsigned int>(std::min(idx, rows - 1));
}

CCPoint CCTableView::_offsetFromIndex(unsigned int index)
{
    if (index + 1 >= m_vCellsPositions.size())
        return CCPointZero;
    const float start = m_vCellsPositions[index];
    const float length = m_vCellsPositions[index + 1] - start;
    if (m_eDirection == kCCScrollViewDirectionHorizontal)
        return CCPoint(start, 0.f);
    // A cell is placed by its lower left corner: in content 150 high, a row starting at 40 with
    // length 60 gets y 50.
    if (m_eVordering == kCCTableViewFillTopDown)
        return CCPoint(0.f, m_pContainer->getContentSize().height - start - length);
    return CCPoint(0.f, start);
}

void CCTableView::_updateCellPositions()
{
    const unsigned int rows = m_pDataSource ? m_pDataSource->numberOfCellsInTableView(this) : 0;
    // One entry more than there are rows: lengths 40, 60, 50 give 0, 40, 100, 150, so row i runs
    // from entry i to entry i + 1.
    m_vCellsPositions.assign(static_cast<size_t>(rows) + 1, 0.f);
    float current = 0.f;
    for (unsigned int i = 0; i < rows; ++i) {
        const CCSize size = m_pDataSource->tableCellSizeForIndex(this, i);
        float length = m_eDirection == kCCScrollViewDirectionHorizontal ? size.width : size.height;
        // Negative, NaN or infinite lengths become 0, as the binary searches need sums that never
        // fall.
        if (!(length > 0.f) || !std::isfinite(length))
            length = 0.f;
        m_vCellsPositions[i] = current;
        current += length;
    }
    m_vCellsPositions[rows] = current;
}

void CCTableView::_updateContentSize()
{
    const float total = m_vCellsPositions.empty() ? 0.f : m_vCellsPositions.back();
    if (m_eDirection == kCCScrollViewDirectionHorizontal)
        setContentSize(CCSize(total, m_tViewSize.height));
    else
        setContentSize(CCSize(m_tViewSize.width, total));
    // The offset is reset only when the direction changes, so a plain reload keeps the scroll
    // position. A vertical table starts at the content's upper end: a view of 200 over content of
    // 1000 gives -800.
    if (m_eOldDirection != m_eDirection) {
        m_eOldDirection = m_eDirection;
        if (m_eDirection == kCCScrollViewDirectionHorizontal)
            setContentOffset(CCPointZero);
        else
            setContentOffset(CCPoint(0.f, minContainerOffset().y));
    }
}

void CCTableView::_moveCellOutOfSight(CCTableViewCell* cell, unsigned int* keptAttached)
{
    cell->retain();
    if (cell == m_pTouchedCell)
        releaseTouchedCell(true);
    // Told before reset, while the cell is still marked as in use for its row.
    if (m_pTableViewDelegate)
        m_pTableViewDelegate->tableCellWillRecycle(this, cell);
    markInUse(cell->getIdx(), false);
    m_pCellsUsed->removeObject(cell);
    // Never more queued than ever used at once: enough for any reuse, bounded for sources that never dequeue.
    bool queued = m_pCellsFreed->containsObject(cell);
    if (!queued && m_pCellsFreed->count() < std::max(1u, m_uPeakCellsUsed)) {
        if (keptAttached)
            m_pCellsFreed->insertObject(cell, std::min((*keptAttached)++, m_pCellsFreed->count()));
        else
            m_pCellsFreed->addObject(cell);
        queued = true;
    }
    cell->reset();
    // The cell leaves the container unless a reload keeps it there, and even then if the queue had
    // no room, as dequeueCell could not hand it out again.
    if (cell->getParent() == m_pContainer && !(keptAttached && queued))
        m_pContainer->removeChild(cell, true);
    cell->release();
}

void CCTableView::_setIndexForCell(unsigned int index, CCTableViewCell* cell)
{
    cell->setAnchorPoint(CCPointZero);
    cell->setPosition(_offsetFromIndex(index));
    cell->setIdx(index);
}

void CCTableView::_addCellIfNecessary(CCTableViewCell* cell)
{
    if (cell->getParent() != m_pContainer) {
        if (cell->getParent())
            cell->removeFromParentAndCleanup(false);
        m_pContainer->addChild(cell);
    }
    // Keeps the array sorted by row: with rows 1, 2 and 4 in use, row 3 goes in at place 2. The
    // cell's index must be set before this call.
    unsigned int at = 0;
    while (at < m_pCellsUsed->count() &&
           static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(at))->getIdx() < cell->getIdx())
        ++at;
    m_pCellsUsed->insertObject(cell, at);
    markInUse(cell->getIdx(), true);
    m_uPeakCellsUsed = std::max(m_uPeakCellsUsed, m_pCellsUsed->count());
}

void CCTableView::markInUse(unsigned int idx, bool used)
{
    if (idx == CC_INVALID_INDEX)
        return;
    if (idx >= m_indices.size()) {
        if (!used)
            return;
        m_indices.resize(size_t(idx) + 1, false);
    }
    m_indices[idx] = used;
}

void CCTableView::releaseTouchedCell(bool unhighlight)
{
    CCTableViewCell* cell = m_pTouchedCell;
    if (!cell)
        return;
    // Cleared before the callback, so that a reload from within it cannot release the same cell
    // twice.
    m_pTouchedCell = nullptr;
    if (unhighlight && m_pTableViewDelegate)
        m_pTableViewDelegate->tableCellUnhighlight(this, cell);
    cell->release();
}

bool CCTableView::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    if (!isVisible())
        return false;
    const bool claimed = CCScrollView::ccTouchBegan(pTouch, pEvent);
    if (claimed) {
        releaseTouchedCell(true);
        // Taken in the container's space, so the scroll offset and scale are already accounted
        // for.
        const unsigned int idx = _indexFromOffset(m_pContainer->convertTouchToNodeSpace(pTouch));
        if (CCTableViewCell* cell = idx == CC_INVALID_INDEX ? nullptr : cellAtIndex(idx)) {
            cell->retain();
            m_pTouchedCell = cell;
            if (m_pTableViewDelegate)
                m_pTableViewDelegate->tableCellHighlight(this, cell);
        }
    }
    return claimed;
}

void CCTableView::ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent)
{
    CCScrollView::ccTouchMoved(pTouch, pEvent);
    if (m_pTouchedCell && isTouchMoved())
        releaseTouchedCell(true);
}

void CCTableView::ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent)
{
    if (pTouch != m_pTouch) {
        CCScrollView::ccTouchEnded(pTouch, pEvent);
        return;
    }
    retain();
    if (CCTableViewCell* cell = m_pTouchedCell) {
        // The local pointer takes over the reference, so callbacks that reload leave the cell
        // alive until the release below.
        m_pTouchedCell = nullptr;
        const CCPoint p = convertTouchToNodeSpace(pTouch);
        const bool inside = CCRect(0.f, 0.f, m_tViewSize.width, m_tViewSize.height).containsPoint(p);
        if (m_pTableViewDelegate) {
            m_pTableViewDelegate->tableCellUnhighlight(this, cell);
            if (inside && !isTouchMoved())
                m_pTableViewDelegate->tableCellTouched(this, cell);
        }
        cell->release();
    }
    // Comes after the tap test because it clears the flag that isTouchMoved reads.
    CCScrollView::ccTouchEnded(pTouch, pEvent);
    release();
}

void CCTableView::ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent)
{
    CCScrollView::ccTouchCancelled(pTouch, pEvent);
    // A cancelled press removes the highlight and reports no tap.
    releaseTouchedCell(true);
}

} // namespace extension
} // namespace cocos2d
