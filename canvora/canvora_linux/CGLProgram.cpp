// GLSL programs built with the engine's uniform header, and the setting of their uniforms. It may call
// canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the
// store or the canvas.
#include "CGLProgram.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CTRContextInfo.h"
#include "PlatformHelpers.h"

// glGetError takes the flag it returns, so an error left by earlier GL calls is reported under the
// first check that runs after it. The macro only prints; control goes on as if nothing had
// happened.
#define CHECK_GL_ERROR(operation)                                                                       \
    do {                                                                                                \
        const GLenum glError = glGetError();                                                            \
        if (glError != GL_NO_ERROR) {                                                                   \
            std::printf("OpenGL error 0x%04X in %s %s %d\n", glError, __FILE__, operation, __LINE__); \
            std::fflush(stdout);                                                                        \
        }                                                                                               \
    } while (0)

// Put in front of each shader source by compileShader, so a shader may use these uniforms without
// declaring them, and a #version line of its own would come too late for GLSL. CC_Texture0 is not
// declared here: a shader that samples it declares it itself.
const char* const CGLProgram::kBuiltinHeader =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "//CC INCLUDES END\n"
    "\n";

namespace {

// CC_Random01 steps once every 31 calls of any program that has it.
unsigned int nFrame = 0;
// Shared by all programs, like nFrame: calls 1 to 30 send 0, calls 31 to 61 send 1, whichever
// programs make them.
unsigned int nNum = 0;

// updateUniforms pairs these names with the UNIFORM_ constants by index, so the order here must
// follow the constants' values.
const char* const kBuiltinNames[CGLProgram::UNIFORM_MAX] = {
    "CC_PMatrix", "CC_MVMatrix", "CC_MVPMatrix", "CC_Time", "CC_SinTime", "CC_CosTime", "CC_Random01", "CC_Texture0",
};

std::string ShaderInfoLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    std::string log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    // GL's length counts the terminating NUL, so a three-letter log arrives as four bytes and is
    // cut back to three.
    log.resize(std::strlen(log.c_str()));
    return log;
}

// GL gives back the strings handed to glShaderSource joined together, so the text includes the
// builtin header.
std::string ShaderSource(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 0)
        return {};
    std::string source(static_cast<size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    source.resize(std::strlen(source.c_str()));
    return source;
}

}  // namespace

CGLProgram::CGLProgram()
    : m_uProgram(0), m_uVertShader(0), m_uFragShader(0), m_uUniforms{}, m_bUsesTime(0), m_fOwnMatrix{},
      m_bOverride(0)
{
}

// Deletes GL objects, so the context that owns them must be current. After link the shader names
// are already 0 and only the program is left.
CGLProgram::~CGLProgram()
{
    if (m_uVertShader)
        glDeleteShader(m_uVertShader);
    if (m_uFragShader)
        glDeleteShader(m_uFragShader);
    if (m_uProgram)
        glDeleteProgram(m_uProgram);
}

bool CGLProgram::initWithFile(const char* vShaderPath, const char* fShaderPath)
{
    // A bundle without the shader is a broken installation: say which file, and leave no program.
    const std::string paths[2] = {vShaderPath ? vShaderPath : "", fShaderPath ? fShaderPath : ""};
    std::string sources[2];
    for (int i = 0; i < 2; ++i) {
        sources[i] = paths[i].empty() ? std::string() : getContentOfFile(paths[i]);
        // An empty file counts as unreadable, and so does a null path, which was turned into an
        // empty one above.
        if (sources[i].empty()) {
            std::printf("CGLProgram: ERROR: cannot read the %s shader \"%s\"\n", i == 0 ? "vertex" : "fragment",
                        paths[i].c_str());
            std::fflush(stdout);
            reset();
            return false;
        }
    }
    return initWithVertexShaderByteArray(sources[0].c_str(), sources[1].c_str());
}

