// Immediate-mode shapes, the glyph drawing functions and the transform controller picture. It may call
// canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the
// store or the canvas.
#include "DrawingPrimitives.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "CGLProgram.h"
#include "CTRContextInfo.h"
#include "GLHelpers.h"
#include "TRGeometry.h"

namespace {

// Draws flat shapes and textured glyph quads straight from client memory, using programs looked up
// in the context registry. Functions that take a TEXT_RENDER_CONTEXT first run their points
// through its transform; the others use coordinates as given. Flat shapes end in DrawWithUColor,
// which sends one colour for the whole draw. sm_tColor is shared state: drawing through a context
// replaces it with that context's colour, and later line and outline calls use whatever was set
// last. The registry must already hold the current canvas's programs, which InitMyProgram sees to,
// or the lookup gives null and nothing is drawn.
TRColor4F sm_tColor = {1.0f, 1.0f, 1.0f, 1.0f};

constexpr float kTwoPi = 6.283185307179586f;

// Red sits in the lowest byte and alpha in the highest, each scaled from 0..255 to 0..1. For
// example 0x80FF0000 gives r 0, g 0, b 1 and a 128 / 255, about 0.5.
TRColor4F ColorFromWord(uint32_t word)
{
    return TRColor4F{float(word & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                     float((word >> 16) & 0xFFu) / 255.0f, float((word >> 24) & 0xFFu) / 255.0f};
}

CGLProgram* RegistryProgram(GLOABL_OBJECT_ID id)
{
    CGLProgram* program = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(id));
    // A built-in whose shaders failed is kept without a GL program; drawing with program 0 would fall back to
    // the fixed pipeline, so such a program draws nothing.
    return program && program->getProgram() ? program : nullptr;
}

// Makes the program current with its built-ins and "u_color".
void UseWithColor(CGLProgram* program, const TRColor4F& color)
{
    // The program is made current first because GL writes uniforms into the current program. The
    // colour is passed as a pointer to r, so the four floats of TRColor4F must stay adjacent and
    // in this order.
    program->use();
    program->setUniformsForBuiltins();
    program->setUniformLocationWith4fv(glGetUniformLocation(program->getProgram(), "u_color"), &color.r, 1);
}

// One draw call of x, y pairs from client memory with "ucolor".
void DrawWithUColor(const GLfloat* xy, unsigned int count, GLenum mode, const TRColor4F& color, bool points = false)
{
    CGLProgram* program = RegistryProgram(OBJECT_PROGRAM_UCOLOR);
    if (!program || count == 0)
        return;
    UseWithColor(program, color);
    if (points)
        program->setUniformLocationWith1f(glGetUniformLocation(program->getProgram(), "u_pointSize"), 1.0f);
    // Only the position array stays enabled; this also selects the default vertex array object
    // where such objects exist, which client memory pointers need in a compatibility context.
    cGLEnableVertexAttribs(kVertexAttribFlagPosition);
    // Stride 0 means tightly packed pairs, so callers passing the address of a trpoint's x rely on
    // that struct being exactly two floats. GL reads the memory during glDrawArrays, so a caller
    // may free its points once this returns.
    glVertexAttribPointer(CGLProgram::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, xy);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
}

// The context's points, transformed; null when there are none or they cannot be allocated.
std::unique_ptr<trpoint[]> TransformedPoints(const GLfloat* xs, const GLfloat* ys, unsigned int count,
                                             const TEXT_RENDER_CONTEXT* context)
{
    if (!xs || !ys || count == 0)
        return nullptr;
    // The non-throwing new turns a failed allocation into a null result, which callers treat as
    // nothing to draw.
    std::unique_ptr<trpoint[]> points(new (std::nothrow) trpoint[count]);
    if (!points)
        return nullptr;
    for (unsigned int i = 0; i < count; ++i)
        points[i] = TRPointApplyAffineTransform(trpoint{xs[i], ys[i]}, context->transform);
    return points;
}

void DrawHandle(trpoint at, bool selected)
{
    const TRColor4F white = {1.0f, 1.0f, 1.0f, 0.8f};
    const TRColor4F green = {0.0f, 1.0f, 0.0f, 0.8f};
    const trpoint square[4] = {
        {at.x - 5.0f, at.y - 5.0f}, {at.x + 5.0f, at.y - 5.0f}, {at.x + 5.0f, at.y + 5.0f}, {at.x - 5.0f, at.y + 5.0f}};
    // The fill carries its own colour, while the outline below takes sm_tColor, so a handle's
    // border matches whatever drawing colour the caller set.
    mccDrawSolidPoly(square, 4, selected ? green : white);
    mccDrawRect(at.x - 5.0f, at.y - 5.0f, at.x + 5.0f, at.y + 5.0f);
}

}  // namespace

