#include "CCTextureCache.h"

#include "CCFileUtils.h"
#include "CCTexture2D.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace cocos2d {

namespace {

CCTextureCache* s_textureCache = nullptr;
constexpr int kMaxImageSide = 16384;

// At most this many threads decode a prefetch.
constexpr unsigned kMostDecoders = 4;

} // namespace

// An image read and converted, or why it could not be.
struct CCTextureCache::Decoded {
    QImage image;
    std::string error;  // logged when the image is taken
};

namespace {

// Thread-safe: QImage and QImageReader are reentrant.
std::shared_ptr<CCTextureCache::Decoded> decodeImage(const std::string& path)
{
    auto decoded = std::make_shared<CCTextureCache::Decoded>();
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide)) {
        decoded->error = "image " + path + ": " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                         " is too large";
        return decoded;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        decoded->error = "image " + path + ": " + reader.errorString().toStdString();
        return decoded;
    }
    if (image.width() > kMaxImageSide || image.height() > kMaxImageSide)
        return decoded;
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Format_RGBA8888 rows are 4-byte aligned, hence tightly packed; copy anyway if Qt ever pads them.
    if (image.bytesPerLine() != image.width() * 4)
        image = image.copy();
    decoded->image = std::move(image);
    return decoded;
}

// The texture of a decoded image; needs the GL context current.
CCTexture2D* makeTexture(const CCTextureCache::Decoded& decoded)
{
    if (!decoded.error.empty())
        CCLog("%s", decoded.error.c_str());
    const QImage& image = decoded.image;
    if (image.isNull())
        return nullptr;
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
    std::shared_ptr<Decoded> decoded;
    auto pending = m_prefetched.find(path);
    if (pending != m_prefetched.end()) {
        try {
            decoded = pending->second.get();
        } catch (...) {
            decoded = nullptr;  // decoded again below, where a failure is reported as any other
        }
        m_prefetched.erase(pending);
    }
    if (!decoded)
        decoded = decodeImage(path);
    CCTexture2D* texture = makeTexture(*decoded);
    if (texture)
        m_textures[path] = texture;
    return texture;
}

void CCTextureCache::prefetchImages(const std::vector<std::string>& files)
{
    // Finished workers are let go; their results stay until taken.
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                   [](const std::future<void>& w) {
                                       return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                                   }),
                    m_workers.end());
    // Paths are resolved here: the file utilities belong to the main thread.
    auto promises = std::make_shared<std::vector<std::pair<std::string, std::promise<std::shared_ptr<Decoded>>>>>();
    for (const std::string& file : files) {
        if (file.empty())
            continue;
        const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(file.c_str());
        if (m_textures.count(path) || m_prefetched.count(path))
            continue;
        promises->emplace_back(path, std::promise<std::shared_ptr<Decoded>>());
        m_prefetched[path] = promises->back().second.get_future().share();
    }
    if (promises->empty())
        return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned decoders = std::min<unsigned>({kMostDecoders, cores, unsigned(promises->size())});
    auto next = std::make_shared<std::atomic<size_t>>(0);
    for (unsigned i = 0; i < decoders; ++i)
        m_workers.push_back(std::async(std::launch::async, [promises, next] {
            for (size_t k; (k = next->fetch_add(1)) < promises->size();) {
                auto& [path, promise] = (*promises)[k];
                try {
                    promise.set_value(decodeImage(path));
                } catch (...) {
                    promise.set_exception(std::current_exception());
                }
            }
        }));
}

void CCTextureCache::dropPrefetched()
{
    for (std::future<void>& worker : m_workers)
        worker.wait();
    m_workers.clear();
    m_prefetched.clear();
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
    dropPrefetched();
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