// Drops what the object held, then leaves a program with its shaders attached but not linked.
// Calls to addAttribute come next, then link, then updateUniforms. A null source is skipped, not
// treated as a failure.
bool CGLProgram::initWithVertexShaderByteArray(const char* vShaderSource, const char* fShaderSource)
{
    reset();
    bool compiled = true;
    if (vShaderSource)
        compiled = compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderSource) && compiled;
    // compileShader stands left of the && so that the fragment shader is compiled, and its log
    // printed, even when the vertex shader has failed.
    if (fShaderSource)
        compiled = compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderSource) && compiled;
    if (!compiled) {
        reset();
        return false;
    }
    m_uProgram = glCreateProgram();
    CHECK_GL_ERROR("glCreateProgram");
    if (m_uVertShader)
        glAttachShader(m_uProgram, m_uVertShader);
    CHECK_GL_ERROR("glAttachShader");
    if (m_uFragShader)
        glAttachShader(m_uProgram, m_uFragShader);
    CHECK_GL_ERROR("glAttachShader");
    return m_uProgram != 0;
}

// On a failed compile the shader's name stays in *shader; the caller frees it through reset.
bool CGLProgram::compileShader(GLuint* shader, GLenum type, const char* source)
{
    if (!source)
        return false;
    *shader = glCreateShader(type);
    const GLchar* sources[2] = {kBuiltinHeader, source};
    // The null length array tells GL that both strings end at their NUL.
    glShaderSource(*shader, 2, sources, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    CHECK_GL_ERROR("glCompileShader");
    if (status == 1)
        return true;
    // Reported, not fatal: the caller drops the program and its filter becomes invalid.
    std::printf("CGLProgram: ERROR: Failed to compile shader:\n%s", ShaderSource(*shader).c_str());
    std::printf("%s\n%s\n", type == GL_VERTEX_SHADER ? "CGLProgram: vertexShaderLog" : "CGLProgram: fragmentShaderLog",
                ShaderInfoLog(*shader).c_str());
    std::fflush(stdout);
    return false;
}

// GL applies the binding at the next link, so this has to be called after the shaders are attached
// and before link.
void CGLProgram::addAttribute(const char* attributeName, GLuint index)
{
    if (!m_uProgram || !attributeName)
        return;
    glBindAttribLocation(m_uProgram, index, attributeName);
    CHECK_GL_ERROR("glBindAttribLocation");
}

bool CGLProgram::link()
{
    if (!m_uProgram)
        return false;
    glLinkProgram(m_uProgram);
    GLint status = 0;
    glGetProgramiv(m_uProgram, GL_LINK_STATUS, &status);
    CHECK_GL_ERROR("glLinkProgram");
    // The shaders go whether or not the link succeeded. GL only flags an attached shader for
    // deletion and frees it once it is detached, as happens when the program is deleted, so a
    // linked program is not harmed.
    if (m_uVertShader)
        glDeleteShader(m_uVertShader);
    if (m_uFragShader)
        glDeleteShader(m_uFragShader);
    m_uVertShader = 0;
    m_uFragShader = 0;
    if (status == 1)
        return true;
    std::printf("CGLProgram: ERROR: Failed to link program: %i\n", static_cast<int>(m_uProgram));
    std::fflush(stdout);
    glDeleteProgram(m_uProgram);
    // With the name at 0, the methods that test m_uProgram do nothing, and use binds no program.
    m_uProgram = 0;
    return false;
}

// Locations are settled by linking, so this must follow each successful link. A uniform that the
// shaders lack or never use gets -1.
void CGLProgram::updateUniforms()
{
    for (int i = 0; i < UNIFORM_MAX; ++i)
        m_uUniforms[i] = m_uProgram ? glGetUniformLocation(m_uProgram, kBuiltinNames[i]) : -1;
    m_bUsesTime = m_uUniforms[UNIFORM_TIME] != -1 || m_uUniforms[UNIFORM_SINTIME] != -1 ||
                  m_uUniforms[UNIFORM_COSTIME] != -1;
    CHECK_GL_ERROR("updateUniforms");
}

void CGLProgram::use()
{
    glUseProgram(m_uProgram);
    // glUniform1i writes to the bound program, hence after glUseProgram. The sampler reads texture
    // unit 0.
    if (m_uProgram && m_uUniforms[UNIFORM_SAMPLER] != -1)
        glUniform1i(m_uUniforms[UNIFORM_SAMPLER], 0);
    CHECK_GL_ERROR("use");
}

// Writes to the bound program, so use must come first.
void CGLProgram::setUniformsForBuiltins()
{
    if (!m_uProgram)
        return;
    // The program's own matrix wins over the shared one. With neither, the uniform keeps its last
    // value; a location of -1 is ignored by GL.
    if (m_bOverride) {
        glUniformMatrix4fv(m_uUniforms[UNIFORM_MVPMATRIX], 1, GL_FALSE, m_fOwnMatrix);
    } else if (const float* mvp = static_cast<const float*>(
                   CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_MVP_MATRIX))) {
        glUniformMatrix4fv(m_uUniforms[UNIFORM_MVPMATRIX], 1, GL_FALSE, mvp);
    }
    if (m_uUniforms[UNIFORM_RANDOM01] != -1) {
        if (++nFrame >= 31) {
            ++nNum;
            nFrame = 0;
        }
        // The mask keeps the value within 0 to 65535, which a float holds exactly; step 65536
        // sends 0 again.
        const float value = static_cast<float>(nNum & 0xFFFFu);
        glUniform4f(m_uUniforms[UNIFORM_RANDOM01], value, value, value, value);
    }
}

