// The brush engine's internal interface: brush canvases (one per paint layer, over its cell cache),
// brushes, stroke points and the cells they wrote. Handles are untyped pointers. Not exported from the
// engine library; the exports XRD_Init, XRD_Exit, XRD_RGBtoHSVf and XRD_HSVtoRGBf forward here.
#pragma once

// Package and colour.
void* XR_Init(const char* path);
int XR_Exit();
void XR_RGBtoHSVf(float* r, float* g, float* b);
void XR_HSVtoRGBf(float* h, float* s, float* v);

// Brush canvases.
void* XR_CreateCanvas();
void XR_SetContext(void* canvas, void* cellCache);  // the cache every tile request passes to XRD_GetTileMemory
void XR_DestroyCanvas(void* canvas);
void XR_BeginOneStroke(void* canvas);
void XR_EndOneStroke(void* canvas);
int XR_GetDirtyCellCount(void* canvas);
// The i-th written cell's 16384 bytes, in ascending cell x, then cell y; null (nothing written) when i is
// out of range.
unsigned char* XR_GetDirtyCellInfo(void* canvas, int i, int* cellX, int* cellY);
void XR_ClearDirty(void* canvas);
int XR_GetStrokeDirtyCellCount(void* canvas);
unsigned char* XR_GetStrokeDirtyCellInfo(void* canvas, int i, int* cellX, int* cellY);

// Brushes. The canvas argument of the creation and parameter calls may be null.
void* XR_CreateBrush(void* canvas, const char* path);
void* XR_CreateBrushFromPackage(void* canvas, const char* entryName);
void XR_DestroyBursh(void* canvas, void* brush);
// Items outside 0..37 are ignored (they can come from a document); reading one gives 0.
void XR_SetBrushParam(void* canvas, void* brush, int item, float value);
float XR_GetBrushParam(void* canvas, void* brush, int item);
// One pointer sample in layer pixels; colour red in bits 0..7, green 8..15, blue 16..23; a negative
// interval ends the stroke. Does nothing without a canvas or a brush.
void XR_StrokeTo(void* canvas, void* brush, unsigned colour, int x, int y, float pressure, float interval);

// Diagnostics without a caller: prints the background line.
void XR_AddEventForSetBackGround(void* canvas, const char* path);
