#pragma once
#include "PluginGeometry.h"

#include <canvora/canvora.h>

#include <string>

// How a shape tool's event carries its shape: the parameter text (colours, fill flag, edge size and the
// tool's own size, "#"-separated, numbers in the C locale's form) and the paste of a raster into a layer.

constexpr int kShapeEventClass = 90;
// Sizes and counts a replayed shape may carry.
constexpr float kShapeSizeMin = 0.f;
constexpr float kShapeSizeMax = 100.f;
constexpr int kShapeEdgeCountMin = 3;
constexpr int kShapeEdgeCountMax = 12;

// The text of a shape of type 0 to 4 (the tool number).
std::string shapeParameterText(int type, const GRAPHIC_STRUCT& shape);
// The shape of an event's text for that type; false when the text is damaged or a value is out of range.
bool shapeFromParameterText(int type, const std::string& text, GRAPHIC_STRUCT* shape);

struct ShapeRaster;

// Pastes a raster into a layer at its origin truncated toward zero, and refreshes: a raster of one band whole in
// one import, a larger one made and imported a band at a time, one stroke (so one undo step) when it goes into
// the active layer. Returns 0, or -1 when the raster could not be made or imported (a layer that is not there, a
// refused stroke).
int importShapeRaster(TRContext* canvas, int layerID, const ShapeRaster& raster);
// Records the event of a pasted shape.
void recordShapeEvent(TRContext* canvas, int layerID, int type, float p4, float p5, float p6, float p7,
                      const GRAPHIC_STRUCT& shape);
