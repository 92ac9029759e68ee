#pragma once
#include "CCNode.h"

namespace cocos2d {

// The root of a running tree: the size of the window, positioned by its lower-left corner.
class CCScene : public CCNode {
public:
    CCScene();
    bool init() override;
    static CCScene* create();
};

} // namespace cocos2d
