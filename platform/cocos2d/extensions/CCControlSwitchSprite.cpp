/*
 * Draws two images side by side, meeting at the slider position, and multiplies them by a mask's
 * alpha in a shader. For each image, draw goes through drawImage, which has imageQuad cut the
 * rectangle and compute texture coordinates, then hands the quad to drawMasked or, without a
 * usable program or mask, to CCRenderer. The thumb is an ordinary child and is not drawn here.
 * Changes to position, tint or opacity mark the node dirty.
 */
#include "CCControlSwitchSprite.h"
#include "CCDirector.h"
#include "CCGLProgram.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCTexture2D.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace extension {

namespace {

// Positions arrive in node space. Subtracting the frame's origin and multiplying by its inverse
// size gives 0 to 1 across the node, which is then mapped into the mask's part of its texture. The
// mask thus stays still while the images slide.
const char* const kMaskedVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 CC_MVPMatrix;
uniform vec4 u_maskFrame;
uniform vec4 u_maskTexRect;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
varying vec2 v_maskCoord;
void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
    vec2 f = (a_position.xy - u_maskFrame.xy) * u_maskFrame.zw;
    v_maskCoord = u_maskTexRect.xy + f * u_maskTexRect.zw;
}
)";

// The mask's alpha scales all four channels, so colour fades together with alpha.
const char* const kMaskedFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
varying vec2 v_maskCoord;
uniform sampler2D CC_Texture0;
uniform sampler2D u_mask;
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord) * texture2D(u_mask, v_maskCoord).a;
}
)";

bool hasVertexArrayObjects()
{
    // Asked once and kept; the query needs a current GL context, which is there while drawing.
    static const bool has = epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_vertex_array_object");
    return has;
}

// Product of two channels where 255 stands for one, rounded to the nearest: 255 and 128 give 128,
// 128 and 128 give 64. The operands are promoted to int, so the product does not overflow.
GLubyte multiply(GLubyte a, GLubyte b)
{
    return static_cast<GLubyte>((a * b + 127) / 255);
}

// The sizes are checked because the texture coordinates are divided by them.
bool hasPixels(const CCTexture2D* texture)
{
    return texture && texture->getName() && texture->getPixelsWide() != 0 && texture->getPixelsHigh() != 0;
}

// The mask on unit one and the image on unit zero, which is left active.
void bindTextures(GLuint mask, GLuint image)
{
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, mask);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image);
}

// The quad from client memory as a strip, its attributes disabled again after.
void drawStrip(const ccV2F_C4B_T2F quad[4])
{
    const GLsizei stride = sizeof(ccV2F_C4B_T2F);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    // These pointers are read as client memory only while no array buffer is bound, which
    // drawMasked sees to. GL_TRUE for the colours maps bytes 0 to 255 onto 0 to 1.
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride, &quad[0].vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &quad[0].colors);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, &quad[0].texCoords);
    if (CCDirector* director = CCDirector::currentDirector())
        director->makePendingClear();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(kCCVertexAttrib_Position);
    glDisableVertexAttribArray(kCCVertexAttrib_Color);
    glDisableVertexAttribArray(kCCVertexAttrib_TexCoords);
}

} // namespace

CCControlSwitchSprite::~CCControlSwitchSprite()
{
    CC_SAFE_RELEASE(m_maskSprite);
    CC_SAFE_RELEASE(m_onSprite);
    CC_SAFE_RELEASE(m_offSprite);
    CC_SAFE_RELEASE(m_thumbSprite);
    CC_SAFE_RELEASE(m_pProgram);
}

