#pragma once
#include "CCScrollView.h"
#include "CCTableViewDataSource.h"
#include "CCTableViewDelegate.h"

#include <vector>

namespace cocos2d {

class CCArray;

namespace extension {

class CCTableViewCell;

enum CCTableViewVerticalFillOrder {
    kCCTableViewFillTopDown,
    kCCTableViewFillBottomUp,
};

// A scroll view that shows the rows of a data source, one cell each, and holds cells only for the rows in
// sight: a row that scrolls out of the view gives its cell back to a queue (dequeueCell) from which the data
// source takes the cells of the rows that come in. The queue keeps no more cells than the table ever used at
// once, so a data source that makes new cells all the time does not fill memory either. Vertical tables fill
// bottom-up unless told top-down (row 0 at the top).
//
// reloadData gives back only the cells in use: other nodes a caller added to the container stay. A row asked for
// again in the same reload takes a cell back in place, still in the scene with its actions; the cells no row
// takes back leave the container as cells out of sight do. The first reload (and one after a change of
// direction) shows the start of the rows; later ones keep the offset.
// A press on a row highlights it; a release inside the table without a move reports the row touched (after the
// unhighlight); a move, a cancel or the row's cell being given back only unhighlights it.
class CCTableView : public CCScrollView, public CCScrollViewDelegate {
public:
    CCTableView() = default;
    ~CCTableView() override;

    static CCTableView* create(CCTableViewDataSource* dataSource, CCSize size);
    static CCTableView* create(CCTableViewDataSource* dataSource, CCSize size, CCNode* container);
    bool initWithViewSize(CCSize size, CCNode* container = nullptr) override;

    CCTableViewDataSource* getDataSource() const { return m_pDataSource; }
    void setDataSource(CCTableViewDataSource* source) { m_pDataSource = source; }
    CCTableViewDelegate* getDelegate() const { return m_pTableViewDelegate; }
    void setDelegate(CCTableViewDelegate* pDelegate) { m_pTableViewDelegate = pDelegate; }
    void setVerticalFillOrder(CCTableViewVerticalFillOrder order);
    CCTableViewVerticalFillOrder getVerticalFillOrder() const { return m_eVordering; }

    // Gives back every cell in use, asks the data source for the row sizes and fills the view again.
    void reloadData();
    // Asks the data source for the row's cell again, when the row is in range.
    void updateCellAtIndex(unsigned int idx);
    // The cell in use for the row, or null (also for rows out of sight).
    CCTableViewCell* cellAtIndex(unsigned int idx);
    // A cell from the queue (autoreleased), or null.
    CCTableViewCell* dequeueCell();

    void scrollViewDidScroll(CCScrollView* view) override;
    void scrollViewDidZoom(CCScrollView* view) override;

    bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

protected:
    // The row under a point in the container's space: points before the first row give row 0, points past the
    // last row (or a table without rows) CC_INVALID_INDEX. A point on the edge between two rows belongs to the
    // later one, the far edge of the last row to that row.
    unsigned int _indexFromOffset(CCPoint offset);
    // The lower-left corner of the row's cell in the container.
    CCPoint _offsetFromIndex(unsigned int index);
    void _updateCellPositions();
    void _updateContentSize();
    // Gives the cell back to the queue. With keptAttached (a count of the cells so kept, advanced here) a
    // queued cell stays in the container, ahead of the others in the queue; reloadData detaches what no row
    // took back.
    void _moveCellOutOfSight(CCTableViewCell* cell, unsigned int* keptAttached = nullptr);
    // The span of the container the view shows, along the direction of the rows.
    void visibleSpan(float* lo, float* hi);
    // The rows overlapping [lo, hi), if any.
    bool visibleRows(float lo, float hi, size_t* first, size_t* last) const;
    // With any, the cells outside rows first..last; without, every cell.
    void moveHiddenCellsOutOfSight(bool any, size_t first, size_t last);
    void fillRows(size_t first, size_t last);
    // updateCellAtIndex with the data source's count already asked for.
    void fillCellAtIndex(unsigned int idx, unsigned int count);
    void _setIndexForCell(unsigned int index, CCTableViewCell* cell);
    void _addCellIfNecessary(CCTableViewCell* cell);
    // Along the direction of the rows, from the start of row 0.
    float axisPosition(CCPoint point);
    void releaseTouchedCell(bool unhighlight);
    bool inUse(unsigned int idx) const { return idx < m_indices.size() && m_indices[idx]; }
    void markInUse(unsigned int idx, bool used);

    CCTableViewDataSource* m_pDataSource = nullptr;
    CCTableViewDelegate* m_pTableViewDelegate = nullptr;
    CCTableViewVerticalFillOrder m_eVordering = kCCTableViewFillBottomUp;
    CCArray* m_pCellsUsed = nullptr;   // in ascending index
    CCArray* m_pCellsFreed = nullptr;  // the queue
    // Whether a row has a cell in use, by row: a reload marks every row again, without a node per row.
    std::vector<bool> m_indices;
    std::vector<float> m_vCellsPositions;  // row starts along the axis, and the total at the end
    CCTableViewCell* m_pTouchedCell = nullptr;  // retained
    CCScrollViewDirection m_eOldDirection = kCCScrollViewDirectionNone;
    unsigned int m_uPeakCellsUsed = 0;
    bool m_bUpdatingCells = false;
};

} // namespace extension
} // namespace cocos2d
