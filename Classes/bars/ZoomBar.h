#pragma once
// The canvas-zoom tool's bar: the zoom in percent, stepped through fixed levels by two buttons or set freely with
// a slider. It reaches the canvas view only by posting "notificationZoomValue" with the percentage, and goes back
// to 100 % on "notificationSetZoomBar".
#include "CIBar.h"
#include "extensions/CCControlButton.h"
#include "extensions/CCControlSlider.h"

class ZoomBar : public CIBar {
public:
    static constexpr int kMinZoom = 20;
    static constexpr int kMaxZoom = 800;

    ZoomBar();
    ~ZoomBar() override;

    void setContentSize(const cocos2d::CCSize& size) override;
    // Makes the controls on the first call and places them for the height on every one.
    void initUI(float width, float height);

    void onZoomOut(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onZoomIn(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void sliderValueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // The slider keeps the ratio within 0.2..8.0 and reports it as if moved; a ratio that is not finite is ignored.
    void setZoomRatio(float ratio);
    float getZoomRatio() const;
    // Observer of "notificationSetZoomBar": back to 100 %.
    void setUIValue(cocos2d::CCObject* sender = nullptr);
    // The level above (up) or below percent; 800 or 20 when there is none.
    static int getNextRatio(int percent, bool up);
    // The slider value for a percentage: the smallest float not below percent / 100, so that the zoom taken from
    // it (trunc of value x 100) is the whole percentage itself and not one less.
    static float ratioForPercent(double percent);
    // The ratio points percentage points away from ratio: the sum is taken in percent, without the ratio's float
    // error, so that wheel steps of 10 from 100 give 90, 80, ... and never drift to 89 or 229.
    static float ratioAfterStep(float ratio, double points);

    int getZoom() const { return m_nZoom; }
    cocos2d::CCLabelTTF* getLabel() const { return m_pLabel; }
    cocos2d::extension::CCControlSlider* getSlider() const { return m_pSlider; }
    cocos2d::extension::CCControlButton* getZoomInButton() const { return m_pZoomIn; }
    cocos2d::extension::CCControlButton* getZoomOutButton() const { return m_pZoomOut; }

private:
    void makeControls();
    void report();

    cocos2d::extension::CCControlButton* m_pZoomIn = nullptr;
    cocos2d::extension::CCControlButton* m_pZoomOut = nullptr;
    cocos2d::CCLabelTTF* m_pLabel = nullptr;
    int m_nZoom = 100;
    cocos2d::extension::CCControlSlider* m_pSlider = nullptr;
    cocos2d::CCSprite* m_pIcon = nullptr;
    cocos2d::CCSprite* m_pSeparator = nullptr;
};
