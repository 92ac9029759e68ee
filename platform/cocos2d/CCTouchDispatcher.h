#pragma once
#include "CCObject.h"
#include "EGLTouchDelegate.h"

#include <memory>
#include <vector>

namespace cocos2d {

class CCTouch;
class CCTouchDelegate;

enum {
    CCTOUCHBEGAN,
    CCTOUCHMOVED,
    CCTOUCHENDED,
    CCTOUCHCANCELLED,
    ccTouchMax,
};

// Hands each touch first to the targeted handlers in ascending priority (among equal priorities the one
// registered last comes first). A handler that claims the touch in ccTouchBegan receives its moves and end; if it
// swallows, no later handler sees the touch at all. Standard handlers then receive, all at once, the touches no
// swallowing handler claimed. Handlers added, removed or moved to another priority while a dispatch runs take effect, in
// the order they were asked for, when it has finished.
class CCTouchDispatcher : public CCObject, public EGLTouchDelegate {
public:
    CCTouchDispatcher();
    ~CCTouchDispatcher() override;
    bool init() { return true; }

    bool isDispatchEvents() const { return m_bDispatchEvents; }
    void setDispatchEvents(bool dispatchEvents) { m_bDispatchEvents = dispatchEvents; }

    // A delegate already in the list it is added to is left as it is.
    void addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority);
    void addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches);
    void removeDelegate(CCTouchDelegate* pDelegate);
    void removeAllDelegates();
    // Moves a registered delegate to the new priority as a new registration would place it (first among its new
    // equals); the touches it has claimed stay its own.
    void setPriority(int nPriority, CCTouchDelegate* pDelegate);

    void touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex);

    void touchesBegan(CCSet* touches, CCEvent* pEvent) override;
    void touchesMoved(CCSet* touches, CCEvent* pEvent) override;
    void touchesEnded(CCSet* touches, CCEvent* pEvent) override;
    void touchesCancelled(CCSet* touches, CCEvent* pEvent) override;

private:
    struct Handler;
    struct Operation;

    void apply(Operation& op);
    void applyPending();
    void forceAdd(std::vector<std::shared_ptr<Handler>>& list, const Operation& op);
    void forceRemove(CCTouchDelegate* pDelegate);
    void forceRemoveAll();
    void reprioritize(CCTouchDelegate* pDelegate, int nPriority);
    void perform(Operation op);
    void dispatchTargeted(CCTouch* touch, CCSet* standardTouches, CCEvent* pEvent, unsigned int uIndex);
    static bool offerToHandler(Handler& h, CCTouch* touch, CCEvent* pEvent, unsigned int uIndex);
    void rememberSwallowed(CCTouch* touch);
    void forgetSwallowed(CCTouch* touch);
    void dispatchStandard(CCSet* standardTouches, CCEvent* pEvent, unsigned int uIndex);

    bool m_bDispatchEvents = true;
    int m_nLocked = 0;
    std::vector<std::shared_ptr<Handler>> m_targetedHandlers;
    std::vector<std::shared_ptr<Handler>> m_standardHandlers;
    std::vector<Operation> m_pending;
    // Touches claimed by a swallowing handler: they stay hidden from later handlers until they end, even when
    // the claiming handler has gone away in the meantime.
    std::vector<CCTouch*> m_swallowedTouches;
};

} // namespace cocos2d
