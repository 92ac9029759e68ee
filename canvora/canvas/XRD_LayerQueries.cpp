// The exports that answer about layers, edit their filter chains and their text looks. No exception crosses
// the interface; texts written into caller buffers without a size are cut to XRD_TEXT_BUFFER_SIZE bytes.
#include <canvora/canvora.h>

#include "CanvasCall.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "CTextLayer.h"
#include "TRContextCell.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Copies text into a caller's buffer that must hold XRD_TEXT_BUFFER_SIZE bytes, since no size is
// passed along. At most one byte less than that is copied, which leaves room for the closing zero;
// an empty text still writes that zero. A null buffer is skipped, so callers need not test it.
void CopyBounded(char* buffer, const std::string& text)
{
    if (!buffer)
        return;
    const size_t n = std::min(text.size(), size_t(XRD_TEXT_BUFFER_SIZE - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Clears the value byte by byte, so that no part of it is left indeterminate when a caller sets
// just one member, as XRD_Layer_GetFilterParam does.
VARIABLE_VALUE ZeroValue()
{
    VARIABLE_VALUE v;
    std::memset(&v, 0, sizeof v);
    return v;
}

// Gives null both for a missing layer and for a layer of another type, because dynamic_cast of a
// null pointer is null. Exports that must tell the two cases apart do the lookup and the cast
// themselves.
CTextLayer* TextLayer(CPaintCanvas& c, int layerID) { return dynamic_cast<CTextLayer*>(c.GetLayerFromLayerID(layerID)); }

} // namespace

// ---- Queries ----

int XRD_Layer_GetActive(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetActive(); });
}

int XRD_Layer_GetType(TRContext* h, int layerID)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetType(layerID); });
}

int XRD_Layer_GetOrder(TRContext* h, int layerID)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetOrder(layerID); });
}

int XRD_Layer_GetIDWithOrder(TRContext* h, int position)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetIDWithOrder(position); });
}

int XRD_Layer_GetCount(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetCountNoMask(); });
}

int XRD_Layer_GetOffset(TRContext* h, int layerID, int* x, int* y)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetOffset(layerID, x, y); });
}

int XRD_Layer_IsVisible(TRContext* h, int layerID)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_IsVisible(layerID); });
}

int XRD_Layer_GetThumbSize(TRContext* h, int layerID, int* width, int* height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetThumbSize(layerID, width, height); });
}

int XRD_Layer_GetThumbData(TRContext* h, int layerID, unsigned char* rgba)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetThumbData(layerID, rgba); });
}

// The rectangle is fetched whole before anything is written, so a failure in GetBoundRect leaves
// the caller's four values as they were. Each output may be null and is then skipped.
int XRD_GetBoundRect(TRContext* h, int layerID, int* x, int* y, int* width, int* height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        const XR_RECT r = c.GetBoundRect(layerID);
        if (x)
            *x = r.left;
        if (y)
            *y = r.top;
        if (width)
            *width = r.width;
        if (height)
            *height = r.height;
        return 0;
    });
}

// ---- Image filters ----

int XRD_Layer_GetImageFiltersCount(TRContext* h, int layerID)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        CVirtualLayer* layer = c.GetLayerFromLayerID(layerID);
        return layer ? layer->GetImageFiltersCount() : -1;
    });
}

int XRD_Layer_AddImageFilter(TRContext* h, int layerID, const char* filterName)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        return filterName ? c.Layer_AddImageFilter(layerID, filterName) : -1;
    });
}

int XRD_Layer_RemoveImageFilter(TRContext* h, int layerID, int index)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_RemoveImageFilter(layerID, index); });
}

// A missing layer gives an empty name and still returns 0, so the result alone does not tell
// whether the layer was found.
int XRD_Layer_GetFilterName(TRContext* h, int layerID, int index, char* buffer)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        CVirtualLayer* layer = c.GetLayerFromLayerID(layerID);
        CopyBounded(buffer, layer ? layer->GetFilterName(index) : std::string());
        return 0;
    });
}

