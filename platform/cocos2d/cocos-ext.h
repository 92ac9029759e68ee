#pragma once
// The widgets built on the scene graph (namespace cocos2d::extension). CCControlUtils.h (the RGBA and HSV
// structs) is left out: those short names would clash with code that brings the namespace in.
#include "cocos2d.h"
#include "extensions/CCControl.h"
#include "extensions/CCControlButton.h"
#include "extensions/CCControlSlider.h"
#include "extensions/CCControlSwitch.h"
#include "extensions/CCEditBox.h"
#include "extensions/CCScale9Sprite.h"
#include "extensions/CCScrollView.h"
#include "extensions/CCTableView.h"
#include "extensions/CCTableViewCell.h"
