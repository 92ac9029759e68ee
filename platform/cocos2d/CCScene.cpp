/*
 * Builds a window-sized node that is positioned without regard to its centred anchor point, and
 * hands it out autoreleased, or null when init fails.
 */
#include "CCScene.h"

#include "CCDirector.h"

namespace cocos2d {

CCScene::CCScene()
{
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

bool CCScene::init()
{
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

CCScene* CCScene::create()
{
    CCScene* scene = new CCScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

} // namespace cocos2d
