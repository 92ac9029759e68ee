/*
 * Turns shapes into pixels by two routes that share one set of paths. The CreateImageBuffer
 * functions allocate a buffer and draw the whole shape at once; the PlanShape functions only
 * describe the raster, and MakeShapeRows later fills memory the caller owns, whole or a band at a
 * time. Both first check the geometry and compute a frame, the raster's origin and size, and then
 * draw the shape shifted by that origin. A line becomes a polygon of four corners and a regular
 * polygon its computed corners, so both end in the polygon code. The drawing functions also serve
 * the on-screen preview, with a zero origin.
 */
#include "GraphicsToBuffer.h"

#include "MyCreateBitmapContext.h"
#include "PluginAllocation.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <functional>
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
    // A count of 0 passes here, so callers check the count themselves.
    for (int i = 0; i < count; ++i)
        if (!usableCoordinate(points[i].x) || !usableCoordinate(points[i].y))
            return false;
    return true;
}

bool usableEdge(const GRAPHIC_STRUCT& shape)
{
    // NaN must be caught here because the edge size goes into the frame's origin and size.
    return std::isfinite(shape.fEdgeSize) && shape.fEdgeSize >= 0.f && shape.fEdgeSize <= kMaxEdgeSize;
}

// Fills (when the shape says so) and strokes path with the shape's colours and edge size.
void paintShape(QPainter& p, const QPainterPath& path, const GRAPHIC_STRUCT& shape, Qt::PenCapStyle cap,
                Qt::PenJoinStyle join)
{
    // The caller's painter gets its render hint and state back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath drawn = toDeviceIfIsometric(p, path);
    // The fill goes first because the edge is centred on the path: its inner half lies over the
    // fill and would be covered in the other order.
    if (shape.bFill)
        p.fillPath(drawn, shapeColour(shape.fillColor));
    QPen pen = defaultContextPen(shapeColour(shape.edgeColor), shape.fEdgeSize);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    p.strokePath(drawn, pen);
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
    // Closing the path gives the last corner a join like the others instead of two open ends.
    path.closeSubpath();
    return path;
}

// The raster size of w x h (computed in floats, truncated); -1 or -2 when it cannot be had.
int rasterSize(float w, float h, int& width, int& height)
{
    // Tested in floats, before any conversion to int. NaN, infinity and sizes below one pixel are
    // bad geometry, which the tools do not alert.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.f || h < 1.f)
        return kRasterBadGeometry;
    // The limit applies to the truncated size, hence the added 1: half a pixel over the largest
    // side still truncates to that side and is accepted. Larger values stop here, before the
    // conversion.
    if (w >= float(kMaxRasterSide) + 1.f || h >= float(kMaxRasterSide) + 1.f)
        return kRasterNoImage;
    width = truncated(w);
    height = truncated(h);
    if (!usableRasterSize(width, height))
        return kRasterNoImage;
    return kRasterDone;
}

// Draws into the cleared data of width x height through a bitmap context of that size; false without one.
bool drawWhole(unsigned char* data, int width, int height, const std::function<void(QPainter&)>& draw)
{
    // The data must hold width * height * 4 bytes. The painter belongs to the context, so draw
    // must not keep it.
    std::unique_ptr<BitmapContext> context = MyCreateBitmapContext(width, height, data);
    if (!context)
        return false;
    draw(context->painter());
    return true;
}

// A new cleared buffer of width x height drawn by draw; -2 and nothing left when it cannot be had.
int rasterInto(IMAGE_BUFFER& buffer, float w, float h, const std::function<void(QPainter&)>& draw)
{
    int width = 0, height = 0;
    const int size = rasterSize(w, h, width, height);
    if (size != kRasterDone)
        return size;
    unsigned char* data = pluginAllocateZeroed(size_t(width) * size_t(height) * 4);
    if (!data)
        return kRasterNoImage;
    if (!drawWhole(data, width, height, draw)) {
        // The buffer is not handed out yet, so it has to be released here.
        pluginFree(data);
        return kRasterNoImage;
    }
    // Written only on success. The caller then owns the data and gives it back through
    // DestroyImageBufferForDrawGraphic.
    buffer = IMAGE_BUFFER{width, height, data};
    return kRasterDone;
}

