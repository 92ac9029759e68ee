#pragma once
#include "CCScrollViewDelegate.h"

namespace cocos2d {
namespace extension {

class CCTableView;
class CCTableViewCell;

// Told about a table view's scrolling and about presses on its rows.
class CCTableViewDelegate : public CCScrollViewDelegate {
public:
    // A press that began on the row was released inside the table without having moved.
    virtual void tableCellTouched(CCTableView* table, CCTableViewCell* cell) = 0;
    // A press began on the row.
    virtual void tableCellHighlight(CCTableView* table, CCTableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
    // That press moved, ended or was cancelled, or the row went away under it.
    virtual void tableCellUnhighlight(CCTableView* table, CCTableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
    // The row leaves use and goes back to the table's queue of reusable cells.
    virtual void tableCellWillRecycle(CCTableView* table, CCTableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
};

} // namespace extension
} // namespace cocos2d
