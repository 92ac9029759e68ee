#pragma once
#include <canvora/canvora.h>

#include <QColor>
#include <QPainterPath>
#include <QPolygonF>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

// The plug-ins' rasters made and imported a band of rows at a time, so no buffer of a whole raster (up to a
// gigabyte at the side cap) is ever held. A band's pixels are the whole raster's rows: its paths are laid out
// once in the whole raster's device rows on a fine grid, and a band only moves them by whole rows.

// A band's work stays near this many bytes, and takes at least this many rows, so even the tallest raster's
// bands are few (the events of one stroke stay within what playback reads as one action).
constexpr size_t kBandBytes = size_t(64) << 20;
constexpr int kMinBandRows = 448;

// The band height for a raster of this width whose rows need reach more rows on either side to be made:
// whole cell rows.
int rasterBandRows(int width, int reach);

// The path with every point on a grid of 1/1024 pixel: moved by whole rows it keeps exactly its shape.
QPainterPath snappedToRasterGrid(const QPainterPath& path);
// A path in raster pixels (y up from the raster's bottom row) in the device rows of a raster of that height
// (row 0 at the top of memory), snapped.
QPainterPath rasterDevicePath(const QPainterPath& path, int height);

// A path laid out for bands: its curves flattened finely, every edge cut where it crosses a whole device row, each
// point on the grid above. A band takes the parts in its rows and lays the rest flat on its top and bottom rows,
// where they cover nothing; each row is then drawn from the very same edges whatever band holds it (the raster
// engine draws an edge that crosses the image's top a little differently from the same edge drawn whole).
struct RowPolygons {
    struct Polygon {
        QPolygonF points;
        double top = 0, bottom = 0;  // its smallest and largest y
    };
    std::vector<Polygon> polygons;
    Qt::FillRule rule = Qt::OddEvenFill;
};
RowPolygons rowPolygons(const QPainterPath& device);
// The rows [first, first + rows) of polygons, moved up by first: a path within the band's own rows.
QPainterPath bandPath(const RowPolygons& polygons, int first, int rows);

struct RasterFill {
    QPainterPath path;  // in the whole raster's device rows
    QColor colour;
};
// Paints the device rows [first, first + rows) of the fills, in order and antialiased, into data (width x rows
// premultiplied RGBA, as the caller left it). False when the painter cannot be had.
bool paintRasterRows(std::initializer_list<RasterFill> fills, int width, int first, int rows, unsigned char* data);

// Makes the memory rows [first, first + rows) of a raster (row 0 is its top row) into data (width x rows RGBA).
using RasterRows = std::function<bool(int first, int rows, unsigned char* data)>;

// Imports a width x height raster into a layer a band at a time, its corner of smallest coordinates at (x, y) in
// layer pixels:
// band edges fall on whole multiples of bandRows in layer rows (cell rows, so no cell takes two bands), and a
// raster of one band's height goes in whole. The caller holds the stroke the imports join. Returns 0, or -1 when
// the band buffer, a band or its import failed (the bands before it stay imported).
int importRasterBands(TRContext* canvas, int layerID, int width, int height, int x, int y, int bandRows,
                      const RasterRows& make);
