#pragma once
#include "CCObject.h"
#include "ccTypes.h"

#include <string>

namespace cocos2d {

enum {
    kCCVertexAttrib_Position = 0,
    kCCVertexAttrib_Color = 1,
    kCCVertexAttrib_TexCoords = 2,
};

#define kCCAttributeNamePosition "a_position"
#define kCCAttributeNameColor "a_color"
#define kCCAttributeNameTexCoord "a_texCoord"
#define kCCUniformMVPMatrix_s "CC_MVPMatrix"
#define kCCUniformSampler_s "CC_Texture0"

// A GLSL program of the scene graph's own, in compatibility GLSL (no #version line) so it runs in the same
// compatibility-profile context as the engine.
class CCGLProgram : public CCObject {
public:
    CCGLProgram() = default;
    ~CCGLProgram() override;

    // False (with the compiler's log) when either shader does not compile.
    bool initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray);
    void addAttribute(const char* attributeName, GLuint index);
    bool link();
    void use();
    // Looks up the model-view-projection and sampler uniforms.
    void updateUniforms();
    // Loads projection x model-view from the matrix stacks, and the sampler's unit 0, into the program in use
    // (this one); a value the program already holds is not loaded again.
    void setUniformsForBuiltins();
    GLint getUniformLocationForName(const char* name) const;
    GLuint getProgram() const { return m_uProgram; }
    const std::string& log() const { return m_log; }

private:
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);

    GLuint m_uProgram = 0;
    GLuint m_uVertShader = 0;
    GLuint m_uFragShader = 0;
    GLint m_uMVPMatrix = -1;
    GLint m_uSampler = -1;
    bool m_bSamplerSet = false;
    bool m_bMVPLoaded = false;
    GLfloat m_loadedMVP[16] = {};
    std::string m_log;
};

} // namespace cocos2d
