/*
 * Builds a shader program and feeds it the matrix and texture uniforms the scene graph uses. The
 * order is initWithVertexShaderByteArray, addAttribute, link, updateUniforms, then use before
 * setUniformsForBuiltins, because attribute bindings take effect at link and uniform locations
 * exist only after it. When the driver rejects a compile or link, the call returns false and its
 * text is left in m_log.
 */
#include "CCGLProgram.h"

#include "CCRenderer.h"
#include "kazmath.h"

#include <cstring>
#include <vector>

namespace cocos2d {

CCGLProgram::~CCGLProgram()
{
    // The renderer may hold this program as the one in use.
    CCRenderer::forgetState();
    if (m_uVertShader)
        glDeleteShader(m_uVertShader);
    if (m_uFragShader)
        glDeleteShader(m_uFragShader);
    if (m_uProgram)
        glDeleteProgram(m_uProgram);
}

bool CCGLProgram::initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray)
{
    m_uProgram = glCreateProgram();
    // On failure the program and any shader made so far stay in the members, and the destructor
    // deletes them.
    if (!compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderByteArray))
        return false;
    if (!compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderByteArray))
        return false;
    glAttachShader(m_uProgram, m_uVertShader);
    glAttachShader(m_uProgram, m_uFragShader);
    return true;
}

bool CCGLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source)
{
    if (!source)
        return false;
    *shader = glCreateShader(type);
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte keeps text.data() a valid empty string when the driver reports no
    // log.
    std::vector<GLchar> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(*shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    m_log = text.data();
    CCLog("shader compile failed: %s", m_log.c_str());
    return false;
}

void CCGLProgram::addAttribute(const char* attributeName, GLuint index)
{
    glBindAttribLocation(m_uProgram, index, attributeName);
}

bool CCGLProgram::link()
{
    glLinkProgram(m_uProgram);
    // Attached shaders are only flagged for deletion here and go when the program does; zeroing
    // the members keeps the destructor from deleting them again.
    if (m_uVertShader)
        glDeleteShader(m_uVertShader);
    if (m_uFragShader)
        glDeleteShader(m_uFragShader);
    m_uVertShader = m_uFragShader = 0;
    GLint status = 0;
    glGetProgramiv(m_uProgram, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    glGetProgramiv(m_uProgram, GL_INFO_LOG_LENGTH, &length);
    std::vector<GLchar> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(m_uProgram, static_cast<GLsizei>(text.size()), nullptr, text.data());
    m_log = text.data();
    CCLog("program link failed: %s", m_log.c_str());
    glDeleteProgram(m_uProgram);
    // With the handle at 0, getUniformLocationForName answers -1 without calling GL.
    m_uProgram = 0;
    return false;
}

void CCGLProgram::updateUniforms()
{
    m_uMVPMatrix = glGetUniformLocation(m_uProgram, kCCUniformMVPMatrix_s);
    m_uSampler = glGetUniformLocation(m_uProgram, kCCUniformSampler_s);
    // Linking resets uniforms to zero, so the next setUniformsForBuiltins must load both again.
    m_bSamplerSet = m_bMVPLoaded = false;
}

void CCGLProgram::use()
{
    glUseProgram(m_uProgram);
}

void CCGLProgram::setUniformsForBuiltins()
{
    // A program keeps its uniforms and only this class writes them, so what was loaded last still holds.
    if (m_uSampler != -1 && !m_bSamplerSet) {
        glUniform1i(m_uSampler, 0);
        m_bSamplerSet = true;
    }
    // A program that doesn't use the matrix has location -1, which spares it the multiply below.
    if (m_uMVPMatrix == -1)
        return;
    kmMat4 p, mv, mvp;
    kmGLGetMatrix(KM_GL_PROJECTION, &p);
    kmGLGetMatrix(KM_GL_MODELVIEW, &mv);
    kmMat4Multiply(&mvp, &p, &mv);
    // The comparison is bytewise, so 0.0 and -0.0 count as different; that costs an extra load,
    // not a wrong matrix.
    if (m_bMVPLoaded && std::memcmp(m_loadedMVP, mvp.mat, sizeof m_loadedMVP) == 0)
        return;
    glUniformMatrix4fv(m_uMVPMatrix, 1, GL_FALSE, mvp.mat);
    std::memcpy(m_loadedMVP, mvp.mat, sizeof m_loadedMVP);
    m_bMVPLoaded = true;
}

GLint CCGLProgram::getUniformLocationForName(const char* name) const
{
    if (!name || !m_uProgram)
        return -1;
    return glGetUniformLocation(m_uProgram, name);
}

} // namespace cocos2d
