#pragma once
// The move tool's bar: a toggle that makes the move tool pick the topmost layer under the pointer, and the active
// layer's opacity on a slider, live while it moves and recorded once when it is released.
#include "CIBar.h"
#include "extensions/CCControlButton.h"

class CCMyControlSlider;
class DrawView;

class LayerPosBar : public CIBar {
public:
    LayerPosBar();
    ~LayerPosBar() override;

    void SetView(DrawView* drawView) { m_pDrawView = drawView; }
    void setContentSize(const cocos2d::CCSize& size) override;
    // Makes the controls on the first call and places them for the height on every one.
    void initUI(float width, float height);

    void checkAutoSelectLayer(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void sliderValueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Observer of "notificationLayerPosSetLayerAlpha": the slider shows the active layer's opacity as the canvas
    // view answers it (the payload is not read).
    void refreshLayerAlpha(cocos2d::CCObject* info = nullptr);

    // The opacity a slider value stands for, and the value an opacity is shown at.
    static int alphaForValue(float value);
    static float valueForAlpha(int alpha);

    bool isAutoSelect() const { return m_bAutoSelect; }
    CCMyControlSlider* getSlider() const { return m_pSlider; }
    cocos2d::extension::CCControlButton* getAutoSelectButton() const { return m_pAutoSelect; }

private:
    void makeControls();

    DrawView* m_pDrawView = nullptr;
    CCMyControlSlider* m_pSlider = nullptr;
    bool m_bAutoSelect = false;
    cocos2d::extension::CCControlButton* m_pAutoSelect = nullptr;
    cocos2d::CCSprite* m_pIcon = nullptr;
    cocos2d::CCLabelTTF* m_pAutoLabel = nullptr;
    cocos2d::CCLabelTTF* m_pAlphaLabel = nullptr;
};
