/*
 * Turns closed shapes into premultiplied RGBA rows and merges them into the selection mask. The
 * PlanMaskFrom functions check the geometry and settle size, origin, path, fill and feather in a
 * MaskRaster, before any pixel exists. MakeMaskRows then paints a range of its rows, blurring
 * their alpha through featherCoverageRows when there is a feather. The CreateImageBuffer functions
 * use it for the whole raster at once, ImportMaskRaster for a band at a time inside one stroke.
 * Both import functions switch the mask operation on before asking for the mask's id and off after
 * the refresh.
 */
#include "GraphicsToBuffer.h"

#include "FeatherBlur.h"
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
    // The cap is tested in floats first, because converting a float beyond the range of int is
    // undefined. The extra 1 lets through a side that only its fraction carries over the cap,
    // since truncation drops it.
    if (w >= float(kMaxRasterSide) + 1.f || h >= float(kMaxRasterSide) + 1.f)
        return kRasterNoImage;
    *width = truncated(w);
    *height = truncated(h);
    return usableRasterSize(*width, *height) ? kRasterDone : kRasterNoImage;
}


// Fills the device rows [first, first + rows) of the shape into data (width x rows, zeroed).
bool fillRows(const MaskRaster& raster, const QPainterPath& device, int first, int rows, unsigned char* data)
{
    return paintRasterRows({{device, maskColour(raster.fill)}}, raster.width, first, rows, data);
}

bool feathered(const MaskRaster& raster)
{
    // A fill of zero alpha takes the unblurred path whatever its feather: MakeMaskRows divides by
    // that alpha after the blur.
    return double(raster.feather) > kFeatherThreshold && raster.fill.byteAlpha != 0;
}

// At most this many bytes of rows are rasterised at a time for a blur.
constexpr size_t kChunkBytes = size_t(16) << 20;

int checkedSize(MaskRaster& raster, float w, float h)
{
    int width = 0, height = 0;
    const int sized = boxSize(w, h, &width, &height);
    if (sized == kRasterDone) {
        raster.width = width;
        raster.height = height;
    }
    return sized;
}

// The whole raster in one new buffer; nothing is left on failure.
int wholeBuffer(IMAGE_BUFFER& buffer, CGPoint& origin, const MaskRaster& raster, int planned)
{
    // A failed plan passes its own code through, so bad geometry stays distinct from a buffer that
    // could not be had.
    if (planned != kRasterDone)
        return planned;
    unsigned char* data = pluginAllocateZeroed(size_t(raster.width) * size_t(raster.height) * 4);
    if (!data)
        return kRasterNoImage;
    if (!MakeMaskRows(raster, 0, raster.height, data)) {
        pluginFree(data);
        return kRasterNoImage;
    }
    // From here the caller owns data, until DestroyImageBuffer or ImportSelectionMaskBuffer frees
    // it.
    buffer = IMAGE_BUFFER{raster.width, raster.height, data};
    origin = raster.origin;
    return kRasterDone;
}

} // namespace

