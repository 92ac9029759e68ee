/*
 * Casts the untyped handles of the brush interface back to canvases and brushes and forwards each
 * call to the surface, the brush or the package loader. A canvas owns the surface that stroke
 * points draw into, while a brush is a separate object that meets a canvas only during a stroke
 * point. A canvas needs its cell cache set before the first point. After each point the caller
 * reads the dirty cells and clears them, while the stroke-dirty cells gather until the stroke
 * begins or ends.
 */
#include "XRBrushLayer.h"

#include "Brush.h"
#include "BrushColor.h"
#include "BrushPackage.h"
#include "BrushText.h"
#include "TiledSurface.h"

#include <cstdio>
#include <ctime>

using namespace brushengine;

namespace {

// The brush canvas of one paint layer. The original kept a line of history per call here; nothing read
// it and it grew with every stroke sample, so only the lines that were also printed remain, printed.
struct PAINT_CANVAS {
    // Seconds since the epoch, used only to tell canvases apart in the printed lines; two canvases
    // made within the same second print the same number.
    unsigned creationTime = 0;
    int reserved = 8;
    TiledSurface surface;
};

// The cast is unchecked, so the handle must come from XR_CreateCanvas and must not have been
// destroyed.
PAINT_CANVAS* toCanvas(void* canvas)
{
    return static_cast<PAINT_CANVAS*>(canvas);
}

Brush* toBrush(void* brush)
{
    return static_cast<Brush*>(brush);
}

}  // namespace

void* XR_Init(const char* path)
{
    return OpenBrushPackage(path);
}

int XR_Exit()
{
    return CloseBrushPackage();
}

void XR_RGBtoHSVf(float* r, float* g, float* b)
{
    // With one pointer null nothing is converted, and the other two values stay as they were.
    if (r && g && b)
        rgb_to_hsv_float(r, g, b);
}

void XR_HSVtoRGBf(float* h, float* s, float* v)
{
    if (h && s && v)
        hsv_to_rgb_float(h, s, v);
}

void* XR_CreateCanvas()
{
    auto* canvas = new PAINT_CANVAS;
    canvas->creationTime = static_cast<unsigned>(std::time(nullptr));
    std::printf("CreateCanvas = %u\n\r", canvas->creationTime);
    return canvas;
}

void XR_SetContext(void* canvas, void* cellCache)
{
    // Setting the source also forgets the remembered tile slots, which refer to cells of the
    // previous cache.
    if (canvas)
        toCanvas(canvas)->surface.SetTileSource(cellCache);
}

void XR_DestroyCanvas(void* canvas)
{
    if (!canvas)
        return;
    std::printf("DestroyCanvas = %u\n\r", toCanvas(canvas)->creationTime);
    // The cell cache is held as a plain pointer and is not freed with the canvas; it stays with
    // the caller.
    delete toCanvas(canvas);
}

void XR_BeginOneStroke(void* canvas)
{
    if (canvas)
        toCanvas(canvas)->surface.ClearStrokeDirty();
}

void XR_EndOneStroke(void* canvas)
{
    // The stroke's cell list is gone after this, so it has to be read before the stroke is ended.
    // The per-point dirty map is not touched.
    if (canvas)
        toCanvas(canvas)->surface.ClearStrokeDirty();
}

int XR_GetDirtyCellCount(void* canvas)
{
    return canvas ? toCanvas(canvas)->surface.GetDirtyCount() : 0;
}

unsigned char* XR_GetDirtyCellInfo(void* canvas, int i, int* cellX, int* cellY)
{
    return canvas ? toCanvas(canvas)->surface.GetDirtyInfo(i, cellX, cellY) : nullptr;
}

void XR_ClearDirty(void* canvas)
{
    if (canvas)
        toCanvas(canvas)->surface.ClearDirty();
}

int XR_GetStrokeDirtyCellCount(void* canvas)
{
    return canvas ? toCanvas(canvas)->surface.GetStrokeDirtyCount() : 0;
}

