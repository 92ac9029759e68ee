/*
 * Gives a node the window's size and keeps its touch registration in step with its state.
 * m_bTouchEnabled records the wish, but the dispatcher holds the layer only between entering and
 * leaving: onEnter and onExit register and withdraw it, and the setters reach the dispatcher only
 * while it is running.
 */
#include "CCLayer.h"

#include "CCDirector.h"
#include "CCTouchDispatcher.h"

namespace cocos2d {

CCLayer::CCLayer()
{
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

bool CCLayer::init()
{
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

CCLayer* CCLayer::create()
{
    CCLayer* layer = new CCLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void CCLayer::registerWithTouchDispatcher()
{
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    if (m_eTouchMode == kCCTouchesAllAtOnce)
        dispatcher->addStandardDelegate(this, 0);
    else
        dispatcher->addTargetedDelegate(this, m_nTouchPriority, true);
}

void CCLayer::setTouchEnabled(bool value)
{
    if (m_bTouchEnabled == value)
        return;
    m_bTouchEnabled = value;
    // Before entering, only the flag changes; onEnter registers the layer later.
    if (!m_bRunning)
        return;
    if (value)
        registerWithTouchDispatcher();
    else
        CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
}

void CCLayer::setTouchMode(ccTouchesMode mode)
{
    if (m_eTouchMode == mode)
        return;
    m_eTouchMode = mode;
    if (m_bTouchEnabled) {
        // setTouchEnabled returns early on an unchanged value, so switching off and on is what
        // registers the layer under the new mode.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void CCLayer::setTouchPriority(int priority)
{
    if (m_nTouchPriority == priority)
        return;
    m_nTouchPriority = priority;
    if (m_bTouchEnabled && m_bRunning)
        CCDirector::sharedDirector()->getTouchDispatcher()->setPriority(priority, this);
}

void CCLayer::onEnter()
{
    if (m_bTouchEnabled)
        registerWithTouchDispatcher();
    CCNode::onEnter();
}

void CCLayer::onExit()
{
    // The flag stays set, so entering again registers again.
    if (m_bTouchEnabled)
        CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    CCNode::onExit();
}

} // namespace cocos2d
