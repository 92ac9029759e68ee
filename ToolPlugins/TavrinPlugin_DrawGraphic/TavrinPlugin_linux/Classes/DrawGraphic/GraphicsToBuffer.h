#pragma once
#include "PluginBands.h"
#include "PluginGeometry.h"

#include <canvora/canvora.h>

#include <QPainterPath>
#include <QTransform>

#include <functional>

class QPainter;

// The shape tools' drawing: each shape is drawn with every point p at p - origin, antialiased, filled with the
// fill colour when the shape says so and outlined with the edge colour, the outline centred on the shape's
// edges. Previews draw into a view's painter; rasters into a buffer of the shape's bounds plus the edge margin.

enum GraphicType { kGraphicLine = 0, kGraphicRectangle = 1, kGraphicEllipse = 2, kGraphicRoundRectangle = 3,
                   kGraphicRegularPolygon = 4 };

// Corner limits of the generated shapes.
constexpr int kMaxRegularPolygonEdges = 4096;

void CGDrawGraphicPolygonToContext(QPainter& context, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                                   CGPoint origin);
// Nothing unless count is 2.
void CGDrawGraphicLineToContext(QPainter& context, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                                CGPoint origin);
// Type 2 the inscribed ellipse, type 1 the rectangle, any other type nothing.
void CGDrawGraphicEllipseToContext(QPainter& context, CGRect rect, const GRAPHIC_STRUCT& shape, CGPoint origin);
void CGDrawGraphicRoundRectangleToContext(QPainter& context, CGRect rect, const GRAPHIC_STRUCT& shape,
                                          CGPoint origin);
// Nothing unless count is 2: centre points[0], one corner at points[1].
void CGDrawGraphicRegularPolygonToContext(QPainter& context, const CGPoint* points, int count,
                                          const GRAPHIC_STRUCT& shape, CGPoint origin);
// The closed rounded rectangle, each point through transform; the radius is limited to half the sides when
// limitRadius is set (shapes) and not otherwise (the colour swatch).
QPainterPath getPathForRoundedRectAndRadius(CGRect rect, float radius, const QTransform& transform,
                                            bool limitRadius = true);

// The four corners of a line of the shape's line size, in drawing order; false unless count is 2.
bool lineCorners(const CGPoint* points, int count, float lineSize, CGPoint corners[4]);
// The corners of a regular polygon; empty for an edge count of 0 or less (or over the limit).
std::vector<CGPoint> regularPolygonCorners(CGPoint centre, CGPoint first, int edgeCount);

// Rasters: 0, -1 for unusable geometry (too few points, not finite or out of range, negative sizes), -2 when
// the buffer or its painter cannot be had; on success the buffer owns new memory and origin holds its top-left
// corner in layer pixels. Nothing is left allocated on failure.
int CreateImageBufferFromDrawGraphicPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                            const GRAPHIC_STRUCT& shape);
int CreateImageBufferFromDrawGraphicLine(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                         const GRAPHIC_STRUCT& shape);
int CreateImageBufferFromDrawGraphicEllipse(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                            const GRAPHIC_STRUCT& shape);
int CreateImageBufferFromDrawGraphicRoundRectangle(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                                   const GRAPHIC_STRUCT& shape);
int CreateImageBufferFromDrawGraphicRegularPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points,
                                                   int count, const GRAPHIC_STRUCT& shape);
void DestroyImageBufferForDrawGraphic(IMAGE_BUFFER buffer);

// A shape raster not yet made, its size and where its corner goes in the layer (the origin above). A raster
// that fits in one band (every shape of a canvas of ordinary size) keeps the drawing of the functions above and
// is made whole, the very pixels they make. A larger one is made a band of rows at a time: its fill (empty
// without the fill flag) and its edge's outline laid out for bands in the whole raster's device rows, with their
// colours; it differs from the drawing above by a little rounding on antialiased edges. An edge of a pixel or less
// is one pixel wide at the opacity of its width, as the drawing above draws it, though a pixel wide across a
// slope, where the drawing's thin lines are a pixel wide along their columns or rows (so a little lighter).
struct ShapeRaster {
    int width = 0;
    int height = 0;
    CGPoint origin{0.f, 0.f};
    int bandRows = 0;
    std::function<void(QPainter&)> draw;
    RowPolygons fill;
    RowPolygons outline;
    COLOR_STRUCT fillColor{};
    COLOR_STRUCT edgeColor{};
    bool inBands() const { return height > bandRows; }
};

// The plans of the buffers the functions above make, checked alike (same results), with bands of bandRows rows
// (a multiple of the cell side; 0 for the usual height, a band near kBandBytes); on a negative result the raster
// is left as it was.
int PlanShapeFromPolygon(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                         int bandRows = 0);
int PlanShapeFromLine(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                      int bandRows = 0);
int PlanShapeFromEllipse(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape, int bandRows = 0);
int PlanShapeFromRoundRectangle(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape, int bandRows = 0);
int PlanShapeFromRegularPolygon(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                                int bandRows = 0);

// Makes the memory rows [first, first + rows) of the raster (row 0 is its top row) into data (width x rows RGBA):
// the pixels of the whole raster made at once; a raster of one band is made whole only. False for other rows or
// when the painter cannot be had.
bool MakeShapeRows(const ShapeRaster& raster, int first, int rows, unsigned char* data);
// The band height the raster's import uses.
int ShapeBandRows(const ShapeRaster& raster);
