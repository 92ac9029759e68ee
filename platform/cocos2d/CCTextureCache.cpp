#include "CCTextureCache.h"

#include "CCFileUtils.h"
#include "CCTexture2D.h"

#include <QImage>
#include <QImageReader>
#include <QString>

namespace cocos2d {

namespace {

CCTextureCache* s_textureCache = nullptr;
constexpr int kMaxImageSide = 16384;

CCTexture2D* loadTexture(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide)) {
        CCLog("image %s: %dx%d is too large", path.c_str(), size.width(), size.height());
        return nullptr;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        CCLog("image %s: %s", path.c_str(), reader.errorString().toStdString().c_str());
        return nullptr;
    }
    if (image.width() > kMaxImageSide || image.height() > kMaxImageSide)
        return nullptr;
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Format_RGBA8888 rows are 4-byte aligned, hence tightly packed; copy anyway if Qt ever pads them.
    if (image.bytesPerLine() != image.width() * 4)
        image = image.copy();
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithData(image.constBits(), kCCTexture2DPixelFormat_RGBA8888,
                               static_cast<unsigned int>(image.width()), static_cast<unsigned int>(image.height()),
                               CCSize(static_cast<float>(image.width()), static_cast<float>(image.height())))) {
        texture->release();
        return nullptr;
    }
    return texture;
}

} // namespace

CCTextureCache* CCTextureCache::sharedTextureCache()
{
    if (!s_textureCache)
        s_textureCache = new CCTextureCache();
    return s_textureCache;
}

void CCTextureCache::purgeSharedTextureCache()
{
    CC_SAFE_RELEASE_NULL(s_textureCache);
}

CCTextureCache::~CCTextureCache()
{
    removeAllTextures();
}

CCTexture2D* CCTextureCache::addImage(const char* fileimage)
{
    if (!fileimage || !*fileimage)
        return nullptr;
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileimage);
    auto it = m_textures.find(path);
    if (it != m_textures.end())
        return it->second;
    CCTexture2D* texture = loadTexture(path);
    if (texture)
        m_textures[path] = texture;
    return texture;
}

CCTexture2D* CCTextureCache::textureForKey(const char* key)
{
    if (!key)
        return nullptr;
    auto it = m_textures.find(CCFileUtils::sharedFileUtils()->fullPathForFilename(key));
    return it == m_textures.end() ? nullptr : it->second;
}

void CCTextureCache::removeTexture(CCTexture2D* texture)
{
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second == texture) {
            m_textures.erase(it);
            texture->release();
            return;
        }
    }
}

void CCTextureCache::removeTextureForKey(const char* textureKeyName)
{
    if (CCTexture2D* texture = textureForKey(textureKeyName))
        removeTexture(texture);
}

void CCTextureCache::removeAllTextures()
{
    std::map<std::string, CCTexture2D*> old;
    old.swap(m_textures);
    for (auto& entry : old)
        entry.second->release();
}

void CCTextureCache::removeUnusedTextures()
{
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second->isSingleReference()) {
            it->second->release();
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace cocos2d
