// The exports of the canvas: open and close, brushes, strokes, undo and redo, display and refresh, and the
// document copy. No exception crosses the interface: a failure becomes the export's failure value.
#include <canvora/canvora.h>

#include "CanvasCall.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "TRContextCell.h"

#include <new>

// Opens with a canvas of 1024 x 1024. The cell, the null result on failure and the duty to close
// the handle are those of XRD_OpenDatabaseAndTable2; the view's place and size pass through
// unchanged.
TRContext* XRD_OpenDatabaseAndTable(const char* path, TR_REFRESH_CALLBACK callback, int viewX, int viewY,
                                    int viewW, int viewH)
{
    return XRD_OpenDatabaseAndTable2(path, callback, viewX, viewY, viewW, viewH, 1024, 1024);
}

// Returns a handle that owns a new canvas, or null. The handle is the TRContext cell, not the
// canvas itself, and it is given out only once the canvas has been fully built. The caller ends it
// with XRD_CloseDatabase, which frees both objects.
TRContext* XRD_OpenDatabaseAndTable2(const char* path, TR_REFRESH_CALLBACK callback, int viewX, int viewY,
                                     int viewW, int viewH, int canvasWidth, int canvasHeight)
{
    // The cell is made outside the try block, so it uses the nothrow form: running out of memory
    // here gives null to test for instead of an exception crossing the interface.
    TRContext* cell = new (std::nothrow) TRContext{nullptr};
    if (!cell)
        return nullptr;
    try {
        XR_RECT view{viewX, viewY, viewW, viewH};
        // If the constructor throws, the language itself frees the memory of the unfinished canvas
        // and cell->canvas stays null, so the handler has only the cell left to delete.
        cell->canvas = new CPaintCanvas(path, view, callback, canvasWidth, canvasHeight);
    } catch (...) {
        delete cell;
        return nullptr;
    }
    return cell;
}

// Ends a handle from either open function. A null handle is ignored; after any other call h points
// to freed memory and must not be used again, not even for a second close.
void XRD_CloseDatabase(TRContext* h)
{
    if (!h)
        return;
    // The canvas goes first because its pointer is reached through the cell. If no canvas comes
    // back, the cell is still freed below.
    if (CPaintCanvas* canvas = CanvasFromHandle(h))
        delete canvas;
    delete h;
}

// Shows the pattern of the exports that follow: the helper gets the handle, the value to answer on
// failure and a lambda with the work on the canvas. The lambda may capture by reference because
// its result is this call's result, so it runs while the arguments are still alive.
int XRD_GetCanvasSize(TRContext* h, int* width, int* height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetCanvasSize(width, height); });
}

int XRD_SaveDocumentCopy(TRContext* h, const char* path)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.SaveDocumentCopy(path); });
}

int XRD_GetEventIndex(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetEventIndex(); });
}

int XRD_GetFailedWriteCount(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetFailedWriteCount(); });
}

// ---- Undo and redo ----

int XRD_UndoStroke(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.UndoStroke(); });
}

int XRD_RedoStroke(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.RedoStroke(); });
}

// ---- Brushes ----

void* XRD_CreateBrush(TRContext* h, const char* brushFilePath)
{
    // The cast gives the failure value the type void*. A bare nullptr has the type std::nullptr_t,
    // which is not the pointer type this export returns.
    return WithCanvas(h, static_cast<void*>(nullptr), [&](CPaintCanvas& c) { return c.CreateBrush(brushFilePath); });
}

void* XRD_CreateBrushFromPackage(TRContext* h, const char* entryName)
{
    return WithCanvas(h, static_cast<void*>(nullptr),
                      [&](CPaintCanvas& c) { return c.CreateBrushFromPackage(entryName); });
}

// The export returns nothing, so a caller is not told of a failure. The 0 from the lambda only
// gives the helper an int result that matches its failure value.
void XRD_SetBrushParam(TRContext* h, void* brush, int setting, float value)
{
    WithCanvas(h, 0, [&](CPaintCanvas& c) {
        c.SetBrushParam(brush, setting, value);
        return 0;
    });
}

