#pragma once
// The platform's table view with rows the user reorders by dragging: a press on a row's handle lifts a floating
// copy of the row that follows the pointer vertically, and the release tells the delegate which row went where.
// The table itself reorders nothing; every other press scrolls and selects as in the platform's table.
#include "cocos2d.h"
#include "extensions/CCTableView.h"
#include "extensions/CCTableViewCell.h"

class CITableViewDataSource : public cocos2d::extension::CCTableViewDataSource {};

class CITableViewDelegate : public cocos2d::extension::CCTableViewDelegate {
public:
    // A row was dragged from row from and dropped on row to (-1: below the last row).
    virtual void tableCellMoved(int from, int to) = 0;
};

class CITableView : public cocos2d::extension::CCTableView {
public:
    // Not autoreleased: the caller holds one reference.
    static CITableView* create(CITableViewDataSource* dataSource, cocos2d::CCSize viewSize);
    static CITableView* create(CITableViewDataSource* dataSource, cocos2d::CCSize viewSize,
                               cocos2d::CCNode* container);

    void setDataSource(CITableViewDataSource* source);
    CITableViewDataSource* getDataSource() const { return m_dataSource; }
    void setDelegate(CITableViewDelegate* delegate);
    CITableViewDelegate* getDelegate() const { return m_delegate; }

    cocos2d::CCRect rect() const;
    bool containsTouchLocation(cocos2d::CCTouch* touch);

    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    bool isDragging() const { return m_dragging; }
    cocos2d::extension::CCTableViewCell* floatingCopy() const { return m_floating; }

private:
    void followVertically(cocos2d::CCTouch* touch);
    void dropFloating();

    CITableViewDataSource* m_dataSource = nullptr;
    CITableViewDelegate* m_delegate = nullptr;
    int m_fromIndex = 0;
    int m_toIndex = 0;
    bool m_dragging = false;
    cocos2d::extension::CCTableViewCell* m_floating = nullptr;
    cocos2d::CCPoint m_currentPoint;
    cocos2d::CCPoint m_previousPoint;
};
