#pragma once
#include "CCValueBox.h"

namespace cocos2d {

using CCInteger = CCValueBox<int>;

} // namespace cocos2d
