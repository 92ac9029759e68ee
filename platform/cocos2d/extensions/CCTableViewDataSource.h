#pragma once
#include "CCGeometry.h"

namespace cocos2d {
namespace extension {

class CCTableView;
class CCTableViewCell;

// Supplies a table view's rows. Cells come from tableCellAtIndex, best taken from the table's dequeueCell and
// made anew only when it has none.
class CCTableViewDataSource {
public:
    virtual ~CCTableViewDataSource() = default;
    // The size of one row; every row has the table's cell size unless overridden.
    virtual CCSize tableCellSizeForIndex(CCTableView* table, unsigned int idx)
    {
        (void)idx;
        return cellSizeForTable(table);
    }
    virtual CCSize cellSizeForTable(CCTableView* table)
    {
        (void)table;
        return CCSizeZero;
    }
    virtual CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) = 0;
    virtual unsigned int numberOfCellsInTableView(CCTableView* table) = 0;
};

} // namespace extension
} // namespace cocos2d
