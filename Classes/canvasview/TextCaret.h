#pragma once
// The text tool's caret: a thin sprite blinking once a second at the point where a new text layer will begin.
// It lives as the child tagged kTag of the node that shows it, so the node holds no state of its own for it and
// a second caret always replaces the first.
#include "cocos2d.h"

class TextCaret {
public:
    static constexpr int kTag = 1000;
    static constexpr const char* kImage = "text_spacing.png";
    static constexpr float kBlinkSeconds = 1.0f;

    // Removes host's caret, then places a new one with its lower-left corner at point (host's node space).
    static cocos2d::CCSprite* place(cocos2d::CCNode* host, cocos2d::CCPoint point);
    // Removes host's caret (with cleanup); nothing when there is none.
    static void remove(cocos2d::CCNode* host);
    // The caret host shows, or null.
    static cocos2d::CCSprite* find(cocos2d::CCNode* host);
};