bool MakeMaskRows(const MaskRaster& raster, int first, int rows, unsigned char* data)
{
    if (!data || first < 0 || rows <= 0 || first + rows > raster.height || !pluginAllocationAllowed())
        return false;
    // The path has y up while rows count from the top, so it is converted with the height of the
    // whole raster, not of the band; every band then places the shape alike.
    const QPainterPath device = rasterDevicePath(raster.path, raster.height);
    const size_t rowBytes = size_t(raster.width) * 4;
    std::fill(data, data + rowBytes * size_t(rows), 0);
    if (!feathered(raster))
        return fillRows(raster, device, first, rows, data);
    // The coverage of the band's rows and of the rows its blur reaches, a chunk at a time.
    const int chunkRows = int(std::max<size_t>(1, kChunkBytes / rowBytes));
    // A row 4096 pixels wide takes 16384 bytes, so 16 MiB holds 1024 rows. The minimum of 1 keeps
    // the loop in source advancing when one row is larger than the chunk.
    unsigned char* chunk = pluginAllocateZeroed(rowBytes * size_t(std::min(chunkRows, raster.height)));
    if (!chunk)
        return false;
    // Hands the blur raw alpha bytes, 0 to the fill's alpha, as floats. One request may need
    // several chunks, and the chunk is cleared for each because it still holds the rows painted
    // before.
    const CoverageRows source = [&](int from, int count, float* out) {
        for (int done = 0; done < count; done += chunkRows) {
            const int n = std::min(chunkRows, count - done);
            std::fill(chunk, chunk + rowBytes * size_t(n), 0);
            if (!fillRows(raster, device, from + done, n, chunk))
                return false;
            float* o = out + size_t(done) * raster.width;
            for (size_t i = 0; i < size_t(n) * raster.width; ++i)
                o[i] = chunk[i * 4 + 3];
        }
        return true;
    };
    std::unique_ptr<float[]> alpha(pluginAllocationAllowed() ? new (std::nothrow) float[size_t(rows) * raster.width]
                                                             : nullptr);
    const bool blurred =
        alpha && featherCoverageRows(source, raster.width, raster.height, raster.feather, first, rows, alpha.get());
    // Freed before the result is looked at, so success and failure both release it; alpha frees
    // itself.
    pluginFree(chunk);
    if (!blurred)
        return false;
    // The fill's premultiplied channels over its alpha: every pixel's colour is its alpha times these.
    const COLOR_STRUCT fill = raster.fill;
    // For red 100 and alpha 128 the premultiplied red is 50.2, rounded to 50, and the ratio 50 /
    // 128. Full coverage then gives 50 again, and a blurred alpha of 64 gives 25.
    const float a = fill.byteAlpha;
    const float ratio[3] = {std::round(fill.byteRed * a / 255.f) / a, std::round(fill.byteGreen * a / 255.f) / a,
                            std::round(fill.byteBlue * a / 255.f) / a};
    for (size_t i = 0; i < size_t(rows) * raster.width; ++i) {
        // The blur works in rounded arithmetic, so its value is held within 0 and the fill's alpha
        // before it becomes a byte.
        const float v = std::clamp(alpha[i], 0.f, a);
        const int alphaByte = int(v + 0.5f);
        unsigned char* px = data + i * 4;
        // Colour and alpha round separately; the minimum keeps each channel from exceeding alpha,
        // as premultiplied pixels require.
        for (int c = 0; c < 3; ++c)
            px[c] = (unsigned char)std::min(alphaByte, int(v * ratio[c] + 0.5f));
        px[3] = (unsigned char)alphaByte;
    }
    return true;
}

int PlanMaskFromPolygon(MaskRaster& raster, const CGPoint* points, int count, COLOR_STRUCT fillColor, float feather)
{
    if (!points || count < 3 || !usableFeather(feather))
        return kRasterBadGeometry;
    // Every coordinate is checked before the first truncation, so the bounds below are built from
    // usable values only.
    for (int i = 0; i < count; ++i)
        if (!usableCoordinate(points[i].x) || !usableCoordinate(points[i].y))
            return kRasterBadGeometry;
    // The bounds hold truncated values but are compared with the untruncated points. A point can
    // therefore lie up to a pixel outside them, such as -0.5 with minX 0 or 20.7 with maxX 20; the
    // margins added below take that in.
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
    MaskRaster made;
    // One pixel and the feather are added on the low side, two pixels and the feather on the high
    // side. For x from 10.2 to 20.7 without feather the origin is 9 and the width 13, covering 9
    // to 22; feather 4 makes them 5 and 21, covering 5 to 26. The blur's sigma is half the
    // feather, so that margin spans two sigmas.
    const CGPoint o{float(minX - 1) - feather, float(minY - 1) - feather};
    const int sized =
        checkedSize(made, float(maxX + 3 - minX) + 2.f * feather, float(maxY + 3 - minY) + 2.f * feather);
    if (sized != kRasterDone)
        return sized;
    // With the winding rule a stroke that loops over itself in one direction stays filled where it
    // overlaps; the default odd-even rule would leave holes there.
    made.path.setFillRule(Qt::WindingFill);
    made.path.moveTo(points[0].x - o.x, points[0].y - o.y);
    for (int i = 1; i < count; ++i)
        made.path.lineTo(points[i].x - o.x, points[i].y - o.y);
    made.path.closeSubpath();
    made.origin = o;
    made.fill = fillColor;
    made.feather = feather;
    // The caller's raster is replaced only here, so an earlier return leaves its old plan whole.
    raster = std::move(made);
    return kRasterDone;
}

int PlanMaskFromRect(MaskRaster& raster, CGRect rect, COLOR_STRUCT fillColor, float feather)
{
    // Negative sides are refused here because the polygon check would not notice them: the swapped
    // corners still form a valid shape. The position and the far corners are checked there.
    if (!std::isfinite(rect.width) || !std::isfinite(rect.height) || rect.width < 0.f || rect.height < 0.f)
        return kRasterBadGeometry;
    const CGPoint corners[4] = {{rect.x, rect.y},
                                {rect.x, rect.y + rect.height},
                                {rect.x + rect.width, rect.y + rect.height},
                                {rect.x + rect.width, rect.y}};
    return PlanMaskFromPolygon(raster, corners, 4, fillColor, feather);
}

