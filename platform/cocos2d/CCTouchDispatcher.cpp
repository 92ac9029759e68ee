/*
 * Delivers touch events to registered handlers: targeted ones are offered one touch at a time and
 * may claim or swallow it, then standard ones get the set of touches left over. The event entry
 * points feed touches, which thins out a copy of the set before the standard handlers run. Changes
 * to the handler lists travel as an Operation through perform, which applies them at once or,
 * while a dispatch runs, queues them until the outermost one ends. Both lists stay sorted by
 * ascending priority, so lower numbers are called first.
 */
#include "CCTouchDispatcher.h"

#include "CCSet.h"
#include "CCTouch.h"
#include "CCTouchDelegate.h"

#include <algorithm>

namespace cocos2d {

// One registration, shared by pointer between a handler list and the snapshots taken for
// dispatching. It must not be copied by value, because the destructor gives back the references it
// holds.
struct CCTouchDispatcher::Handler {
    CCTouchDelegate* delegate = nullptr;
    CCObject* object = nullptr;  // the delegate's object, retained while registered
    int priority = 0;
    bool swallows = false;
    std::vector<CCTouch*> claimed;  // retained

    // A handler removed in the middle of a touch still has claims, so their references are given
    // back here.
    ~Handler()
    {
        for (CCTouch* t : claimed)
            t->release();
        CC_SAFE_RELEASE(object);
    }
    bool hasClaimed(CCTouch* t) const { return std::find(claimed.begin(), claimed.end(), t) != claimed.end(); }
    // Claims are compared by address; the reference keeps a claimed touch alive, so its address
    // cannot pass to a new touch and match by mistake.
    void claim(CCTouch* t)
    {
        if (hasClaimed(t))
            return;
        t->retain();
        claimed.push_back(t);
    }
    void unclaim(CCTouch* t)
    {
        auto it = std::find(claimed.begin(), claimed.end(), t);
        if (it == claimed.end())
            return;
        claimed.erase(it);
        t->release();
    }
};

// A requested list change. Removing and reprioritizing leave object null and use delegate just for
// comparing addresses, so nothing is called through it.
struct CCTouchDispatcher::Operation {
    enum Kind { AddStandard, AddTargeted, Remove, RemoveAll, Reprioritize } kind = RemoveAll;
    CCTouchDelegate* delegate = nullptr;
    CCObject* object = nullptr;  // retained while the operation waits
    int priority = 0;
    bool swallows = false;
};

CCTouchDispatcher::CCTouchDispatcher() = default;

CCTouchDispatcher::~CCTouchDispatcher()
{
    // Operations still waiting own a reference that apply would have released.
    for (Operation& op : m_pending)
        CC_SAFE_RELEASE(op.object);
    m_targetedHandlers.clear();
    m_standardHandlers.clear();
    for (CCTouch* t : m_swallowedTouches)
        t->release();
}

void CCTouchDispatcher::addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    if (!pDelegate)
        return;
    Operation op;
    op.kind = Operation::AddStandard;
    op.delegate = pDelegate;
    // A cast across to the handler's other base; null when the delegate is not a CCObject, and
    // then no reference is held for it.
    op.object = dynamic_cast<CCObject*>(pDelegate);
    op.priority = nPriority;
    perform(op);
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches)
{
    if (!pDelegate)
        return;
    Operation op;
    op.kind = Operation::AddTargeted;
    op.delegate = pDelegate;
    op.object = dynamic_cast<CCObject*>(pDelegate);
    op.priority = nPriority;
    op.swallows = bSwallowsTouches;
    perform(op);
}

void CCTouchDispatcher::removeDelegate(CCTouchDelegate* pDelegate)
{
    if (!pDelegate)
        return;
    Operation op;
    op.kind = Operation::Remove;
    op.delegate = pDelegate;
    perform(op);
}

void CCTouchDispatcher::removeAllDelegates()
{
    // A default Operation has the kind RemoveAll.
    perform(Operation());
}

void CCTouchDispatcher::setPriority(int nPriority, CCTouchDelegate* pDelegate)
{
    if (!pDelegate)
        return;
    Operation op;
    op.kind = Operation::Reprioritize;
    op.delegate = pDelegate;
    op.priority = nPriority;
    perform(op);
}

