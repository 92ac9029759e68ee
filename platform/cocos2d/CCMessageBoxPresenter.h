#pragma once
#include <string>

namespace cocos2d {

// Shows CCMessageBox's warnings: the application's shell puts up a non-blocking warning with one "OK" on the
// main window; tests record the calls.
class CCMessageBoxPresenter {
public:
    virtual ~CCMessageBoxPresenter() = default;
    // Returns at once; the user's answer is not waited for.
    virtual void showMessageBox(const std::string& message, const std::string& title) = 0;
};

} // namespace cocos2d
