#pragma once
// A row of tab buttons along the top of a rectangle with one page per tab below it. Pressing a tab shows its
// page, greys its button and tells onTabChanged.
#include "cocos2d.h"
#include "extensions/CCControl.h"
#include "extensions/CCControlButton.h"

#include <vector>

// One page of a tab view. Pages are made with touch off; a page switched to one-by-one touch claims the
// presses inside it.
class CITabLayer : public cocos2d::CCLayer {
public:
    CITabLayer() = default;
    ~CITabLayer() override;
    CREATE_FUNC(CITabLayer)

    void setContentSize(const cocos2d::CCSize& size) override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    cocos2d::CCRect rect();
    bool containsTouchLocation(cocos2d::CCTouch* touch);
};

class CITabView : public cocos2d::CCLayer {
public:
    explicit CITabView(int count);
    ~CITabView() override;
    static CITabView* create(int count);

    // Tells a subclass that tab newTab is now shown; oldTab is -1 before any tab was current.
    virtual void onTabChanged(CITabView* view, int oldTab, int newTab);
    void setContentSize(const cocos2d::CCSize& size) override;

    // Nothing for an index out of range; tab 0 also becomes current (greyed), without onTabChanged.
    void setTabImage(int index, const char* file);
    // Page index, or null when out of range.
    CITabLayer* getTab(int index);
    void onSelectTab(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    int getTabCount() const { return m_nTabCount; }
    int getCurrentTab() const { return m_nCurrentTab; }
    // Button index, or null when out of range.
    cocos2d::extension::CCControlButton* getTabButton(int index);

private:
    void makeButtons();
    void makePages();

    int m_nTabCount;
    int m_nCurrentTab = -1;
    std::vector<cocos2d::extension::CCControlButton*> m_vecTabButtons;
    std::vector<CITabLayer*> m_vecTabLayers;  // each with one reference of the view's own
    cocos2d::CCSprite* m_pBackground = nullptr;
    bool m_bBackgroundMade = false;
};
