#pragma once
#include <string>

namespace cocos2d {
namespace extension {

class CCEditBox;

// Told what the user does in an edit box's text field.
class CCEditBoxDelegate {
public:
    virtual ~CCEditBoxDelegate() = default;
    // The field took the keyboard focus.
    virtual void editBoxEditingDidBegin(CCEditBox* editBox) { (void)editBox; }
    // The field lost it.
    virtual void editBoxEditingDidEnd(CCEditBox* editBox) { (void)editBox; }
    // After every change the user makes; not for text set by the program.
    virtual void editBoxTextChanged(CCEditBox* editBox, const std::string& text)
    {
        (void)editBox;
        (void)text;
    }
    // The return key was pressed.
    virtual void editBoxReturn(CCEditBox* editBox) = 0;
};

} // namespace extension
} // namespace cocos2d
