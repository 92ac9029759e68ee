/*
 * Loads pictures through the texture cache and wraps them as plain or nine-slice sprites. Every
 * loader goes through loadOnce, which remembers the files that failed, so a missing picture costs
 * one attempt until the search paths change. Callers that cannot do without a node get an empty
 * nine-slice instead of null.
 */
#include "WidgetImages.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// A texture the load gives, or null without trying again for a file that failed under the same search paths.
CCTexture2D* loadOnce(const char* file, const std::function<CCTexture2D*()>& load)
{
    static std::set<std::string> failed;
    static std::vector<std::string> failedUnder;  // the search paths the failures were found with
    const std::vector<std::string>& paths = CCFileUtils::sharedFileUtils()->getSearchPaths();
    if (paths != failedUnder) {
        failed.clear();
        failedUnder = paths;
    }
    // Failures are kept by file name alone, so one met in widgetPictureShownAt also stops
    // widgetTexture from trying that file, and the reverse.
    if (!file || !*file || failed.count(file))
        return nullptr;
    CCTexture2D* texture = load();
    if (!texture)
        failed.insert(file);
    return texture;
}

} // namespace

CCTexture2D* widgetTexture(const char* file)
{
    return loadOnce(file, [file] { return CCTextureCache::sharedTextureCache()->addImage(file); });
}

CCSprite* widgetSprite(const char* file)
{
    CCTexture2D* texture = widgetTexture(file);
    return texture ? CCSprite::createWithTexture(texture) : nullptr;
}

CCRect widgetWholeImage(const CCSize& imageSize)
{
    return CCRect(0.f, 0.f, imageSize.width, imageSize.height);
}

CCScale9Sprite* widgetNineSlice(const char* file, const WidgetCapInsets& insets)
{
    CCTexture2D* texture = widgetTexture(file);
    if (!texture)
        return nullptr;
    const CCSize size = texture->getContentSize();
    CCScale9Sprite* sprite = new CCScale9Sprite();
    if (!sprite->initWithTexture(texture, CCRectZero, insets ? insets(size) : CCRectZero)) {
        // Not yet autoreleased, the sprite has no other owner and can be deleted directly.
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CCScale9Sprite* widgetPictureShownAt(const char* file, const CCSize& size)
{
    const long w = std::lround(size.width), h = std::lround(size.height);
    CCTexture2D* texture = nullptr;
    // A size that rounds to zero on either axis skips the load, so the file is not recorded as
    // failed; 59.6 x 60.4 asks for 60 x 60.
    if (w > 0 && h > 0)
        texture = loadOnce(file, [&] {
            return CCTextureCache::sharedTextureCache()->addImageShownAt(file, unsigned(w), unsigned(h));
        });
    CCScale9Sprite* sprite = new CCScale9Sprite();
    if (!texture || !sprite->initWithTexture(texture, CCRectZero, widgetWholeImage(texture->getContentSize()))) {
        delete sprite;
        return CCScale9Sprite::create();
    }
    sprite->autorelease();
    return sprite;
}

CCScale9Sprite* widgetNineSliceOrEmpty(const char* file, const WidgetCapInsets& insets)
{
    if (CCScale9Sprite* sprite = widgetNineSlice(file, insets))
        return sprite;
    return CCScale9Sprite::create();
}

void widgetScaleTo(CCNode* sprite, float width, float height)
{
    if (!sprite)
        return;
    const CCSize size = sprite->getContentSize();
    // Each axis is scaled by itself, without keeping proportions: a 200 x 100 picture shown at 50
    // x 50 gets 0.25 and 0.5.
    sprite->setScaleX(size.width > 0.f ? width / size.width : 1.f);
    sprite->setScaleY(size.height > 0.f ? height / size.height : 1.f);
}
