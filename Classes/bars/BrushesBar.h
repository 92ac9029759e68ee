#pragma once
// The brush tool's bar: its icon, up to eight favourite brushes from the favourites file (the seventh slot's
// neighbour, the eighth, being the brush last picked in the brush selector), a replace button that opens the
// selector, and the radius, opacity, pressure and hardness sliders of the brush in use. The highlighted favourite
// can be dragged to another slot; the new order is written to the favourites file 0.9 s after the drop.
#include "BrushDelegate.h"
#include "BrushSliders.h"
#include "CIBar.h"
#include "cocos2d.h"
#include "extensions/CCControlButton.h"
#include "extensions/CCScale9Sprite.h"

#include <string>
#include <vector>

class BrushesBar : public CIBar {
public:
    static constexpr int kFavouriteSlots = 8;
    static constexpr int kReplaceSlot = 7;

    BrushesBar();
    ~BrushesBar() override;

    void setContentSize(const cocos2d::CCSize& size) override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // A new order still waiting for its write is written now: a bar that leaves the scene stops its actions.
    void onExit() override;

    void setBrushDelegate(BrushDelegate* delegate) { m_pDelegate = delegate; }
    BrushDelegate* getBrushDelegate() const { return m_pDelegate; }

    void setCurrentBrush();
    void setSliderValueFromRecord();
    void selectBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void replaceBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void refreshBrushes();
    void sliderValueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Draws the labels of the values changed since the last frame.
    void showSliderLabels(float dt = 0.f);
    // The slot the button stands at (or is moving to), or -1.
    int getButtonIndex(cocos2d::extension::CCControlButton* button);
    // The n-th visible button at the slot, or null.
    cocos2d::extension::CCControlButton* getButtonFromPos(int slot, int n);
    void DelayProcess();
    // Writes at once the order of a drop whose delayed write has not run yet, for a reader of the file now.
    void flushPendingWrites();
    void readBrushNameFromFile(const std::string& path);

    int getCurrentIndex() const { return m_nCurrentIndex; }
    const std::vector<std::string>& getFavouriteNames() const { return m_vecFavouriteNames; }
    const std::vector<cocos2d::extension::CCControlButton*>& getFavouriteButtons() const { return m_vecButtons; }
    const std::vector<cocos2d::CCPoint>& getSlotPositions() const { return m_vecSlots; }
    cocos2d::extension::CCControlButton* getButtonWithTag(int tag) const;
    cocos2d::extension::CCControlButton* getReplaceButton() const { return m_pReplaceButton; }
    const BrushSliders& getSliders() const { return m_sliders; }
    cocos2d::extension::CCScale9Sprite* getDragImage() const { return m_pDragImage; }

private:
    void initUI(float height);
    // initUI's steps: the favourites' slots and buttons from x on (returns the last slot's x), the replace
    // button.
    float makeFavouriteSlots(float x, float y, float side, float step);
    void placeReplaceButton(const cocos2d::CCPoint& at, float side);
    void removeFavouriteButtons();
    cocos2d::extension::CCControlButton* makeFavouriteButton(int index, float side, cocos2d::CCPoint at);
    void moveButtonToSlot(cocos2d::extension::CCControlButton* button, int slot, float seconds);
    void startDrag(cocos2d::extension::CCControlButton* sender);
    void dragTo(float x);
    void drop();
    const std::string* currentName() const;
    int buttonPosition(cocos2d::extension::CCControlButton* button) const;

    int m_nCurrentIndex = 0;
    int m_nDragOriginSlot = -1;
    BrushDelegate* m_pDelegate = nullptr;
    std::vector<std::string> m_vecFavouriteNames;
    std::vector<cocos2d::extension::CCControlButton*> m_vecButtons;
    std::vector<cocos2d::CCPoint> m_vecSlots;
    BrushSliders m_sliders;
    cocos2d::extension::CCScale9Sprite* m_pDragImage = nullptr;
    cocos2d::extension::CCControlButton* m_pTouchedButton = nullptr;
    int m_nDragCurrentSlot = -1;
    std::string m_strFavouritesPath;

    // The slot each button of m_vecButtons stands at or is moving to, so a move under way still counts there.
    std::vector<int> m_vecButtonSlots;
    cocos2d::extension::CCControlButton* m_pReplaceButton = nullptr;
    cocos2d::CCSprite* m_pIcon = nullptr;
    cocos2d::CCSprite* m_pButtonSeparator = nullptr;
    // Drops whose write is still to come.
    int m_nPendingWrites = 0;
};