void CCTouchDispatcher::reprioritize(CCTouchDelegate* pDelegate, int nPriority)
{
    // Moved, not recreated, so the touches it has claimed stay its own.
    for (auto* list : {&m_targetedHandlers, &m_standardHandlers}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [pDelegate](const std::shared_ptr<Handler>& h) { return h->delegate == pDelegate; });
        if (it == list->end())
            continue;
        // Keeps the handler alive while it is out of the list; the erase invalidates the iterator.
        std::shared_ptr<Handler> handler = *it;
        list->erase(it);
        handler->priority = nPriority;
        // Searched after the erase, so the handler is not compared with itself. It lands ahead of
        // its equals: with A at 0 and B and C at 5, moving A to 5 leaves the order A, B, C, and
        // then setting C to 5 again gives C, A, B.
        auto pos = std::find_if(list->begin(), list->end(),
                                [nPriority](const std::shared_ptr<Handler>& h) { return h->priority >= nPriority; });
        list->insert(pos, handler);
    }
}

void CCTouchDispatcher::perform(Operation op)
{
    // This reference travels with the operation, queued or not, and apply gives it back.
    CC_SAFE_RETAIN(op.object);
    // The lists stay unchanged during a dispatch, so a handler removed by a callback can still be
    // called until that dispatch is over.
    if (m_nLocked > 0) {
        m_pending.push_back(op);
        return;
    }
    apply(op);
}

void CCTouchDispatcher::apply(Operation& op)
{
    switch (op.kind) {
    case Operation::AddStandard:
        forceAdd(m_standardHandlers, op);
        break;
    case Operation::AddTargeted:
        forceAdd(m_targetedHandlers, op);
        break;
    case Operation::Remove:
        forceRemove(op.delegate);
        break;
    case Operation::RemoveAll:
        forceRemoveAll();
        break;
    case Operation::Reprioritize:
        reprioritize(op.delegate, op.priority);
        break;
    }
    // Comes after the change: forceAdd has taken the handler's own reference by now, so the object
    // does not drop to zero in between.
    CC_SAFE_RELEASE_NULL(op.object);
}

void CCTouchDispatcher::applyPending()
{
    // Releases made here may run destructors that ask for more changes; those are applied in turn.
    while (!m_pending.empty()) {
        // Copied and taken off the queue before it is applied, as apply can re-enter the
        // dispatcher. The lock count is zero here, so a change requested from within goes straight
        // to apply, ahead of those still queued.
        Operation op = m_pending.front();
        m_pending.erase(m_pending.begin());
        apply(op);
    }
}

void CCTouchDispatcher::forceAdd(std::vector<std::shared_ptr<Handler>>& list, const Operation& op)
{
    // A delegate already in this list keeps its old priority and swallowing flag. The other list
    // is not searched, so one delegate can be registered in both.
    for (const auto& h : list) {
        if (h->delegate == op.delegate)
            return;
    }
    auto handler = std::make_shared<Handler>();
    handler->delegate = op.delegate;
    handler->object = op.object;
    CC_SAFE_RETAIN(handler->object);
    handler->priority = op.priority;
    handler->swallows = op.swallows;
    // Before the first handler of equal or higher priority: the newest of equals goes first.
    auto pos = std::find_if(list.begin(), list.end(),
                            [&](const std::shared_ptr<Handler>& h) { return h->priority >= op.priority; });
    list.insert(pos, handler);
}

void CCTouchDispatcher::forceRemove(CCTouchDelegate* pDelegate)
{
    // Handlers are destroyed (and their objects released) only after both lists are consistent.
    std::vector<std::shared_ptr<Handler>> removed;
    for (auto* list : {&m_targetedHandlers, &m_standardHandlers}) {
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->delegate == pDelegate) {
                removed.push_back(*it);
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}

void CCTouchDispatcher::forceRemoveAll()
{
    std::vector<std::shared_ptr<Handler>> removed;
    removed.swap(m_targetedHandlers);
    removed.insert(removed.end(), m_standardHandlers.begin(), m_standardHandlers.end());
    m_standardHandlers.clear();
}

void CCTouchDispatcher::touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex)
{
    if (!pTouches || pTouches->count() == 0 || uIndex >= ccTouchMax)
        return;
    // A count rather than a flag, because a callback may start another dispatch; the inner one
    // then leaves the queue for the outer one to apply.
    ++m_nLocked;
    pTouches->retain();
    // Swallowed touches are taken out of this copy, which leaves the caller's set whole.
    CCSet* standardTouches = pTouches->copy();

    // Walks a separate list of the touches, so a callback that alters the set cannot invalidate
    // the iteration.
    for (CCObject* object : std::vector<CCObject*>(pTouches->begin(), pTouches->end()))
        dispatchTargeted(static_cast<CCTouch*>(object), standardTouches, pEvent, uIndex);

    if (standardTouches->count() > 0)
        dispatchStandard(standardTouches, pEvent, uIndex);

    standardTouches->release();
    pTouches->release();
    if (--m_nLocked == 0)
        applyPending();
}