// Leaves a projection override in force, so a program built afterwards in the same object still
// uses it.
void CGLProgram::reset()
{
    if (m_uVertShader)
        glDeleteShader(m_uVertShader);
    if (m_uFragShader)
        glDeleteShader(m_uFragShader);
    if (m_uProgram)
        glDeleteProgram(m_uProgram);
    m_uVertShader = 0;
    m_uFragShader = 0;
    m_uProgram = 0;
    // 0 can be a real location, unlike -1, so updateUniforms must run again before the next use.
    for (GLint& location : m_uUniforms)
        location = 0;
}

// Asks GL on each call. The -1 for an unknown name can go straight to the setters below, since GL
// ignores it.
GLint CGLProgram::getUniformLocationForName(const char* name) const
{
    if (!name || !m_uProgram)
        return -1;
    return glGetUniformLocation(m_uProgram, name);
}

bool CGLProgram::updateUniformLocation(GLint, const GLvoid*, unsigned int)
{
    return true;
}

// Like the setters after it, this writes to whichever program is bound, not necessarily this one:
// call use first.
void CGLProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    glUniform1i(location, i1);
}

void CGLProgram::setUniformLocationWith2i(GLint location, GLint i1, GLint i2)
{
    glUniform2i(location, i1, i2);
}

void CGLProgram::setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3)
{
    glUniform3i(location, i1, i2, i3);
}

void CGLProgram::setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4)
{
    glUniform4i(location, i1, i2, i3, i4);
}

// The count is in vectors, not numbers: 3 reads six ints here. The other array setters count the
// same way.
void CGLProgram::setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays)
{
    glUniform2iv(location, static_cast<GLsizei>(numberOfArrays), ints);
}

void CGLProgram::setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays)
{
    glUniform3iv(location, static_cast<GLsizei>(numberOfArrays), ints);
}

void CGLProgram::setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays)
{
    glUniform4iv(location, static_cast<GLsizei>(numberOfArrays), ints);
}

void CGLProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    glUniform1f(location, f1);
}

void CGLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2)
{
    glUniform2f(location, f1, f2);
}

void CGLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3)
{
    glUniform3f(location, f1, f2, f3);
}

void CGLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    glUniform4f(location, f1, f2, f3, f4);
}

void CGLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    glUniform2fv(location, static_cast<GLsizei>(numberOfArrays), floats);
}

void CGLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    glUniform3fv(location, static_cast<GLsizei>(numberOfArrays), floats);
}

void CGLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    glUniform4fv(location, static_cast<GLsizei>(numberOfArrays), floats);
}

// Each matrix is 16 floats in column order, untransposed, so a translation sits in elements 12 to
// 14.
void CGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrix, unsigned int numberOfMatrices)
{
    glUniformMatrix4fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrix);
}

void CGLProgram::SetProjectionOverride(const float matrix[16])
{
    // Copied, so the caller's array need not outlive the call. The size is taken from the member
    // because the parameter is really a pointer. GL sees the matrix at the next
    // setUniformsForBuiltins.
    std::memcpy(m_fOwnMatrix, matrix, sizeof m_fOwnMatrix);
    m_bOverride = 1;
}