int XRD_Layer_SetFilterParam(TRContext* h, int layerID, int filterIndex, int parameterIndex, VARIABLE_VALUE value,
                             int record)
{
    // The hidden opacity is parameter 0: the interface's index i is the filter's i + 1.
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.Layer_SetFilterParam(layerID, filterIndex, parameterIndex + 1, value, record != 0);
    });
}

VARIABLE_VALUE XRD_Layer_GetFilterParam(TRContext* h, int layerID, int filterIndex, int parameterIndex)
{
    // The same value serves for a failed call and for a missing layer: all bytes zero, then nValue
    // set to -1.
    VARIABLE_VALUE missing = ZeroValue();
    missing.nValue = -1;
    return WithCanvas(h, missing, [&](CPaintCanvas& c) {
        CVirtualLayer* layer = c.GetLayerFromLayerID(layerID);
        if (!layer)
            return missing;
        // Shifts the index just as XRD_Layer_SetFilterParam does, so both reach the same
        // parameter: index 2 here is the filter's parameter 3.
        return layer->GetFilterParam(filterIndex, parameterIndex + 1);
    });
}

// ---- Text ----

int XRD_LayerText_SetFont(TRContext* h, int layerID, const char* fontFile, int size, int style)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.LayerText_SetFont(layerID, fontFile ? fontFile : "", size, style);
    });
}

int XRD_LayerText_SetText(TRContext* h, int layerID, const char* utf8Text)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.LayerText_SetText(layerID, utf8Text ? utf8Text : "");
    });
}

int XRD_LayerText_SetDrawingTextFormat(TRContext* h, int layerID, const DRAWING_TEXT_FORMAT* format, int record)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.LayerText_SetDrawingTextFormat(layerID, format, record != 0);
    });
}

// If the layer is missing or is not a text layer, fontName becomes empty, size and style keep
// their old contents and the result is still 0. Null outputs are skipped.
int XRD_LayerText_GetFont(TRContext* h, int layerID, char* fontName, int* size, int* style)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        CTextLayer* text = TextLayer(c, layerID);
        if (!text) {
            CopyBounded(fontName, std::string());
            return 0;
        }
        std::string path;
        int s = 0, map = 0;
        text->GetFont(path, s, map);
        CopyBounded(fontName, path);
        if (size)
            *size = s;
        if (style)
            *style = map;
        return 0;
    });
}

// Returns the full length in bytes, not the number copied, so a caller can ask with a null buffer
// first and then allocate. For the text "hello" and maxLength 3 the buffer gets "hel" and a zero,
// and the result is 5. A missing layer writes "-1" and a layer of another type "-2", each with the
// result 2.
int XRD_LayerText_GetText(TRContext* h, int layerID, char* buffer, int maxLength)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        CVirtualLayer* layer = c.GetLayerFromLayerID(layerID);
        CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
        const std::string answer = !layer ? std::string("-1") : !text ? std::string("-2") : text->GetText();
        // The buffer holds maxLength + 1 bytes.
        if (buffer && maxLength >= 0) {
            const size_t n = std::min(answer.size(), size_t(maxLength));
            std::memcpy(buffer, answer.data(), n);
            buffer[n] = '\0';
        }
        return int(std::min(answer.size(), size_t(INT32_MAX)));
    });
}

// Returns a copy of the layer's format, so later changes to the layer do not reach the caller. An
// all-zero format is the answer both on failure and when the layer is not a text layer.
DRAWING_TEXT_FORMAT XRD_LayerText_GetDrawingTextFormat(TRContext* h, int layerID)
{
    DRAWING_TEXT_FORMAT none;
    std::memset(&none, 0, sizeof none);
    return WithCanvas(h, none, [&](CPaintCanvas& c) {
        CTextLayer* text = TextLayer(c, layerID);
        return text ? *text->GetDrawngTextFormat() : none;
    });
}

// Answers -1 for a missing layer and -2 for one that is not a text layer, the same split that
// XRD_LayerText_GetText writes as text.
int XRD_LayerText_SetShowBezier(TRContext* h, int layerID, int show)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        CVirtualLayer* layer = c.GetLayerFromLayerID(layerID);
        if (!layer)
            return -1;
        CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
        if (!text)
            return -2;
        return text->SetShowBezier(show != 0);
    });
}
