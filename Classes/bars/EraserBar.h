#pragma once
// The eraser tool's bar: its icon, one button per eraser of the eraser list, and the radius, opacity, pressure
// and hardness sliders of the eraser in use.
#include "BrushDelegate.h"
#include "BrushSliders.h"
#include "CIBar.h"
#include "cocos2d.h"
#include "extensions/CCControlButton.h"

#include <string>
#include <vector>

class EraserBar : public CIBar {
public:
    EraserBar();
    ~EraserBar() override;

    void setContentSize(const cocos2d::CCSize& size) override;

    void setBrushDelegate(BrushDelegate* delegate) { m_pDelegate = delegate; }
    BrushDelegate* getBrushDelegate() const { return m_pDelegate; }

    void setCurrentEraser();
    void setSliderValueFromRecord();
    void selectEraser(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void sliderValueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Draws the labels of the values changed since the last frame.
    void showSliderLabels(float dt = 0.f);
    void readEraserNameFromFile(const std::string& path);

    int getCurrentIndex() const { return m_nCurrentIndex; }
    const std::vector<std::string>& getEraserNames() const { return m_vecEraserNames; }
    const std::vector<cocos2d::extension::CCControlButton*>& getEraserButtons() const { return m_vecButtons; }
    cocos2d::extension::CCControlButton* getButtonWithTag(int tag) const;
    const BrushSliders& getSliders() const { return m_sliders; }

private:
    void initUI(float height);
    // initUI's steps: the buttons made on the first layout, placed on later ones; each returns the x after the
    // last eraser's place.
    float makeEraserButtons(float x, float y, float side, float step);
    float placeEraserButtons(float x, float y, float side, float step);
    const std::string* currentName() const;

    std::vector<cocos2d::extension::CCControlButton*> m_vecButtons;
    std::vector<std::string> m_vecEraserNames;
    BrushDelegate* m_pDelegate = nullptr;
    int m_nCurrentIndex = 0;
    BrushSliders m_sliders;
    cocos2d::CCSprite* m_pIcon = nullptr;
    cocos2d::CCSprite* m_pButtonSeparator = nullptr;
};
