#include "CCTextureCache.h"

#include "CCFileUtils.h"
#include "CCTexture2D.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cocos2d {

namespace {

CCTextureCache* s_textureCache = nullptr;
constexpr int kMaxImageSide = 16384;

// The threads that decode prefetched images, at most.
constexpr unsigned kMostDecoders = 4;

} // namespace

// An image read and converted, or why it could not be.
struct CCTextureCache::Decoded {
    QImage image;
    CCTexture2D::PixelMaps maps;  // worked out with the decoding, off the main thread when prefetched
    std::string error;            // logged when the image is taken
};

// Threads that decode prefetched images, started with the cache: a screen that prefetches does not wait for
// threads to be made, and they sleep while there is nothing to decode.
class CCTextureCache::DecoderPool {
public:
    explicit DecoderPool(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~DecoderPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    void add(std::vector<std::function<void()>>&& jobs)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::function<void()>& job : jobs)
                m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;  // stopping, with nothing left: a job's promise is always kept
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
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
    decoded->maps = CCTexture2D::computePixelMaps(image.constBits(), unsigned(image.width()), unsigned(image.height()),
                                                  unsigned(image.width()));
    decoded->image = std::move(image);
    return decoded;
}

// The texture of a decoded image, taking its maps; needs the GL context current.
CCTexture2D* makeTexture(CCTextureCache::Decoded& decoded)
{
    if (!decoded.error.empty())
        CCLog("%s", decoded.error.c_str());
    const QImage& image = decoded.image;
    if (image.isNull())
        return nullptr;
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithData(image.constBits(), kCCTexture2DPixelFormat_RGBA8888,
                               static_cast<unsigned int>(image.width()), static_cast<unsigned int>(image.height()),
                               CCSize(static_cast<float>(image.width()), static_cast<float>(image.height())),
                               &decoded.maps)) {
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

CCTextureCache::CCTextureCache()
    : m_pool(std::make_unique<DecoderPool>(std::min(kMostDecoders, std::max(1u, std::thread::hardware_concurrency()))))
{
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

CCTexture2D* CCTextureCache::addImageShownAt(const char* fileimage, unsigned int width, unsigned int height)
{
    constexpr unsigned int kMostSide = kMaxImageSide;
    if (!fileimage || !*fileimage || width == 0 || height == 0 || width > kMostSide || height > kMostSide)
        return nullptr;
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileimage);
    // Not a path any file can have: the name ends in a size after a NUL.
    std::string key = path;
    key += '\0';
    key += std::to_string(width) + "x" + std::to_string(height);
    auto it = m_textures.find(key);
    if (it != m_textures.end())
        return it->second;
    std::shared_ptr<Decoded> decoded = decodeImage(path);
    if (!decoded->image.isNull() && (decoded->image.width() != int(width) || decoded->image.height() != int(height))) {
        // Smooth scaling of premultiplied pixels averages colour by coverage, as blending them does.
        decoded->image = decoded->image.scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (decoded->image.bytesPerLine() != int(width) * 4)
            decoded->image = decoded->image.copy();
        decoded->maps = CCTexture2D::computePixelMaps(decoded->image.constBits(), width, height, width);
    }
    CCTexture2D* texture = makeTexture(*decoded);
    if (texture)
        m_textures[key] = texture;
    return texture;
}

void CCTextureCache::prefetchImages(const std::vector<std::string>& files)
{
    // Paths are resolved here: the file utilities belong to the main thread.
    std::vector<std::function<void()>> jobs;
    for (const std::string& file : files) {
        if (file.empty())
            continue;
        std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(file.c_str());
        if (m_textures.count(path) || m_prefetched.count(path))
            continue;
        auto promise = std::make_shared<std::promise<std::shared_ptr<Decoded>>>();
        m_prefetched[path] = promise->get_future().share();
        jobs.push_back([promise, path = std::move(path)] {
            try {
                promise->set_value(decodeImage(path));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    }
    if (!jobs.empty())
        m_pool->add(std::move(jobs));
}

void CCTextureCache::dropPrefetched()
{
    // Nothing decoding for the cache is left behind it.
    for (auto& entry : m_prefetched)
        entry.second.wait();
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
