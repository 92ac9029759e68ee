#include "CCTableViewCell.h"

namespace cocos2d {
namespace extension {

void CCTableViewCell::reset()
{
    m_uIdx = CC_INVALID_INDEX;
}

} // namespace extension
} // namespace cocos2d
