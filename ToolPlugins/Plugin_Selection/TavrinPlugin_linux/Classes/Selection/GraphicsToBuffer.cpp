#include "GraphicsToBuffer.h"

#include "FeatherBlur.h"
#include "MyCreateBitmapContext.h"
#include "PluginAllocation.h"

#include <QPainterPath>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

QColor maskColour(COLOR_STRUCT c)
{
    return QColor(c.byteRed, c.byteGreen, c.byteBlue, c.byteAlpha);
}

bool usableFeather(float feather)
{
    return std::isfinite(feather) && feather >= 0.f && feather <= kMaxFeather;
}

// A box of width x height computed in floats, truncated: -1 for a negative or non-finite side, -2 for one
// over the cap.
int boxSize(float w, float h, int* width, int* height)
{
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0.f || h < 0.f)
        return kRasterBadGeometry;
    if (w >= float(kMaxRasterSide) + 1.f || h >= float(kMaxRasterSide) + 1.f)
        return kRasterNoImage;
    *width = truncated(w);
    *height = truncated(h);
    return usableRasterSize(*width, *height) ? kRasterDone : kRasterNoImage;
}

// Fills path in a new buffer of width x height, feathers it, and hands it over; nothing is left on failure.
int rasterise(IMAGE_BUFFER& buffer, const QPainterPath& path, int width, int height, COLOR_STRUCT fillColor,
              float feather)
{
    unsigned char* data = pluginAllocateZeroed(size_t(width) * size_t(height) * 4);
    if (!data)
        return kRasterNoImage;
    {
        std::unique_ptr<BitmapContext> context = MyCreateBitmapContext(width, height, data);
        if (!context) {
            pluginFree(data);
            return kRasterNoImage;
        }
        QPainter& p = context->painter();
        p.setPen(Qt::NoPen);
        p.setBrush(maskColour(fillColor));
        p.drawPath(toDeviceIfIsometric(p, path));
    }
    IMAGE_BUFFER made{width, height, data};
    if (double(feather) > kFeatherThreshold && !featherImageBuffer(made, fillColor, feather)) {
        pluginFree(data);
        return kRasterNoImage;
    }
    buffer = made;
    return kRasterDone;
}

} // namespace

int CreateImageBufferFromPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                 COLOR_STRUCT, bool, COLOR_STRUCT fillColor, float feather)
{
    if (!points || count < 3 || !usableFeather(feather))
        return kRasterBadGeometry;
    for (int i = 0; i < count; ++i)
        if (!usableCoordinate(points[i].x) || !usableCoordinate(points[i].y))
            return kRasterBadGeometry;
    int minX = truncated(points[0].x), maxX = minX;
    int minY = truncated(points[0].y), maxY = minY;
    for (int i = 1; i < count; ++i) {
        if (float(minX) > points[i].x)
            minX = truncated(points[i].x);
        if (points[i].x > float(maxX))
            maxX = truncated(points[i].x);
        if (float(minY) > points[i].y)
            minY = truncated(points[i].y);
        if (points[i].y > float(maxY))
            maxY = truncated(points[i].y);
    }
    const CGPoint o{float(minX - 1) - feather, float(minY - 1) - feather};
    int width = 0, height = 0;
    const int sized = boxSize(float(maxX + 3 - minX) + 2.f * feather, float(maxY + 3 - minY) + 2.f * feather,
                              &width, &height);
    if (sized != kRasterDone)
        return sized;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(points[0].x - o.x, points[0].y - o.y);
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i].x - o.x, points[i].y - o.y);
    path.closeSubpath();
    const int result = rasterise(buffer, path, width, height, fillColor, feather);
    if (result == kRasterDone)
        origin = o;
    return result;
}

int CreateImageBufferFromRect(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, COLOR_STRUCT edgeColor, bool fill,
                              COLOR_STRUCT fillColor, float feather)
{
    if (!std::isfinite(rect.width) || !std::isfinite(rect.height) || rect.width < 0.f || rect.height < 0.f)
        return kRasterBadGeometry;
    const CGPoint corners[4] = {{rect.x, rect.y},
                                {rect.x, rect.y + rect.height},
                                {rect.x + rect.width, rect.y + rect.height},
                                {rect.x + rect.width, rect.y}};
    return CreateImageBufferFromPolygon(buffer, origin, corners, 4, edgeColor, fill, fillColor, feather);
}

