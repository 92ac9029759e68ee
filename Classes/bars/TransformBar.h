#pragma once
// The transform tool's bar: a rotation angle typed in an edit box or set with a slider from 0 to 360 degrees,
// previewed on the canvas view's controller, and two buttons that apply the transform to the layer or drop it.
// The typed angle is read with the C locale whatever the user's, and must be a finite number as a whole.
#include "CIBar.h"
#include "extensions/CCControlButton.h"
#include "extensions/CCControlSlider.h"
#include "extensions/CCEditBox.h"

#include <string>

class DrawView;

class TransformBar : public CIBar, public cocos2d::extension::CCEditBoxDelegate {
public:
    TransformBar();
    ~TransformBar() override;

    void SetView(DrawView* drawView) { m_pDrawView = drawView; }
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float width, float height);
    // The edit box follows, and is placed again so its text field does too.
    void setVisible(bool visible) override;

    void sliderValueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void applyTransform(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void cancelTransform(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Observer of "notificationSetTransformBar": back to 0 degrees.
    void setUIValue(cocos2d::CCObject* sender = nullptr);
    void showTransfromController(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    void editBoxEditingDidBegin(cocos2d::extension::CCEditBox* editBox) override;
    void editBoxEditingDidEnd(cocos2d::extension::CCEditBox* editBox) override;
    void editBoxTextChanged(cocos2d::extension::CCEditBox* editBox, const std::string& text) override;
    void editBoxReturn(cocos2d::extension::CCEditBox* editBox) override;

    // The whole text as a finite decimal number in the C locale (blanks around it allowed); false otherwise.
    static bool readAngle(const std::string& text, float* angle);

    cocos2d::extension::CCControlSlider* getSlider() const { return m_pSlider; }
    cocos2d::extension::CCEditBox* getEditBox() const { return m_pEditBox; }
    cocos2d::extension::CCControlButton* getApplyButton() const { return m_pApply; }
    cocos2d::extension::CCControlButton* getCancelButton() const { return m_pCancel; }

private:
    void makeControls(float height);
    void restartController();

    DrawView* m_pDrawView = nullptr;
    bool m_bShowController = false;
    cocos2d::extension::CCControlSlider* m_pSlider = nullptr;
    cocos2d::extension::CCEditBox* m_pEditBox = nullptr;
    cocos2d::extension::CCControlButton* m_pApply = nullptr;
    cocos2d::extension::CCControlButton* m_pCancel = nullptr;
    cocos2d::CCSprite* m_pIcon = nullptr;
    cocos2d::CCLabelTTF* m_pLabel = nullptr;
    // While the user types, the slider's echo leaves the text alone.
    bool m_bEditing = false;
};
