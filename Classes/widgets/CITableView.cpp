/*
 * Adds dragging of rows to the platform's table view. ccTouchBegan decides whether a press drags a
 * row or is left to the base class, and m_dragging holds that choice for the rest of the touch.
 * During a drag a second cell for the same row floats in the container and follows the pointer,
 * while the table itself doesn't scroll. The release reports both row indices to the delegate,
 * which does any reordering.
 */
#include "CITableView.h"

#include "CITableViewCell.h"

using namespace cocos2d;
using namespace cocos2d::extension;

CITableView* CITableView::create(CITableViewDataSource* dataSource, CCSize viewSize)
{
    return create(dataSource, viewSize, nullptr);
}

CITableView* CITableView::create(CITableViewDataSource* dataSource, CCSize viewSize, CCNode* container)
{
    CITableView* table = new CITableView();
    table->initWithViewSize(viewSize, container);
    // The source must be set before the two updates, which ask it for the rows; the content size
    // is then worked out from the cell positions.
    table->setDataSource(dataSource);
    table->_updateCellPositions();
    table->_updateContentSize();
    return table;
}

void CITableView::setDataSource(CITableViewDataSource* source)
{
    m_dataSource = source;
    CCTableView::setDataSource(source);
}

void CITableView::setDelegate(CITableViewDelegate* delegate)
{
    m_delegate = delegate;
    CCTableView::setDelegate(delegate);
}

CCRect CITableView::rect() const
{
    return CCRect(0, 0, getViewSize().width, getViewSize().height);
}

bool CITableView::containsTouchLocation(CCTouch* touch)
{
    return rect().containsPoint(convertTouchToNodeSpace(touch));
}

bool CITableView::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    if (!isVisible() || !containsTouchLocation(touch))
        return false;
    m_dragging = false;
    m_floating = nullptr;
    // Measured in the container's space, so the scroll offset is already counted in.
    const unsigned idx = _indexFromOffset(getContainer()->convertTouchToNodeSpace(touch));
    CCTableViewCell* pressed = nullptr;
    if (idx != CC_INVALID_INDEX) {
        pressed = cellAtIndex(idx);
        if (!pressed)
            return false;
        CITableViewCell* cell = dynamic_cast<CITableViewCell*>(pressed);
        m_dragging = cell && cell->cellBeDraged(touch);
    }
    if (!m_dragging)
        return CCTableView::ccTouchBegan(touch, event);

    // The source has to hand out a cell without a parent, since it is added to the container
    // below. Without one, the touch falls back to ordinary scrolling.
    m_floating = m_dataSource ? m_dataSource->tableCellAtIndex(this, idx) : nullptr;
    if (!m_floating) {
        m_dragging = false;
        return CCTableView::ccTouchBegan(touch, event);
    }
    m_floating->setPosition(pressed->getPosition());
    getContainer()->addChild(m_floating, 1);
    m_currentPoint = m_previousPoint = convertTouchToNodeSpace(touch);
    m_fromIndex = int(idx);
    return true;
}

void CITableView::followVertically(CCTouch* touch)
{
    m_currentPoint = convertTouchToNodeSpace(touch);
    if (m_floating) {
        const CCPoint at = m_floating->getPosition();
        // Only the vertical change counts: a pointer going from 120 to 135 lifts a copy at 300 to
        // 315, and x stays.
        m_floating->setPosition(CCPoint(at.x, at.y + (m_currentPoint.y - m_previousPoint.y)));
    }
    m_previousPoint = m_currentPoint;
}

void CITableView::dropFloating()
{
    if (m_floating)
        m_floating->removeFromParentAndCleanup(true);
    m_floating = nullptr;
    m_dragging = false;
}

void CITableView::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    if (!m_dragging) {
        CCTableView::ccTouchMoved(touch, event);
        return;
    }
    followVertically(touch);
}

void CITableView::ccTouchEnded(CCTouch* touch, CCEvent* event)
{
    if (!m_dragging) {
        CCTableView::ccTouchEnded(touch, event);
        return;
    }
    followVertically(touch);
    const unsigned idx = _indexFromOffset(getContainer()->convertTouchToNodeSpace(touch));
    // A release beyond the rows is reported as -1; a release on the starting row gives two equal
    // indices. The delegate must cope with both.
    m_toIndex = idx == CC_INVALID_INDEX ? -1 : int(idx);
    // The delegate may reload the table; the copy stays in the container until it is taken out here.
    retain();
    if (m_delegate)
        m_delegate->tableCellMoved(m_fromIndex, m_toIndex);
    dropFloating();
    // May delete the table if the delegate gave up its last other reference, so no member may be
    // used after this.
    release();
}

void CITableView::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    if (!m_dragging) {
        CCTableView::ccTouchCancelled(touch, event);
        return;
    }
    // The delegate hears nothing, so a cancelled drag leaves the rows in their order.
    dropFloating();
}
