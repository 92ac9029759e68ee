// Remembers whether blending is on and its four factors, and puts them back when it goes out of scope, so an
// operation that blends premultiplied colour leaves the caller's blend state as it found it.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <epoxy/gl.h>

class GLBlendState {
public:
    GLBlendState()
    {
        m_bEnabled = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_nSrcRGB);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_nDstRGB);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_nSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &m_nDstAlpha);
    }
    ~GLBlendState()
    {
        glBlendFuncSeparate(GLenum(m_nSrcRGB), GLenum(m_nDstRGB), GLenum(m_nSrcAlpha), GLenum(m_nDstAlpha));
        if (m_bEnabled)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    GLBlendState(const GLBlendState&) = delete;
    GLBlendState& operator=(const GLBlendState&) = delete;

    // Source factor 1: the colour is premultiplied. With replace the source overwrites the destination,
    // transparent pixels included.
    static void Premultiplied(bool replace = false)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, replace ? GL_ZERO : GL_ONE_MINUS_SRC_ALPHA);
    }

private:
    GLboolean m_bEnabled;
    GLint m_nSrcRGB = GL_ONE;
    GLint m_nDstRGB = GL_ZERO;
    GLint m_nSrcAlpha = GL_ONE;
    GLint m_nDstAlpha = GL_ZERO;
};
