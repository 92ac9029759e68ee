#pragma once
#include "CCNode.h"
#include "ccMacros.h"

namespace cocos2d {
namespace extension {

// One row of a table view. The table sets its index while it is in use and resets it when the cell goes back
// to the table's queue of reusable cells.
class CCTableViewCell : public CCNode {
public:
    CCTableViewCell() = default;
    CREATE_FUNC(CCTableViewCell)

    unsigned int getIdx() const { return m_uIdx; }
    void setIdx(unsigned int uIdx) { m_uIdx = uIdx; }
    // The index becomes CC_INVALID_INDEX.
    virtual void reset();

private:
    unsigned int m_uIdx = CC_INVALID_INDEX;
};

} // namespace extension
} // namespace cocos2d
