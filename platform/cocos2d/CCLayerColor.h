#pragma once
#include "CCLayer.h"
#include "CCRGBAProtocol.h"

namespace cocos2d {

// A layer filled with one colour over its content size.
class CCLayerColor : public CCLayer, public CCRGBAProtocol, public CCBlendProtocol {
public:
    CCLayerColor() { drawsThroughRendererOnly(); }

    static CCLayerColor* create();
    static CCLayerColor* create(const ccColor4B& color);
    static CCLayerColor* create(const ccColor4B& color, GLfloat width, GLfloat height);
    bool init() override;
    // The window size when no size is given.
    virtual bool initWithColor(const ccColor4B& color);
    virtual bool initWithColor(const ccColor4B& color, GLfloat width, GLfloat height);

    void setContentSize(const CCSize& size) override;
    void changeWidth(GLfloat w);
    void changeHeight(GLfloat h);
    void changeWidthAndHeight(GLfloat w, GLfloat h);

    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColor; }
    GLubyte getOpacity() override { return m_cOpacity; }
    void setOpacity(GLubyte opacity) override;
    // The colour is always sent premultiplied.
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() override { return false; }
    void setBlendFunc(ccBlendFunc blendFunc) override;
    ccBlendFunc getBlendFunc() override { return m_tBlendFunc; }

    void draw() override;

protected:
    // Draws within its content rectangle.
    CCRect drawnContentRect() override { return contentRect(); }
    // Its rectangle, at full opacity.
    bool opaqueDrawnRect(CCRect* rect) override;
    ccColor3B m_tColor = ccBLACK;
    GLubyte m_cOpacity = 0;
    ccBlendFunc m_tBlendFunc = kCCBlendFuncPremultiplied;
};

} // namespace cocos2d