// Where a raster goes and its size in floats, before truncation.
struct Frame {
    // The raster's corner in the shape's own coordinates; drawing subtracts it from each point.
    CGPoint origin;
    float w = 0, h = 0;
};

int rectFrame(CGRect rect, const GRAPHIC_STRUCT& shape, Frame& frame)
{
    // A negative side is refused, a zero side is not: it still leaves room for the edge.
    if (!usableCoordinate(rect.x) || !usableCoordinate(rect.y) || !usableCoordinate(rect.width) ||
        !usableCoordinate(rect.height) || rect.width < 0.f || rect.height < 0.f || !usableEdge(shape))
        return kRasterBadGeometry;
    const int ox = truncated(rect.x), oy = truncated(rect.y);
    const float e = shape.fEdgeSize;
    // A whole edge width is kept free on each side, though a straight edge reaches out only half
    // of it. With x 10.6 and an edge of 2, the origin is 10 - 2 = 8.
    frame.origin = CGPoint{float(ox) - e, float(oy) - e};
    // The added 1 covers the pixel in which the far side ends. With x 10.6, width 20.7 and an edge
    // of 2, the sides truncate to 10 and 31, and the width is 21 + 4 + 1 = 26.
    frame.w = float(truncated(rect.x + rect.width) - ox) + 2.f * e + 1.f;
    frame.h = float(truncated(rect.y + rect.height) - oy) + 2.f * e + 1.f;
    return kRasterDone;
}

int polygonFrame(const CGPoint* points, int count, const GRAPHIC_STRUCT& shape, Frame& frame)
{
    // The count is tested first, so the empty corner list of a refused edge count ends here and
    // points[0] is not read.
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
    // The same layout as rectFrame, around the outermost corners. Points (10.2, 5) and (3.9, 8)
    // with an edge of 1 give x from 3 to 10, an origin at x 2 and a width of 7 + 2 + 1 = 10.
    frame.origin = CGPoint{float(minX) - e, float(minY) - e};
    frame.w = float(maxX - minX) + 2.f * e + 1.f;
    frame.h = float(maxY - minY) + 2.f * e + 1.f;
    return kRasterDone;
}

bool usableLine(const CGPoint* points, int count, const GRAPHIC_STRUCT& shape)
{
    // A line size of 0 is allowed: the strip has no width then, but its edge is still stroked.
    return count == 2 && usablePoints(points, count) && std::isfinite(shape.fLineSize) && shape.fLineSize >= 0.f &&
           shape.fLineSize <= kMaxEdgeSize;
}

bool usableRadius(const GRAPHIC_STRUCT& shape)
{
    // No upper bound here; getPathForRoundedRectAndRadius can cut the radius down to the
    // rectangle.
    return std::isfinite(shape.fCornerRadius) && shape.fCornerRadius >= 0.f;
}

int rectRaster(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, const GRAPHIC_STRUCT& shape,
               void (*draw)(QPainter&, CGRect, const GRAPHIC_STRUCT&, CGPoint))
{
    Frame f;
    if (rectFrame(rect, shape, f) != kRasterDone)
        return kRasterBadGeometry;
    const CGPoint o = f.origin;
    const int result = rasterInto(buffer, f.w, f.h, [&](QPainter& p) { draw(p, rect, shape, o); });
    // The caller's origin changes only together with its buffer, so a failure leaves both as they
    // were.
    if (result == kRasterDone)
        origin = o;
    return result;
}

// The banded drawing of a raster over one band: the shape's fill and then its edge as the outline of a stroke,
// filled, so a band draws each row from the very same edges as any other (the raster engine draws a stroke
// clipped to a band a little differently from the whole). An edge of a pixel or less is one pixel wide, as the
// raster engine's thin lines are in the whole drawing (see thinEdgeColour for their strength).
QPainterPath edgeOutline(const QPainterPath& path, const GRAPHIC_STRUCT& shape, Qt::PenCapStyle cap,
                         Qt::PenJoinStyle join)
{
    // Cap and join must be those of the whole drawing, or a shape would change its corners once it
    // grows into bands.
    QPen pen = defaultContextPen(shapeColour(shape.edgeColor), std::max(shape.fEdgeSize, 1.f));
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    return snappedToRasterGrid(QPainterPathStroker(pen).createStroke(path));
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
    // Stays empty for another type, which CGDrawGraphicEllipseToContext takes as nothing to draw.
    return path;
}

