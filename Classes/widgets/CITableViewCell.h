#pragma once
// A table row that can carry a drag handle at its right end and a stretched background showing whether the row
// is selected, and the handle itself.
#include "cocos2d.h"
#include "extensions/CCTableViewCell.h"

#include <string>
#include <vector>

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

// A row's picture made from RGBA pixels read elsewhere, such as a layer's thumbnail. It starts as a placeholder
// picture. Pixels are taken over without a copy; when the picture keeps its size they reach its texture only
// when it is next drawn, so a table reloaded several times between two frames uploads once.
class RowPicture : public cocos2d::CCSprite {
public:
    // Its draw is the sprite's, after an upload that tells the renderer itself what it changed.
    RowPicture() { drawsThroughRendererOnly(); }
    static RowPicture* create(const char* placeholder);

    // Shows the w x h block at column x and row y of an image stride pixels wide. pixels is swapped with the
    // buffer the picture held before, which the caller may reuse. False when no texture could be made.
    bool takePixels(std::vector<unsigned char>& pixels, int stride, int x, int y, int w, int h);
    // Taken pixels wait for the next draw.
    bool hasPendingPixels() const { return m_pending; }
    // The size of the placeholder picture (zero without one).
    const cocos2d::CCSize& placeholderSize() const { return m_placeholderSize; }

    void setTexture(cocos2d::CCTexture2D* texture) override;
    void draw() override;

private:
    bool uploadPending();

    std::vector<unsigned char> m_pixels;
    int m_stride = 0, m_x = 0, m_y = 0;
    bool m_pending = false;
    cocos2d::CCTexture2D* m_own = nullptr;  // the texture made here, while the picture shows it
    cocos2d::CCSize m_placeholderSize;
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
