#pragma once
// What the brush and eraser bars lay out and look up alike: the tool's icon, the separator before the sliders,
// the preview buttons and the tint of the one in use.
#include "cocos2d.h"
#include "extensions/CCControlButton.h"

#include <vector>

namespace brushbar {

// Previews are pictures: shown whole, scaled, never cut into nine slices.
cocos2d::CCRect wholeImage(const cocos2d::CCSize& size);
void tint(cocos2d::extension::CCControlButton* button, const cocos2d::ccColor3B& colour);
cocos2d::extension::CCControlButton* buttonWithTag(const std::vector<cocos2d::extension::CCControlButton*>& buttons,
                                                   int tag);
// The tag of the button in use: current when a button has it, else the first button's; that button is tinted.
int tintCurrent(const std::vector<cocos2d::extension::CCControlButton*>& buttons, int current);
// Makes the sprite on the first call (a missing picture leaves it null) and places it.
void placeIcon(cocos2d::CCNode* bar, cocos2d::CCSprite*& icon, const char* image, const cocos2d::CCPoint& at);
// The separator, made on the first call, stands as high as the bar less a margin.
void placeSeparator(cocos2d::CCNode* bar, cocos2d::CCSprite*& separator, float barHeight, const cocos2d::CCPoint& at);

} // namespace brushbar