QPainterPath roundRectanglePath(CGRect rect, const GRAPHIC_STRUCT& shape, CGPoint origin)
{
    // The path is built in the shape's coordinates and then moved by the negative origin into
    // raster pixels.
    return getPathForRoundedRectAndRadius(rect, shape.fCornerRadius, QTransform::fromTranslate(-origin.x, -origin.y));
}

// The raster engine draws a line thinner than a pixel one pixel wide at the opacity of its width (0 being the
// thinnest line, at full opacity); the banded edge, one pixel wide, takes the same.
COLOR_STRUCT thinEdgeColour(const GRAPHIC_STRUCT& shape)
{
    COLOR_STRUCT c = shape.edgeColor;
    // An edge of 0.25 with alpha 200 becomes one pixel at alpha 50. Sizes of 0 and of 1 or more
    // keep their alpha.
    if (shape.fEdgeSize > 0.f && shape.fEdgeSize < 1.f)
        c.byteAlpha = (unsigned char)std::lround(c.byteAlpha * shape.fEdgeSize);
    return c;
}

// The plan of a raster of the frame: drawn whole by draw when it fits in one band of bandRows (0 for the usual
// height), else laid out for bands from path (in raster pixels, y up).
int planRaster(ShapeRaster& raster, const Frame& frame, int bandRows, const GRAPHIC_STRUCT& shape,
               std::function<void(QPainter&)> draw, const std::function<QPainterPath()>& path, Qt::PenCapStyle cap,
               Qt::PenJoinStyle join)
{
    int width = 0, height = 0;
    const int size = rasterSize(frame.w, frame.h, width, height);
    if (size != kRasterDone)
        return size;
    ShapeRaster made;
    made.width = width;
    made.height = height;
    made.origin = frame.origin;
    // A positive bandRows from the caller wins over the height worked out from the width.
    made.bandRows = bandRows > 0 ? bandRows : rasterBandRows(width, 0);
    if (!made.inBands()) {
        // Stored and run later by MakeShapeRows, so draw must own copies of all it uses.
        made.draw = std::move(draw);
    } else {
        made.fillColor = shape.fillColor;
        made.edgeColor = thinEdgeColour(shape);
        // Called right here and not kept, so path may capture the caller's variables by reference.
        const QPainterPath device = rasterDevicePath(path(), height);
        // Without a fill the member stays empty, and only the outline is painted.
        if (shape.bFill)
            made.fill = rowPolygons(device);
        // The outline is made from the device path, after the change of coordinates, and then cut
        // into rows like the fill.
        made.outline = rowPolygons(edgeOutline(device, shape, cap, join));
    }
    // Reached only on success; a refused plan leaves the caller's raster untouched.
    raster = std::move(made);
    return kRasterDone;
}

