// The exports of the view, the layer transforms, the background and the export to image buffers. No
// exception crosses the interface: a failure becomes the export's failure value.
#include <canvora/canvora.h>

#include "CanvasCall.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"
#include "TRGeometry.h"

#include <cmath>
#include <string>

namespace {

// The application's buffers for names are this long, terminator included.
constexpr size_t kNameBufferSize = 512;

// True only for a matrix that can also be inverted: a = 2, b = 4, c = 1, d = 2 is finite, but its
// determinant is 2 * 2 - 4 * 1 = 0, so it is refused.
bool IsFiniteTransform(float a, float b, float c, float d, float tx, float ty)
{
    // The offsets need this test most: tx and ty take no part in the determinant, so an infinite
    // one would otherwise pass.
    for (float v : {a, b, c, d, tx, ty})
        if (!std::isfinite(v))
            return false;
    // Widening before the multiplication keeps large coefficients from overflowing: 1e30f * 1e30f
    // is infinite as a float but about 1e60 as a double. The absolute value below lets mirroring
    // through, as a = -1, d = 1 gives -1.
    const double det = double(a) * d - double(b) * c;
    return std::fabs(det) > 1e-12;
}

}  // namespace

int XRD_GetPos(TRContext* h, int* x, int* y, int* width, int* height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetPos(x, y, width, height); });
}

int XRD_MoivingToPos(TRContext* h, XR_RECT rect)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.MoivingToPos(rect); });
}

int XRD_ConvertLogicalToView(TRContext* h, trpoint* point)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.ConvertLogicalToView(point); });
}

int XRD_ConvertViewToLogical(TRContext* h, trpoint* point)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.ConvertViewToLogical(point); });
}

int XRD_SetTransformContorllerPoints(TRContext* h, int show, trpoint* corners, trpoint* centre, int selectedHandle)
{
    return WithCanvas(h, -1,
                      [&](CPaintCanvas& c) { return c.SetContorllerPoints(show != 0, corners, centre, selectedHandle); });
}

int XRD_Layer_PreviewMovingOffset(TRContext* h, int layerID, int dx, int dy)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_PreviewMovingOffset(layerID, dx, dy); });
}

int XRD_Layer_PreviewMovingTransform(TRContext* h, int layerID, float a, float b, float c, float d, float tx, float ty)
{
    // The parameter is called canvas, not c as elsewhere, because c is a matrix coefficient here
    // and would be hidden.
    return WithCanvas(h, -1, [&](CPaintCanvas& canvas) {
        return canvas.Layer_PreviewMovingTransform(layerID, TRAffineTransformMake(a, b, c, d, tx, ty));
    });
}

int XRD_Layer_CancelPreviewTransform(TRContext* h, int layerID)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_CancelPreviewTransform(layerID); });
}

int XRD_Layer_ApplyTransform(TRContext* h, int layerID, float a, float b, float c, float d, float tx, float ty)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& canvas) {
        // Tested before the canvas call, so a matrix that is not finite or has no usable inverse
        // never reaches Layer_ApplyTransform.
        if (!IsFiniteTransform(a, b, c, d, tx, ty))
            return -1;
        return canvas.Layer_ApplyTransform(layerID, TRAffineTransformMake(a, b, c, d, tx, ty));
    });
}

int XRD_SetBackground(TRContext* h, const char* fileOrResourceName, int isNamedResource, int tile)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        // A null pointer becomes an empty name, so the comparisons and c_str() below always have a
        // real string.
        const std::string name = fileOrResourceName ? fileOrResourceName : "";
        // An image that cannot be read leaves the history as well as the background as they were.
        int width = 0, height = 0;
        // The image is probed only to learn whether it can be read; its width and height are not
        // used. An empty name and the exact lower-case word "null" skip the probe and go straight
        // to SetBackground, since neither is looked up as an image here.
        if (!name.empty() && name != "null" &&
            GetImageInfo(name.c_str(), isNamedResource ? 1 : 0, &width, &height, nullptr, 0) != 0)
            return -1;
        return c.SetBackground(name.c_str(), isNamedResource, tile, true);
    });
}

int XRD_GetBackground(TRContext* h, char* buffer)
{
    // The interface carries no buffer length, so the caller must provide room for all 512 bytes,
    // however short the name is.
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetBackground(buffer, kNameBufferSize); });
}

int XRD_SetBackgroundRatio(TRContext* h, float ratio, int record)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        // Both tests are needed: NaN and positive infinity each make ratio <= 0 false, so the
        // comparison alone would let them through.
        if (!std::isfinite(ratio) || ratio <= 0.0f)
            return -1;
        return c.SetBackgroundRatio(ratio, record != 0);
    });
}

float XRD_GetBackgroundRatio(TRContext* h)
{
    // The failure value is 0 rather than -1. XRD_SetBackgroundRatio accepts only ratios above 0,
    // so 0 cannot be mistaken for one set through it.
    return WithCanvas(h, 0.0f, [&](CPaintCanvas& c) { return c.GetBackgroundRatio(); });
}

int XRD_GetExprotImageCount(TRContext* h, int* columns, int* rows, int tileWidth, int tileHeight)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetExprotImageCount(columns, rows, tileWidth, tileHeight); });
}

int XRD_ExportToImageBuf(TRContext* h, unsigned char* rgba, int column, int row, int* width, int* height,
                         int tileWidth, int tileHeight)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.ExportToImageBuf(rgba, column, row, width, height, tileWidth, tileHeight);
    });
}

int XRD_ExportAllToImageBuf(TRContext* h, unsigned char* rgba, int* width, int* height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.ExportAllToImageBuf(rgba, width, height); });
}
