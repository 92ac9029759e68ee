// Immediate-mode shapes drawn with the current context's "ucolor" program in one process-wide drawing colour,
// the glyph functions the text renderer's glyphs draw through, and the transform controller picture.
// Coordinates are pixels of the target the current model-view-projection maps. GL thread only; the program,
// enabled arrays and bound texture a call sets stay as it leaves them.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <canvora/canvora.h>
#include <epoxy/gl.h>

#include "TextRenderContext.h"

struct TRColor4F {
    GLfloat r;
    GLfloat g;
    GLfloat b;
    GLfloat a;
};

// The drawing colour; opaque white until first set.
TRColor4F mccGetDrawColor();
void mccDrawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void mccDrawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a);

void mccDrawPoints(const trpoint* points, unsigned int numberOfPoints);
void mccDrawPoly(const trpoint* vertices, unsigned int numberOfPoints, bool closePolygon);
void mccDrawSolidPoly(const trpoint* vertices, unsigned int numberOfPoints, TRColor4F color);
void mccDrawSolidRect(trpoint origin, trpoint destination, TRColor4F color);
void mccDrawLine(trpoint origin, trpoint destination);
void myccDrawLine(trpoint origin, trpoint destination, void* unused);
void mccDrawRect(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1);
// A strip of segments + 1 points around the centre (the last at the first one's angle), plus the centre itself
// when drawLineToCenter is set. Nothing for 0 segments.
void mccDrawCircle(trpoint center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                   float scaleX, float scaleY);
void mccDrawCubicBezier(trpoint origin, trpoint control1, trpoint control2, trpoint destination,
                        unsigned int segments);

// Glyph functions: coordinates as separate x and y arrays, transformed by the context's transform and drawn in
// its colour.
void myccDrawPoly(const GLfloat* xs, const GLfloat* ys, unsigned int numberOfPoints, bool closePolygon,
                  TEXT_RENDER_CONTEXT* context);
void myccDrawElements(const GLfloat* xs, const GLfloat* ys, unsigned int numberOfPoints, GLenum mode,
                      TEXT_RENDER_CONTEXT* context);
void myccDrawSolidPoly(const GLfloat* xs, const GLfloat* ys, unsigned int numberOfPoints,
                       TEXT_RENDER_CONTEXT* context);
// One textured glyph quad (four positions as x, y pairs, transformed in place; four texture coordinate pairs)
// with "textstyle11" for style 11 and "textstyle0" for every other style; grows the context's box. Leaves the
// texture bound on unit 0 and notes it in the context (see TEXT_RENDER_CONTEXT::boundTexture).
void myDrawTexture(GLuint texture, GLfloat* vertices, const GLfloat* texCoords, TEXT_RENDER_CONTEXT* context);

// The transform controller: points[0..3] the corners, points[4] the centre; handle 2i is corner i, handle
// 2i + 1 the middle of the edge from corner i to the next. Leaves the drawing colour orange. Returns 0.
int cDrawTransformController(const trpoint points[5], int selectedHandle);
