// The canvas's answers about its layers, the edits of their filter chains and text looks, the events those
// edits write, and the undo and redo of those events. It calls the store and the layers' own text and
// filter code.
#include "CPaintCanvas.h"

#include "CDatabase.h"
#include "CTextLayer.h"
#include "FloatToInt.h"
#include "TextForms.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int EventInt(float value) { return TruncToInt(value, -1); }

// Converting a double outside int's range is undefined in C++, so the value is clamped first: 3e9
// becomes 2147483647. NaN needs its own test because std::clamp would hand it through unchanged.
int ClampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Gives the two values through those of the out pointers the caller passed.
int GiveTwo(int* first, int a, int* second, int b)
{
    if (first)
        *first = a;
    if (second)
        *second = b;
    return 0;
}

} // namespace

// The order is the layer's index in m_vecLayers. An unknown id also gives 0, the same answer as
// for the first layer.
int CPaintCanvas::Layer_GetOrder(int layerID)
{
    for (size_t i = 0; i < m_vecLayers.size(); ++i)
        if (m_vecLayers[i]->GetLayerID() == layerID)
            return int(i);
    return 0;
}

// The reverse of Layer_GetOrder for layers that exist; a position outside the list gives -1.
int CPaintCanvas::Layer_GetIDWithOrder(int position)
{
    if (position < 0 || size_t(position) >= m_vecLayers.size())
        return -1;
    return m_vecLayers[size_t(position)]->GetLayerID();
}

int CPaintCanvas::Layer_GetType(int layerID)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    return layer ? layer->GetLayerType() : -1;
}

int CPaintCanvas::Layer_GetOffset(int layerID, int* x, int* y)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    // The values land in locals first, so either out pointer may be null, and on an unknown id
    // neither is written.
    int ox = 0, oy = 0;
    layer->GetOffsetPos(ox, oy);
    return GiveTwo(x, ox, y, oy);
}

int CPaintCanvas::Layer_IsVisible(int layerID)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    // An unknown id counts as visible. The condition groups as (no layer or visible) before the
    // choice of 1 or 0.
    return !layer || layer->bVisible() ? 1 : 0;
}

int CPaintCanvas::Layer_GetThumbSize(int layerID, int* width, int* height)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    int w = 0, h = 0;
    layer->GetThumbSize(w, h);
    return GiveTwo(width, w, height, h);
}

int CPaintCanvas::Layer_GetThumbData(int layerID, unsigned char* rgba)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer || !rgba)
        return -1;
    // Callers see just 0 or -1: a negative result from the layer becomes -1, and a count or other
    // non-negative result becomes 0.
    return layer->GetThumbBuffer(rgba) < 0 ? -1 : 0;
}

XR_RECT CPaintCanvas::Layer_GetLimited(int layerID)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return XR_RECT{0, 0, 0, 0};
    const XR_RECT limit = layer->GetLayerLimited();
    // A limit with no area in one direction is returned as all zeros, so its left and top are
    // dropped as well.
    if (limit.width == 0 || limit.height == 0)
        return XR_RECT{0, 0, 0, 0};
    return limit;
}

// A layer id gives that layer's own bounds; -1 gives the union over the layers except the
// selection layer. Layers spanning 10 to 110 and -20 to 30 across give left -20 and width 130.
XR_RECT CPaintCanvas::GetBoundRect(int layerID)
{
    if (layerID != -1) {
        CVirtualLayer* layer = GetLayerFromLayerID(layerID);
        return layer ? layer->GetBoundRect() : XR_RECT{0, 0, 0, 0};
    }
    CVirtualLayer* mask = GetSelectionLayer();
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers) {
        if (layer.get() == mask)
            continue;
        const XR_RECT r = layer->GetBoundRect();
        // Right and bottom edges are summed in double because left plus width can pass the int
        // range; ClampToInt brings the union back at the end.
        const double l = r.left, t = r.top, rr = double(r.left) + r.width, b = double(r.top) + r.height;
        // The first layer sets the edges outright. Starting from the zeros above would pull the
        // origin into the union of layers that lie away from it.
        left = any ? std::min(left, l) : l;
        top = any ? std::min(top, t) : t;
        right = any ? std::max(right, rr) : rr;
        bottom = any ? std::max(bottom, b) : b;
        any = true;
    }
    if (!any)
        return XR_RECT{0, 0, 0, 0};
    return XR_RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right - left), ClampToInt(bottom - top)};
}