TRColor4F mccGetDrawColor()
{
    return sm_tColor;
}

void mccDrawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    sm_tColor = TRColor4F{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

void mccDrawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    sm_tColor = TRColor4F{r, g, b, a};
}

void mccDrawPoints(const trpoint* points, unsigned int numberOfPoints)
{
    // The programs are created before the lookup in DrawWithUColor, which only searches the
    // registry.
    InitMyProgram();
    if (points)
        DrawWithUColor(&points->x, numberOfPoints, GL_POINTS, sm_tColor, true);
}

void mccDrawPoly(const trpoint* vertices, unsigned int numberOfPoints, bool closePolygon)
{
    InitMyProgram();
    if (vertices)
        DrawWithUColor(&vertices->x, numberOfPoints, closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, sm_tColor);
}

void mccDrawSolidPoly(const trpoint* vertices, unsigned int numberOfPoints, TRColor4F color)
{
    // A triangle fan spreads from the first vertex, so the outline is filled correctly when it is
    // convex. The colour argument is used directly and sm_tColor stays unchanged.
    InitMyProgram();
    if (vertices)
        DrawWithUColor(&vertices->x, numberOfPoints, GL_TRIANGLE_FAN, color);
}

void mccDrawSolidRect(trpoint origin, trpoint destination, TRColor4F color)
{
    // The two points are opposite corners, and the other two are built by swapping their
    // coordinates, which keeps the four in order around the edge as the fan needs.
    const trpoint vertices[4] = {
        origin, {destination.x, origin.y}, destination, {origin.x, destination.y}};
    mccDrawSolidPoly(vertices, 4, color);
}

void mccDrawLine(trpoint origin, trpoint destination)
{
    InitMyProgram();
    const trpoint vertices[2] = {origin, destination};
    DrawWithUColor(&vertices[0].x, 2, GL_LINES, sm_tColor);
}

void myccDrawLine(trpoint origin, trpoint destination, void*)
{
    mccDrawLine(origin, destination);
}

void mccDrawRect(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1)
{
    // Four separate line draws, so one outline costs four draw calls.
    mccDrawLine(trpoint{x0, y0}, trpoint{x1, y0});
    mccDrawLine(trpoint{x1, y0}, trpoint{x1, y1});
    mccDrawLine(trpoint{x1, y1}, trpoint{x0, y1});
    mccDrawLine(trpoint{x0, y1}, trpoint{x0, y0});
}

void mccDrawCircle(trpoint center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                   float scaleX, float scaleY)
{
    InitMyProgram();
    if (segments == 0)
        return;
    // The extra point repeats the first angle one full turn later, which closes the strip. With 4
    // segments, radius 10, angle 0 and scales of 1 the offsets are (10,0), (0,10), (-10,0),
    // (0,-10) and (10,0), within rounding: 5 points, or 6 with the centre.
    const unsigned int count = segments + 1 + (drawLineToCenter ? 1 : 0);
    std::unique_ptr<trpoint[]> vertices(new (std::nothrow) trpoint[count]);
    if (!vertices)
        return;
    const float step = kTwoPi / float(segments);
    for (unsigned int i = 0; i <= segments; ++i) {
        const float rads = float(i) * step + angle;
        vertices[i] = trpoint{center.x + std::cos(rads) * radius * scaleX, center.y + std::sin(rads) * radius * scaleY};
    }
    if (drawLineToCenter)
        vertices[segments + 1] = center;
    DrawWithUColor(&vertices[0].x, count, GL_LINE_STRIP, sm_tColor);
}

void mccDrawCubicBezier(trpoint origin, trpoint control1, trpoint control2, trpoint destination,
                        unsigned int segments)
{
    InitMyProgram();
    std::unique_ptr<trpoint[]> vertices(new (std::nothrow) trpoint[size_t(segments) + 1]);
    if (!vertices)
        return;
    float t = 0.0f;
    // With 0 segments the loop is skipped and the step's division avoided; only the destination is
    // stored, and a strip of one point draws no line.
    const float step = segments ? 1.0f / float(segments) : 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1.0f - t;
        // Bernstein weights, which sum to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
        vertices[i] = trpoint{a * origin.x + b * control1.x + c * control2.x + d * destination.x,
                              a * origin.y + b * control1.y + c * control2.y + d * destination.y};
        t += step;
    }
    // The end point is stored exactly rather than computed, so rounding gathered in t cannot leave
    // the curve short of it.
    vertices[segments] = destination;
    DrawWithUColor(&vertices[0].x, segments + 1, GL_LINE_STRIP, sm_tColor);
}

