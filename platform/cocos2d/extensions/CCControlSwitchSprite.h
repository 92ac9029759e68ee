#pragma once
#include "CCNode.h"
#include "CCRGBAProtocol.h"

namespace cocos2d {

class CCGLProgram;
class CCSprite;
class CCTexture2D;

namespace extension {

// What a switch draws: the "on" image left of the thumb and the "off" image right of it, sliding with the thumb
// and shown only through the mask's alpha, then the thumb over them. The node is the mask's size; the thumb's
// centre travels from half its width (off) to the width less that (on). The masking program is made on the
// first draw in the current context and deleted with the node; should it fail to build, the images are drawn
// cut to the mask's rectangle instead.
class CCControlSwitchSprite : public CCNode, public CCRGBAProtocol {
public:
    CCControlSwitchSprite() = default;
    ~CCControlSwitchSprite() override;

    static CCControlSwitchSprite* create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite);
    bool initWithSprites(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite, CCSprite* thumbSprite);

    float getSliderXPosition() const { return m_sliderXPosition; }
    // Clamped to the thumb's travel.
    void setSliderXPosition(float x);
    float getOnPosition() const;
    float getOffPosition() const;
    CCSprite* getThumbSprite() const { return m_thumbSprite; }

    void draw() override;

    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColor; }
    GLubyte getOpacity() override { return m_cOpacity; }
    // Also the thumb's.
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() override { return true; }

protected:
    // Draws within its content rectangle.
    CCRect drawnContentRect() override { return contentRect(); }

private:
    bool buildProgram();
    void drawImage(CCSprite* sprite, float left, float right);
    bool imageQuad(CCSprite* sprite, float left, float right, ccV2F_C4B_T2F quad[4]) const;
    ccColor4B imageColor(CCSprite* sprite) const;
    void drawMasked(CCTexture2D* texture, CCTexture2D* mask, const ccV2F_C4B_T2F quad[4], const ccBlendFunc& blend);
    void setMaskUniforms(CCTexture2D* mask);

    CCSprite* m_maskSprite = nullptr;   // retained, not a child
    CCSprite* m_onSprite = nullptr;     // retained, not a child
    CCSprite* m_offSprite = nullptr;    // retained, not a child
    CCSprite* m_thumbSprite = nullptr;  // a child
    float m_sliderXPosition = 0.f;
    ccColor3B m_tColor = ccWHITE;
    GLubyte m_cOpacity = 255;
    CCGLProgram* m_pProgram = nullptr;
    bool m_bProgramFailed = false;
    GLint m_uMaskSampler = -1;
    GLint m_uMaskFrame = -1;
    GLint m_uMaskTexRect = -1;
};

} // namespace extension
} // namespace cocos2d
