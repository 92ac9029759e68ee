#include "GraphicsToBuffer.h"

#include "MyCreateBitmapContext.h"
#include "PluginAllocation.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QColor shapeColour(COLOR_STRUCT c)
{
    return QColor(c.byteRed, c.byteGreen, c.byteBlue, c.byteAlpha);
}

bool usablePoints(const CGPoint* points, int count)
{
    if (!points)
        return false;
    for (int i = 0; i < count; ++i)
        if (!usableCoordinate(points[i].x) || !usableCoordinate(points[i].y))
            return false;
    return true;
}

bool usableEdge(const GRAPHIC_STRUCT& shape)
{
    return std::isfinite(shape.fEdgeSize) && shape.fEdgeSize >= 0.f && shape.fEdgeSize <= kMaxEdgeSize;
}

// The outline of the edge around path: a stroke of the edge size, snapped like the path. Filled rather than
// stroked, because the raster engine draws pens of a pixel or less with its own line drawing, which clips each
// line to the image and so draws a band's part of a line a little differently from the whole raster's.
QPainterPath edgeOutline(const QPainterPath& path, const GRAPHIC_STRUCT& shape, Qt::PenCapStyle cap,
                         Qt::PenJoinStyle join)
{
    QPen pen = defaultContextPen(shapeColour(shape.edgeColor), shape.fEdgeSize > 0.f ? shape.fEdgeSize : 1.f);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    return snappedToRasterGrid(QPainterPathStroker(pen).createStroke(path));
}

// Fills (when the shape says so) path and then its edge with the shape's colours and edge size.
void paintShape(QPainter& p, const QPainterPath& path, const GRAPHIC_STRUCT& shape, Qt::PenCapStyle cap,
                Qt::PenJoinStyle join)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath drawn = snappedToRasterGrid(toDeviceIfIsometric(p, path));
    if (shape.bFill)
        p.fillPath(drawn, shapeColour(shape.fillColor));
    p.fillPath(edgeOutline(drawn, shape, cap, join), shapeColour(shape.edgeColor));
    p.restore();
}

QPainterPath polygonPath(const CGPoint* points, int count, CGPoint origin)
{
    QPainterPath path;
    if (count < 1)
        return path;
    path.moveTo(points[0].x - origin.x, points[0].y - origin.y);
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i].x - origin.x, points[i].y - origin.y);
    path.closeSubpath();
    return path;
}

// Type 2 the ellipse inscribed in rect, type 1 the rectangle, any other type nothing.
QPainterPath ellipsePath(CGRect rect, int type, CGPoint origin)
{
    const QRectF r(rect.x - origin.x, rect.y - origin.y, rect.width, rect.height);
    QPainterPath path;
    if (type == kGraphicEllipse)
        path.addEllipse(r);
    else if (type == kGraphicRectangle)
        path.addRect(r);
    return path;
}

QPainterPath roundRectanglePath(CGRect rect, const GRAPHIC_STRUCT& shape, CGPoint origin)
{
    return getPathForRoundedRectAndRadius(rect, shape.fCornerRadius, QTransform::fromTranslate(-origin.x, -origin.y));
}

// The plan of a raster of w x h (computed in floats, truncated) at origin of the shape's path (in raster pixels,
// y up), as a bitmap context of that size would draw it.
int planRaster(ShapeRaster& raster, float w, float h, CGPoint origin, const QPainterPath& path,
               const GRAPHIC_STRUCT& shape, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.f || h < 1.f)
        return kRasterBadGeometry;
    if (w >= float(kMaxRasterSide) + 1.f || h >= float(kMaxRasterSide) + 1.f)
        return kRasterNoImage;
    const int width = truncated(w), height = truncated(h);
    if (!usableRasterSize(width, height))
        return kRasterNoImage;
    ShapeRaster made;
    made.width = width;
    made.height = height;
    made.origin = origin;
    made.fillColor = shape.fillColor;
    made.edgeColor = shape.edgeColor;
    const QPainterPath device = rasterDevicePath(path, height);
    if (shape.bFill)
        made.fill = rowPolygons(device);
    made.outline = rowPolygons(edgeOutline(device, shape, cap, join));
    raster = std::move(made);
    return kRasterDone;
}

// The whole raster in one new buffer; nothing is left on failure.
int wholeBuffer(IMAGE_BUFFER& buffer, CGPoint& origin, const ShapeRaster& raster, int planned)
{
    if (planned != kRasterDone)
        return planned;
    unsigned char* data = pluginAllocateZeroed(size_t(raster.width) * size_t(raster.height) * 4);
    if (!data)
        return kRasterNoImage;
    if (!MakeShapeRows(raster, 0, raster.height, data)) {
        pluginFree(data);
        return kRasterNoImage;
    }
    buffer = IMAGE_BUFFER{raster.width, raster.height, data};
    origin = raster.origin;
    return kRasterDone;
}