void myccDrawPoly(const GLfloat* xs, const GLfloat* ys, unsigned int numberOfPoints, bool closePolygon,
                  TEXT_RENDER_CONTEXT* context)
{
    if (!context)
        return;
    std::unique_ptr<trpoint[]> points = TransformedPoints(xs, ys, numberOfPoints, context);
    if (!points)
        return;
    // Set only once there are points to draw, so an empty call leaves the drawing colour alone.
    sm_tColor = ColorFromWord(context->color);
    glPointSize(1.0f);
    mccDrawPoints(points.get(), numberOfPoints);
    mccDrawPoly(points.get(), numberOfPoints, closePolygon);
}

void myccDrawElements(const GLfloat* xs, const GLfloat* ys, unsigned int numberOfPoints, GLenum mode,
                      TEXT_RENDER_CONTEXT* context)
{
    if (!context)
        return;
    // The colour is set before the points are checked, so the shared drawing colour changes even
    // when nothing is drawn.
    sm_tColor = ColorFromWord(context->color);
    std::unique_ptr<trpoint[]> points = TransformedPoints(xs, ys, numberOfPoints, context);
    if (!points)
        return;
    // Positions only: enabling the colour array as well would have GL read it through a pointer nobody set.
    DrawWithUColor(&points[0].x, numberOfPoints, mode, sm_tColor);
}

void myccDrawSolidPoly(const GLfloat* xs, const GLfloat* ys, unsigned int numberOfPoints,
                       TEXT_RENDER_CONTEXT* context)
{
    if (!context)
        return;
    sm_tColor = ColorFromWord(context->color);
    std::unique_ptr<trpoint[]> points = TransformedPoints(xs, ys, numberOfPoints, context);
    if (points)
        mccDrawSolidPoly(points.get(), numberOfPoints, sm_tColor);
}

void myDrawTexture(GLuint texture, GLfloat* vertices, const GLfloat* texCoords, TEXT_RENDER_CONTEXT* context)
{
    if (!context || !vertices || !texCoords)
        return;
    InitMyProgram();
    cGLEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagTexCoords);
    sm_tColor = ColorFromWord(context->color);
    CGLProgram* program =
        RegistryProgram(context->style == 11 ? OBJECT_PROGRAM_TEXTSTYLE11 : OBJECT_PROGRAM_TEXTSTYLE0);
    // Leaving here keeps both the context's box and the caller's vertices untouched.
    if (!program)
        return;
    UseWithColor(program, sm_tColor);

    float minX = context->box.x, maxX = context->box.x + context->box.width;
    float minY = context->box.y, maxY = context->box.y + context->box.height;
    for (int i = 0; i < 4; ++i) {
        const trpoint p = TRPointApplyAffineTransform(trpoint{vertices[2 * i], vertices[2 * i + 1]}, context->transform);
        vertices[2 * i] = p.x;
        vertices[2 * i + 1] = p.y;
        // A box with no width and no height counts as empty and is replaced by the first corner;
        // otherwise its own position would be included. From an empty box at 0,0, corners (10,20),
        // (10,8), (18,20) and (18,8) give x 10, y 8, width 8 and height 12.
        if (i == 0 && minX == maxX && minY == maxY) {
            minX = maxX = p.x;
            minY = maxY = p.y;
        } else {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    context->box = TR_RECT{minX, minY, maxX - minX, maxY - minY};

    // Skips the bind when the context already notes this texture. Code that binds another texture
    // in between must reset boundTexture, as CTextureGlyph does after an atlas upload.
    if (context->boundTexture != texture) {
        cGLBindTexture2D(texture);
        context->boundTexture = texture;
    }
    glVertexAttribPointer(CGLProgram::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(CGLProgram::kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    // The strip expects the corners in zigzag order, such as upper left, lower left, upper right,
    // lower right, with texture coordinates in the same order.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

int cDrawTransformController(const trpoint points[5], int selectedHandle)
{
    if (!points)
        return 0;
    mccDrawColor4F(1.0f, 0.5f, 0.0f, 0.8f);
    mccDrawPoly(points, 4, true);
    for (int i = 0; i < 4; ++i) {
        const trpoint corner = points[i];
        // The modulo joins corner 3 back to corner 0, whose middle is handle 7. A selectedHandle
        // outside 0..7, such as -1, highlights none.
        const trpoint next = points[(i + 1) % 4];
        DrawHandle(corner, selectedHandle == 2 * i);
        DrawHandle(trpoint{(corner.x + next.x) / 2.0f, (corner.y + next.y) / 2.0f}, selectedHandle == 2 * i + 1);
    }
    // The start angle is a full turn, so the circle begins at the same place as with angle 0.
    mccDrawCircle(points[4], 8.0f, 6.283185f, 50, false, 1.0f, 1.0f);
    return 0;
}