// ---- Filter chains ----

int CPaintCanvas::Layer_AddImageFilter(int layerID, const std::string& name)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    // Taken before the edit, since the event needs the chain from both sides of it. A refused edit
    // writes no event.
    const std::string old = layer->GetImgFiltersSerialString();
    const int result = layer->AddImageFilter(name);
    if (result == 0 && m_bRecord)
        EventSave_SetFilter(layer->GetImgFiltersSerialString(), old, layerID);
    return result;
}

int CPaintCanvas::Layer_RemoveImageFilter(int layerID, int index)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    const std::string old = layer->GetImgFiltersSerialString();
    const int result = layer->RemoveImageFilter(index);
    if (result == 0 && m_bRecord)
        EventSave_SetFilter(layer->GetImgFiltersSerialString(), old, layerID);
    return result;
}

int CPaintCanvas::Layer_SetFilterParam(int layerID, int filterIndex, int paramIndex, VARIABLE_VALUE value,
                                       bool record)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    // The chain as last recorded: a drag logs one event whose old value is the chain before the drag.
    const std::string old = layer->GetLastSavedImgFiltersSerialString();
    const int result = layer->SetFilterParam(filterIndex, paramIndex, value, record);
    // With record false the layer changes but no event is written. A drag that passes through B
    // and C unrecorded and ends on a recorded D thus logs one step from A to D.
    if (result == 0 && m_bRecord && record)
        EventSave_SetFilter(layer->GetImgFiltersSerialString(), old, layerID);
    return result;
}

// ---- Text layers ----

int CPaintCanvas::LayerText_SetFont(int layerID, const std::string& fontFile, int size, int style)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
    // The text edits tell two failures apart: -1 for an unknown layer, -2 for a layer that is not
    // text.
    if (!text)
        return -2;
    std::string oldFile;
    int oldSize = 0, oldStyle = 0;
    text->GetFont(oldFile, oldSize, oldStyle);
    const int result = text->SetFont(fontFile, size, style);
    if (result == 0)
        EventSave_SetFontInfo(fontFile, size, style, oldFile, oldSize, oldStyle, layerID);
    return result;
}

int CPaintCanvas::LayerText_SetText(int layerID, const std::string& newText)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
    if (!text)
        return -2;
    // The limit counts bytes, not characters, and is tested before the layer is touched. Undo and
    // redo apply the same limit.
    if (newText.size() > CTextLayer::kMaxTextBytes)
        return -1;
    const std::string old = text->GetText();
    text->SetText(newText);
    EventSave_SetText(newText, old, layerID);
    return 0;
}

int CPaintCanvas::LayerText_SetDrawingTextFormat(int layerID, const DRAWING_TEXT_FORMAT* format, bool record)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
    if (!text)
        return -2;
    if (!format)
        return -1;
    // Copied rather than kept as a pointer, and before the setter runs, because the setter may
    // replace the saved format it points to.
    const DRAWING_TEXT_FORMAT old = *text->GetLastSavedDrawngTextFormat();
    text->SetDrawingTextFormat(format, record);
    if (m_bRecord && record)
        EventSave_SetFormat(*format, old, layerID);
    return 0;
}

// ---- Event writers ----

int CPaintCanvas::EventSave_SetFilter(const std::string& newChain, const std::string& oldChain, int layerID)
{
    return EventSave_TextPair(EVENT_FILTER_CHAIN, newChain, oldChain, layerID);
}

// The layer id travels in Para1, the new value in FileName and the old one in FileNameFrom.
// ApplyTextOrFilterEvent reads the same slots back, so the two must change together.
int CPaintCanvas::EventSave_TextPair(int eventClass, const std::string& newValue, const std::string& oldValue,
                                     int layerID)
{
    EVENT_INFO event;
    event.EventClass = eventClass;
    event.Para1 = float(layerID);
    event.FileName = newValue;
    event.FileNameFrom = oldValue;
    WriteEvent(event, true);
    return 0;
}

