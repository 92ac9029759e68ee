#pragma once
#include "CCGeometry.h"
#include "CCObject.h"
#include "ccTypes.h"

#include <vector>

namespace cocos2d {

class CCNode;

enum CCTexture2DPixelFormat {
    kCCTexture2DPixelFormat_RGBA8888,
    kCCTexture2DPixelFormat_RGB888,
    kCCTexture2DPixelFormat_RGB565,
    kCCTexture2DPixelFormat_A8,
    kCCTexture2DPixelFormat_I8,
    kCCTexture2DPixelFormat_AI88,
    kCCTexture2DPixelFormat_RGBA4444,
    kCCTexture2DPixelFormat_RGB5A1,
    kCCTexture2DPixelFormat_PVRTC4,
    kCCTexture2DPixelFormat_PVRTC2,
    kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
};

// A GL texture of the scene graph. Pixel rows run top row first (texture coordinate v = 0 is the top of the
// picture). Every producer in this program (image files, rendered text, the engine's thumbnails) hands over
// colour premultiplied by alpha, so textures made here are marked premultiplied and are blended with
// (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); straight-alpha blending of such data would darken translucent edges.
class CCTexture2D : public CCObject {
public:
    CCTexture2D() = default;
    ~CCTexture2D() override;

    // RGBA8888 (premultiplied) or RGB888, tightly packed; sizes from 1 to 16384 (and the GL limit).
    bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSize);
    // Replaces every pixel of an RGBA8888 texture with a block of a larger RGBA image: the block starts at
    // column x and row y of data, whose rows are rowPixels wide. Size and format stay.
    bool updateWithData(const void* data, unsigned int rowPixels, unsigned int x, unsigned int y);

    GLuint getName() const { return m_uName; }
    unsigned int getPixelsWide() const { return m_uPixelsWide; }
    unsigned int getPixelsHigh() const { return m_uPixelsHigh; }
    CCTexture2DPixelFormat getPixelFormat() const { return m_ePixelFormat; }
    CCSize getContentSize() const { return m_tContentSize; }
    const CCSize& getContentSizeInPixels() const { return m_tContentSize; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    GLfloat getMaxS() const { return m_fMaxS; }
    GLfloat getMaxT() const { return m_fMaxT; }

    // Linear filtering (the default) or nearest.
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    // The nodes showing the texture, drawn again when its pixels change; not retained (they hold the texture).
    void addUser(CCNode* node);
    void removeUser(CCNode* node);

private:
    void setFilter(GLint filter);

    GLuint m_uName = 0;
    unsigned int m_uPixelsWide = 0;
    unsigned int m_uPixelsHigh = 0;
    CCTexture2DPixelFormat m_ePixelFormat = kCCTexture2DPixelFormat_Default;
    CCSize m_tContentSize;
    GLfloat m_fMaxS = 1.f;
    GLfloat m_fMaxT = 1.f;
    bool m_bHasPremultipliedAlpha = true;
    std::vector<CCNode*> m_users;
};

} // namespace cocos2d
