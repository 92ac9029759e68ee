#pragma once
// A square RGBA8 frame buffer the canvas is displayed into, read back as a picture.
#include <epoxy/gl.h>

#include <QImage>

class PreviewFramebuffer {
public:
    explicit PreviewFramebuffer(int side);
    ~PreviewFramebuffer();
    PreviewFramebuffer(const PreviewFramebuffer&) = delete;
    PreviewFramebuffer& operator=(const PreviewFramebuffer&) = delete;

    bool IsComplete() const;
    int Side() const { return m_side; }
    // Binds the buffer, sets the viewport to it and clears it to transparent.
    void BindCleared() const;
    // What was drawn, premultiplied, top row first (GL gives the bottom row first).
    QImage Read() const;

private:
    int m_side;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
};
