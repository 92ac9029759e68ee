/*
 * Runs two actions back to back as one interval action, and longer lists by nesting, each new pair
 * taking the previous one as its first half. update maps the pair's progress onto the half it
 * falls in, using m_split, the first action's share of the total duration. startWithTarget has to
 * run before update, because it computes m_split and resets m_last, the index of the half that ran
 * last.
 */
#include "CCSequence.h"

#include "CCArray.h"
#include "CCDelayTime.h"

#include <cstdarg>

namespace cocos2d {

CCSequence::~CCSequence()
{
    CC_SAFE_RELEASE(m_pActions[0]);
    CC_SAFE_RELEASE(m_pActions[1]);
}

CCSequence* CCSequence::createWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo)
{
    CCSequence* seq = new CCSequence();
    if (!seq->initWithTwoActions(pActionOne, pActionTwo)) {
        delete seq;
        return nullptr;
    }
    seq->autorelease();
    return seq;
}

CCSequence* CCSequence::create(CCFiniteTimeAction* pAction1, ...)
{
    if (!pAction1)
        return nullptr;
    va_list params;
    va_start(params, pAction1);
    CCFiniteTimeAction* prev = pAction1;
    bool single = true;
    while (CCFiniteTimeAction* next = va_arg(params, CCFiniteTimeAction*)) {
        // A, B, C become ((A, B), C). After one turn prev is a CCSequence, which is what makes the
        // cast at the end valid.
        prev = createWithTwoActions(prev, next);
        single = false;
    }
    va_end(params);
    // A pair needs two non-null halves, so a lone action is followed by a delay of no length.
    if (single)
        return createWithTwoActions(pAction1, CCDelayTime::create(0.f));
    return static_cast<CCSequence*>(prev);
}

CCSequence* CCSequence::create(CCArray* arrayOfActions)
{
    if (!arrayOfActions || arrayOfActions->count() == 0)
        return nullptr;
    CCFiniteTimeAction* prev = dynamic_cast<CCFiniteTimeAction*>(arrayOfActions->objectAtIndex(0));
    if (!prev)
        return nullptr;
    if (arrayOfActions->count() == 1)
        return createWithTwoActions(prev, CCDelayTime::create(0.f));
    for (unsigned int i = 1; i < arrayOfActions->count(); ++i) {
        CCFiniteTimeAction* next = dynamic_cast<CCFiniteTimeAction*>(arrayOfActions->objectAtIndex(i));
        if (!next)
            return nullptr;
        prev = createWithTwoActions(prev, next);
    }
    return static_cast<CCSequence*>(prev);
}

bool CCSequence::initWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo)
{
    if (!pActionOne || !pActionTwo)
        return false;
    initWithDuration(pActionOne->getDuration() + pActionTwo->getDuration());
    pActionOne->retain();
    pActionTwo->retain();
    m_pActions[0] = pActionOne;
    m_pActions[1] = pActionTwo;
    return true;
}

void CCSequence::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // A sequence of zero length runs both actions at its first step.
    m_split = m_fDuration > 0.f ? m_pActions[0]->getDuration() / m_fDuration : 1.f;
    // -1 means neither half has started; update starts each half when progress first reaches it.
    m_last = -1;
}

void CCSequence::stop()
{
    if (m_last != -1)
        m_pActions[m_last]->stop();
    CCActionInterval::stop();
}

void CCSequence::update(float t)
{
    int found;
    float newT;
    // With durations 1 and 3, m_split is 0.25: t = 0.125 puts the first action at 0.5, and t =
    // 0.625 puts the second at 0.375 / 0.75 = 0.5.
    if (t < m_split) {
        found = 0;
        newT = m_split != 0.f ? t / m_split : 1.f;
    } else {
        found = 1;
        // A split of 1 leaves the second action no time, so it goes straight to its end instead of
        // dividing by zero.
        newT = m_split == 1.f ? 1.f : (t - m_split) / (1.f - m_split);
    }

    if (found == 1) {
        if (m_last == -1) {
            // The first action was skipped over by a long frame: run it through to its end.
            m_pActions[0]->startWithTarget(m_pTarget);
            m_pActions[0]->update(1.f);
            m_pActions[0]->stop();
        } else if (m_last == 0) {
            // The last frame of the first action seldom lands on exactly 1, so it is brought to
            // its end before the second one starts.
            m_pActions[0]->update(1.f);
            m_pActions[0]->stop();
        }
    }
    // An instant action is done once it has run.
    if (found == m_last && m_pActions[found]->isDone())
        return;
    if (found != m_last)
        m_pActions[found]->startWithTarget(m_pTarget);
    m_pActions[found]->update(newT);
    m_last = found;
}

} // namespace cocos2d