int planRect(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape, bool round)
{
    if (!usableCoordinate(rect.x) || !usableCoordinate(rect.y) || !usableCoordinate(rect.width) ||
        !usableCoordinate(rect.height) || rect.width < 0.f || rect.height < 0.f || !usableEdge(shape))
        return kRasterBadGeometry;
    const int ox = truncated(rect.x), oy = truncated(rect.y);
    const float e = shape.fEdgeSize;
    const CGPoint o{float(ox) - e, float(oy) - e};
    const float w = float(truncated(rect.x + rect.width) - ox) + 2.f * e + 1.f;
    const float h = float(truncated(rect.y + rect.height) - oy) + 2.f * e + 1.f;
    if (round)
        return planRaster(raster, w, h, o, roundRectanglePath(rect, shape, o), shape, Qt::RoundCap, Qt::RoundJoin);
    return planRaster(raster, w, h, o, ellipsePath(rect, shape.nType, o), shape, Qt::FlatCap, Qt::SvgMiterJoin);
}

} // namespace

void CGDrawGraphicPolygonToContext(QPainter& context, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                                   CGPoint origin)
{
    if (!points || count < 1)
        return;
    paintShape(context, polygonPath(points, count, origin), shape, Qt::FlatCap, Qt::SvgMiterJoin);
}

bool lineCorners(const CGPoint* points, int count, float lineSize, CGPoint corners[4])
{
    if (!points || count != 2)
        return false;
    const CGPoint p0 = points[0], p1 = points[1];
    const float h = lineSize / 2.f;
    const float theta = std::atan2(p1.y - p0.y, p1.x - p0.x);
    const float c = std::cos(theta), s = std::sin(theta);
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    // p1 - p0 turned by -theta: (L, e) with e practically 0.
    const float L = dx * c + dy * s;
    const float e = -dx * s + dy * c;
    const CGPoint rotated[4] = {{0.f, h}, {L, e + h}, {L, e - h}, {0.f, -h}};
    for (int i = 0; i < 4; ++i)
        corners[i] = CGPoint{p0.x + rotated[i].x * c - rotated[i].y * s, p0.y + rotated[i].x * s + rotated[i].y * c};
    return true;
}

std::vector<CGPoint> regularPolygonCorners(CGPoint centre, CGPoint first, int edgeCount)
{
    std::vector<CGPoint> corners;
    if (edgeCount <= 0 || edgeCount > kMaxRegularPolygonEdges)
        return corners;
    const float step = float(2.0 * M_PI / edgeCount);
    const float vx = first.x - centre.x, vy = first.y - centre.y;
    for (int i = 0; i < edgeCount; ++i) {
        const float angle = float(i) * step;
        const float c = std::cos(angle), s = std::sin(angle);
        corners.push_back(CGPoint{centre.x + vx * c - vy * s, centre.y + vx * s + vy * c});
    }
    if (!corners.empty())
        corners[0] = first;
    return corners;
}

void CGDrawGraphicLineToContext(QPainter& context, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                                CGPoint origin)
{
    CGPoint corners[4];
    if (lineCorners(points, count, shape.fLineSize, corners))
        CGDrawGraphicPolygonToContext(context, corners, 4, shape, origin);
}

void CGDrawGraphicEllipseToContext(QPainter& context, CGRect rect, const GRAPHIC_STRUCT& shape, CGPoint origin)
{
    const QPainterPath path = ellipsePath(rect, shape.nType, origin);
    if (!path.isEmpty())
        paintShape(context, path, shape, Qt::FlatCap, Qt::SvgMiterJoin);
}

QPainterPath getPathForRoundedRectAndRadius(CGRect rect, float radius, const QTransform& transform, bool limitRadius)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float r = limitRadius ? std::min({radius, w / 2.f, h / 2.f}) : radius;
    const float il = x + r, ir = x + w - r, ib = y + r, it = y + h - r;
    QPainterPath path;
    path.moveTo(il, y);
    path.lineTo(ir, y);
    // Each corner a quarter circle tangent to both sides; arcTo puts angle a at (cx + r cos a, cy - r sin a).
    path.arcTo(QRectF(ir - r, ib - r, 2 * r, 2 * r), 90, -90);
    path.lineTo(x + w, it);
    path.arcTo(QRectF(ir - r, it - r, 2 * r, 2 * r), 0, -90);
    path.lineTo(il, y + h);
    path.arcTo(QRectF(il - r, it - r, 2 * r, 2 * r), -90, -90);
    path.lineTo(x, ib);
    path.arcTo(QRectF(il - r, ib - r, 2 * r, 2 * r), -180, -90);
    path.closeSubpath();
    return transform.map(path);
}

