/*
 * An interval action that keeps its end point from creation and takes start and delta from the
 * target at start, before any update.
 */
#pragma once
#include "CCActionInterval.h"
#include "CCGeometry.h"

namespace cocos2d {

class CCMoveTo : public CCActionInterval {
public:
    static CCMoveTo* create(float duration, const CCPoint& position);
    bool initWithDuration(float duration, const CCPoint& position);

    void startWithTarget(CCNode* pTarget) override;
    void update(float time) override;

protected:
    CCPoint m_endPosition;
    CCPoint m_startPosition;
    CCPoint m_delta;
};

} // namespace cocos2d
