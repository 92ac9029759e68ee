#pragma once
// Headless OpenGL for tests: one EGL desktop-GL compatibility context per process on Mesa's surfaceless
// platform, so gl-labelled tests run without a display.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::test {

class GLTestContext {
public:
    // The process-wide context, created on first use. Check ok() (and error()) before drawing.
    static GLTestContext& shared();
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    bool makeCurrent();
    void* nativeContext() const { return m_context; }

private:
    GLTestContext();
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

// gtest fixture: makes the shared context current before each test and fails the test if there is none.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace tavrin::test