int CPaintCanvas::EventSave_SetFontInfo(const std::string& newFontFile, int newSize, int newStyle,
                                        const std::string& oldFontFile, int oldSize, int oldStyle, int layerID)
{
    EVENT_INFO event;
    event.EventClass = EVENT_TEXT_FONT;
    event.Para1 = float(layerID);
    // Para2 and Para3 hold the new size and style, Para4 and Para5 the old ones. Going from size
    // 18 to 24 stores 24 in Para2 and 18 in Para4, and undo reads Para4.
    event.Para2 = float(newSize);
    event.Para3 = float(newStyle);
    event.Para4 = float(oldSize);
    event.Para5 = float(oldStyle);
    event.FileName = newFontFile;
    event.FileNameFrom = oldFontFile;
    WriteEvent(event, true);
    return 0;
}

int CPaintCanvas::EventSave_SetText(const std::string& newText, const std::string& oldText, int layerID)
{
    return EventSave_TextPair(EVENT_TEXT, newText, oldText, layerID);
}

int CPaintCanvas::EventSave_SetFormat(const DRAWING_TEXT_FORMAT& newFormat, const DRAWING_TEXT_FORMAT& oldFormat,
                                      int layerID)
{
    EVENT_INFO event;
    event.EventClass = EVENT_TEXT_FORMAT;
    event.Para1 = float(layerID);
    // Both formats are stored as strings, which undo and redo decode again.
    event.FileName = SerialStringDrawingTextFormat(newFormat);
    event.FileNameFrom = SerialStringDrawingTextFormat(oldFormat);
    WriteEvent(event, true);
    return 0;
}

// ---- Undo and redo ----

void CPaintCanvas::ApplyTextOrFilterEvent(const EVENT_INFO& event, bool undo)
{
    // An event naming a layer that is gone, or a layer of another kind, comes from a damaged file: skipped.
    CVirtualLayer* layer = GetLayerFromLayerID(EventInt(event.Para1));
    if (!layer)
        return;
    // Undo and redo share the code below and differ in which side of the event they read. They
    // call the layer's own setters, not the canvas methods above, so replaying an event does not
    // write another through those methods.
    const std::string& value = undo ? event.FileNameFrom : event.FileName;
    // Handled before the cast to a text layer, because a filter chain can belong to a layer of
    // another kind.
    if (event.EventClass == EVENT_FILTER_CHAIN) {
        layer->SetImageFiltersFromSerialString(value);
        RefreshAfterChange(layer);
        return;
    }
    CTextLayer* text = dynamic_cast<CTextLayer*>(layer);
    if (!text)
        return;
    switch (event.EventClass) {
    case EVENT_TEXT_FONT: {
        // The small addition keeps a float just under a whole number from losing one when
        // truncated: 23.9995 becomes 24.0005 and gives 24.
        const int size = TruncToInt((undo ? event.Para4 : event.Para2) + 0.001, 0);
        const int style = TruncToInt((undo ? event.Para5 : event.Para3) + 0.001, 0);
        text->SetFont(value, size, style);
        break;
    }
    case EVENT_TEXT:
        // One the setter would have refused comes from a damaged file.
        if (value.size() > CTextLayer::kMaxTextBytes)
            return;
        text->SetText(value);
        break;
    case EVENT_TEXT_FORMAT: {
        // Starting from the defaults gives a defined value to whatever the decoder does not set.
        DRAWING_TEXT_FORMAT format = DefaultDrawingTextFormat();
        DecodeStringToDrawingTextFormat(value, format);
        // Passed as true, as for a recorded edit, since the next format edit takes its old value
        // from the layer's last saved format.
        text->SetDrawingTextFormat(&format, true);
        break;
    }
    default:
        return;
    }
    // Reached once a text setter has been called; the early returns above skip the refresh.
    RefreshAfterChange(layer);
}
