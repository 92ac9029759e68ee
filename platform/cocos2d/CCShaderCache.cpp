/*
 * Compiles the built-in GL programs on demand and keeps one per key for the life of the shared
 * cache. programForKey looks in the map first and calls build on a miss; build picks the sources
 * by key, binds the attribute slots, links and then reads the uniforms. The map holds the
 * reference from new, so callers get a borrowed pointer that lasts until the cache is purged.
 */
#include "CCShaderCache.h"

#include "CCGLProgram.h"

namespace cocos2d {

namespace {

CCShaderCache* s_shaderCache = nullptr;

const char* const kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 CC_MVPMatrix;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kPositionTextureColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

const char* const kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 CC_MVPMatrix;
varying vec4 v_fragmentColor;
void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* const kPositionColorFrag = R"(
varying vec4 v_fragmentColor;
void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

} // namespace

CCShaderCache* CCShaderCache::sharedShaderCache()
{
    if (!s_shaderCache)
        s_shaderCache = new CCShaderCache();
    return s_shaderCache;
}

void CCShaderCache::purgeSharedShaderCache()
{
    // Nulling the pointer lets the next sharedShaderCache call start a fresh cache with no
    // programs.
    CC_SAFE_RELEASE_NULL(s_shaderCache);
}

CCShaderCache::~CCShaderCache()
{
    // Entries of failed builds are null, hence the safe form.
    for (auto& entry : m_programs)
        CC_SAFE_RELEASE(entry.second);
}

CCGLProgram* CCShaderCache::programForKey(const char* key)
{
    if (!key)
        return nullptr;
    auto it = m_programs.find(key);
    if (it != m_programs.end())
        return it->second;
    CCGLProgram* program = build(key);
    // A failed build is remembered as null so it is not retried (and logged) every frame.
    m_programs[key] = program;
    return program;
}

CCGLProgram* CCShaderCache::build(const std::string& key)
{
    const char* vert = nullptr;
    const char* frag = nullptr;
    bool textured = false;
    if (key == kCCShader_PositionTextureColor) {
        vert = kPositionTextureColorVert;
        frag = kPositionTextureColorFrag;
        textured = true;
    } else if (key == kCCShader_PositionColor) {
        vert = kPositionColorVert;
        frag = kPositionColorFrag;
    } else {
        return nullptr;
    }
    CCGLProgram* program = new CCGLProgram();
    if (!program->initWithVertexShaderByteArray(vert, frag)) {
        program->release();
        return nullptr;
    }
    // Attribute slots take effect only at link time, so they are bound before it.
    program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
    // The colour-only shader has no a_texCoord to bind.
    if (textured)
        program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
    if (!program->link()) {
        program->release();
        return nullptr;
    }
    // Uniform locations exist only once the program has linked.
    program->updateUniforms();
    return program;
}

} // namespace cocos2d
