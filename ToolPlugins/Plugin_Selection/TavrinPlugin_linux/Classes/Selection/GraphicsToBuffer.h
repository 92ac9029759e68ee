#pragma once
#include "PluginGeometry.h"

#include <canvora/canvora.h>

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

// Feathers a buffer whose every pixel is fillColor times a coverage: the coverage is blurred once and the
// pixels rebuilt from it, so colour never exceeds alpha. False when the work buffers cannot be had.
bool featherImageBuffer(IMAGE_BUFFER& buffer, COLOR_STRUCT fillColor, float feather);

// Where in the import a tool records its own event.
enum class MaskRecordStep { AfterImport, AfterRefresh, AfterDestroy };

// Merges the buffer into the selection mask layer: operation on, the mask's id, the import at the origin
// truncated toward zero, the refresh, operation off, the buffer freed; record runs at its step (when given).
// Returns the import's result.
int ImportSelectionMaskBuffer(TRContext* canvas, IMAGE_BUFFER& buffer, CGPoint origin,
                              const std::function<void()>& record = {},
                              MaskRecordStep step = MaskRecordStep::AfterDestroy);
