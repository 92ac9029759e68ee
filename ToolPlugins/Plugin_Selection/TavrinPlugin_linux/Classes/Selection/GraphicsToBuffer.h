#pragma once
#include "PluginBands.h"
#include "PluginGeometry.h"

#include <canvora/canvora.h>

#include <QPainterPath>

#include <functional>

// The selection tools' mask rasteriser: a closed shape in mask-layer pixels becomes a premultiplied RGBA buffer
// just large enough for it and its feather margin, filled with the fill colour (a mask is always filled; the
// edge colour and the fill flag are accepted and not used). Results: 0, -1 for unusable geometry (fewer than
// three points, not finite, out of range, negative sizes or feather), -2 when the buffer or its painter cannot
// be had; on a negative result the buffer record is left as it was and nothing stays allocated.

// Above this the buffer is blurred (compared in double precision).
constexpr double kFeatherThreshold = 0.0001;

int CreateImageBufferFromPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                 COLOR_STRUCT edgeColor, bool fill, COLOR_STRUCT fillColor, float feather);
// The polygon of the corners (x, y), (x, y + h), (x + w, y + h), (x + w, y).
int CreateImageBufferFromRect(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, COLOR_STRUCT edgeColor, bool fill,
                              COLOR_STRUCT fillColor, float feather);
// The ellipse inscribed in rect, whose corner is not truncated.
int CreateImageBufferFromEllipse(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, COLOR_STRUCT edgeColor,
                                 bool fill, COLOR_STRUCT fillColor, float feather);
void DestroyImageBuffer(IMAGE_BUFFER buffer);

// Where in the import a tool records its own event.
enum class MaskRecordStep { AfterImport, AfterRefresh, AfterDestroy };

// Merges the buffer into the selection mask layer: operation on, the mask's id, the import at the origin
// truncated toward zero, the refresh, operation off, the buffer freed; record runs at its step (when given).
// Returns the import's result.
int ImportSelectionMaskBuffer(TRContext* canvas, IMAGE_BUFFER& buffer, CGPoint origin,
                              const std::function<void()>& record = {},
                              MaskRecordStep step = MaskRecordStep::AfterDestroy);

// A mask raster not yet made: its shape in raster pixels (y up from the raster's bottom row), its size, where its
// bottom-left corner goes in the mask layer, its colour and feather. It is made a band of rows at a time.
struct MaskRaster {
    QPainterPath path;
    int width = 0;
    int height = 0;
    CGPoint origin{0.f, 0.f};
    COLOR_STRUCT fill{};
    float feather = 0.f;
};

// The plans of the buffers the functions above make, checked alike (same results).
int PlanMaskFromPolygon(MaskRaster& raster, const CGPoint* points, int count, COLOR_STRUCT fillColor, float feather);
int PlanMaskFromRect(MaskRaster& raster, CGRect rect, COLOR_STRUCT fillColor, float feather);
int PlanMaskFromEllipse(MaskRaster& raster, CGRect rect, COLOR_STRUCT fillColor, float feather);

// Makes the memory rows [first, first + rows) of the raster (row 0 is its top row) into data (width x rows RGBA),
// the feather's blur taking in the rows it reaches beyond them: the pixels are those of the whole raster made at
// once. False when the work buffers cannot be had.
bool MakeMaskRows(const MaskRaster& raster, int first, int rows, unsigned char* data);

// The band height ImportMaskRaster uses for raster: whole cell rows, a band's work (its rows and the rows its
// feather reaches) near kBandBytes.
int MaskBandRows(const MaskRaster& raster);

// Merges the raster into the selection mask as ImportSelectionMaskBuffer does, made and imported a band at a
// time in one stroke (one undo step), so no buffer of the whole raster is ever held. bandRows (a multiple of the
// cell side; 0 for MaskBandRows) sets the bands. Returns 0, or -1 when the stroke, a band or its import failed.
int ImportMaskRaster(TRContext* canvas, const MaskRaster& raster, const std::function<void()>& record = {},
                     MaskRecordStep step = MaskRecordStep::AfterDestroy, int bandRows = 0);