CCControlSwitchSprite* CCControlSwitchSprite::create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                                     CCSprite* thumbSprite)
{
    CCControlSwitchSprite* sprite = new CCControlSwitchSprite();
    if (!sprite->initWithSprites(maskSprite, onSprite, offSprite, thumbSprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool CCControlSwitchSprite::initWithSprites(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                            CCSprite* thumbSprite)
{
    if (!maskSprite || !onSprite || !offSprite || !thumbSprite || !init())
        return false;
    // Reached only after every check has passed, so a failed init leaves no reference behind. The
    // thumb is retained before it is taken from an old parent below.
    for (CCSprite* s : {maskSprite, onSprite, offSprite, thumbSprite})
        s->retain();
    m_maskSprite = maskSprite;
    m_onSprite = onSprite;
    m_offSprite = offSprite;
    m_thumbSprite = thumbSprite;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(maskSprite->getTextureRect().size);
    if (thumbSprite->getParent())
        thumbSprite->removeFromParentAndCleanup(false);
    thumbSprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    addChild(thumbSprite, 1);
    setSliderXPosition(getOnPosition());
    return true;
}

// With a mask 100 wide and a thumb 40 wide this is 80, and the off position 20. A thumb wider than
// the mask, say 120, makes both 50, so off never exceeds on and the clamp in setSliderXPosition
// has valid bounds.
float CCControlSwitchSprite::getOnPosition() const
{
    const float half = m_thumbSprite ? m_thumbSprite->getContentSize().width / 2.f : 0.f;
    return std::max(m_obContentSize.width - half, m_obContentSize.width / 2.f);
}

float CCControlSwitchSprite::getOffPosition() const
{
    const float half = m_thumbSprite ? m_thumbSprite->getContentSize().width / 2.f : 0.f;
    return std::min(half, m_obContentSize.width / 2.f);
}

void CCControlSwitchSprite::setSliderXPosition(float x)
{
    // std::clamp would return a NaN unchanged, and it would then reach the thumb's position and
    // the quads.
    if (!std::isfinite(x))
        x = getOffPosition();
    x = std::clamp(x, getOffPosition(), getOnPosition());
    if (x != m_sliderXPosition)
        markDirty();
    m_sliderXPosition = x;
    if (m_thumbSprite)
        m_thumbSprite->setPosition(CCPoint(m_sliderXPosition, m_obContentSize.height / 2.f));
}

// Reaches the two images through imageColor at the next draw; the thumb keeps its own colour.
void CCControlSwitchSprite::setColor(const ccColor3B& color)
{
    markDirty();
    m_tColor = color;
}

void CCControlSwitchSprite::setOpacity(GLubyte opacity)
{
    markDirty();
    m_cOpacity = opacity;
    // The thumb draws itself as a child, so it has to be told; the two images take the node's
    // opacity in imageColor.
    if (m_thumbSprite)
        m_thumbSprite->setOpacity(opacity);
}

// Compiles and links the masking program and looks up its uniforms. On failure the flag is set so
// that drawImage does not try again on each frame.
bool CCControlSwitchSprite::buildProgram()
{
    CCGLProgram* program = new CCGLProgram();
    bool ok = program->initWithVertexShaderByteArray(kMaskedVert, kMaskedFrag);
    if (ok) {
        // Attribute locations take effect at link time, so they are bound before link; uniform
        // locations exist only after it.
        program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
        program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
        program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
        ok = program->link();
    }
    if (!ok) {
        CCLog("CCControlSwitchSprite: masking program unavailable, drawing unmasked");
        program->release();
        m_bProgramFailed = true;
        return false;
    }
    program->updateUniforms();
    m_uMaskSampler = program->getUniformLocationForName("u_mask");
    m_uMaskFrame = program->getUniformLocationForName("u_maskFrame");
    m_uMaskTexRect = program->getUniformLocationForName("u_maskTexRect");
    // Takes over the reference from new; the destructor releases it.
    m_pProgram = program;
    return true;
}

// With the slider at 80 and both images 70 wide, "on" covers 10 to 80 and "off" 80 to 150, which
// imageQuad then cuts at the node's width.
void CCControlSwitchSprite::draw()
{
    const float x = m_sliderXPosition;
    drawImage(m_onSprite, x - m_onSprite->getTextureRect().size.width, x);
    drawImage(m_offSprite, x, x + m_offSprite->getTextureRect().size.width);
}

// The image at its own size from left to right, centred vertically, cut to the node's rectangle.
void CCControlSwitchSprite::drawImage(CCSprite* sprite, float left, float right)
{
    CCTexture2D* texture = sprite->getTexture();
    if (!hasPixels(texture))
        return;
    ccV2F_C4B_T2F quad[4];
    if (!imageQuad(sprite, left, right, quad))
        return;
    const ccBlendFunc blend = sprite->getBlendFunc();
    CCTexture2D* mask = m_maskSprite->getTexture();
    if (!m_pProgram && !m_bProgramFailed)
        buildProgram();
    // The size has to be positive because setMaskUniforms divides by it.
    if (!m_pProgram || !hasPixels(mask) || !(m_obContentSize.width > 0.f && m_obContentSize.height > 0.f)) {
        CCRenderer::drawTextured(texture, quad, 4, GL_TRIANGLE_STRIP, blend);
        return;
    }
    drawMasked(texture, mask, quad, blend);
}

// The quad of the image from left to right, cut to the node's rectangle; false when nothing of it is left.
bool CCControlSwitchSprite::imageQuad(CCSprite* sprite, float left, float right, ccV2F_C4B_T2F quad[4]) const
{
    const float W = m_obContentSize.width, H = m_obContentSize.height;
    const CCRect r = sprite->getTextureRect();
    const float bottom = (H - r.size.height) / 2.f, top = bottom + r.size.height;
    const float x0 = std::max(left, 0.f), x1 = std::min(right, W);
    const float y0 = std::max(bottom, 0.f), y1 = std::min(top, H);
    // Negated so that a NaN edge also counts as nothing to draw.
    if (!(x1 > x0 && y1 > y0))
        return false;
    CCTexture2D* texture = sprite->getTexture();
    const float pw = static_cast<float>(texture->getPixelsWide()), ph = static_cast<float>(texture->getPixelsHigh());
    // Measured from the image's own edge and not from the cut one, so cutting does not shift or
    // squeeze the picture. An "off" image from 80 to 150 cut at 100 shows its pixels 0 to 20;
    // flipped, it runs from 70 down to 50.
    auto u = [&](float x) {
        const float d = sprite->isFlipX() ? right - x : x - left;
        return (r.origin.x + d) / pw;
    };
    // Texture rows run top-down.
    auto v = [&](float y) {
        const float d = sprite->isFlipY() ? y - bottom : top - y;
        return (r.origin.y + d) / ph;
    };
    const ccColor4B c = imageColor(sprite);
    // Strip order: bottom left, bottom right, top left, top right.
    quad[0] = {{x0, y0}, c, {u(x0), v(y0)}};
    quad[1] = {{x1, y0}, c, {u(x1), v(y0)}};
    quad[2] = {{x0, y1}, c, {u(x0), v(y1)}};
    quad[3] = {{x1, y1}, c, {u(x1), v(y1)}};
    return true;
}

// The image's own tint and opacity under the node's.
ccColor4B CCControlSwitchSprite::imageColor(CCSprite* sprite) const
{
    const ccColor3B& tint = sprite->getColor();
    const ccColor3B color = {multiply(tint.r, m_tColor.r), multiply(tint.g, m_tColor.g), multiply(tint.b, m_tColor.b)};
    return CCRenderer::vertexColor(color, multiply(sprite->getOpacity(), m_cOpacity), sprite->isOpacityModifyRGB());
}

void CCControlSwitchSprite::drawMasked(CCTexture2D* texture, CCTexture2D* mask, const ccV2F_C4B_T2F quad[4],
                                       const ccBlendFunc& blend)
{
    // The same state discipline as CCRenderer: nothing bound or enabled is left behind for the engine.
    if (hasVertexArrayObjects())
        glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Made current before any uniform is set, since glUniform calls act on the program in use.
    m_pProgram->use();
    m_pProgram->setUniformsForBuiltins();
    setMaskUniforms(mask);
    glEnable(GL_BLEND);
    glBlendFunc(blend.src, blend.dst);
    bindTextures(mask->getName(), texture->getName());
    drawStrip(quad);
    bindTextures(0, 0);
    glUseProgram(0);
    glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
}

// The mask spans the node's rectangle; its texture rows run top-down.
void CCControlSwitchSprite::setMaskUniforms(CCTexture2D* mask)
{
    const float W = m_obContentSize.width, H = m_obContentSize.height;
    const CCRect m = m_maskSprite->getTextureRect();
    const float mpw = static_cast<float>(mask->getPixelsWide()), mph = static_cast<float>(mask->getPixelsHigh());
    // Unit 1 matches GL_TEXTURE1 in bindTextures.
    glUniform1i(m_uMaskSampler, 1);
    glUniform4f(m_uMaskFrame, 0.f, 0.f, 1.f / W, 1.f / H);
    // The start is the mask's bottom row and the height is negative, so y grows upwards. A 100x40
    // mask at the origin of a 128x64 texture starts at 0.625 with height -0.625, which puts the
    // node's top at 0.
    glUniform4f(m_uMaskTexRect, m.origin.x / mpw, (m.origin.y + m.size.height) / mph, m.size.width / mpw,
                -m.size.height / mph);
}

} // namespace extension
} // namespace cocos2d
