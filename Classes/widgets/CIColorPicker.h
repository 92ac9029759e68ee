#pragma once
// The colour wheel: a hue and saturation disc with a cursor, and a vertical brightness slider beside it. The
// colour is kept as hue (degrees), saturation and value, and every change reaches the delegate as integer RGB.
#include "cocos2d.h"
#include "extensions/CCControl.h"

class CIControlSlider;

class CIColorPickerDelegate {
public:
    // 0..255 each.
    virtual void colorPickerValueChanged(int r, int g, int b) = 0;
};

class CIColorPicker : public cocos2d::CCLayer {
public:
    // Not autoreleased: the caller holds the one reference and releases it.
    static CIColorPicker* create();
    ~CIColorPicker() override;

    bool init() override;
    void setContentSize(const cocos2d::CCSize& size) override;
    // Only presses inside the wheel's circle (its rim included) are claimed.
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // A drag that leaves the wheel leaves the cursor at its last point inside.
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    void setColorPickerDelegate(CIColorPickerDelegate* delegate) { m_pDelegate = delegate; }
    CIColorPickerDelegate* getColorPickerDelegate() const { return m_pDelegate; }
    // Channels in 0..255; a channel that is not finite leaves everything as it was.
    void setRGBColor(float r, float g, float b);
    void getRGBColor(float* r, float* g, float* b);
    void brightnessChanged(float value);
    void valueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void updateControlPicker();
    void updateSliderPosition(cocos2d::CCPoint point);
    bool checkSliderPosition(cocos2d::CCPoint point);

    double getHue() const { return m_dHue; }
    double getSaturation() const { return m_dSaturation; }
    double getBrightness() const { return m_dValue; }
    CIControlSlider* getSlider() const { return m_pSlider; }
    cocos2d::CCSprite* getWheel() const { return m_pWheel; }
    cocos2d::CCSprite* getCursor() const { return m_pCursor; }
    cocos2d::CCPoint getWheelCentre() const { return m_tWheelCentre; }
    float getWheelRadius() const { return m_fWheelRadius; }

protected:
    CIColorPicker() = default;

private:
    void makeParts();
    void tellDelegate();
    void tintSlider();

    CIColorPickerDelegate* m_pDelegate = nullptr;
    double m_dHue = 0.0;
    double m_dSaturation = 0.0;
    double m_dValue = 0.0;
    CIControlSlider* m_pSlider = nullptr;
    cocos2d::CCSprite* m_pWheel = nullptr;
    cocos2d::CCSprite* m_pCursor = nullptr;
    cocos2d::CCSprite* m_pSliderFrame = nullptr;
    bool m_bPartsMade = false;
    // Laid out with or without the wheel's picture, so presses pick colours either way.
    cocos2d::CCPoint m_tWheelCentre;
    float m_fWheelRadius = 0.f;
};
