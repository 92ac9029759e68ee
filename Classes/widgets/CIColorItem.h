#pragma once
// One swatch of a row of custom colours: a tinted square in a one-point frame (black while active, grey
// otherwise). A press on it posts kNotificationColorItemActive with the item; the owner of the row decides which
// item is active.
#include "cocos2d.h"

extern const char* const kNotificationColorItemActive;  // "notificationColorItemActive"

class CIColorItem : public cocos2d::CCLayer {
public:
    CIColorItem();
    ~CIColorItem() override;
    CREATE_FUNC(CIColorItem)

    void setContentSize(const cocos2d::CCSize& size) override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    void setColorItemActive(bool active);
    bool isColorItemActive() const { return m_bActive; }
    // Only an active item takes the colour; an inactive one ignores the call.
    void setColorItemRGB(int r, int g, int b);
    void getColorItemRGB(int* r, int* g, int* b);

    cocos2d::CCLayerColor* getFrame() const { return m_pFrame; }
    cocos2d::CCSprite* getSwatch() const { return m_pSwatch; }

private:
    cocos2d::CCLayerColor* m_pFrame = nullptr;
    cocos2d::CCSprite* m_pSwatch = nullptr;
    bool m_bActive = false;
    int m_nR = 255;
    int m_nG = 255;
    int m_nB = 255;
    bool m_bPartsMade = false;
};
