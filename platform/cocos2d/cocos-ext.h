#pragma once
// The widgets built on the scene graph (namespace cocos2d::extension).
#include "cocos2d.h"
#include "extensions/CCScale9Sprite.h"
