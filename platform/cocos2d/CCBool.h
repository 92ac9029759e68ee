#pragma once
#include "CCValueBox.h"

namespace cocos2d {

using CCBool = CCValueBox<bool>;

} // namespace cocos2d
