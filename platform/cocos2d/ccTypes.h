#pragma once
// Plain value types shared by the drawing classes: colours, vertices, blend functions, text alignment.
#include <epoxy/gl.h>

namespace cocos2d {

struct ccColor3B {
    GLubyte r;
    GLubyte g;
    GLubyte b;
};

inline ccColor3B ccc3(GLubyte r, GLubyte g, GLubyte b)
{
    return ccColor3B{r, g, b};
}

inline bool ccc3BEqual(const ccColor3B& a, const ccColor3B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

static const ccColor3B ccWHITE = {255, 255, 255};
static const ccColor3B ccYELLOW = {255, 255, 0};
static const ccColor3B ccBLUE = {0, 0, 255};
static const ccColor3B ccGREEN = {0, 255, 0};
static const ccColor3B ccRED = {255, 0, 0};
static const ccColor3B ccMAGENTA = {255, 0, 255};
static const ccColor3B ccBLACK = {0, 0, 0};
static const ccColor3B ccORANGE = {255, 127, 0};
static const ccColor3B ccGRAY = {166, 166, 166};

struct ccColor4B {
    GLubyte r;
    GLubyte g;
    GLubyte b;
    GLubyte a;
};

inline ccColor4B ccc4(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    return ccColor4B{r, g, b, a};
}

struct ccColor4F {
    GLfloat r;
    GLfloat g;
    GLfloat b;
    GLfloat a;
};

inline ccColor4F ccc4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    return ccColor4F{r, g, b, a};
}

inline ccColor4F ccc4FFromccc4B(ccColor4B c)
{
    return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f};
}

inline ccColor4F ccc4FFromccc3B(ccColor3B c)
{
    return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f};
}

struct ccVertex2F {
    GLfloat x;
    GLfloat y;
};

struct ccTex2F {
    GLfloat u;
    GLfloat v;
};

// One vertex of the textured, coloured triangles the drawing classes emit; colours are premultiplied by their
// alpha whenever the blend function expects premultiplied input.
struct ccV2F_C4B_T2F {
    ccVertex2F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};

struct ccV2F_C4B {
    ccVertex2F vertices;
    ccColor4B colors;
};

struct ccBlendFunc {
    GLenum src;
    GLenum dst;
};

// Premultiplied colour over whatever is below: the default for everything this scene graph draws.
static const ccBlendFunc kCCBlendFuncPremultiplied = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
static const ccBlendFunc kCCBlendFuncStraightAlpha = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
#define CC_BLEND_SRC GL_ONE
#define CC_BLEND_DST GL_ONE_MINUS_SRC_ALPHA

enum CCTextAlignment {
    kCCTextAlignmentLeft,
    kCCTextAlignmentCenter,
    kCCTextAlignmentRight,
};

enum CCVerticalTextAlignment {
    kCCVerticalTextAlignmentTop,
    kCCVerticalTextAlignmentCenter,
    kCCVerticalTextAlignmentBottom,
};

} // namespace cocos2d
