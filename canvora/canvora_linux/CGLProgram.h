// A GLSL program built from a vertex and a fragment shader, each with the engine's built-in uniform header
// in front. Before each draw it loads the model-view-projection matrix (the application's, or the frame
// buffer's while it draws into one) and the CC_Random01 frame counter. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <epoxy/gl.h>

class CGLProgram {
public:
    enum BuiltinUniform {
        UNIFORM_PMATRIX,
        UNIFORM_MVMATRIX,
        UNIFORM_MVPMATRIX,
        UNIFORM_TIME,
        UNIFORM_SINTIME,
        UNIFORM_COSTIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER,
        UNIFORM_MAX
    };

    // Attribute indices every engine program binds; 1 is the colour slot, which no program uses.
    static constexpr GLuint kVertexAttribPosition = 0;
    static constexpr GLuint kVertexAttribColor = 1;
    static constexpr GLuint kVertexAttribTexCoords = 2;

    // Put in front of every shader source; shaders therefore carry no #version line.
    static const char* const kBuiltinHeader;

    CGLProgram();
    virtual ~CGLProgram();
    CGLProgram(const CGLProgram&) = delete;
    CGLProgram& operator=(const CGLProgram&) = delete;

    // False, with the reason printed, when a file is missing or empty or a shader does not compile.
    bool initWithFile(const char* vShaderPath, const char* fShaderPath);
    bool initWithVertexShaderByteArray(const char* vShaderSource, const char* fShaderSource);
    bool compileShader(GLuint* shader, GLenum type, const char* source);
    void addAttribute(const char* attributeName, GLuint index);
    bool link();
    void updateUniforms();
    void use();
    void setUniformsForBuiltins();
    void reset();

    // -1 for a null name or a program that does not exist.
    GLint getUniformLocationForName(const char* name) const;
    bool updateUniformLocation(GLint location, const GLvoid* data, unsigned int bytes);

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith2i(GLint location, GLint i1, GLint i2);
    void setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3);
    void setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4);
    void setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrix, unsigned int numberOfMatrices);

    GLuint getProgram() const { return m_uProgram; }
    GLint getBuiltinLocation(BuiltinUniform which) const { return m_uUniforms[which]; }
    bool usesTime() const { return m_bUsesTime != 0; }

    // While raised, setUniformsForBuiltins loads this frame buffer projection instead of the registry's
    // matrix; raised and lowered around single draws into a frame buffer.
    void SetProjectionOverride(const float matrix[16]);
    void ClearProjectionOverride() { m_bOverride = 0; }
    bool IsProjectionOverridden() const { return m_bOverride != 0; }

private:
    GLuint m_uProgram;
    GLuint m_uVertShader;
    GLuint m_uFragShader;
    GLint m_uUniforms[UNIFORM_MAX];
    int m_bUsesTime;
    float m_fOwnMatrix[16];
    int m_bOverride;
};
