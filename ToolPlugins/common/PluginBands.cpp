/*
 * Splits a tall raster into bands of rows so that its pixels need not all be in memory at once.
 * rowPolygons flattens a device path into closed polygons with a vertex on each whole row their
 * edges cross, bandPath clamps those polygons to one band, and paintRasterRows fills paths into a
 * band's memory. importRasterBands owns a single band buffer, has its callback fill it and hands
 * each band to the layer. Paths count rows down from the raster's top, while layer positions count
 * them up.
 */
#include "PluginBands.h"

#include "PluginAllocation.h"
#include "PluginGeometry.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

int rasterBandRows(int width, int reach)
{
    // Enough rows that the tallest raster takes few bands, few enough that a band with the rows it reaches stays
    // far below the whole raster.
    const size_t rowBytes = size_t(std::max(1, width)) * 4;
    const size_t fits = kBandBytes / rowBytes;
    // The reach counts twice, above and below the band. Comparing first matters because an
    // unsigned subtraction would wrap instead of going negative.
    const size_t spare = fits > size_t(2 * std::max(0, reach)) ? fits - size_t(2 * std::max(0, reach)) : 0;
    const int rows = std::max(int(std::min<size_t>(spare, size_t(kMaxRasterSide))), kMinBandRows);
    // Rounds up to a multiple of 64, so 65 rows become 128; this and the minimum row count can
    // take a band past kBandBytes.
    return (rows + 63) / 64 * 64;
}

QPainterPath snappedToRasterGrid(const QPainterPath& path)
{
    QPainterPath snapped = path;
    for (int i = 0; i < snapped.elementCount(); ++i) {
        const QPainterPath::Element e = snapped.elementAt(i);
        snapped.setElementPositionAt(i, std::round(e.x * 1024.0) / 1024.0, std::round(e.y * 1024.0) / 1024.0);
    }
    return snapped;
}

QPainterPath rasterDevicePath(const QPainterPath& path, int height)
{
    // Flips y to height - y, which puts the raster's top edge on device row 0.
    return snappedToRasterGrid(QTransform(1, 0, 0, -1, 0, height).map(path));
}

namespace {

double snapped(double v)
{
    return std::round(v * 1024.0) / 1024.0;
}

// Segments for a cubic: its chords stay within a few hundredths of a pixel of the curve, finer than the raster
// engine's own flattening would draw it.
int cubicSegments(QPointF a, QPointF b, QPointF c, QPointF d)
{
    // The control polygon is never shorter than the curve, so its length errs towards more
    // segments: 100 pixels give 80, and zero length still gives 1.
    const double length = QLineF(a, b).length() + QLineF(b, c).length() + QLineF(c, d).length();
    return std::clamp(int(std::ceil(8.0 * std::sqrt(length))), 1, 1 << 16);
}

void addCut(RowPolygons::Polygon& polygon, QPointF to)
{
    const QPointF p(snapped(to.x()), snapped(to.y()));
    if (!polygon.points.isEmpty()) {
        const QPointF from = polygon.points.back();
        if (from.y() != p.y()) {
            // The whole rows strictly between the ends, in the edge's direction.
            const double lo = std::min(from.y(), p.y()), hi = std::max(from.y(), p.y());
            // Whole rows that coincide with an end are left out, since the ends are vertices
            // already: from y 0.5 to 3.5 the cuts are rows 1, 2 and 3, from 1 to 3 only row 2.
            const long long r0 = (long long)std::floor(lo) + 1, r1 = (long long)std::ceil(hi) - 1;
            const double slope = (p.x() - from.x()) / (p.y() - from.y());
            if (from.y() < p.y())
                for (long long r = r0; r <= r1; ++r)
                    polygon.points << QPointF(snapped(from.x() + (double(r) - from.y()) * slope), double(r));
            else
                for (long long r = r1; r >= r0; --r)
                    polygon.points << QPointF(snapped(from.x() + (double(r) - from.y()) * slope), double(r));
        }
        polygon.top = std::min(polygon.top, p.y());
        polygon.bottom = std::max(polygon.bottom, p.y());
    } else {
        polygon.top = polygon.bottom = p.y();
    }
    polygon.points << p;
}

void closePolygon(RowPolygons& out, RowPolygons::Polygon& polygon)
{
    if (polygon.points.size() > 2) {
        // The closing edge needs its row cuts as well, or clamping it in bandPath would bend it.
        addCut(polygon, polygon.points.front());
        out.polygons.push_back(std::move(polygon));
    }
    polygon = RowPolygons::Polygon{};
}

} // namespace

