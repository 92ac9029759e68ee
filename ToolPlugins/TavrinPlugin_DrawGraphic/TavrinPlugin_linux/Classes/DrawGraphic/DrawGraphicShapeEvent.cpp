/*
 * Carries a finished shape into a layer and into the event stream. A shape's colours and sizes are
 * written as one "#"-separated text, which replay parses back with range checks before anything is
 * drawn. The paste hands a planned raster to the canvas band by band and reports failure, so that
 * callers record an event only for a shape that went in.
 */
#include "DrawGraphicShapeEvent.h"

#include "DrawGraphicPluginNames.h"
#include "GraphicsToBuffer.h"
#include "PluginNumbers.h"

#include <cmath>
#include <vector>

namespace {

// Fields 0 to 7 are the edge's red, green, blue and alpha, then the fill's. These positions must
// follow the order in which shapeParameterText writes.
constexpr size_t kColourFields = 8;
constexpr size_t kFillField = 8;
constexpr size_t kEdgeSizeField = 9;
constexpr size_t kOwnSizeField = 10;

bool inSizeRange(float v)
{
    // Both ends are allowed, so a size of 0 passes; the finite test turns away NaN and infinity.
    return std::isfinite(v) && v >= kShapeSizeMin && v <= kShapeSizeMax;
}

} // namespace

std::string shapeParameterText(int type, const GRAPHIC_STRUCT& shape)
{
    // The text has ten fields for the rectangle and the ellipse, and an eleventh, the tool's own
    // size, for the other three tools.
    const COLOR_STRUCT e = shape.edgeColor, f = shape.fillColor;
    std::string text;
    for (int v : {int(e.byteRed), int(e.byteGreen), int(e.byteBlue), int(e.byteAlpha), int(f.byteRed),
                  int(f.byteGreen), int(f.byteBlue), int(f.byteAlpha), shape.bFill ? 1 : 0})
        text += std::to_string(v) + "#";
    text += pluginFixed(shape.fEdgeSize, 6);
    switch (type) {
    case kGraphicLine:
        text += "#" + pluginFixed(shape.fLineSize, 6);
        break;
    case kGraphicRoundRectangle:
        text += "#" + pluginFixed(shape.fCornerRadius, 6);
        break;
    case kGraphicRegularPolygon:
        text += "#" + std::to_string(shape.nEdgeCount);
        break;
    default:
        break;
    }
    return text;
}

bool shapeFromParameterText(int type, const std::string& text, GRAPHIC_STRUCT* shape)
{
    if (type < kGraphicLine || type > kGraphicRegularPolygon)
        return false;
    const std::vector<std::string> fields = pluginSplit(text, "#");
    const bool ownSize = type == kGraphicLine || type == kGraphicRoundRectangle || type == kGraphicRegularPolygon;
    // Checked before any field is indexed: 11 fields for a tool with its own size, else 10.
    // Further fields are ignored.
    if (fields.size() < (ownSize ? kOwnSizeField + 1 : kEdgeSizeField + 1))
        return false;
    GRAPHIC_STRUCT s{};
    s.nType = type;
    unsigned char bytes[kColourFields];
    for (size_t i = 0; i < kColourFields; ++i) {
        long long v = 0;
        if (!pluginParseInteger(fields[i], &v))
            return false;
        // Wraps any integer into a byte, negative ones included: 300 becomes 44 and -1 becomes
        // 255. Taking the remainder first keeps the addition from overflowing.
        bytes[i] = (unsigned char)(((v % 256) + 256) % 256);
    }
    s.edgeColor = COLOR_STRUCT{bytes[0], bytes[1], bytes[2], bytes[3]};
    s.fillColor = COLOR_STRUCT{bytes[4], bytes[5], bytes[6], bytes[7]};
    long long fill = 0;
    if (!pluginParseInteger(fields[kFillField], &fill))
        return false;
    s.bFill = fill != 0;
    if (!pluginParseFloat(fields[kEdgeSizeField], &s.fEdgeSize) || !inSizeRange(s.fEdgeSize))
        return false;
    // Neutral values for the sizes that this type's text does not carry.
    s.fLineSize = 1.f;
    s.fCornerRadius = 1.f;
    s.nEdgeCount = 3;
    if (type == kGraphicLine) {
        if (!pluginParseFloat(fields[kOwnSizeField], &s.fLineSize) || !inSizeRange(s.fLineSize))
            return false;
    } else if (type == kGraphicRoundRectangle) {
        if (!pluginParseFloat(fields[kOwnSizeField], &s.fCornerRadius) || !inSizeRange(s.fCornerRadius))
            return false;
    } else if (type == kGraphicRegularPolygon) {
        long long n = 0;
        if (!pluginParseInteger(fields[kOwnSizeField], &n) || n < kShapeEdgeCountMin || n > kShapeEdgeCountMax)
            return false;
        s.nEdgeCount = int(n);
    }
    *shape = s;
    // The result is built in a local and copied out only here, so a failed parse leaves the
    // caller's shape as it was.
    return true;
}

int importShapeRaster(TRContext* canvas, int layerID, const ShapeRaster& raster)
{
    const int band = ShapeBandRows(raster);
    // An import into the active layer joins the stroke under way; into another layer each is a stroke of its own.
    const bool oneStroke = raster.inBands() && XRD_Layer_GetActive(canvas) == layerID;
    const bool begun = oneStroke && XRD_BeginOneStroke(canvas) == 0;
    // When the stroke is refused nothing is imported, as the bands would otherwise land as
    // separate undo steps.
    int result = oneStroke && !begun ? -1 : 0;
    if (result == 0)
        result = importRasterBands(canvas, layerID, raster.width, raster.height, truncated(raster.origin.x),
                                   truncated(raster.origin.y), band, [&](int first, int rows, unsigned char* data) {
                                       return MakeShapeRows(raster, first, rows, data);
                                   });
    // Tied to begun and not to result, so a stroke that was opened is closed even when a band
    // failed.
    if (begun)
        XRD_EndOneStroke(canvas);
    XRD_StartRefreshingActiveLayer(canvas);
    return result;
}

void recordShapeEvent(TRContext* canvas, int layerID, int type, float p4, float p5, float p6, float p7,
                      const GRAPHIC_STRUCT& shape)
{
    // Kept in a local because e.FileName points into it until XRD_RecordEvent returns.
    const std::string text = shapeParameterText(type, shape);
    myeventinfo e{};
    e.EventClass = kShapeEventClass;
    e.Para1 = float(layerID);
    e.Para3 = float(type);
    // For the line and the polygon p4 to p7 are two points; for the rectangle tools they are x, y,
    // width and height. Both are in layer pixels, as dealPlay reads them.
    e.Para4 = p4;
    e.Para5 = p5;
    e.Para6 = p6;
    e.Para7 = p7;
    e.FileName = text.c_str();
    e.FileNameFrom = kDrawGraphicPluginName;
    XRD_RecordEvent(canvas, &e);
}
