#include "CCTexture2D.h"

#include "CCNode.h"

#include <algorithm>

namespace cocos2d {

namespace {
constexpr unsigned int kMaxTextureSide = 16384;
}

CCTexture2D::~CCTexture2D()
{
    if (m_uName)
        glDeleteTextures(1, &m_uName);
}

bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const CCSize& contentSize)
{
    if (!data || m_uName)
        return false;
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const unsigned int limit = maxSide > 0 ? std::min(kMaxTextureSide, static_cast<unsigned int>(maxSide))
                                           : kMaxTextureSide;
    if (pixelsWide == 0 || pixelsHigh == 0 || pixelsWide > limit || pixelsHigh > limit) {
        CCLog("texture size %ux%u refused", pixelsWide, pixelsHigh);
        return false;
    }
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

    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &m_uName);
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RGBA ? GL_RGBA8 : GL_RGB8, static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, format, GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);

    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_ePixelFormat = pixelFormat;
    m_tContentSize = contentSize;
    m_fMaxS = contentSize.width / static_cast<float>(pixelsWide);
    m_fMaxT = contentSize.height / static_cast<float>(pixelsHigh);
    m_bHasPremultipliedAlpha = true;
    return true;
}

bool CCTexture2D::updateWithData(const void* data, unsigned int rowPixels, unsigned int x, unsigned int y)
{
    if (!data || !m_uName || m_ePixelFormat != kCCTexture2DPixelFormat_RGBA8888 || x + m_uPixelsWide > rowPixels)
        return false;
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPixels));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, GLint(y));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, GLint(x));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_uPixelsWide), GLsizei(m_uPixelsHigh), GL_RGBA,
                    GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    for (CCNode* user : m_users)
        user->redraw();
    return true;
}

void CCTexture2D::setFilter(GLint filter)
{
    if (!m_uName)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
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
    if (node && std::find(m_users.begin(), m_users.end(), node) == m_users.end())
        m_users.push_back(node);
}

void CCTexture2D::removeUser(CCNode* node)
{
    m_users.erase(std::remove(m_users.begin(), m_users.end(), node), m_users.end());
}

} // namespace cocos2d
