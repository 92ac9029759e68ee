#include "TextCaret.h"

using namespace cocos2d;

CCSprite* TextCaret::place(CCNode* host, CCPoint point)
{
    if (!host)
        return nullptr;
    remove(host);
    CCSprite* caret = CCSprite::create(kImage);
    // Without its image the caret still marks where the text will begin: typing must not depend on a picture.
    if (!caret)
        caret = CCSprite::create();
    if (!caret)
        return nullptr;
    caret->setAnchorPoint(CCPoint(0, 0));
    caret->setPosition(point);
    host->addChild(caret, 0, kTag);
    caret->runAction(CCRepeatForever::create(CCBlink::create(kBlinkSeconds, 1)));
    return caret;
}

void TextCaret::remove(CCNode* host)
{
    if (host && host->getChildByTag(kTag))
        host->removeChildByTag(kTag, true);
}

CCSprite* TextCaret::find(CCNode* host)
{
    return host ? dynamic_cast<CCSprite*>(host->getChildByTag(kTag)) : nullptr;
}
