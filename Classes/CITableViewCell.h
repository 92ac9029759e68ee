#pragma once
// A table row that can carry a drag handle at its right end and a stretched background showing whether the row
// is selected, and the handle itself.
#include "cocos2d.h"
#include "extensions/CCTableViewCell.h"

#include <string>

// The grip of a row: a square picture the user presses to lift the row.
class DragArea : public cocos2d::CCNode {
public:
    static DragArea* create();
    void setContentSize(const cocos2d::CCSize& size) override;
    void setHighlight(bool on);
    cocos2d::CCRect rect() const;
    bool containsTouchLocation(cocos2d::CCTouch* touch);
    cocos2d::CCSprite* sprite() const { return m_sprite; }

private:
    void showPicture(const char* name);

    cocos2d::CCSprite* m_sprite = nullptr;
    std::string m_spriteName;
    cocos2d::CCSize m_spriteSize;
};

class CITableViewCell : public cocos2d::extension::CCTableViewCell {
public:
    static CITableViewCell* create();
    ~CITableViewCell() override;

    // On: a handle is made (once) at z 1; off: the handle goes.
    void setCellDragEnabled(bool on);
    bool isCellDragEnabled() const { return m_dragEnabled; }
    // The touch lies on the handle of a row that can be dragged.
    bool cellBeDraged(cocos2d::CCTouch* touch);
    // Places the handle 15 x 15 at the right end and stretches the background over the new size.
    void setContentSize(const cocos2d::CCSize& size) override;
    void setHighlight(bool on);
    DragArea* dragArea() const { return m_dragArea; }
    cocos2d::CCSprite* background() const { return m_background; }

private:
    void showBackground(const char* name);
    void dropHandle();

    bool m_dragEnabled = false;
    DragArea* m_dragArea = nullptr;
    cocos2d::CCSprite* m_background = nullptr;
    std::string m_backgroundName;
    cocos2d::CCSize m_backgroundSize;
};
