// The vector form of a glyph for the edge fonts: its outline flattened into closed contours in pixels, each
// point with the offset that moves its contour one pixel outwards, and the filled mesh of the contours grown
// by an outset. Glyph space: y upwards, the pen at (0, 0).
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <canvora/canvora.h>
#include <epoxy/gl.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

struct GlyphContour {
    std::vector<trpoint> points;   // the closing point is not repeated
    std::vector<trpoint> outsets;  // per point: one pixel outwards, mitred at corners
};

struct GlyphMeshPart {
    GLenum mode;  // GL_TRIANGLES, GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN
    std::vector<GLfloat> xs;
    std::vector<GLfloat> ys;
};

// Empty for anything but an outline with points (a bitmap-only glyph has no contours).
std::vector<GlyphContour> ExtractGlyphContours(const FT_Outline& outline);

inline trpoint OutsetPoint(const GlyphContour& contour, size_t i, float outset)
{
    return trpoint{contour.points[i].x + outset * contour.outsets[i].x,
                   contour.points[i].y + outset * contour.outsets[i].y};
}

// Triangles covering the contours moved outwards by outset and then by (dx, dy), under the glyph's fill
// rule. Empty when a point is not finite (the tessellator must never see one).
std::vector<GlyphMeshPart> MeshGlyphContours(const std::vector<GlyphContour>& contours, float outset, bool evenOdd,
                                             float dx, float dy);
