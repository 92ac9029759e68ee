#pragma once
#include "CCNode.h"
#include "CCRGBAProtocol.h"

namespace cocos2d {

class CCSprite;
class CCTexture2D;

enum CCProgressTimerType {
    kCCProgressTimerTypeBar,
};

// Shows part of a sprite as a progress bar. The shown part grows from the midpoint (in the sprite's unit square,
// (0, 0) its lower-left corner) along the axes whose bar change rate is 1; on an axis with rate 0 the whole
// sprite is shown, and rates between give partly fixed, partly growing extents. The sprite is drawn by the timer
// (its own position does not matter); the timer takes its size, anchored at its centre. Tint and opacity go to
// the sprite.
class CCProgressTimer : public CCNode, public CCRGBAProtocol {
public:
    CCProgressTimer() { drawsThroughRendererOnly(); }
    ~CCProgressTimer() override;

    // Null without a sprite.
    static CCProgressTimer* create(CCSprite* sp);
    bool initWithSprite(CCSprite* sp);

    CCProgressTimerType getType() const { return m_eType; }
    void setType(CCProgressTimerType type);
    float getPercentage() const { return m_fPercentage; }
    // Clamped to 0..100; not a number counts as 0.
    void setPercentage(float fPercentage);
    CCSprite* getSprite() const { return m_pSprite; }
    void setSprite(CCSprite* pSprite);
    // Each coordinate clamped to 0..1.
    void setMidpoint(CCPoint point);
    CCPoint getMidpoint() const { return m_tMidpoint; }
    void setBarChangeRate(CCPoint rate);
    CCPoint getBarChangeRate() const { return m_tBarChangeRate; }

    void draw() override;

    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override;
    GLubyte getOpacity() override;
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool bValue) override;
    bool isOpacityModifyRGB() override;

protected:
    // Draws within its content rectangle.
    CCRect drawnContentRect() override { return contentRect(); }

private:
    CCProgressTimerType m_eType = kCCProgressTimerTypeBar;
    float m_fPercentage = 0.f;
    CCSprite* m_pSprite = nullptr;  // retained, not a child
    CCTexture2D* m_pWatchedTexture = nullptr;  // retained: the sprite's texture when it was set
    CCPoint m_tMidpoint = CCPoint(0.5f, 0.5f);
    CCPoint m_tBarChangeRate = CCPoint(1.f, 1.f);
};

} // namespace cocos2d
