#pragma once
#include "CCValueBox.h"

namespace cocos2d {

using CCFloat = CCValueBox<float>;

} // namespace cocos2d
