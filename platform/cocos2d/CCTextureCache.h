#pragma once
#include "CCObject.h"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {

class CCTexture2D;

// Textures loaded from image files, one per resolved path.
class CCTextureCache : public CCObject {
public:
    static CCTextureCache* sharedTextureCache();
    // Deletes the textures the cache holds; needs the GL context current.
    static void purgeSharedTextureCache();
    CCTextureCache();
    ~CCTextureCache() override;

    // A file name under the resource folders or an absolute path; any format QImage reads, at most 16384 pixels
    // a side. Null when the file is missing or unreadable. The result belongs to the cache.
    CCTexture2D* addImage(const char* fileimage);
    // The picture smoothly scaled to width x height, for one always shown at that size, far smaller than it is:
    // each pixel then reads a few texels of a texture of its own size instead of a sparse sample of the picture,
    // which costs more and aliases. Kept beside the picture's own texture, under its path and the size.
    CCTexture2D* addImageShownAt(const char* fileimage, unsigned int width, unsigned int height);
    // Starts decoding these images (names as addImage takes them) on worker threads and returns at once; addImage
    // then only makes their textures, waiting for a decoding still running. For a screen that needs many
    // pictures at once and has other work to do meanwhile. Names already cached or decoding are skipped.
    void prefetchImages(const std::vector<std::string>& files);
    CCTexture2D* textureForKey(const char* key);
    void removeTexture(CCTexture2D* texture);
    void removeTextureForKey(const char* textureKeyName);
    void removeAllTextures();
    // Drops the textures no node uses any more.
    void removeUnusedTextures();

    struct Decoded;

private:
    class DecoderPool;

    // Waits for the decodings still running and drops what they made.
    void dropPrefetched();

    std::map<std::string, CCTexture2D*> m_textures;
    // Decoded or decoding images by resolved path, each taken by the first addImage of its path.
    std::map<std::string, std::shared_future<std::shared_ptr<Decoded>>> m_prefetched;
    std::unique_ptr<DecoderPool> m_pool;
};

} // namespace cocos2d
