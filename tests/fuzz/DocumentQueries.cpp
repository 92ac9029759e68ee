/*
 * Opens, queries and closes documents for the fuzz targets. QueryDocument asks the document-wide
 * questions, then hands each layer id to QueryLayer; most answers are dropped, since making the
 * call is itself the test. Output buffers are larger than the stated limit and filled with a known
 * byte, so a write past the limit trips FUZZ_CHECK. The plug-in callbacks form the tables that
 * RegisterPlugins gives to a context.
 */
#include "DocumentQueries.h"

#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "FuzzSupport.h"
#include "TRContextCell.h"

#include <chrono>

#include <cstring>
#include <vector>

namespace fuzzsupport {

namespace {

int IgnorePair(int, int) { return 0; }

void QueryLayer(TRContext* h, int id)
{
    const int type = XRD_Layer_GetType(h, id);
    XRD_Layer_GetOrder(h, id);
    int x = 0, y = 0, w = 0, hgt = 0;
    XRD_Layer_GetOffset(h, id, &x, &y);
    XRD_Layer_IsVisible(h, id);
    const int alpha = XRD_Layer_GetAlpha(h, id);
    FUZZ_CHECK(alpha >= -1 && alpha <= 255);
    XRD_GetBoundRect(h, id, &x, &y, &w, &hgt);
    // The 4096 limit on each side keeps the buffer to about 64 MiB, however large a size the
    // document claims.
    if (XRD_Layer_GetThumbSize(h, id, &w, &hgt) == 0 && w > 0 && hgt > 0 && w <= 4096 && hgt <= 4096) {
        std::vector<unsigned char> thumb(size_t(w) * size_t(hgt) * 4 + 64, 0xA5);
        XRD_Layer_GetThumbData(h, id, thumb.data());
        // The guard bytes past the thumbnail stay as they were.
        for (size_t i = size_t(w) * size_t(hgt) * 4; i < thumb.size(); ++i)
            FUZZ_CHECK(thumb[i] == 0xA5);
    }
    // The 16 bytes past XRD_TEXT_BUFFER_SIZE are guards: filled with 0x5A, they must still hold it
    // after the call.
    char font[XRD_TEXT_BUFFER_SIZE + 16];
    std::memset(font, 0x5A, sizeof font);
    int size = 0, style = 0;
    XRD_LayerText_GetFont(h, id, font, &size, &style);
    for (size_t i = XRD_TEXT_BUFFER_SIZE; i < sizeof font; ++i)
        FUZZ_CHECK(font[i] == 0x5A);
    char text[257];
    // The call is told 256 although the array holds 257, which leaves room for a terminator after
    // 256 characters.
    const int length = XRD_LayerText_GetText(h, id, text, 256);
    FUZZ_CHECK(length >= 0);
    FUZZ_CHECK(std::memchr(text, 0, sizeof text) != nullptr);
    XRD_LayerText_GetDrawingTextFormat(h, id);
    const int filters = XRD_Layer_GetImageFiltersCount(h, id);
    // A damaged document may claim any number of filters, so at most 64 are visited. Eight
    // parameters are asked of each without checking how many it has.
    for (int f = 0; f < filters && f < 64; ++f) {
        char name[XRD_TEXT_BUFFER_SIZE + 16];
        std::memset(name, 0x5A, sizeof name);
        XRD_Layer_GetFilterName(h, id, f, name);
        for (size_t i = XRD_TEXT_BUFFER_SIZE; i < sizeof name; ++i)
            FUZZ_CHECK(name[i] == 0x5A);
        for (int p = 0; p < 8; ++p)
            XRD_Layer_GetFilterParam(h, id, f, p);
    }
    (void)type;
}

// State of one plug-in instance, made by CreatePlugin and freed by DestroyPlugin. It borrows the
// canvas, which PlayEvent needs for recording, and doesn't delete it.
struct PluginContext {
    TRContext* canvas;
};

// The name callback takes no arguments, so each plug-in needs its own function; N selects the name
// at compile time.
template <int N>
const char* PluginName()
{
    return N == 0 ? "Selection" : "DrawGraphic";
}
const char* NoText() { return ""; }
int NoLocation() { return 0; }
void* CreatePlugin(void* canvas, void*) { return new PluginContext{static_cast<TRContext*>(canvas)}; }
int DestroyPlugin(void* context)
{
    delete static_cast<PluginContext*>(context);
    return 0;
}
int Idle(void*) { return 0; }
int TakeEvent(void*, void* event) { return event ? 0 : -1; }
int PlayEvent(void* context, void* event)
{
    if (!event)
        return -1;
    // Recording gets a local copy, so the caller's event stays unchanged whatever the call does to
    // its argument.
    myeventinfo again = *static_cast<const myeventinfo*>(event);
    return XRD_RecordEvent(static_cast<PluginContext*>(context)->canvas, &again);
}
bool NotActive(void*) { return false; }

template <int N>
TR_PLUGIN_MODULE* PluginModule()
{
    // Static storage keeps the table valid after registration, with a separate one for each N. The
    // entries are positional and must follow the field order of TR_PLUGIN_MODULE.
    static TR_PLUGIN_MODULE module = {CreatePlugin, DestroyPlugin, Idle,     Idle,   TakeEvent,
                                      TakeEvent,    PlayEvent,     NotActive, PluginName<N>, NoText,
                                      NoText,       NoText,        NoText,    NoLocation};
    return &module;
}

}  // namespace

void RegisterPlugins(TRContext* h)
{
    XRD_RegisterPlugin(h, PluginModule<0>(), nullptr);
    XRD_RegisterPlugin(h, PluginModule<1>(), nullptr);
}

TRContext* OpenDocument(const char* path)
{
    return XRD_OpenDatabaseAndTable2(path, IgnorePair, -512, -512, 1024, 1024, 1024, 1024);
}

void CloseDocument(TRContext* h, bool playback)
{
    // The retry time has to be set before the close call below, which is where it takes effect. A
    // null canvas or store skips this step.
    if (CPaintCanvas* canvas = CanvasFromHandle(h))
        if (CDatabase* store = canvas->GetDatabase())
            store->SetClosingRetryTime(std::chrono::milliseconds(0));
    if (playback)
        XRD_PB_Close_Database(h);
    else
        XRD_CloseDatabase(h);
}

void QueryDocument(TRContext* h)
{
    int width = 0, height = 0;
    XRD_GetCanvasSize(h, &width, &height);
    XRD_GetEventIndex(h);
    XRD_GetFailedWriteCount(h);
    char background[XRD_TEXT_BUFFER_SIZE + 16];
    std::memset(background, 0x5A, sizeof background);
    XRD_GetBackground(h, background);
    for (size_t i = XRD_TEXT_BUFFER_SIZE; i < sizeof background; ++i)
        FUZZ_CHECK(background[i] == 0x5A);
    XRD_GetBackgroundRatio(h);
    XRD_GetSelectionMaskID(h);
    const int active = XRD_Layer_GetActive(h);
    const int count = XRD_Layer_GetCount(h);
    FUZZ_CHECK(count >= 0);
    for (int position = 0; position < count && position < 256; ++position)
        QueryLayer(h, XRD_Layer_GetIDWithOrder(h, position));
    // The active layer is asked about separately, so it is covered even when it lies past the 256
    // positions walked above or the count is 0.
    QueryLayer(h, active);
}

}  // namespace fuzzsupport
