#pragma once
// Image loading shared by the widget kit. A picture that is missing or unreadable is named in the log by the
// texture cache when it is first asked for; later requests (other widgets, later layouts) give null at once
// without trying again, until the resource search paths change. Widgets lay themselves out without the
// pictures they did not get.
#include "cocos2d.h"
#include "extensions/CCScale9Sprite.h"

#include <functional>

// The picture's texture, or null.
cocos2d::CCTexture2D* widgetTexture(const char* file);

// A sprite of the whole picture, autoreleased, or null.
cocos2d::CCSprite* widgetSprite(const char* file);

// The cap insets of a nine-slice image from its size; a zero rectangle means the platform's middle third.
using WidgetCapInsets = std::function<cocos2d::CCRect(const cocos2d::CCSize& imageSize)>;

// Cap insets covering the whole image, so the picture stretches as one piece to any size: for pictures shown
// whole (tool buttons, background cells, thumbnails).
cocos2d::CCRect widgetWholeImage(const cocos2d::CCSize& imageSize);

// A nine-slice sprite of the whole image, autoreleased; null when the image cannot be loaded.
cocos2d::extension::CCScale9Sprite* widgetNineSlice(const char* file, const WidgetCapInsets& insets = nullptr);

// The same, or an empty nine-slice (it draws nothing but keeps the size it is given) when the image cannot be
// loaded, for controls that must keep taking presses without their picture.
cocos2d::extension::CCScale9Sprite* widgetNineSliceOrEmpty(const char* file,
                                                           const WidgetCapInsets& insets = nullptr);

// A nine-slice of the whole picture made from a copy of it smoothly scaled to the size it is always shown at
// (a background cell's 60 x 60 of a large picture), or an empty nine-slice when it cannot be loaded.
cocos2d::extension::CCScale9Sprite* widgetPictureShownAt(const char* file, const cocos2d::CCSize& size);

// Sets a sprite's scale so that it is drawn at the size; an axis of an empty picture keeps scale 1.
void widgetScaleTo(cocos2d::CCNode* sprite, float width, float height);
