/*
 * Owns one GL texture and, for RGBA pixels, two tables of running counts that tell at a fixed cost
 * whether a block of texels is all zero or all opaque. initWithData or initForCopies creates the
 * storage, once per object. Later pixel changes go through updateWithData, which uploads and
 * recounts, or are announced by forgetPixelMaps; both raise m_uPixelsVersion, so users can tell
 * that their cached answers are stale, and ask them to redraw. Methods that bind the texture first
 * make CCRenderer forget its state, and leave no 2D texture bound on unit 0.
 */
#include "CCTexture2D.h"

#include "CCNode.h"
#include "CCRenderer.h"

#include <algorithm>

namespace cocos2d {

namespace {
constexpr unsigned int kMaxTextureSide = 16384;
}

CCTexture2D::~CCTexture2D()
{
    if (m_uName) {
        // Deleting a bound texture unbinds it, and its name may come back for another.
        CCRenderer::forgetState();
        glDeleteTextures(1, &m_uName);
    }
}

bool CCTexture2D::makeStorage(GLenum format, unsigned int pixelsWide, unsigned int pixelsHigh, const void* data,
                              GLint filter)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // If GL reports no usable maximum, the constant alone is the limit.
    const unsigned int limit = maxSide > 0 ? std::min(kMaxTextureSide, static_cast<unsigned int>(maxSide))
                                           : kMaxTextureSide;
    if (pixelsWide == 0 || pixelsHigh == 0 || pixelsWide > limit || pixelsHigh > limit) {
        CCLog("texture size %ux%u refused", pixelsWide, pixelsHigh);
        return false;
    }
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    // Rows are tightly packed: 5 RGB pixels take 15 bytes, and an alignment of 4 would make GL
    // step 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    CCRenderer::forgetState();  // the binding changes
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &m_uName);
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RGBA ? GL_RGBA8 : GL_RGB8, static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, format, GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_bHasPremultipliedAlpha = true;
    return true;
}

bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const CCSize& contentSize, PixelMaps* maps)
{
    // A second init would overwrite m_uName and leak the first texture.
    if (!data || m_uName)
        return false;
    GLenum format;
    switch (pixelFormat) {
    case kCCTexture2DPixelFormat_RGBA8888:
        format = GL_RGBA;
        break;
    case kCCTexture2DPixelFormat_RGB888:
        format = GL_RGB;
        break;
    default:
        CCLog("texture pixel format %d not supported", static_cast<int>(pixelFormat));
        return false;
    }
    if (!makeStorage(format, pixelsWide, pixelsHigh, data, GL_LINEAR))
        return false;
    m_ePixelFormat = pixelFormat;
    m_tContentSize = contentSize;
    // The content may fill only part of the storage: 100 wide in 128 gives 0.78125.
    m_fMaxS = contentSize.width / static_cast<float>(pixelsWide);
    m_fMaxT = contentSize.height / static_cast<float>(pixelsHigh);
    // RGB pixels get no tables; isBlockOpaque answers for them by format.
    if (pixelFormat == kCCTexture2DPixelFormat_RGBA8888) {
        if (maps)
            takePixelMaps(std::move(*maps));
        else
            buildClearMap(static_cast<const unsigned char*>(data), pixelsWide);
    }
    return true;
}

bool CCTexture2D::initForCopies(unsigned int pixelsWide, unsigned int pixelsHigh)
{
    // Null data allocates storage with undefined contents. No tables are built, so the block
    // queries claim nothing about these pixels.
    if (m_uName || !makeStorage(GL_RGBA, pixelsWide, pixelsHigh, nullptr, GL_NEAREST))
        return false;
    m_ePixelFormat = kCCTexture2DPixelFormat_RGBA8888;
    m_tContentSize = CCSize(float(pixelsWide), float(pixelsHigh));
    m_fMaxS = m_fMaxT = 1.f;
    return true;
}

CCTexture2D::PixelMaps CCTexture2D::computePixelMaps(const unsigned char* rgba, unsigned int width,
                                                     unsigned int height, unsigned int rowPixels)
{
    PixelMaps maps;
    const size_t w = width, h = height;
    // Too many texels to count: empty tables mean "not known".
    if (w * h > kClearMapTexels)
        return maps;
    bool white = true;
    // The extra row and column of zeros let lookups at x = 0 or y = 0 work without a special case.
    maps.clear.assign((w + 1) * (h + 1), 0u);
    maps.opaque.assign((w + 1) * (h + 1), 0u);
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* row = rgba + y * size_t(rowPixels) * 4;
        unsigned int setInRow = 0, seeThroughInRow = 0;
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* t = row + x * 4;
            // The clear table counts texels that are not clear, and the opaque table those that
            // are not opaque, so a count of zero is the "yes" answer.
            setInRow += (t[0] | t[1] | t[2] | t[3]) != 0 ? 1u : 0u;
            seeThroughInRow += t[3] != 255 ? 1u : 0u;
            white = white && (t[0] & t[1] & t[2] & t[3]) == 255;
            const size_t at = (y + 1) * (w + 1) + x + 1, above = y * (w + 1) + x + 1;
            // Each entry counts the marked texels above and to the left. In a 2 by 2 image with
            // both top texels and the lower left one set, the rows after the zero row are 0 1 2
            // and 0 2 3.
            maps.clear[at] = maps.clear[above] + setInRow;
            maps.opaque[at] = maps.opaque[above] + seeThroughInRow;
        }
    }
    maps.white = white;
    return maps;
}

void CCTexture2D::buildClearMap(const unsigned char* rgba, unsigned int rowPixels)
{
    takePixelMaps(computePixelMaps(rgba, m_uPixelsWide, m_uPixelsHigh, rowPixels));
}

