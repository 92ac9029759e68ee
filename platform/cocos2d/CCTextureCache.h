#pragma once
#include "CCObject.h"

#include <map>
#include <string>

namespace cocos2d {

class CCTexture2D;

// Textures loaded from image files, one per resolved path.
class CCTextureCache : public CCObject {
public:
    static CCTextureCache* sharedTextureCache();
    // Deletes the textures the cache holds; needs the GL context current.
    static void purgeSharedTextureCache();
    ~CCTextureCache() override;

    // A file name under the resource folders or an absolute path; any format QImage reads, at most 16384 pixels
    // a side. Null when the file is missing or unreadable. The result belongs to the cache.
    CCTexture2D* addImage(const char* fileimage);
    CCTexture2D* textureForKey(const char* key);
    void removeTexture(CCTexture2D* texture);
    void removeTextureForKey(const char* textureKeyName);
    void removeAllTextures();
    // Drops the textures no node uses any more.
    void removeUnusedTextures();

private:
    std::map<std::string, CCTexture2D*> m_textures;
};

} // namespace cocos2d
