#pragma once
#include "CCControlButton.h"
#include "CCEditBoxDelegate.h"
#include "CCEditBoxImpl.h"

#include <memory>
#include <string>

namespace cocos2d {
namespace extension {

class CCScale9Sprite;

// A text field over the scene: a button drawn as its nine-slice background, with a native field (CCEditBoxImpl,
// made by the installed factory) that follows the box's rectangle on screen and is shown only while the box is
// in the running scene and it and all its ancestors are visible. A release inside the box, or touchDownAction
// called by the program, gives the field the keyboard focus. Text set by the program is not reported to the
// delegate; what the user does is.
class CCEditBox : public CCControlButton {
public:
    CCEditBox() = default;
    ~CCEditBox() override;

    // The pressed and disabled backgrounds are optional. Null without a normal background.
    static CCEditBox* create(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg,
                             CCScale9Sprite* pPressed9SpriteBg = nullptr, CCScale9Sprite* pDisabled9SpriteBg = nullptr);
    virtual bool initWithSizeAndBackgroundSprite(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg);

    void setDelegate(CCEditBoxDelegate* pDelegate) { m_pDelegate = pDelegate; }
    CCEditBoxDelegate* getDelegate() const { return m_pDelegate; }
    // Null is ignored.
    void setText(const char* pText);
    const char* getText() const { return m_strText.c_str(); }
    void setFontSize(int fontSize);
    int getFontSize() const { return m_nFontSize; }
    void setFontColor(const ccColor3B& color);
    const ccColor3B& getFontColor() const { return m_colText; }
    void setInputMode(EditBoxInputMode inputMode);
    EditBoxInputMode getInputMode() const { return m_eInputMode; }
    void setReturnType(KeyboardReturnType returnType);
    KeyboardReturnType getReturnType() const { return m_eReturnType; }

    using CCControlButton::setPosition;
    void setPosition(const CCPoint& pos) override;
    void setVisible(bool visible) override;
    void setContentSize(const CCSize& size) override;
    void setAnchorPoint(const CCPoint& anchorPoint) override;
    void onEnter() override;
    void onExit() override;
    // Each frame while running: the field follows moves and visibility changes of the box's ancestors.
    void update(float dt) override;

    // Focus on the field, as a click on it would give.
    void touchDownAction(CCObject* sender, CCControlEvent controlEvent);

    // Reports of the native field.
    void fieldEditingDidBegin();
    void fieldTextChanged(const std::string& text);
    void fieldEditingDidEnd();
    void fieldReturn();

    CCEditBoxImpl* getImpl() const { return m_pImpl.get(); }

private:
    void syncField(bool force);

    std::unique_ptr<CCEditBoxImpl> m_pImpl;
    CCEditBoxDelegate* m_pDelegate = nullptr;
    std::string m_strText;
    int m_nFontSize = 12;
    ccColor3B m_colText = ccBLACK;
    EditBoxInputMode m_eInputMode = kEditBoxInputModeAny;
    KeyboardReturnType m_eReturnType = kKeyboardReturnTypeDefault;
    CCRect m_sentFrame;
    bool m_bSentShown = false;
    bool m_bSentOnce = false;
};

} // namespace extension
} // namespace cocos2d
