/*
 * Lays out a strip with a backdrop and a vertical separator, and claims presses that land inside
 * its bounds. The sprites are created by the first setContentSize and just rescaled and moved by
 * later ones, so a size must be set before the bar shows anything.
 */
#include "CIBar.h"

#include "CITouchPriority.h"
#include "WidgetImages.h"

#include <algorithm>

using namespace cocos2d;

CIBar::CIBar()
{
    // A bar mostly stays as it is while the canvas under it changes.
    setRetainsDrawing(true);
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kCIPriorityBar);
}

CIBar::~CIBar()
{
    removeAllChildren();
}

void CIBar::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    const float w = size.width, h = size.height;
    if (!m_bPicturesMade) {
        // Set even when an image is missing, so a sprite that could not be made is not tried again
        // on later layouts.
        m_bPicturesMade = true;
        m_pBackground = widgetSprite("property_bg.png");
        if (m_pBackground)
            addChild(m_pBackground, 0);
        m_pSeparator = widgetSprite("property_separator.png");
        if (m_pSeparator)
            addChild(m_pSeparator, 0);
    }
    if (m_pBackground) {
        widgetScaleTo(m_pBackground, w, h + 3.f);
        m_pBackground->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
    if (m_pSeparator) {
        const float imageHeight = m_pSeparator->getContentSize().height;
        // At a height of 50 the separator is 40 tall and centred at 28, so it spans 8 to 48. The
        // max keeps a bar lower than 10 from giving a negative scale, which would flip the
        // picture.
        m_pSeparator->setScaleY(imageHeight > 0.f ? std::max(0.f, h - 10.f) / imageHeight : 1.f);
        m_pSeparator->setPosition(CCPoint(getFirstSeparatorPositionX(), h / 2.f + 3.f));
    }
}

CCRect CIBar::rect()
{
    return CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
}

bool CIBar::containsTouchLocation(CCTouch* touch)
{
    return rect().containsPoint(convertTouchToNodeSpace(touch));
}

bool CIBar::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    return containsTouchLocation(touch);
}
