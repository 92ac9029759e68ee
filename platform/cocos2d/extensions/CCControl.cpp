/*
 * Keeps the state flags of a pressable widget and delivers its events to registered targets. Each
 * flag setter stores its value and then calls needsLayout, where a subclass redraws itself from
 * getState. Registrations live in a table keyed by single event bit, and sending walks the
 * requested bits and calls the matching targets. The entries are shared with the copy a running
 * send works on, so targets may be added or removed from inside an action.
 */
#include "CCControl.h"

#include "CCArray.h"
#include "CCDirector.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"

#include <algorithm>

namespace cocos2d {
namespace extension {

CCControl::CCControl()
{
    // The dispatcher serves lower numbers first, so targeted handlers at 0 or below see a touch
    // before a control does.
    m_nTouchPriority = 1;
}

CCControl::~CCControl() = default;

bool CCControl::init()
{
    if (!CCLayer::init())
        return false;
    // Touches arrive singly through the ccTouch methods, matching the targeted registration in
    // registerWithTouchDispatcher.
    setTouchMode(kCCTouchesOneByOne);
    // Controls are placed by their anchor point, unlike plain layers.
    ignoreAnchorPointForPosition(false);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    return true;
}

CCControl* CCControl::create()
{
    CCControl* control = new CCControl();
    if (!control->init()) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

void CCControl::setEnabled(bool bEnabled)
{
    m_bEnabled = bEnabled;
    needsLayout();
}

void CCControl::setSelected(bool bSelected)
{
    m_bSelected = bSelected;
    needsLayout();
}

void CCControl::setHighlighted(bool bHighlighted)
{
    m_bHighlighted = bHighlighted;
    needsLayout();
}

// The order of the tests decides when several flags are set: a disabled control that is also
// highlighted reports disabled.
CCControlState CCControl::getState() const
{
    if (!m_bEnabled)
        return CCControlStateDisabled;
    if (m_bHighlighted)
        return CCControlStateHighlighted;
    if (m_bSelected)
        return CCControlStateSelected;
    return CCControlStateNormal;
}

bool CCControl::hasVisibleParents() const
{
    // The walk starts at the parent, so the control's own visibility is not covered and callers
    // test it separately; without a parent the answer is true.
    for (const CCNode* n = getParent(); n; n = n->getParent()) {
        if (!n->isVisible())
            return false;
    }
    return true;
}

void CCControl::sendActionsForControlEvents(CCControlEvent controlEvents)
{
    // A handler may drop the last reference to this control (a bar rebuilding its children, say).
    retain();
    for (int i = 0; i < CCControlEventTotalNumber; ++i) {
        // Tests one bit per pass: a mask of 33 matches at i = 0 (1, touch-down) and i = 5 (32,
        // touch-up-inside).
        const CCControlEvent event = 1u << i;
        if (!(controlEvents & event))
            continue;
        auto it = m_dispatchTable.find(event);
        if (it == m_dispatchTable.end())
            continue;
        // An action may change the list it was called from, which would invalidate the iteration,
        // so the loop runs on a copy. A target added meanwhile for this event waits for the next
        // send.
        const std::vector<std::shared_ptr<Invocation>> snapshot = it->second;
        for (const auto& invocation : snapshot) {
            // The copy still holds entries erased from the table; the shared flag is what keeps
            // them from being called.
            if (!invocation->removed)
                (invocation->target->*invocation->action)(this, event);
        }
    }
    // This may destroy the control, so no member may be used after it.
    release();
}

void CCControl::addTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                    CCControlEvent controlEvents)
{
    if (!target || !action)
        return;
    for (int i = 0; i < CCControlEventTotalNumber; ++i) {
        const CCControlEvent event = 1u << i;
        if (!(controlEvents & event))
            continue;
        std::vector<std::shared_ptr<Invocation>>& list = m_dispatchTable[event];
        const bool known = std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<Invocation>& inv) {
            return inv->target == target && inv->action == action;
        });
        // A pair removed and added again gets a fresh entry, so the old one stays marked as
        // removed in a send still running.
        if (!known)
            list.push_back(std::make_shared<Invocation>(Invocation{target, action, false}));
    }
}

void CCControl::removeTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                       CCControlEvent controlEvents)
{
    for (int i = 0; i < CCControlEventTotalNumber; ++i) {
        const CCControlEvent event = 1u << i;
        if (!(controlEvents & event))
            continue;
        auto it = m_dispatchTable.find(event);
        if (it == m_dispatchTable.end())
            continue;
        std::vector<std::shared_ptr<Invocation>>& list = it->second;
        for (auto inv = list.begin(); inv != list.end();) {
            // With a null target the action is not looked at, so every entry of the event matches.
            const bool match = !target || ((*inv)->target == target && (!action || (*inv)->action == action));
            if (match) {
                (*inv)->removed = true;
                inv = list.erase(inv);
            } else {
                ++inv;
            }
        }
    }
}

CCPoint CCControl::getTouchLocation(CCTouch* touch)
{
    return convertToNodeSpace(touch->getLocation());
}

bool CCControl::isTouchInside(CCTouch* touch)
{
    // boundingBox is in the parent's space, so the touch has to be converted there, not to the
    // control's own space as in getTouchLocation.
    const CCPoint location = m_pParent ? m_pParent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    return boundingBox().containsPoint(location);
}

void CCControl::registerWithTouchDispatcher()
{
    // The last argument makes the control swallow the touches it claims, hiding them from later
    // handlers.
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, true);
}

// A control's look is its children's: colour and opacity go to every child that has them.
void CCControl::forEachColouredChild(const std::function<void(CCRGBAProtocol*)>& apply)
{
    CCObject* child = nullptr;
    CCARRAY_FOREACH(m_pChildren, child)
    {
        // Children without the colour interface give null here and are skipped.
        if (CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(child))
            apply(rgba);
    }
}

void CCControl::setColor(const ccColor3B& color)
{
    // Stored for getColor as well as passed on; only children present at this call are reached.
    m_tColor = color;
    forEachColouredChild([&](CCRGBAProtocol* rgba) { rgba->setColor(color); });
}

void CCControl::setOpacity(GLubyte opacity)
{
    m_cOpacity = opacity;
    forEachColouredChild([&](CCRGBAProtocol* rgba) { rgba->setOpacity(opacity); });
}

void CCControl::setOpacityModifyRGB(bool bOpacityModifyRGB)
{
    m_bOpacityModifyRGB = bOpacityModifyRGB;
    forEachColouredChild([&](CCRGBAProtocol* rgba) { rgba->setOpacityModifyRGB(bOpacityModifyRGB); });
}

} // namespace extension
} // namespace cocos2d
