#include "CCRenderer.h"

#include "CCGLProgram.h"
#include "CCShaderCache.h"
#include "CCTexture2D.h"

#include <cstddef>

namespace cocos2d {

namespace {

bool hasVertexArrayObjects()
{
    static const bool has = epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_vertex_array_object");
    return has;
}

void beginDraw(CCGLProgram* program, const ccBlendFunc& blend)
{
    if (hasVertexArrayObjects())
        glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    program->use();
    program->setUniformsForBuiltins();
    glEnable(GL_BLEND);
    glBlendFunc(blend.src, blend.dst);
}

void endDraw()
{
    glDisableVertexAttribArray(kCCVertexAttrib_Position);
    glDisableVertexAttribArray(kCCVertexAttrib_Color);
    glDisableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
}

} // namespace

void CCRenderer::drawTextured(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                              const ccBlendFunc& blend)
{
    if (!texture || !texture->getName() || !vertices || count <= 0)
        return;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    if (!program)
        return;
    beginDraw(program, blend);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    const GLsizei stride = sizeof(ccV2F_C4B_T2F);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride, &vertices[0].vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &vertices[0].colors);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, &vertices[0].texCoords);
    glDrawArrays(mode, 0, count);
    endDraw();
}

void CCRenderer::drawColored(const ccV2F_C4B* vertices, int count, GLenum mode, const ccBlendFunc& blend)
{
    if (!vertices || count <= 0)
        return;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor);
    if (!program)
        return;
    beginDraw(program, blend);
    const GLsizei stride = sizeof(ccV2F_C4B);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride, &vertices[0].vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &vertices[0].colors);
    glDrawArrays(mode, 0, count);
    endDraw();
}

ccColor4B CCRenderer::vertexColor(const ccColor3B& color, GLubyte opacity, bool premultiplied)
{
    if (!premultiplied)
        return ccc4(color.r, color.g, color.b, opacity);
    auto scale = [opacity](GLubyte c) { return static_cast<GLubyte>((c * opacity + 127) / 255); };
    return ccc4(scale(color.r), scale(color.g), scale(color.b), opacity);
}

} // namespace cocos2d
