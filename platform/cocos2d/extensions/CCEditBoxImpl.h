#pragma once
#include "CCGeometry.h"
#include "ccTypes.h"

#include <functional>
#include <memory>
#include <string>

namespace cocos2d {
namespace extension {

class CCEditBox;

enum EditBoxInputMode {
    kEditBoxInputModeAny = 0,
    kEditBoxInputModeEmailAddr,
    kEditBoxInputModeNumeric,
    kEditBoxInputModePhoneNumber,
    kEditBoxInputModeUrl,
    kEditBoxInputModeDecimal,
    kEditBoxInputModeSingleLine,
};

enum KeyboardReturnType {
    kKeyboardReturnTypeDefault = 0,
    kKeyboardReturnTypeDone,
    kKeyboardReturnTypeSend,
    kKeyboardReturnTypeSearch,
    kKeyboardReturnTypeGo,
};

// The native text field behind an edit box: the application's shell makes one with a line edit over the GL
// view, tests make fakes, and this base, which the edit box uses when no factory is installed, has no field at
// all (the box then only keeps its text). The field reports the user's actions back through the box's
// fieldEditingDidBegin, fieldTextChanged, fieldEditingDidEnd and fieldReturn. Frames are in the GL view's points
// with the origin at its lower-left corner.
class CCEditBoxImpl {
public:
    using Factory = std::function<std::unique_ptr<CCEditBoxImpl>(CCEditBox* owner)>;

    explicit CCEditBoxImpl(CCEditBox* owner) : m_pOwner(owner) {}
    virtual ~CCEditBoxImpl() = default;
    CCEditBoxImpl(const CCEditBoxImpl&) = delete;
    CCEditBoxImpl& operator=(const CCEditBoxImpl&) = delete;

    // Shown as it is; a field reports no change for it.
    virtual void setText(const std::string& text) { (void)text; }
    virtual void setFontSize(int size) { (void)size; }
    virtual void setFontColor(const ccColor3B& color) { (void)color; }
    virtual void setInputMode(EditBoxInputMode mode) { (void)mode; }
    virtual void setReturnType(KeyboardReturnType type) { (void)type; }
    virtual void setFrame(const CCRect& frame) { (void)frame; }
    virtual void setVisible(bool visible) { (void)visible; }
    // Gives the field the keyboard focus, as a click on it would.
    virtual void openKeyboard() {}
    virtual void closeKeyboard() {}

    CCEditBox* getOwner() const { return m_pOwner; }

    // Used by edit boxes created from then on; an empty factory brings back this base.
    static void setFactory(Factory factory);
    static std::unique_ptr<CCEditBoxImpl> create(CCEditBox* owner);

private:
    CCEditBox* m_pOwner;
};

} // namespace extension
} // namespace cocos2d