RowPolygons rowPolygons(const QPainterPath& device)
{
    RowPolygons out;
    out.rule = device.fillRule();
    RowPolygons::Polygon polygon;
    QPointF last;
    for (int i = 0; i < device.elementCount(); ++i) {
        const QPainterPath::Element e = device.elementAt(i);
        if (e.isMoveTo()) {
            closePolygon(out, polygon);
            addCut(polygon, e);
            last = e;
        } else if (e.isLineTo()) {
            addCut(polygon, e);
            last = e;
        } else if (e.isCurveTo() && i + 2 < device.elementCount()) {
            // A cubic takes three elements: this one holds the first control point, the next two
            // the second control point and the end.
            const QPointF a = last, b = e, c = device.elementAt(i + 1), d = device.elementAt(i + 2);
            const int n = cubicSegments(a, b, c, d);
            for (int k = 1; k <= n; ++k) {
                const double t = double(k) / n, u = 1.0 - t;
                // The last step takes d itself, so the curve ends exactly where the next element
                // starts.
                addCut(polygon, k == n ? d : u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d);
            }
            last = d;
            i += 2;
        }
    }
    closePolygon(out, polygon);
    return out;
}

QPainterPath bandPath(const RowPolygons& polygons, int first, int rows)
{
    const double top = first, bottom = double(first) + rows;
    QPainterPath path;
    path.setFillRule(polygons.rule);
    QPolygonF band;
    for (const RowPolygons::Polygon& polygon : polygons.polygons) {
        // Wholly above or below, it lies flat on an edge row.
        if (polygon.bottom <= top || polygon.top >= bottom)
            continue;
        band.clear();
        for (const QPointF& p : polygon.points) {
            // Clamping keeps the edges inside the band unchanged, because no edge crosses a whole
            // row without a vertex there. With first at 64, a vertex at y 10 is clamped to 64 and
            // stored as row 0.
            const double y = std::clamp(p.y(), top, bottom);
            // Of a run laid flat on an edge row only its ends matter.
            const qsizetype n = band.size();
            // Moving the last point instead of adding one keeps two points per run, however many
            // rows of the polygon lie outside the band.
            if (n >= 2 && y != p.y() && band[n - 1].y() == y - top && band[n - 2].y() == y - top)
                band[n - 1].setX(p.x());
            else
                band << QPointF(p.x(), y - top);
        }
        path.addPolygon(band);
        path.closeSubpath();
    }
    return path;
}

// Path row first lands on memory row 0, with no flip. The fills blend in list order over whatever
// data already holds.
bool paintRasterRows(std::initializer_list<RasterFill> fills, int width, int first, int rows, unsigned char* data)
{
    QImage image(data, width, rows, width * 4, QImage::Format_RGBA8888_Premultiplied);
    QPainter p;
    if (image.isNull() || !p.begin(&image))
        return false;
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const RasterFill& f : fills)
        p.fillPath(f.path.translated(0, -first), f.colour);
    p.end();
    return true;
}

int importRasterBands(TRContext* canvas, int layerID, int width, int height, int x, int y, int bandRows,
                      const RasterRows& make)
{
    if (width <= 0 || height <= 0 || bandRows <= 0)
        return -1;
    // Only the first band finds this memory zeroed; later ones find the previous band's pixels, so
    // make must set every pixel of its rows.
    unsigned char* data = pluginAllocateZeroed(size_t(width) * 4 * size_t(std::min(bandRows, height)));
    if (!data)
        return -1;
    int result = 0;
    const long long top = (long long)y + height;
    for (long long y0 = y; result == 0 && y0 < top;) {
        // Bands end at multiples of bandRows in layer rows, not raster rows, and the division
        // rounds down for negative y0 too. With y -10, height 100 and bandRows 64 the bands are
        // -10 to 0, 0 to 64 and 64 to 90.
        const long long boundary = height <= bandRows ? top
                                   : (y0 >= 0 ? y0 / bandRows : -((-y0 + bandRows - 1) / bandRows)) * bandRows +
                                         bandRows;
        const long long y1 = std::min(top, boundary);
        const int rows = int(y1 - y0);
        // Memory rows run from the raster's top row down.
        const int first = int(top - y1);
        // A failure ends the loop, but bands already imported are not undone here.
        if (!make(first, rows, data) ||
            XRD_LayerPaint_ImportImageData(canvas, layerID, data, width, rows, x, int(y0)) != 0)
            result = -1;
        y0 = y1;
    }
    pluginFree(data);
    return result;
}
