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

    // What is known of an RGBA8888 picture's pixels, worked out once (on any thread) from its data.
    struct PixelMaps {
        std::vector<unsigned int> clear;   // (w + 1) x (h + 1) summed counts of non-zero texels; empty when not known
        std::vector<unsigned int> opaque;  // the same for texels that are not opaque
        bool white = false;                // every texel opaque white
    };
    // Of w x h texels from RGBA rows of rowPixels; empty maps for pictures larger than kClearMapTexels.
    static PixelMaps computePixelMaps(const unsigned char* rgba, unsigned int w, unsigned int h,
                                      unsigned int rowPixels);

    // RGBA8888 (premultiplied) or RGB888, tightly packed; sizes from 1 to 16384 (and the GL limit). Maps worked
    // out ahead from the same RGBA8888 data are taken instead of being worked out again.
    bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSize, PixelMaps* maps = nullptr);
    // Replaces every pixel of an RGBA8888 texture with a block of a larger RGBA image: the block starts at
    // column x and row y of data, whose rows are rowPixels wide. Size and format stay.
    bool updateWithData(const void* data, unsigned int rowPixels, unsigned int x, unsigned int y);

    // RGBA8888 storage of that size with undefined pixels, sampled nearest, for pixels copied into it later
    // (glCopyTexSubImage2D); nothing is known of its pixels.
    bool initForCopies(unsigned int pixelsWide, unsigned int pixelsHigh);

    GLuint getName() const { return m_uName; }
    unsigned int getPixelsWide() const { return m_uPixelsWide; }
    unsigned int getPixelsHigh() const { return m_uPixelsHigh; }
    CCTexture2DPixelFormat getPixelFormat() const { return m_ePixelFormat; }
    CCSize getContentSize() const { return m_tContentSize; }
    const CCSize& getContentSizeInPixels() const { return m_tContentSize; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    GLfloat getMaxS() const { return m_fMaxS; }
    GLfloat getMaxT() const { return m_fMaxT; }

    // Whether every texel of the block of columns [x0, x1) and rows [y0, y1) (clamped to the texture) is zero in
    // all four channels; false when not known. Known for RGBA8888 textures of at most kClearMapTexels texels,
    // so that draws can leave out what would blend to nothing.
    bool isBlockClear(int x0, int y0, int x1, int y1) const;
    // Shrinks the box of texels [left, right] x [top, bottom] (inclusive) to the smallest one holding all its
    // texels that are not clear; false, the box unchanged, when all of it is clear.
    bool shrinkToUnclear(int* left, int* top, int* right, int* bottom) const;
    // Likewise whether every texel of the block has alpha 255; false when not known. RGB888 textures are opaque.
    bool isBlockOpaque(int x0, int y0, int x1, int y1) const;
    static constexpr unsigned int kClearMapTexels = 512u * 512u;
    // Forgets what is known of the pixels, until they change: draws of it then cover all they reach, as for a
    // texture too large to map.
    void forgetPixelMaps();
    // Whether every texel is opaque white (as pictures meant to be tinted are); false when not known.
    bool isOpaqueWhite() const { return m_bOpaqueWhite; }
    // Changes whenever the pixels do, so that what was worked out from them can be renewed.
    unsigned int getPixelsVersion() const { return m_uPixelsVersion; }

    // Linear filtering (the default) or nearest.
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    // The nodes showing the texture, drawn again when its pixels change; not retained (they hold the texture).
    void addUser(CCNode* node);
    void removeUser(CCNode* node);

private:
    // The GL texture (format GL_RGBA or GL_RGB, data may be null), clamped, with the filter; false for a size the
    // limits refuse.
    bool makeStorage(GLenum format, unsigned int pixelsWide, unsigned int pixelsHigh, const void* data, GLint filter);
    void setFilter(GLint filter);
    // Counts of non-zero and of not opaque texels above and left of each texel corner, from RGBA rows of
    // rowPixels.
    void buildClearMap(const unsigned char* rgba, unsigned int rowPixels);
    void takePixelMaps(PixelMaps&& maps);
    bool isBlockCounted(const std::vector<unsigned int>& counts, int x0, int y0, int x1, int y1) const;

    GLuint m_uName = 0;
    unsigned int m_uPixelsWide = 0;
    unsigned int m_uPixelsHigh = 0;
    CCTexture2DPixelFormat m_ePixelFormat = kCCTexture2DPixelFormat_Default;
    CCSize m_tContentSize;
    GLfloat m_fMaxS = 1.f;
    GLfloat m_fMaxT = 1.f;
    bool m_bHasPremultipliedAlpha = true;
    std::vector<CCNode*> m_users;
    unsigned int m_uPixelsVersion = 0;
    bool m_bOpaqueWhite = false;
    std::vector<unsigned int> m_clearMap;   // (w + 1) x (h + 1) summed counts; empty when not known
    std::vector<unsigned int> m_opaqueMap;  // the same for texels that are not opaque
};

} // namespace cocos2d
