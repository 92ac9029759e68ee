// The playback exports: a playback handle is a canvas handle whose canvas replays a recorded document into
// its own. No exception crosses the interface: a failure becomes the export's failure value.
#include <canvora/canvora.h>

#include "CPlayBackPaintCanvas.h"
#include "TRContextCell.h"

#include <new>

namespace {

// Runs the operation for a live playback handle; the fallback for any other handle or a thrown exception.
template <typename Result, typename Operation>
Result WithPlayback(TRContext* h, Result fallback, Operation operation)
{
    // dynamic_cast gives null both for a null canvas and for a canvas of another class, so one
    // test turns away an empty cell and an ordinary canvas handle alike.
    CPlayBackPaintCanvas* canvas = dynamic_cast<CPlayBackPaintCanvas*>(CanvasFromHandle(h));
    if (!canvas)
        return fallback;
    try {
        return operation(*canvas);
    } catch (...) {
        return fallback;
    }
}

}  // namespace

TRContext* XRD_PB_OpenDatabaseAndTable(const char* targetPath, const char* recordedPath, TR_REFRESH_CALLBACK callback)
{
    // The default view is 1024 units wide and high with the origin at its centre: it runs from
    // -512 to -512 + 1024 = 512 on both axes.
    return XRD_PB_OpenDatabaseAndTable2(targetPath, recordedPath, callback, -512, -512, 1024, 1024);
}

TRContext* XRD_PB_OpenDatabaseAndTable2(const char* targetPath, const char* recordedPath, TR_REFRESH_CALLBACK callback,
                                        int viewX, int viewY, int viewW, int viewH)
{
    // The cell starts with a null canvas and gets its pointer only once construction has
    // succeeded. The nothrow form makes a failed allocation a null result here, outside the try
    // block.
    TRContext* cell = new (std::nothrow) TRContext{nullptr};
    if (!cell)
        return nullptr;
    try {
        cell->canvas = new CPlayBackPaintCanvas(targetPath, recordedPath, XR_RECT{viewX, viewY, viewW, viewH}, callback);
    } catch (...) {
        // If the constructor throws, the new expression has already released the canvas's memory
        // and cell->canvas is still null, so the cell is all that is left to free.
        delete cell;
        return nullptr;
    }
    return cell;
}

void XRD_PB_Close_Database(TRContext* h)
{
    if (!h)
        return;
    // Takes any canvas handle, not just a playback one. The canvas goes first because it is
    // reached through the cell; afterwards the handle dangles and must not be used again.
    if (CPaintCanvas* canvas = CanvasFromHandle(h))
        delete canvas;
    delete h;
}

int XRD_PB_PlayBackSeekTo(TRContext* h, int eventIndex)
{
    return WithPlayback(h, -1, [&](CPlayBackPaintCanvas& c) { return c.PlayBackSeekTo(eventIndex); });
}

int XRD_PB_PlayBackNextEvent(TRContext* h, int live)
{
    return WithPlayback(h, -1, [&](CPlayBackPaintCanvas& c) { return c.PlayBackNextEvent(live != 0); });
}

int XRD_PB_GetMaxStroke(TRContext* h)
{
    return WithPlayback(h, -1, [&](CPlayBackPaintCanvas& c) { return c.GetRecordMaxStroke(); });
}

int XRD_PB_GetMaxEventIndex(TRContext* h)
{
    return WithPlayback(h, -1, [&](CPlayBackPaintCanvas& c) { return c.GetRecordMaxEventIndex(); });
}

int XRD_PB_PlayAgain(TRContext* h)
{
    return WithPlayback(h, -1, [&](CPlayBackPaintCanvas& c) { return c.PlayAgain(); });
}

TRContext* XRD_PB_EnterEdit(TRContext* h, const char*, int* x, int* y, int* width, int* height, char* brushName,
                            float settings[5])
{
    return WithPlayback(h, static_cast<TRContext*>(nullptr), [&](CPlayBackPaintCanvas& c) {
        // Success hands back the same handle, not a second one, so it must still be closed just
        // once. The unnamed string argument is ignored.
        c.Edit(x, y, width, height, brushName, settings);
        return h;
    });
}

int XRD_PB_PlayBackNext(TRContext* h, int) { return h ? 0 : -1; }