void CCTouchDispatcher::dispatchTargeted(CCTouch* touch, CCSet* standardTouches, CCEvent* pEvent,
                                         unsigned int uIndex)
{
    auto swallowed = std::find(m_swallowedTouches.begin(), m_swallowedTouches.end(), touch);
    // Looked up before any callback runs. It keeps a touch swallowed at its beginning from the
    // standard handlers even if the handler that swallowed it has since been removed.
    const bool wasSwallowed = uIndex != CCTOUCHBEGAN && swallowed != m_swallowedTouches.end();

    const std::vector<std::shared_ptr<Handler>> handlers = m_targetedHandlers;
    for (const auto& h : handlers) {
        const bool claimed = offerToHandler(*h, touch, pEvent, uIndex);
        // Handlers further down the list are not offered the touch. Those ahead that claimed it
        // without swallowing have already had their call.
        if (claimed && h->swallows) {
            if (uIndex == CCTOUCHBEGAN)
                rememberSwallowed(touch);
            standardTouches->removeObject(touch);
            break;
        }
    }
    if (wasSwallowed)
        standardTouches->removeObject(touch);
    // Done last, so the closing event is itself still withheld from the standard handlers.
    if (uIndex == CCTOUCHENDED || uIndex == CCTOUCHCANCELLED)
        forgetSwallowed(touch);
}

// Answers whether the touch belongs to the handler. A handler that declines at the beginning gets
// no later targeted calls for that touch.
bool CCTouchDispatcher::offerToHandler(Handler& h, CCTouch* touch, CCEvent* pEvent, unsigned int uIndex)
{
    if (uIndex == CCTOUCHBEGAN) {
        const bool claimed = h.delegate->ccTouchBegan(touch, pEvent);
        if (claimed)
            h.claim(touch);
        return claimed;
    }
    if (!h.hasClaimed(touch))
        return false;
    switch (uIndex) {
    case CCTOUCHMOVED:
        h.delegate->ccTouchMoved(touch, pEvent);
        break;
    case CCTOUCHENDED:
        // Dropped before the callback, so a dispatch started from inside it finds no claim. The
        // result is still true, which lets a swallowing handler withhold this last event too.
        h.unclaim(touch);
        h.delegate->ccTouchEnded(touch, pEvent);
        break;
    case CCTOUCHCANCELLED:
        h.unclaim(touch);
        h.delegate->ccTouchCancelled(touch, pEvent);
        break;
    }
    return true;
}

void CCTouchDispatcher::rememberSwallowed(CCTouch* touch)
{
    if (std::find(m_swallowedTouches.begin(), m_swallowedTouches.end(), touch) != m_swallowedTouches.end())
        return;
    touch->retain();
    m_swallowedTouches.push_back(touch);
}

void CCTouchDispatcher::forgetSwallowed(CCTouch* touch)
{
    auto it = std::find(m_swallowedTouches.begin(), m_swallowedTouches.end(), touch);
    if (it != m_swallowedTouches.end()) {
        m_swallowedTouches.erase(it);
        touch->release();
    }
}

// All handlers receive the same set object in turn; there is no claiming or swallowing among them.
void CCTouchDispatcher::dispatchStandard(CCSet* standardTouches, CCEvent* pEvent, unsigned int uIndex)
{
    const std::vector<std::shared_ptr<Handler>> handlers = m_standardHandlers;
    for (const auto& h : handlers) {
        switch (uIndex) {
        case CCTOUCHBEGAN:
            h->delegate->ccTouchesBegan(standardTouches, pEvent);
            break;
        case CCTOUCHMOVED:
            h->delegate->ccTouchesMoved(standardTouches, pEvent);
            break;
        case CCTOUCHENDED:
            h->delegate->ccTouchesEnded(standardTouches, pEvent);
            break;
        case CCTOUCHCANCELLED:
            h->delegate->ccTouchesCancelled(standardTouches, pEvent);
            break;
        }
    }
}

void CCTouchDispatcher::touchesBegan(CCSet* touches, CCEvent* pEvent)
{
    // While dispatching is off, events are dropped, not kept for later.
    if (m_bDispatchEvents)
        this->touches(touches, pEvent, CCTOUCHBEGAN);
}

void CCTouchDispatcher::touchesMoved(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents)
        this->touches(touches, pEvent, CCTOUCHMOVED);
}

void CCTouchDispatcher::touchesEnded(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents)
        this->touches(touches, pEvent, CCTOUCHENDED);
}

void CCTouchDispatcher::touchesCancelled(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents)
        this->touches(touches, pEvent, CCTOUCHCANCELLED);
}

} // namespace cocos2d