int planRect(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape, int bandRows, bool round)
{
    Frame f;
    if (rectFrame(rect, shape, f) != kRasterDone)
        return kRasterBadGeometry;
    const CGPoint o = f.origin;
    // The two branches differ in cap and join as well as in path, and each pair matches what its
    // drawing function passes to paintShape.
    if (round)
        return planRaster(
            raster, f, bandRows, shape,
            [rect, shape, o](QPainter& p) { CGDrawGraphicRoundRectangleToContext(p, rect, shape, o); },
            [&] { return roundRectanglePath(rect, shape, o); },
            Qt::RoundCap, Qt::RoundJoin);
    return planRaster(
        raster, f, bandRows, shape, [rect, shape, o](QPainter& p) { CGDrawGraphicEllipseToContext(p, rect, shape, o); },
        [&] { return ellipsePath(rect, shape.nType, o); }, Qt::FlatCap, Qt::SvgMiterJoin);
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
    // Lays the strip along the x axis from the origin, half the line size to each side, then turns
    // it by the line's angle and moves it to the first point. From (0, 0) to (0, 10) with size 4
    // the corners are about (-2, 0), (-2, 10), (2, 10) and (2, 0). They run around the strip, so
    // joining them in order does not cross. Two equal points give angle 0 and a strip of no
    // length.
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
    // Also keeps the division below from meeting 0. Callers see a refused count as an empty list.
    if (edgeCount <= 0 || edgeCount > kMaxRegularPolygonEdges)
        return corners;
    const float step = float(2.0 * M_PI / edgeCount);
    const float vx = first.x - centre.x, vy = first.y - centre.y;
    for (int i = 0; i < edgeCount; ++i) {
        const float angle = float(i) * step;
        const float c = std::cos(angle), s = std::sin(angle);
        // Turns the vector from the centre to the first corner by i steps. Centre (0, 0), first
        // corner (10, 0) and four edges give about (10, 0), (0, 10), (-10, 0) and (0, -10).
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
    // A wrong count or missing points leave corners unset, and nothing is drawn.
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
    // Limited to half the shorter side, so the arcs cannot overlap: 100 by 40 with radius 30 gets
    // 20, and the straight parts of the short sides shrink to nothing.
    const float r = limitRadius ? std::min({radius, w / 2.f, h / 2.f}) : radius;
    // The inner lines where the arcs begin and end, which are also the coordinates of their
    // centres. For 100 by 40 at (0, 0) with radius 5 they are 5, 95, 5 and 35.
    const float il = x + r, ir = x + w - r, ib = y + r, it = y + h - r;
    QPainterPath path;
    path.moveTo(il, y);
    path.lineTo(ir, y);
    // Each corner a quarter circle tangent to both sides; arcTo puts angle a at (cx + r cos a, cy - r sin a).
    path.arcTo(QRectF(ir - r, ib - r, 2 * r, 2 * r), 90, -90);
    // Each line ends where the next arc starts, as arcTo would join a gap with a line of its own.
    // The first arc runs from (ir, y) to (x + w, ib), and this line goes on from there.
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
    // A refused edge count gives no corners, and the polygon drawing then does nothing.
    const std::vector<CGPoint> corners = regularPolygonCorners(points[0], points[1], shape.nEdgeCount);
    CGDrawGraphicPolygonToContext(context, corners.data(), int(corners.size()), shape, origin);
}

int CreateImageBufferFromDrawGraphicPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                            const GRAPHIC_STRUCT& shape)
{
    Frame f;
    if (polygonFrame(points, count, shape, f) != kRasterDone)
        return kRasterBadGeometry;
    const CGPoint o = f.origin;
    // The lambda may capture by reference because rasterInto runs it before returning.
    const int result = rasterInto(buffer, f.w, f.h,
                                  [&](QPainter& p) { CGDrawGraphicPolygonToContext(p, points, count, shape, o); });
    if (result == kRasterDone)
        origin = o;
    return result;
}

int CreateImageBufferFromDrawGraphicLine(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                         const GRAPHIC_STRUCT& shape)
{
    if (!usableLine(points, count, shape))
        return kRasterBadGeometry;
    CGPoint corners[4];
    // The result needs no check: usableLine has already required two points.
    lineCorners(points, count, shape.fLineSize, corners);
    return CreateImageBufferFromDrawGraphicPolygon(buffer, origin, corners, 4, shape);
}

int CreateImageBufferFromDrawGraphicEllipse(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                            const GRAPHIC_STRUCT& shape)
{
    // Serves the rectangle as well; the drawing function chooses by shape.nType.
    return rectRaster(buffer, origin, rect, shape, &CGDrawGraphicEllipseToContext);
}

int CreateImageBufferFromDrawGraphicRoundRectangle(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                                   const GRAPHIC_STRUCT& shape)
{
    // Checked apart from the frame, which does not depend on the radius.
    if (!usableRadius(shape))
        return kRasterBadGeometry;
    return rectRaster(buffer, origin, rect, shape, &CGDrawGraphicRoundRectangleToContext);
}