float XRD_GetBrushParam(TRContext* h, void* brush, int setting)
{
    return WithCanvas(h, 0.0f, [&](CPaintCanvas& c) { return c.GetBrushParam(brush, setting); });
}

void XRD_DestroyBursh(TRContext* h, void* brush)
{
    WithCanvas(h, 0, [&](CPaintCanvas& c) {
        c.DestroyBursh(brush);
        return 0;
    });
}

// ---- Strokes ----

int XRD_BeginOneStroke(TRContext* h)
{
    // Only the start of a stroke goes through WithRecordingCanvas. XRD_StrokeTo and
    // XRD_EndOneStroke use WithCanvas, so what the recording form adds is not repeated for each
    // point.
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.BeginOneStroke(); });
}

void XRD_StrokeTo(TRContext* h, void* brush, unsigned colour, int x, int y, float pressure, float seconds)
{
    WithCanvas(h, 0, [&](CPaintCanvas& c) {
        // StrokeTo takes a map by name, but this interface has no parameter to hand it out. Each
        // point gets a new empty one that is dropped on return, so nothing in it carries over to
        // the next point.
        STROKE_POS_MAP touched;
        return c.StrokeTo(brush, colour, x, y, pressure, seconds, touched);
    });
}

int XRD_EndOneStroke(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.EndOneStroke(); });
}

// ---- Display and refresh ----

int XRD_CanvasDisplayPrepare(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.ContinueRefresh(); });
}

int XRD_CanvasDisplay(TRContext* h, int x, int y, int width, int height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Display(x, y, width, height); });
}

// Each rectangle is given by two corners. The empty list at the end means no covers, so this is
// the same canvas call as XRD_CanvasDisplay2Covered makes for a null list or a count of 0.
int XRD_CanvasDisplay2(TRContext* h, trpoint srcTopLeft, trpoint srcBottomRight, trpoint dstTopLeft,
                       trpoint dstBottomRight)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.Display2(srcTopLeft, srcBottomRight, dstTopLeft, dstBottomRight, {});
    });
}

int XRD_CanvasDisplay2Covered(TRContext* h, trpoint srcTopLeft, trpoint srcBottomRight, trpoint dstTopLeft,
                              trpoint dstBottomRight, const XR_RECT* covered, int coveredCount)
{
    // A count beyond what any window holds is not a list of covers; the picture is then shown whole.
    constexpr int kMostCovers = 4096;
    // Stays empty for a null pointer, a count of 0 or less, or a count of 4097 and more; 4096
    // rectangles are still copied. The count is tested before the copy because covered +
    // coveredCount is only valid for a count that fits the caller's array.
    std::vector<XR_RECT> rects;
    if (covered && coveredCount > 0 && coveredCount <= kMostCovers)
        rects.assign(covered, covered + coveredCount);
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.Display2(srcTopLeft, srcBottomRight, dstTopLeft, dstBottomRight, rects);
    });
}

int XRD_StartRefreshing(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.StartRefreshing(false); });
}

int XRD_StartRefreshingActiveLayer(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.StartRefreshing(true); });
}

int XRD_WaitRefreshed2(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.WaitRefreshedOnly(); });
}

// Runs WaitRefreshed with a null argument, while XRD_WaitRefreshed2 runs another method,
// WaitRefreshedOnly. The two exports are separate paths, not one call with different defaults.
int XRD_WaitRefreshed(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.WaitRefreshed(nullptr); });
}

int XRD_CancelRefreshing(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.CancelRefreshing(); });
}

int XRD_RefreshFrameBuffer(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.RefreshFrameBuffer(); });
}

// ---- Layers ----

int XRD_Layer_Add(TRContext* h, int position)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_Add(position, PAINT_LAYER, -1, -1, -1); });
}

int XRD_Layer_Add2(TRContext* h, int position, int layerType)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_Add(position, layerType, -1, -1, -1); });
}

