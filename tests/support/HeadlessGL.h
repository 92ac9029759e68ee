#pragma once
// Headless OpenGL for tests and build-time tools: one EGL desktop-GL compatibility context per process on
// Mesa's surfaceless platform, so nothing needs a display, and an offscreen target to draw into.
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::headless {

class HeadlessGLContext {
public:
    // The process-wide context, created on first use. Check ok() (and error()) before drawing.
    static HeadlessGLContext& shared();
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    bool makeCurrent();
    void* nativeContext() const { return m_context; }

private:
    HeadlessGLContext();
    ~HeadlessGLContext();
    bool m_ok = false;
    std::string m_error;
    void* m_display = nullptr;
    void* m_context = nullptr;
};

// An RGBA8 colour attachment to draw into and read back; binds itself on construction.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    void bind() const;
    bool complete() const;
    GLuint framebuffer() const { return m_fbo; }
    GLuint texture() const { return m_texture; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Rows bottom first, as glReadPixels gives them.
    std::vector<uint8_t> readPixels() const;
    // One pixel at GL coordinates (x to the right, y upwards from the bottom row).
    uint32_t pixel(int x, int y) const;

private:
    int m_width;
    int m_height;
    GLuint m_fbo = 0;
    GLuint m_texture = 0;
};

// Packs bytes r, g, b, a into the engine's colour word (red in the low byte).
constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

} // namespace tavrin::headless
