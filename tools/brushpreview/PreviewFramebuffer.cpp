/*
 * Owns a texture and the frame buffer object that renders into it, both made in the GL context
 * current at construction, which the later GL calls need current too. Drawing goes between
 * BindCleared, which leaves the buffer bound, and Read, which returns to frame buffer 0.
 */
#include "PreviewFramebuffer.h"

PreviewFramebuffer::PreviewFramebuffer(int side) : m_side(side)
{
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The default minifying filter expects mipmaps, and only level 0 exists here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer reserves storage without filling it; the pixels are undefined until
    // BindCleared.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

PreviewFramebuffer::~PreviewFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_texture);
}

bool PreviewFramebuffer::IsComplete() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void PreviewFramebuffer::BindCleared() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_side, m_side);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

QImage PreviewFramebuffer::Read() const
{
    QImage image(m_side, m_side, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // One row at a time straight into place, bottom GL row into the last image row.
    for (int row = 0; row < m_side; ++row)
        glReadPixels(0, row, m_side, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.scanLine(m_side - 1 - row));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return image;
}
