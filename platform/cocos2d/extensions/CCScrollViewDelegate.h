#pragma once

namespace cocos2d {
namespace extension {

class CCScrollView;

// Told whenever a scroll view's content moves.
class CCScrollViewDelegate {
public:
    virtual ~CCScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(CCScrollView* view) = 0;
    // Part of the interface for callers written against it; this scroll view does not zoom, so it never calls it.
    virtual void scrollViewDidZoom(CCScrollView* view) = 0;
};

} // namespace extension
} // namespace cocos2d
