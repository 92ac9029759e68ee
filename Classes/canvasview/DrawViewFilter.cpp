// The image-effect tool's go-between: puts the chosen catalogue filter on the active layer, describes the filter
// the bar edits, and writes the bar's values back.
#include "DrawView.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace cocos2d;

namespace {

// Values of UNI_VARIABLE::nType that layerGetFilterParam tells apart. Other types send their name
// but no value.
constexpr int kNumberParam = 1;
constexpr int kColourAlphaParam = 3;
constexpr int kColourParam = 4;
constexpr int kNoControlParam = 7;
// Choosing this name removes the last filter instead of adding one.
const char* const kNoFilter = "Null";
const char* const kFilterBar = "notificationSetImageFilterBar";
constexpr size_t kKeySize = 512;

// Uses the same notification as a real filter; the index of -1 is what tells the bar there is
// nothing to edit.
void postNoFilter()
{
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCInteger::create(-1), "index");
    CCNotificationCenter::sharedNotificationCenter()->postNotification(kFilterBar, info);
}

// The format must hold exactly one %d: "paramIndex%dRed" with 2 gives "paramIndex2Red".
std::string key(const char* format, int i)
{
    char buffer[kKeySize];
    std::snprintf(buffer, sizeof buffer, format, i);
    return buffer;
}

// Here index counts along the layer's own chain, not the catalogue.
std::string chainName(TRContext* canvas, int layer, int index)
{
    char name[XRD_TEXT_BUFFER_SIZE] = {};
    XRD_Layer_GetFilterName(canvas, layer, index, name);
    name[sizeof name - 1] = '\0';
    return name;
}

} // namespace

// Shows the last filter of the active layer's chain, or the empty bar when the chain has none.
void DrawView::refreshImageFiltersBar()
{
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (active < 0)
        return;
    const int count = XRD_Layer_GetImageFiltersCount(m_canvas, active);
    if (count <= 0) {
        postNoFilter();
        return;
    }
    layerGetFilterParam(chainName(m_canvas, active, count - 1), count - 1);
    // layerSetFilterParam writes to this index, so it must name the filter the bar has just been
    // given.
    m_filterIndex = count - 1;
}

// Three outcomes: "Null" drops the last filter, a name already in the chain is only selected for
// editing, and any other catalogue name takes the place of the last filter.
void DrawView::layerChangeFilter(std::string name)
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    const int count = active < 0 ? -1 : XRD_Layer_GetImageFiltersCount(m_canvas, active);
    if (count < 0)
        return;
    m_filterIndex = count - 1;
    if (name == kNoFilter) {
        if (count == 0)
            return;
        XRD_Layer_RemoveImageFilter(m_canvas, active, count - 1);
        XRD_StartRefreshingActiveLayer(m_canvas);
        m_filterIndex = -1;
        postNoFilter();
        return;
    }
    for (int i = 0; i < count; ++i) {
        // The chain is left untouched here, so the filter keeps the values it was given earlier.
        if (chainName(m_canvas, active, i) == name) {
            m_filterIndex = i;
            layerGetFilterParam(name, m_filterIndex);
            return;
        }
    }
    // A name the catalogue does not know would only cost the chain its last filter.
    int position = -1;
    if (XRD_GetAlgorithmFromName(name.c_str(), &position) < 0 || position < 0)
        return;
    // A new choice replaces the last filter rather than stacking on it.
    if (count > 0)
        XRD_Layer_RemoveImageFilter(m_canvas, active, count - 1);
    XRD_Layer_AddImageFilter(m_canvas, active, name.c_str());
    // Counted afresh after the removal and the addition: a chain of three goes to two and back to
    // three, giving index 2, while an empty chain gives index 0.
    m_filterIndex = XRD_Layer_GetImageFiltersCount(m_canvas, active) - 1;
    XRD_StartRefreshingActiveLayer(m_canvas);
    layerGetFilterParam(name, m_filterIndex);
}

// Collects each parameter's value and name into one dictionary for the bar. The result is 0 on
// every path, so it does not tell whether anything was posted.
int DrawView::layerGetFilterParam(std::string name, int index)
{
    if (!m_canvas)
        return 0;
    // "index" is the catalogue position, which also addresses the catalogue's parameter descriptions. A name
    // the catalogue does not know (an older document's chain) or a parameter without a control is not shown.
    int position = -1;
    if (XRD_GetAlgorithmFromName(name.c_str(), &position) < 0 || position < 0)
        return 0;
    const int active = XRD_Layer_GetActive(m_canvas);
    const int count = XRD_GetParamCount(position);
    CCDictionary* info = CCDictionary::create();
    for (int i = 0; i < count; ++i) {
        const UNI_VARIABLE param = XRD_GetParamInfo(position, i);
        const VARIABLE_VALUE value = XRD_Layer_GetFilterParam(m_canvas, active, index, i);
        if (param.nType == kNumberParam) {
            info->setObject(CCFloat::create(value.fValue), key("paramIndex%d", i));
        } else if (param.nType == kColourAlphaParam || param.nType == kColourParam) {
            // Red sits in the lowest byte: 0x00C08040 gives blue 192, green 128 and red 64. The
            // top byte is not passed on, even for the type with alpha.
            info->setObject(CCInteger::create(int((value.uValue >> 16) & 0xFFu)), key("paramIndex%dBlue", i));
            info->setObject(CCInteger::create(int((value.uValue >> 8) & 0xFFu)), key("paramIndex%dGreen", i));
            info->setObject(CCInteger::create(int(value.uValue & 0xFFu)), key("paramIndex%dRed", i));
        } else if (param.nType == kNoControlParam) {
            // Leaving before the post means the bar never receives a half-filled dictionary.
            return 0;
        }
        // One byte longer than the field and zeroed, so a name that fills szName completely still
        // ends in a terminator.
        char label[sizeof param.szName + 1] = {};
        std::memcpy(label, param.szName, sizeof param.szName);
        info->setObject(CCString::create(label), key("paramIndex%dName", i));
    }
    info->setObject(CCInteger::create(position), "index");
    CCNotificationCenter::sharedNotificationCenter()->postNotification(kFilterBar, info);
    return 0;
}

// Here i is the parameter's number within the filter at m_filterIndex, which
// refreshImageFiltersBar or layerChangeFilter must have set beforehand.
int DrawView::layerSetFilterParam(int i, VARIABLE_VALUE value, bool record)
{
    redraw();
    if (!m_canvas)
        return 0;
    XRD_Layer_SetFilterParam(m_canvas, XRD_Layer_GetActive(m_canvas), m_filterIndex, i, value, record ? 1 : 0);
    XRD_StartRefreshingActiveLayer(m_canvas);
    return 0;
}