void CGDrawGraphicRoundRectangleToContext(QPainter& context, CGRect rect, const GRAPHIC_STRUCT& shape, CGPoint origin)
{
    paintShape(context, roundRectanglePath(rect, shape, origin), shape, Qt::RoundCap, Qt::RoundJoin);
}

void CGDrawGraphicRegularPolygonToContext(QPainter& context, const CGPoint* points, int count,
                                          const GRAPHIC_STRUCT& shape, CGPoint origin)
{
    if (!points || count != 2)
        return;
    const std::vector<CGPoint> corners = regularPolygonCorners(points[0], points[1], shape.nEdgeCount);
    CGDrawGraphicPolygonToContext(context, corners.data(), int(corners.size()), shape, origin);
}

int PlanShapeFromPolygon(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape)
{
    if (count < 2 || !usablePoints(points, count) || !usableEdge(shape))
        return kRasterBadGeometry;
    int minX = truncated(points[0].x), maxX = minX, minY = truncated(points[0].y), maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, truncated(points[i].x));
        maxX = std::max(maxX, truncated(points[i].x));
        minY = std::min(minY, truncated(points[i].y));
        maxY = std::max(maxY, truncated(points[i].y));
    }
    const float e = shape.fEdgeSize;
    const CGPoint o{float(minX) - e, float(minY) - e};
    const float w = float(maxX - minX) + 2.f * e + 1.f;
    const float h = float(maxY - minY) + 2.f * e + 1.f;
    return planRaster(raster, w, h, o, polygonPath(points, count, o), shape, Qt::FlatCap, Qt::SvgMiterJoin);
}

int PlanShapeFromLine(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape)
{
    if (count != 2 || !usablePoints(points, count) || !std::isfinite(shape.fLineSize) || shape.fLineSize < 0.f ||
        shape.fLineSize > kMaxEdgeSize)
        return kRasterBadGeometry;
    CGPoint corners[4];
    lineCorners(points, count, shape.fLineSize, corners);
    return PlanShapeFromPolygon(raster, corners, 4, shape);
}

int PlanShapeFromEllipse(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape)
{
    return planRect(raster, rect, shape, false);
}

int PlanShapeFromRoundRectangle(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape)
{
    if (!std::isfinite(shape.fCornerRadius) || shape.fCornerRadius < 0.f)
        return kRasterBadGeometry;
    return planRect(raster, rect, shape, true);
}

int PlanShapeFromRegularPolygon(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape)
{
    if (count != 2 || !usablePoints(points, count))
        return kRasterBadGeometry;
    const std::vector<CGPoint> corners = regularPolygonCorners(points[0], points[1], shape.nEdgeCount);
    return PlanShapeFromPolygon(raster, corners.data(), int(corners.size()), shape);
}

bool MakeShapeRows(const ShapeRaster& raster, int first, int rows, unsigned char* data)
{
    // The painter stands for the bitmap context the whole raster had.
    if (!data || first < 0 || rows <= 0 || first + rows > raster.height || !pluginAllocationAllowed())
        return false;
    std::fill(data, data + size_t(raster.width) * 4 * size_t(rows), 0);
    return paintRasterRows({{bandPath(raster.fill, first, rows), shapeColour(raster.fillColor)},
                            {bandPath(raster.outline, first, rows), shapeColour(raster.edgeColor)}},
                           raster.width, 0, rows, data);
}

int ShapeBandRows(const ShapeRaster& raster)
{
    return rasterBandRows(raster.width, 0);
}

int CreateImageBufferFromDrawGraphicPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                            const GRAPHIC_STRUCT& shape)
{
    ShapeRaster raster;
    return wholeBuffer(buffer, origin, raster, PlanShapeFromPolygon(raster, points, count, shape));
}

int CreateImageBufferFromDrawGraphicLine(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                         const GRAPHIC_STRUCT& shape)
{
    ShapeRaster raster;
    return wholeBuffer(buffer, origin, raster, PlanShapeFromLine(raster, points, count, shape));
}

int CreateImageBufferFromDrawGraphicEllipse(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                            const GRAPHIC_STRUCT& shape)
{
    ShapeRaster raster;
    return wholeBuffer(buffer, origin, raster, PlanShapeFromEllipse(raster, rect, shape));
}

int CreateImageBufferFromDrawGraphicRoundRectangle(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                                   const GRAPHIC_STRUCT& shape)
{
    ShapeRaster raster;
    return wholeBuffer(buffer, origin, raster, PlanShapeFromRoundRectangle(raster, rect, shape));
}

int CreateImageBufferFromDrawGraphicRegularPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points,
                                                   int count, const GRAPHIC_STRUCT& shape)
{
    ShapeRaster raster;
    return wholeBuffer(buffer, origin, raster, PlanShapeFromRegularPolygon(raster, points, count, shape));
}

void DestroyImageBufferForDrawGraphic(IMAGE_BUFFER buffer)
{
    pluginFree(buffer.pData);
}
