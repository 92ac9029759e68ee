/*
 * Brings up one OpenGL context through EGL with no window or surface, and gives tests a
 * texture-backed framebuffer to draw into. The context's constructor stops at the first step that
 * fails and leaves a message in m_error with m_ok false. Since the context has no default
 * framebuffer, drawing needs an OffscreenTarget, made while the context is current. Pixel reads go
 * through the target's own framebuffer and then bind the earlier one again, whereas bind and
 * complete leave the target bound.
 */
#include "HeadlessGL.h"

#include <epoxy/egl.h>

#include <dlfcn.h>
#include <link.h>

namespace tavrin::headless {

// Pins every library loaded so far, so that terminating the display does not unload the driver: what the
// driver keeps for the process's life is then still named in leak reports, and its suppressions match.
static void keepLoadedLibrariesResident()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD finds only what is loaded already, and RTLD_NODELETE then marks it to
            // stay. The main program comes with an empty name and is skipped.
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

HeadlessGLContext& HeadlessGLContext::shared()
{
    static HeadlessGLContext context;
    return context;
}

HeadlessGLContext::HeadlessGLContext()
{
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        m_error = "no surfaceless EGL display";
        return;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        m_error = "eglInitialize failed";
        return;
    }
    // The bound API decides what eglCreateContext makes, and EGL starts out on OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_error = "desktop OpenGL is not available through EGL";
        return;
    }
    // Surfaceless configs offer no window surfaces, and window is what eglChooseConfig asks for by default.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                    EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        m_error = "no EGL config for desktop OpenGL";
        return;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        m_error = "eglCreateContext failed";
        return;
    }
    // Set only when both exist, so a failed start leaves them null, which makeCurrent and the
    // destructor check.
    m_display = display;
    m_context = context;
    m_ok = makeCurrent();
    keepLoadedLibrariesResident();
    if (!m_ok)
        m_error = "eglMakeCurrent without a surface failed";
}

// Ends the driver's render threads before the process exits: the leak checker stops every thread to scan
// them, and the rasteriser's workers die under it.
HeadlessGLContext::~HeadlessGLContext()
{
    if (!m_display)
        return;
    auto display = static_cast<EGLDisplay>(m_display);
    // A context that is still current would only be marked for destruction, so it is released
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(m_context));
    eglTerminate(display);
    eglReleaseThread();
}

bool HeadlessGLContext::makeCurrent()
{
    if (!m_context)
        return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

OffscreenTarget::OffscreenTarget(int width, int height) : m_width(width), m_height(height)
{
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &m_fbo);
    bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    // Set here only: bind does not touch the viewport, so switching between targets of different
    // sizes needs another glViewport.
    glViewport(0, 0, width, height);
}

OffscreenTarget::~OffscreenTarget()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (GLuint(bound) == m_fbo)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_fbo);
    glDeleteTextures(1, &m_texture);
}

void OffscreenTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
}

bool OffscreenTarget::complete() const
{
    bind();
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

std::vector<uint8_t> OffscreenTarget::readPixels() const
{
    std::vector<uint8_t> pixels(size_t(m_width) * size_t(m_height) * 4);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    bind();
    // Keeps rows unpadded, as the buffer size assumes. At an alignment of 8, a 3-pixel row of 12
    // bytes would be padded to 16 and the read could run past the buffer's end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

uint32_t OffscreenTarget::pixel(int x, int y) const
{
    uint8_t p[4] = {0, 0, 0, 0};
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    // Bytes 200, 40, 40, 255 pack to 0xFF2828C8, red lowest.
    return rgba(p[0], p[1], p[2], p[3]);
}

} // namespace tavrin::headless