unsigned char* XR_GetStrokeDirtyCellInfo(void* canvas, int i, int* cellX, int* cellY)
{
    return canvas ? toCanvas(canvas)->surface.GetStrokeDirtyInfo(i, cellX, cellY) : nullptr;
}

void* XR_CreateBrush(void* canvas, const char* path)
{
    auto* brush = new Brush;
    // Any non-zero result counts as failure; the brush is deleted so that the caller gets null,
    // not a half-loaded brush.
    if (LoadBrushSetting(path, brush) != 0) {
        delete brush;
        return nullptr;
    }
    if (canvas)
        std::printf("CreateBrush canvas = %u, file = %s\n\r", toCanvas(canvas)->creationTime, path);
    return brush;
}

void* XR_CreateBrushFromPackage(void* canvas, const char* entryName)
{
    // Checked before the brush is allocated, so this early return has nothing to free.
    void* package = GetBrushPackage();
    if (!package)
        return nullptr;
    auto* brush = new Brush;
    if (LoadBrushSettingFromPackage(package, entryName, brush) != 0) {
        delete brush;
        return nullptr;
    }
    if (canvas)
        std::printf("CreateBrush canvas = %u, file = %s\n\r", toCanvas(canvas)->creationTime, entryName);
    return brush;
}

void XR_DestroyBursh(void*, void* brush)
{
    // The canvas is ignored and a null brush is harmless to delete, so brushes and canvases can be
    // destroyed in either order.
    delete toBrush(brush);
}

void XR_SetBrushParam(void* canvas, void* brush, int item, float value)
{
    if (!brush || item < 0 || item >= BRUSH_SETTINGS_COUNT)
        return;
    toBrush(brush)->set_base_value(item, value);
    if (canvas)
        std::printf("SetBrushParam canvas = %u, nItem = %d, fValue= %f \n\r", toCanvas(canvas)->creationTime, item,
                    static_cast<double>(value));
}

float XR_GetBrushParam(void*, void* brush, int item)
{
    return brush ? toBrush(brush)->get_base_value(item) : 0.0f;
}

void XR_StrokeTo(void* canvas, void* brush, unsigned colour, int x, int y, float pressure, float interval)
{
    if (!canvas || !brush)
        return;
    Brush* b = toBrush(brush);
    // Red sits in the lowest byte: 0x0000FF gives red 1, green 0 and blue 0, which becomes hue 0,
    // saturation 1 and value 1.
    float red = static_cast<float>(colour & 0xFFu) / 255.0f;
    float green = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    float blue = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    rgb_to_hsv_float(&red, &green, &blue);
    // The conversion works in place, so the three variables now hold hue, saturation and value
    // despite their names. They overwrite the brush's base colour at every point, so a colour set
    // through XR_SetBrushParam does not outlast the next point.
    b->set_base_value(BRUSH_COLOR_H, red);
    b->set_base_value(BRUSH_COLOR_S, green);
    b->set_base_value(BRUSH_COLOR_V, blue);

    TiledSurface& surface = toCanvas(canvas)->surface;
    // Each point gets an atomic section of its own, which also starts the surface's per-section
    // cell count afresh. Both branches below must reach end_atomic.
    surface.begin_atomic();
    // Position and pressure are unused when the stroke ends; an interval of exactly 0 still counts
    // as a normal point.
    if (interval < 0.0f)
        b->endstroke(&surface);
    else
        b->stroketo(&surface, static_cast<float>(x), static_cast<float>(y), pressure, interval);
    surface.end_atomic();
}

void XR_AddEventForSetBackGround(void* canvas, const char* path)
{
    // A null path is replaced because printing null through %s is undefined.
    if (canvas)
        std::printf("SetBackGround canvas = %u file = %s\n\r", toCanvas(canvas)->creationTime, path ? path : "");
}