void CCTexture2D::takePixelMaps(PixelMaps&& maps)
{
    // Raised even when the maps do not fit, since the pixels have changed either way.
    ++m_uPixelsVersion;
    const size_t corners = (size_t(m_uPixelsWide) + 1) * (size_t(m_uPixelsHigh) + 1);
    // Maps of another size belong to other pixels: nothing is known then.
    const bool fits = maps.clear.size() == corners && maps.opaque.size() == corners;
    m_clearMap = fits ? std::move(maps.clear) : std::vector<unsigned int>();
    m_opaqueMap = fits ? std::move(maps.opaque) : std::vector<unsigned int>();
    m_bOpaqueWhite = fits && maps.white;
}

void CCTexture2D::forgetPixelMaps()
{
    ++m_uPixelsVersion;
    m_clearMap.clear();
    m_opaqueMap.clear();
    m_bOpaqueWhite = false;
    for (CCNode* user : m_users)
        user->redraw();
}

bool CCTexture2D::isBlockCounted(const std::vector<unsigned int>& counts, int x0, int y0, int x1, int y1) const
{
    const int w = int(m_uPixelsWide), h = int(m_uPixelsHigh);
    x0 = std::clamp(x0, 0, w);
    x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, h);
    y1 = std::clamp(y1, 0, h);
    // A block that is empty, or wholly outside the texture, contains no marked texel.
    if (x1 <= x0 || y1 <= y0)
        return true;
    const size_t stride = size_t(w) + 1;
    const auto at = [&](int x, int y) { return counts[size_t(y) * stride + size_t(x)]; };
    // The corner left of and above the block is subtracted twice, so it is added back. In the 2 by
    // 2 example the right column gives 3 - 2 - 0 + 0 = 1, so it is not clear.
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) == 0u;
}

bool CCTexture2D::isBlockClear(int x0, int y0, int x1, int y1) const
{
    // Without a table the answer is no, so unknown texels still get drawn.
    return !m_clearMap.empty() && isBlockCounted(m_clearMap, x0, y0, x1, y1);
}

bool CCTexture2D::shrinkToUnclear(int* left, int* top, int* right, int* bottom) const
{
    int l = *left, t = *top, r = *right, b = *bottom;
    // The bounds include their last texel while isBlockClear excludes its end, hence the + 1. On
    // false the caller's values stay untouched.
    if (isBlockClear(l, t, r + 1, b + 1))
        return false;
    // Each side moves inwards past clear lines, and the later sides test only what the earlier
    // ones left. The comparisons keep at least one column and one row. Without a table nothing
    // moves and the result is true.
    while (l < r && isBlockClear(l, t, l + 1, b + 1))
        ++l;
    while (r > l && isBlockClear(r, t, r + 1, b + 1))
        --r;
    while (t < b && isBlockClear(l, t, r + 1, t + 1))
        ++t;
    while (b > t && isBlockClear(l, b, r + 1, b + 1))
        --b;
    *left = l, *top = t, *right = r, *bottom = b;
    return true;
}

bool CCTexture2D::isBlockOpaque(int x0, int y0, int x1, int y1) const
{
    // RGB texels have no alpha, so no table is needed.
    if (m_uName && m_ePixelFormat == kCCTexture2DPixelFormat_RGB888)
        return true;
    return !m_opaqueMap.empty() && isBlockCounted(m_opaqueMap, x0, y0, x1, y1);
}

bool CCTexture2D::updateWithData(const void* data, unsigned int rowPixels, unsigned int x, unsigned int y)
{
    // The source is a larger image with this texture's block at (x, y). Its height is not passed
    // in, so the caller has to supply at least y + m_uPixelsHigh rows.
    if (!data || !m_uName || m_ePixelFormat != kCCTexture2DPixelFormat_RGBA8888 || x + m_uPixelsWide > rowPixels)
        return false;
    // The unpack settings are global to the context and are put back after the upload, so that
    // other uploads are not shifted.
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With rowPixels 256, x = 10 and y = 2, GL starts at texel 2 * 256 + 10 = 522 and steps 256
    // per row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPixels));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, GLint(y));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, GLint(x));
    CCRenderer::forgetState();  // the binding changes
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_uPixelsWide), GLsizei(m_uPixelsHigh), GL_RGBA,
                    GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // The counting knows nothing of GL's skip settings, so the same starting texel is worked out
    // by hand.
    buildClearMap(static_cast<const unsigned char*>(data) + (size_t(y) * rowPixels + x) * 4, rowPixels);
    for (CCNode* user : m_users)
        user->redraw();
    return true;
}

void CCTexture2D::setFilter(GLint filter)
{
    if (!m_uName)
        return;
    CCRenderer::forgetState();  // the binding changes
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The pixels stay the same, so the version and the tables do too; only the look changes.
    for (CCNode* user : m_users)
        user->redraw();
}

void CCTexture2D::setAntiAliasTexParameters()
{
    setFilter(GL_LINEAR);
}

void CCTexture2D::setAliasTexParameters()
{
    setFilter(GL_NEAREST);
}

void CCTexture2D::addUser(CCNode* node)
{
    // Users are not retained, so a node has to call removeUser before it dies. One entry per node
    // keeps a single removal enough and avoids repeated redraw calls.
    if (node && std::find(m_users.begin(), m_users.end(), node) == m_users.end())
        m_users.push_back(node);
}

void CCTexture2D::removeUser(CCNode* node)
{
    m_users.erase(std::remove(m_users.begin(), m_users.end(), node), m_users.end());
}

} // namespace cocos2d