int XRD_Layer_Add_ImageData(TRContext* h, int position, unsigned char* rgba, int width, int height, int left, int top)
{
    return WithRecordingCanvas(
        h, -1, [&](CPaintCanvas& c) { return c.Layer_Add_ImageData(position, rgba, width, height, left, top); });
}

int XRD_LayerPaint_ImportImageData(TRContext* h, int layerID, unsigned char* rgba, int width, int height, int left,
                                   int top)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.LayerPaint_ImportImageData(layerID, rgba, width, height, left, top);
    });
}

int XRD_Layer_Copy(TRContext* h, int layerID)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_Copy(layerID, -1, -1); });
}

int XRD_Layer_Convert(TRContext* h, int layerID, int newType)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_Convert(layerID, newType, -1, -1); });
}

int XRD_Layer_ChangeOrder(TRContext* h, int layerID, int newPosition)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_ChangeOrder(layerID, newPosition); });
}

// The last parameter has no name and is ignored: whatever is passed there, Layer_Delete gets the
// layerID alone.
int XRD_Layer_Delete(TRContext* h, int layerID, int)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_Delete(layerID); });
}

int XRD_Layer_SetActive(TRContext* h, int layerID)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_SetActive(layerID); });
}

int XRD_Layer_SetVisible(TRContext* h, int layerID, int visible)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_SetVisible(layerID, visible != 0); });
}

// The call goes through WithRecordingCanvas even when record is 0. The flag itself only reaches
// Layer_SetAlpha, where any value other than 0 arrives as true.
int XRD_Layer_SetAlpha(TRContext* h, int layerID, int alpha, int record)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_SetAlpha(layerID, alpha, record != 0); });
}

int XRD_Layer_GetAlpha(TRContext* h, int layerID)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_GetAlpha(layerID); });
}

int XRD_Layer_SetOffset(TRContext* h, int layerID, int x, int y)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_SetOffset(layerID, x, y); });
}

int XRD_Layer_Clear(TRContext* h, int layerID)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_Clear(layerID); });
}

int XRD_EnableSeletionLayerOperation(TRContext* h, int enable)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.EnableSeletionLayerOperation(enable != 0); });
}

int XRD_GetSelectionMaskID(TRContext* h)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.GetSelectionMaskID(); });
}

int XRD_Layer_CopyToImageBuf(TRContext* h, int layerID, unsigned char* rgba, int* width, int* height)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_CopyToImageBuf(layerID, rgba, width, height); });
}

unsigned char* XRD_Layer_GetCellBuffer(TRContext* h, int layerID, int cellX, int cellY, int readOnly)
{
    return WithCanvas(h, static_cast<unsigned char*>(nullptr),
                      [&](CPaintCanvas& c) { return c.Layer_GetCellBuffer(layerID, cellX, cellY, readOnly); });
}

int XRD_Layer_UpdateCell(TRContext* h, int layerID, int cellX, int cellY, int flag)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_UpdateCell(layerID, cellX, cellY, flag); });
}

int XRD_Layer_SaveCellInfo(TRContext* h, int layerID, int cellX, int cellY)
{
    return WithRecordingCanvas(h, -1, [&](CPaintCanvas& c) { return c.Layer_SaveCellInfo(layerID, cellX, cellY); });
}

int XRD_SetCellsColor(TRContext* h, int layerID, int cellX, int cellY, unsigned colour, int countX, int countY)
{
    return WithCanvas(h, -1, [&](CPaintCanvas& c) {
        return c.SetCellsColor(layerID, cellX, cellY, colour, countX, countY);
    });
}

int XRD_Layer_AddPaintingFromText(void) { return 0; }

int XRD_Layer_PasteImage(void) { return 0; }

int XRD_Layer_EnableLayer(void) { return 0; }

// Combines nothing: a call that changes nothing leaves the history as it is.
int XRD_Layer_Combine(TRContext* h, int, int, int)
{
    // Going through WithCanvas keeps -1 as the answer on failure, which a plain return of 0 would
    // lose.
    return WithCanvas(h, -1, [](CPaintCanvas&) { return 0; });
}