int PlanMaskFromEllipse(MaskRaster& raster, CGRect rect, COLOR_STRUCT fillColor, float feather)
{
    if (!usableCoordinate(rect.x) || !usableCoordinate(rect.y) || !usableCoordinate(rect.width) ||
        !usableCoordinate(rect.height) || rect.width < 0.f || rect.height < 0.f || !usableFeather(feather))
        return kRasterBadGeometry;
    MaskRaster made;
    // The ellipse starts exactly 1 + feather inside the raster on both axes. A width of 10.5
    // without feather gives 13.5, truncated to 13; the ellipse spans 1 to 11.5, which leaves 1.5
    // pixels on the right.
    const CGPoint o{rect.x - 1.f - feather, rect.y - 1.f - feather};
    const int sized = checkedSize(made, rect.width + 3.f + 2.f * feather, rect.height + 3.f + 2.f * feather);
    if (sized != kRasterDone)
        return sized;
    made.path.addEllipse(QRectF(rect.x - o.x, rect.y - o.y, rect.width, rect.height));
    made.origin = o;
    made.fill = fillColor;
    made.feather = feather;
    raster = std::move(made);
    return kRasterDone;
}

int CreateImageBufferFromPolygon(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint* points, int count,
                                 COLOR_STRUCT, bool, COLOR_STRUCT fillColor, float feather)
{
    MaskRaster raster;
    const int planned = PlanMaskFromPolygon(raster, points, count, fillColor, feather);
    return wholeBuffer(buffer, origin, raster, planned);
}

int CreateImageBufferFromRect(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, COLOR_STRUCT, bool,
                              COLOR_STRUCT fillColor, float feather)
{
    MaskRaster raster;
    const int planned = PlanMaskFromRect(raster, rect, fillColor, feather);
    return wholeBuffer(buffer, origin, raster, planned);
}

int CreateImageBufferFromEllipse(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, COLOR_STRUCT, bool,
                                 COLOR_STRUCT fillColor, float feather)
{
    MaskRaster raster;
    const int planned = PlanMaskFromEllipse(raster, rect, fillColor, feather);
    return wholeBuffer(buffer, origin, raster, planned);
}

void DestroyImageBuffer(IMAGE_BUFFER buffer)
{
    // The record is a copy, so the caller's own pData still holds the freed address and must not
    // be used again.
    pluginFree(buffer.pData);
}

int MaskBandRows(const MaskRaster& raster)
{
    // An unfeathered raster has no reach, so its band's work is just its own rows.
    return rasterBandRows(raster.width, feathered(raster) ? featherPlan(raster.feather).reach : 0);
}

int ImportMaskRaster(TRContext* canvas, const MaskRaster& raster, const std::function<void()>& record,
                     MaskRecordStep step, int bandRows)
{
    // A tool names one step, so record runs once at most, and it runs even when the import failed.
    auto recordAt = [&](MaskRecordStep here) {
        if (record && step == here)
            record();
    };
    XRD_EnableSeletionLayerOperation(canvas, 1);
    const int maskID = XRD_GetSelectionMaskID(canvas);
    const int left = truncated(raster.origin.x), top = truncated(raster.origin.y);
    const int band = bandRows > 0 ? bandRows : MaskBandRows(raster);
    // Every band goes into one stroke, so the mask changes in one undo step however many bands it takes. Band
    // edges fall on whole multiples of the band height in layer rows (cell rows), so no cell takes two bands.
    const bool begun = XRD_BeginOneStroke(canvas) == 0;
    int result = begun ? 0 : -1;
    // A stroke begun after an undo first ends the mask operation (painting goes back to the layers); the stroke
    // is the mask's, so the operation goes on for its imports.
    XRD_EnableSeletionLayerOperation(canvas, 1);
    if (result == 0)
        result = importRasterBands(canvas, maskID, raster.width, raster.height, left, top, band,
                                   [&](int first, int rows, unsigned char* data) {
                                       return MakeMaskRows(raster, first, rows, data);
                                   });
    // The stroke is closed even when a band failed, but not when it never began.
    if (begun)
        XRD_EndOneStroke(canvas);
    recordAt(MaskRecordStep::AfterImport);
    XRD_StartRefreshingActiveLayer(canvas);
    XRD_EnableSeletionLayerOperation(canvas, 0);
    recordAt(MaskRecordStep::AfterRefresh);
    // There is no buffer to free here, so this step directly follows the refresh; a tool that
    // records at AfterDestroy still gets its call.
    recordAt(MaskRecordStep::AfterDestroy);
    return result;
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
    // The buffer is consumed whatever the import returned. Its pointer is cleared before the last
    // record step, so neither that callback nor the caller sees a freed address.
    DestroyImageBuffer(buffer);
    buffer.pData = nullptr;
    recordAt(MaskRecordStep::AfterDestroy);
    return result;
}
