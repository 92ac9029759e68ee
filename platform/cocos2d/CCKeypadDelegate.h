#pragma once

namespace cocos2d {

// The back and menu keys of handheld devices; nothing on the desktop calls them.
class CCKeypadDelegate {
public:
    virtual ~CCKeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

} // namespace cocos2d