int CreateImageBufferFromDrawGraphicRegularPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points,
                                                   int count, const GRAPHIC_STRUCT& shape)
{
    if (count != 2 || !usablePoints(points, count))
        return kRasterBadGeometry;
    const std::vector<CGPoint> corners = regularPolygonCorners(points[0], points[1], shape.nEdgeCount);
    // An edge count out of range arrives here as a count of 0 and comes back as bad geometry.
    return CreateImageBufferFromDrawGraphicPolygon(buffer, origin, corners.data(), int(corners.size()), shape);
}

int PlanShapeFromPolygon(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                         int bandRows)
{
    Frame f;
    if (polygonFrame(points, count, shape, f) != kRasterDone)
        return kRasterBadGeometry;
    const CGPoint o = f.origin;
    // Copied because the drawing may run long after the caller's array is gone; PlanShapeFromLine,
    // for one, passes a local array. The path below is built at once and can read points directly.
    std::vector<CGPoint> corners(points, points + count);
    return planRaster(
        raster, f, bandRows, shape,
        [corners, shape, o](QPainter& p) {
            CGDrawGraphicPolygonToContext(p, corners.data(), int(corners.size()), shape, o);
        },
        [&] { return polygonPath(points, count, o); }, Qt::FlatCap, Qt::SvgMiterJoin);
}

int PlanShapeFromLine(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                      int bandRows)
{
    if (!usableLine(points, count, shape))
        return kRasterBadGeometry;
    CGPoint corners[4];
    lineCorners(points, count, shape.fLineSize, corners);
    return PlanShapeFromPolygon(raster, corners, 4, shape, bandRows);
}

int PlanShapeFromEllipse(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape, int bandRows)
{
    // Plans the rectangle too, since the path comes from shape.nType.
    return planRect(raster, rect, shape, bandRows, false);
}

int PlanShapeFromRoundRectangle(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape, int bandRows)
{
    if (!usableRadius(shape))
        return kRasterBadGeometry;
    return planRect(raster, rect, shape, bandRows, true);
}

int PlanShapeFromRegularPolygon(ShapeRaster& raster, const CGPoint* points, int count, const GRAPHIC_STRUCT& shape,
                                int bandRows)
{
    // The points are tested before the corners are computed, and the corners again in
    // polygonFrame, since turning the first one can carry others further out.
    if (count != 2 || !usablePoints(points, count))
        return kRasterBadGeometry;
    const std::vector<CGPoint> corners = regularPolygonCorners(points[0], points[1], shape.nEdgeCount);
    return PlanShapeFromPolygon(raster, corners.data(), int(corners.size()), shape, bandRows);
}

bool MakeShapeRows(const ShapeRaster& raster, int first, int rows, unsigned char* data)
{
    // The rows must lie wholly inside the raster: with a height of 100, first 90 takes at most 10
    // rows.
    if (!data || first < 0 || rows <= 0 || first + rows > raster.height || !pluginAllocationAllowed())
        return false;
    // A raster that is not in bands has only its draw function, which paints all of it, so just
    // the full height can be asked for.
    if (!raster.inBands() && (first != 0 || rows != raster.height || !raster.draw))
        return false;
    // Cleared first because the shape is blended over what is there, and the memory may still hold
    // an earlier band. The caller provides width * 4 * rows bytes: 100 pixels by 10 rows take
    // 4000.
    std::fill(data, data + size_t(raster.width) * 4 * size_t(rows), 0);
    if (!raster.inBands())
        return drawWhole(data, raster.width, raster.height, raster.draw);
    // The painter stands for the bitmap context the whole raster had.
    return paintRasterRows({{bandPath(raster.fill, first, rows), shapeColour(raster.fillColor)},
                            {bandPath(raster.outline, first, rows), shapeColour(raster.edgeColor)}},
                           raster.width, 0, rows, data);
}

int ShapeBandRows(const ShapeRaster& raster)
{
    // The importer asks for rows in steps of this height, so it must be the height the plan was
    // decided with.
    return raster.bandRows;
}

void DestroyImageBufferForDrawGraphic(IMAGE_BUFFER buffer)
{
    // The struct is taken by value, so the caller's pData keeps the old address and must not be
    // used or released again.
    pluginFree(buffer.pData);
}
