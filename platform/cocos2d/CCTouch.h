#pragma once
#include "CCGeometry.h"
#include "CCObject.h"

namespace cocos2d {

// One press followed from begin to end. Points are stored in view coordinates (origin at the top-left of the
// frame, y down, design units); the location getters answer in GL coordinates (origin at the lower left).
class CCTouch : public CCObject {
public:
    CCTouch() = default;

    CCPoint getLocation() const;
    CCPoint getPreviousLocation() const;
    CCPoint getStartLocation() const;
    CCPoint getDelta() const;
    CCPoint getLocationInView() const { return m_point; }
    CCPoint getPreviousLocationInView() const { return m_prevPoint; }
    CCPoint getStartLocationInView() const { return m_startPoint; }
    int getID() const { return m_nId; }

    // The first call of a touch also sets the previous and start points.
    void setTouchInfo(int id, float x, float y);

private:
    int m_nId = 0;
    bool m_startPointCaptured = false;
    CCPoint m_startPoint;
    CCPoint m_point;
    CCPoint m_prevPoint;
};

} // namespace cocos2d
