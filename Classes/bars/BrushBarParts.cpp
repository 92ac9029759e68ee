/*
 * Stateless helpers for laying out a bar: the caller owns the button list and the sprite pointers,
 * and the place functions fill a null pointer once, then only move the sprite.
 */
#include "BrushBarParts.h"

#include "WidgetImages.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace brushbar {

namespace {
constexpr float kSeparatorMargin = 5.f;
} // namespace

CCRect wholeImage(const CCSize& size)
{
    return CCRect(0.f, 0.f, size.width, size.height);
}

void tint(CCControlButton* button, const ccColor3B& colour)
{
    if (button && button->getBackgroundSprite())
        button->getBackgroundSprite()->setColor(colour);
}

CCControlButton* buttonWithTag(const std::vector<CCControlButton*>& buttons, int tag)
{
    for (CCControlButton* button : buttons)
        if (button->getTag() == tag)
            return button;
    return nullptr;
}

int tintCurrent(const std::vector<CCControlButton*>& buttons, int current)
{
    // With tags 1, 2, 3 and current 9, the first button is tinted and 1 returned. An empty list
    // returns current unchanged. Other buttons keep their colour.
    if (!buttonWithTag(buttons, current) && !buttons.empty())
        current = buttons.front()->getTag();
    tint(buttonWithTag(buttons, current), ccGRAY);
    return current;
}

void placeIcon(CCNode* bar, CCSprite*& icon, const char* image, const CCPoint& at)
{
    // A missing picture leaves the pointer null, so the next layout tries again.
    if (!icon) {
        icon = widgetSprite(image);
        if (icon)
            bar->addChild(icon);
    }
    if (icon)
        icon->setPosition(at);
}

void placeSeparator(CCNode* bar, CCSprite*& separator, float barHeight, const CCPoint& at)
{
    if (!separator) {
        separator = widgetSprite("property_separator.png");
        if (separator)
            bar->addChild(separator);
    }
    if (separator) {
        const float imageHeight = separator->getContentSize().height;
        // A bar 45 high and a picture 20 high give (45 - 5) / 20 = 2; the test avoids dividing by
        // zero.
        if (imageHeight > 0.f)
            separator->setScaleY((barHeight - kSeparatorMargin) / imageHeight);
        separator->setPosition(at);
    }
}

} // namespace brushbar