int CreateImageBufferFromEllipse(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, COLOR_STRUCT, bool,
                                 COLOR_STRUCT fillColor, float feather)
{
    if (!usableCoordinate(rect.x) || !usableCoordinate(rect.y) || !usableCoordinate(rect.width) ||
        !usableCoordinate(rect.height) || rect.width < 0.f || rect.height < 0.f || !usableFeather(feather))
        return kRasterBadGeometry;
    const CGPoint o{rect.x - 1.f - feather, rect.y - 1.f - feather};
    int width = 0, height = 0;
    const int sized = boxSize(rect.width + 3.f + 2.f * feather, rect.height + 3.f + 2.f * feather, &width, &height);
    if (sized != kRasterDone)
        return sized;
    QPainterPath path;
    path.addEllipse(QRectF(rect.x - o.x, rect.y - o.y, rect.width, rect.height));
    const int result = rasterise(buffer, path, width, height, fillColor, feather);
    if (result == kRasterDone)
        origin = o;
    return result;
}

void DestroyImageBuffer(IMAGE_BUFFER buffer)
{
    pluginFree(buffer.pData);
}

bool featherImageBuffer(IMAGE_BUFFER& buffer, COLOR_STRUCT fillColor, float feather)
{
    if (!buffer.pData || buffer.nWidth <= 0 || buffer.nHeight <= 0 || fillColor.byteAlpha == 0)
        return true;
    const size_t count = size_t(buffer.nWidth) * size_t(buffer.nHeight);
    if (!pluginAllocationAllowed())
        return false;
    std::unique_ptr<float[]> alpha(new (std::nothrow) float[count]);
    if (!alpha)
        return false;
    for (size_t i = 0; i < count; ++i)
        alpha[i] = buffer.pData[i * 4 + 3];
    if (!featherCoverage(alpha.get(), buffer.nWidth, buffer.nHeight, feather))
        return false;
    // The fill's premultiplied channels over its alpha: every pixel's colour is its alpha times these.
    const float a = fillColor.byteAlpha;
    const float ratio[3] = {std::round(fillColor.byteRed * a / 255.f) / a,
                            std::round(fillColor.byteGreen * a / 255.f) / a,
                            std::round(fillColor.byteBlue * a / 255.f) / a};
    for (size_t i = 0; i < count; ++i) {
        const float v = std::clamp(alpha[i], 0.f, a);
        const int alphaByte = int(v + 0.5f);
        unsigned char* px = buffer.pData + i * 4;
        for (int c = 0; c < 3; ++c)
            px[c] = (unsigned char)std::min(alphaByte, int(v * ratio[c] + 0.5f));
        px[3] = (unsigned char)alphaByte;
    }
    return true;
}

int ImportSelectionMaskBuffer(TRContext* canvas, IMAGE_BUFFER& buffer, CGPoint origin,
                              const std::function<void()>& record, MaskRecordStep step)
{
    auto recordAt = [&](MaskRecordStep here) {
        if (record && step == here)
            record();
    };
    XRD_EnableSeletionLayerOperation(canvas, 1);
    const int maskID = XRD_GetSelectionMaskID(canvas);
    const int result = XRD_LayerPaint_ImportImageData(canvas, maskID, buffer.pData, buffer.nWidth, buffer.nHeight,
                                                      truncated(origin.x), truncated(origin.y));
    recordAt(MaskRecordStep::AfterImport);
    XRD_StartRefreshingActiveLayer(canvas);
    XRD_EnableSeletionLayerOperation(canvas, 0);
    recordAt(MaskRecordStep::AfterRefresh);
    DestroyImageBuffer(buffer);
    buffer.pData = nullptr;
    recordAt(MaskRecordStep::AfterDestroy);
    return result;
}
