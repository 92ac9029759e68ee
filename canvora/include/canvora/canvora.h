/*
 * canvora.h: the whole exported interface of the painting engine. It calls nothing: declarations only.
 *
 * Plain C, usable from C11 and C++. Every record that crosses the interface is laid out for x86-64 Linux
 * with natural alignment; the asserts at the end of each record pin that layout, because the application,
 * the engine and the tool plug-ins are built separately and exchange these records by value and pointer.
 *
 * Conventions shared by the exports:
 * - The first argument of a document call is the canvas handle returned by an open call. A null handle
 *   makes the call do nothing and return -1 (null for pointers, 0 for floats).
 * - Status results: 0 success, negative codes as TR_STATUS lists; queries return the value asked for.
 * - Output text buffers without a size argument must hold XRD_TEXT_BUFFER_SIZE bytes; the engine never
 *   writes more, terminator included.
 * - All exports are called on the main thread, with the canvas's GL context current for calls that draw.
 */
#ifndef CANVORA_CANVORA_H
#define CANVORA_CANVORA_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifndef CANVORA_API
#define CANVORA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define CANVORA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CANVORA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define CANVORA_ASSERT_SIZE(type, size) CANVORA_STATIC_ASSERT(sizeof(type) == (size), "size of " #type)
#define CANVORA_ASSERT_OFFSET(type, field, offset) \
    CANVORA_STATIC_ASSERT(offsetof(type, field) == (offset), "offset of " #type "." #field)

#ifdef __cplusplus
extern "C" {
#endif

/* Size of every caller-provided text buffer that has no size argument. */
#define XRD_TEXT_BUFFER_SIZE 512

/* ---- Handle, status codes, refresh callback ---- */

/* The canvas handle: a cell holding the canvas; its layout is private to the engine. Made by the open
 * calls, freed by the close calls. A playback handle is accepted by every canvas call. */
typedef struct TRContext TRContext;

typedef enum TR_STATUS {
    TR_STATUS_OK = 0,
    TR_STATUS_NO_LAYER = -1,            /* no such layer, or nothing to do (undo at start, redo at end) */
    TR_STATUS_WRONG_LAYER_TYPE = -2,    /* also: a deleted layer whose cells remain (layer copy-out) */
    TR_STATUS_TEXT_LAYER = -3,          /* a text layer where cells are needed, or an empty text layer */
    TR_STATUS_REDO_LAYER_MISSING = -10, /* redo met a stroke end whose layer no longer exists */
    TR_STATUS_UNDO_LAYER_MISSING = -32, /* undo met a stroke begin whose layer no longer exists */
    TR_STATUS_NO_LAYER_ID = -1000       /* no new layer id: the document query failed */
} TR_STATUS;

/* Refresh callback given at open; its result is ignored. Pairs (what, arg) sent:
 *   (1, 0)   caller's thread: all layers refreshed, active layer cleared, or frame buffer refresh asked;
 *   (0, 2)   a refresh thread: its queue reached a multiple of 256 cells;
 *   (0, 100) a refresh thread: it queued its last cell and is ending;
 *   (2, 2)   caller's thread: one layer finished refreshing.
 * Because of the worker-thread pairs it must be safe to call from any thread. */
typedef int (*TR_REFRESH_CALLBACK)(int what, int arg);

/* ---- Geometry ---- */

/* Integer rectangle in logical canvas pixels (origin at the canvas centre, y down); all zero = none. */
typedef struct XR_RECT {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
} XR_RECT;
CANVORA_ASSERT_SIZE(XR_RECT, 16);
CANVORA_ASSERT_OFFSET(XR_RECT, left, 0);
CANVORA_ASSERT_OFFSET(XR_RECT, top, 4);
CANVORA_ASSERT_OFFSET(XR_RECT, width, 8);
CANVORA_ASSERT_OFFSET(XR_RECT, height, 12);

typedef struct trpoint {
    float x;
    float y;
} trpoint;
CANVORA_ASSERT_SIZE(trpoint, 8);
CANVORA_ASSERT_OFFSET(trpoint, x, 0);
CANVORA_ASSERT_OFFSET(trpoint, y, 4);

typedef struct TR_RECT {
    float x;
    float y;
    float width;
    float height;
} TR_RECT;
CANVORA_ASSERT_SIZE(TR_RECT, 16);
CANVORA_ASSERT_OFFSET(TR_RECT, x, 0);
CANVORA_ASSERT_OFFSET(TR_RECT, y, 4);
CANVORA_ASSERT_OFFSET(TR_RECT, width, 8);
CANVORA_ASSERT_OFFSET(TR_RECT, height, 12);

/* Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty): points are row vectors, p' = p * M. */
typedef struct TRAffineTransform {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;
} TRAffineTransform;
CANVORA_ASSERT_SIZE(TRAffineTransform, 24);
CANVORA_ASSERT_OFFSET(TRAffineTransform, a, 0);
CANVORA_ASSERT_OFFSET(TRAffineTransform, b, 4);
CANVORA_ASSERT_OFFSET(TRAffineTransform, c, 8);
CANVORA_ASSERT_OFFSET(TRAffineTransform, d, 12);
CANVORA_ASSERT_OFFSET(TRAffineTransform, tx, 16);
CANVORA_ASSERT_OFFSET(TRAffineTransform, ty, 20);

/* ---- Document records ---- */

typedef enum LAYER_TYPE {
    PAINT_LAYER = 0,
    TEXT_LAYER = 1,
    IMAGE_LAYER = 2,
    SELECTION_LAYER = 3
} LAYER_TYPE;

/* One row of the document's layer table. */
typedef struct tr_layer_info {
    int32_t layerID;
    int32_t layerType; /* LAYER_TYPE */
    double dOrder;     /* stacking key, ascending bottom to top */
    int32_t bVisible;
    int32_t nOffsetX;
    int32_t nOffsetY;
    int32_t nAlpha;
    int32_t nMethod;
    int32_t bActive;
    int32_t bDelete;
    int32_t nLeft; /* limited rect; all four 0 when the layer has none */
    int32_t nTop;
    int32_t nWidth;
    int32_t nHeight;
} tr_layer_info;
CANVORA_ASSERT_SIZE(tr_layer_info, 64);
CANVORA_ASSERT_OFFSET(tr_layer_info, layerID, 0);
CANVORA_ASSERT_OFFSET(tr_layer_info, layerType, 4);
CANVORA_ASSERT_OFFSET(tr_layer_info, dOrder, 8);
CANVORA_ASSERT_OFFSET(tr_layer_info, bVisible, 16);
CANVORA_ASSERT_OFFSET(tr_layer_info, nOffsetX, 20);
CANVORA_ASSERT_OFFSET(tr_layer_info, nOffsetY, 24);
CANVORA_ASSERT_OFFSET(tr_layer_info, nAlpha, 28);
CANVORA_ASSERT_OFFSET(tr_layer_info, nMethod, 32);
CANVORA_ASSERT_OFFSET(tr_layer_info, bActive, 36);
CANVORA_ASSERT_OFFSET(tr_layer_info, bDelete, 40);
CANVORA_ASSERT_OFFSET(tr_layer_info, nLeft, 44);
CANVORA_ASSERT_OFFSET(tr_layer_info, nTop, 48);
CANVORA_ASSERT_OFFSET(tr_layer_info, nWidth, 52);
CANVORA_ASSERT_OFFSET(tr_layer_info, nHeight, 56);

/* One event of the document's log as it crosses the interface. The two texts are borrowed for the
 * duration of the call (the engine copies them); the engine never hands out a null text, callers may
 * pass null for "". */
typedef struct myeventinfo {
    int32_t EventIndex;
    float Time;
    int32_t EventClass; /* 90 for plug-in events */
    int32_t StrokeID;
    float Para1;
    float Para2;
    float Para3;
    float Para4;
    float Para5;
    float Para6;
    float Para7;
    float Para8;
    float Para9;
    const char* FileName;
    const char* FileNameFrom; /* for plug-in events: the plug-in's name */
} myeventinfo;
CANVORA_ASSERT_SIZE(myeventinfo, 72);
CANVORA_ASSERT_OFFSET(myeventinfo, EventIndex, 0);
CANVORA_ASSERT_OFFSET(myeventinfo, Time, 4);
CANVORA_ASSERT_OFFSET(myeventinfo, EventClass, 8);
CANVORA_ASSERT_OFFSET(myeventinfo, StrokeID, 12);
CANVORA_ASSERT_OFFSET(myeventinfo, Para1, 16);
CANVORA_ASSERT_OFFSET(myeventinfo, Para2, 20);
CANVORA_ASSERT_OFFSET(myeventinfo, Para3, 24);
CANVORA_ASSERT_OFFSET(myeventinfo, Para4, 28);
CANVORA_ASSERT_OFFSET(myeventinfo, Para5, 32);
CANVORA_ASSERT_OFFSET(myeventinfo, Para6, 36);
CANVORA_ASSERT_OFFSET(myeventinfo, Para7, 40);
CANVORA_ASSERT_OFFSET(myeventinfo, Para8, 44);
CANVORA_ASSERT_OFFSET(myeventinfo, Para9, 48);
CANVORA_ASSERT_OFFSET(myeventinfo, FileName, 56);
CANVORA_ASSERT_OFFSET(myeventinfo, FileNameFrom, 64);

/* ---- Image filter parameters ---- */

/* One filter parameter's value, read by the parameter's type: 0 int, 1 float, 2 and 8 text (terminated
 * within the 512 bytes), 3 colour with alpha, 4 colour (red in the low byte). Bytes past the value are
 * undefined. */
typedef union VARIABLE_VALUE {
    int32_t nValue;
    float fValue;
    uint32_t uValue;
    char szValue[512];
} VARIABLE_VALUE;
CANVORA_ASSERT_SIZE(VARIABLE_VALUE, 512);
CANVORA_ASSERT_OFFSET(VARIABLE_VALUE, nValue, 0);
CANVORA_ASSERT_OFFSET(VARIABLE_VALUE, fValue, 0);
CANVORA_ASSERT_OFFSET(VARIABLE_VALUE, uValue, 0);
CANVORA_ASSERT_OFFSET(VARIABLE_VALUE, szValue, 0);

/* Description and current value of one filter parameter. Note the order: default, maximum, minimum. */
typedef struct UNI_VARIABLE {
    char szName[200]; /* terminated; also the shader uniform's name */
    int32_t nType;
    VARIABLE_VALUE value;
    int32_t nRangeKind; /* 7: default, maximum and minimum given; 1: only the default */
    VARIABLE_VALUE defaultValue;
    VARIABLE_VALUE maxValue;
    VARIABLE_VALUE minValue;
} UNI_VARIABLE;
CANVORA_ASSERT_SIZE(UNI_VARIABLE, 2256);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, szName, 0);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, nType, 200);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, value, 204);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, nRangeKind, 716);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, defaultValue, 720);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, maxValue, 1232);
CANVORA_ASSERT_OFFSET(UNI_VARIABLE, minValue, 1744);

/* ---- Text layers ---- */

typedef enum TEXT_ALIGMENT {
    TR_ALIGN_LEFT = 0,
    TR_ALIGN_CENTER = 1,
    TR_ALIGN_RIGHT = 2,
    TR_ALIGN_JUSTIFY = 3
} TEXT_ALIGMENT;

/* The look of a text layer. Colours: red bits 0..7, green 8..15, blue 16..23, alpha 24..31. Base line
 * points are canvas pixels relative to the layer offset, y down. */
typedef struct DRAWING_TEXT_FORMAT {
    uint32_t FontColor;
    uint32_t EdgeColor;
    int32_t TxtMode; /* 1: lines from an origin; otherwise characters along the base line */
    float Spacing;
    float BPx0;
    float BPy0;
    float BPx1;
    float BPy1;
    float BPx2;
    float BPy2;
    float BPx3;
    float BPy3;
    int32_t bEdge;
    int32_t bEFilled;
    float EScale;
    float EWidth;
    int32_t Align; /* TEXT_ALIGMENT; kept as a 32-bit int so the record's size never depends on the enum */
    int32_t LineW;
    float LineS;
    int32_t TextStyleIndex; /* 0 plain, 11 relief */
} DRAWING_TEXT_FORMAT;
CANVORA_ASSERT_SIZE(DRAWING_TEXT_FORMAT, 80);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, FontColor, 0);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, EdgeColor, 4);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, TxtMode, 8);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, Spacing, 12);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPx0, 16);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPy0, 20);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPx1, 24);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPy1, 28);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPx2, 32);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPy2, 36);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPx3, 40);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, BPy3, 44);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, bEdge, 48);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, bEFilled, 52);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, EScale, 56);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, EWidth, 60);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, Align, 64);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, LineW, 68);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, LineS, 72);
CANVORA_ASSERT_OFFSET(DRAWING_TEXT_FORMAT, TextStyleIndex, 76);

/* ---- Playback ---- */

/* What leaving playback for editing reports about the playback brush. */
typedef struct BRUSH_INFO {
    float fSettings[5];   /* brush settings 0..4; -5.0 for one not set since the brush was made */
    char szBrushName[512]; /* package entry name, terminated */
} BRUSH_INFO;
CANVORA_ASSERT_SIZE(BRUSH_INFO, 532);
CANVORA_ASSERT_OFFSET(BRUSH_INFO, fSettings, 0);
CANVORA_ASSERT_OFFSET(BRUSH_INFO, szBrushName, 20);

/* ---- Tool plug-ins ---- */

/* A plug-in's table of entry points; the slot order is an interface between separately built modules.
 * The plug-in context is what create returned; events point to a myeventinfo owned by the caller and
 * valid only during the call. */
typedef struct TR_PLUGIN_MODULE {
    void* (*create)(void* context, void* parentWindow); /* context: the canvas handle */
    int (*destroy)(void* pluginContext);
    int (*run)(void* pluginContext);
    int (*stop)(void* pluginContext);
    int (*undo)(void* pluginContext, void* event);
    int (*redo)(void* pluginContext, void* event);
    int (*play)(void* pluginContext, void* event);
    bool (*isActive)(void* pluginContext);
    const char* (*getName)(void); /* the plug-in's identity: unique, constant */
    const char* (*getVersion)(void);
    const char* (*getNormalIconPath)(void);
    const char* (*getSelectedIconPath)(void);
    const char* (*getToolTip)(void);
    int (*getRecommendedLocation)(void);
} TR_PLUGIN_MODULE;
CANVORA_ASSERT_SIZE(TR_PLUGIN_MODULE, 14 * 8);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, create, 0);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, destroy, 8);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, run, 16);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, stop, 24);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, undo, 32);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, redo, 40);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, play, 48);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, isActive, 56);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, getName, 64);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, getVersion, 72);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, getNormalIconPath, 80);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, getSelectedIconPath, 88);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, getToolTip, 96);
CANVORA_ASSERT_OFFSET(TR_PLUGIN_MODULE, getRecommendedLocation, 104);

/* Read as a little-endian 32-bit word red is the low byte: 0xFFFFFFFF is opaque white. */
typedef struct COLOR_STRUCT {
    uint8_t byteRed;
    uint8_t byteGreen;
    uint8_t byteBlue;
    uint8_t byteAlpha;
} COLOR_STRUCT;
CANVORA_ASSERT_SIZE(COLOR_STRUCT, 4);
CANVORA_ASSERT_OFFSET(COLOR_STRUCT, byteRed, 0);
CANVORA_ASSERT_OFFSET(COLOR_STRUCT, byteGreen, 1);
CANVORA_ASSERT_OFFSET(COLOR_STRUCT, byteBlue, 2);
CANVORA_ASSERT_OFFSET(COLOR_STRUCT, byteAlpha, 3);

/* A plug-in raster: premultiplied RGBA, rows of nWidth * 4 bytes, memory row 0 is the box row with the
 * largest canvas y. Copies share pData; the rasteriser's caller frees it. */
typedef struct IMAGE_BUFFER {
    int32_t nWidth;
    int32_t nHeight;
    unsigned char* pData;
} IMAGE_BUFFER;
CANVORA_ASSERT_SIZE(IMAGE_BUFFER, 16);
CANVORA_ASSERT_OFFSET(IMAGE_BUFFER, nWidth, 0);
CANVORA_ASSERT_OFFSET(IMAGE_BUFFER, nHeight, 4);
CANVORA_ASSERT_OFFSET(IMAGE_BUFFER, pData, 8);

/* One shape of the shape tools. */
typedef struct GRAPHIC_STRUCT {
    int32_t nType; /* 0 line, 1 rectangle, 2 ellipse, 3 round rectangle, 4 regular polygon */
    COLOR_STRUCT edgeColor;
    COLOR_STRUCT fillColor;
    bool bFill;
    float fEdgeSize;
    float fLineSize;
    float fCornerRadius;
    int32_t nEdgeCount;
} GRAPHIC_STRUCT;
CANVORA_ASSERT_SIZE(GRAPHIC_STRUCT, 32);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, nType, 0);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, edgeColor, 4);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, fillColor, 8);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, bFill, 12);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, fEdgeSize, 16);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, fLineSize, 20);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, fCornerRadius, 24);
CANVORA_ASSERT_OFFSET(GRAPHIC_STRUCT, nEdgeCount, 28);

/* ==== Exports ==== */

/* Lifecycle and set-up. */
CANVORA_API void* XRD_Init(const char* brushPackagePath); /* the package handle; null for null or failure */
CANVORA_API int XRD_Exit(void);
/* Open calls return null when the document cannot be opened. */
CANVORA_API TRContext* XRD_OpenDatabaseAndTable(const char* path, TR_REFRESH_CALLBACK callback, int viewX,
                                                int viewY, int viewW, int viewH);
CANVORA_API TRContext* XRD_OpenDatabaseAndTable2(const char* path, TR_REFRESH_CALLBACK callback, int viewX,
                                                 int viewY, int viewW, int viewH, int canvasWidth,
                                                 int canvasHeight);
/* Writes everything queued and closes the document. While writes fail (a full disk, a read-only folder) it
   keeps retrying, pausing at most 100 ms between tries, for up to 5 s; what it still could not write then is
   given up and reported on stdout as "Error5:closed with N items unwritten". */
CANVORA_API void XRD_CloseDatabase(TRContext* h);
CANVORA_API int XRD_GetCanvasSize(TRContext* h, int* width, int* height);
CANVORA_API int XRD_Set_CGLContextObject(TRContext* h, void* contextAndPixelFormat[2]);
CANVORA_API int XRD_Set_ViewWindowSize(TRContext* h, int width, int height);
CANVORA_API int XRD_Set_GLShaderMatrix(TRContext* h, int which, const float matrix[16]);
/* Without a buffer: writes the image's size. With one of width * height * 4 bytes: decodes into it,
 * premultiplied RGBA, bottom row first. The last argument is a byte-order flag; callers pass 1. */
CANVORA_API int XRD_GetImageInfo(const char* pathOrName, int isBundleResource, int* width, int* height,
                                 unsigned char* rgbaBuffer, int byteOrderFlag);
/* Copies the document, with every queued write done, to path (replaced atomically); 0 or -1. */
CANVORA_API int XRD_SaveDocumentCopy(TRContext* h, const char* path);
/* The canvas's current event index; a document needs saving when it differs from the one noted at save. */
CANVORA_API int XRD_GetEventIndex(TRContext* h);
/* Writes that do not reach the document now (the disk refuses them); they are kept and retried, and the
   count is 0 again once they are written. While it is not 0 the document is not safely saved. */
CANVORA_API int XRD_GetFailedWriteCount(TRContext* h);

/* Undo and redo. */
CANVORA_API int XRD_UndoStroke(TRContext* h);
CANVORA_API int XRD_RedoStroke(TRContext* h);

/* Brushes: opaque brush pointers made by the canvas. */
CANVORA_API void* XRD_CreateBrush(TRContext* h, const char* brushFilePath);
CANVORA_API void* XRD_CreateBrushFromPackage(TRContext* h, const char* entryName);
CANVORA_API void XRD_SetBrushParam(TRContext* h, void* brush, int setting, float value);
CANVORA_API float XRD_GetBrushParam(TRContext* h, void* brush, int setting);
CANVORA_API void XRD_DestroyBursh(TRContext* h, void* brush);

/* Strokes. colour: red in the low byte, then green, blue. seconds: since the previous sample, negative
 * for the last one. */
CANVORA_API int XRD_BeginOneStroke(TRContext* h);
CANVORA_API void XRD_StrokeTo(TRContext* h, void* brush, unsigned colour, int x, int y, float pressure,
                              float seconds);
CANVORA_API int XRD_EndOneStroke(TRContext* h);

/* Display and refresh. */
CANVORA_API int XRD_CanvasDisplayPrepare(TRContext* h);
CANVORA_API int XRD_CanvasDisplay(TRContext* h, int x, int y, int width, int height);
CANVORA_API int XRD_CanvasDisplay2(TRContext* h, trpoint srcTopLeft, trpoint srcBottomRight,
                                   trpoint dstTopLeft, trpoint dstBottomRight);
/* The same display, told that the caller draws over the view rectangles in covered (y down, as the destination)
 * with opaque pixels afterwards: what the picture would show there is never seen and may be left out. */
CANVORA_API int XRD_CanvasDisplay2Covered(TRContext* h, trpoint srcTopLeft, trpoint srcBottomRight,
                                          trpoint dstTopLeft, trpoint dstBottomRight, const XR_RECT* covered,
                                          int coveredCount);
CANVORA_API int XRD_StartRefreshing(TRContext* h);
CANVORA_API int XRD_StartRefreshingActiveLayer(TRContext* h);
CANVORA_API int XRD_WaitRefreshed2(TRContext* h);
CANVORA_API int XRD_WaitRefreshed(TRContext* h);
CANVORA_API int XRD_CancelRefreshing(TRContext* h);
CANVORA_API int XRD_RefreshFrameBuffer(TRContext* h);

/* View and layer transforms. */
CANVORA_API int XRD_GetPos(TRContext* h, int* x, int* y, int* width, int* height);
CANVORA_API int XRD_MoivingToPos(TRContext* h, XR_RECT rect);
CANVORA_API int XRD_ConvertLogicalToView(TRContext* h, trpoint* point);
CANVORA_API int XRD_ConvertViewToLogical(TRContext* h, trpoint* point);
CANVORA_API int XRD_SetTransformContorllerPoints(TRContext* h, int show, trpoint* corners, trpoint* centre,
                                                 int selectedHandle);
CANVORA_API int XRD_Layer_PreviewMovingOffset(TRContext* h, int layerID, int dx, int dy);
CANVORA_API int XRD_Layer_PreviewMovingTransform(TRContext* h, int layerID, float a, float b, float c,
                                                 float d, float tx, float ty);
CANVORA_API int XRD_Layer_CancelPreviewTransform(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_ApplyTransform(TRContext* h, int layerID, float a, float b, float c, float d,
                                         float tx, float ty);

/* Background. */
CANVORA_API int XRD_SetBackground(TRContext* h, const char* fileOrResourceName, int isNamedResource,
                                  int tile);
CANVORA_API int XRD_GetBackground(TRContext* h, char* buffer); /* "null" when there is none */
CANVORA_API int XRD_SetBackgroundRatio(TRContext* h, float ratio, int record);
CANVORA_API float XRD_GetBackgroundRatio(TRContext* h);

/* Export. */
CANVORA_API int XRD_GetExprotImageCount(TRContext* h, int* columns, int* rows, int tileWidth,
                                        int tileHeight);
CANVORA_API int XRD_ExportToImageBuf(TRContext* h, unsigned char* rgba, int column, int row, int* width,
                                     int* height, int tileWidth, int tileHeight);
CANVORA_API int XRD_ExportAllToImageBuf(TRContext* h, unsigned char* rgba, int* width, int* height);
CANVORA_API int XRD_Layer_CopyToImageBuf(TRContext* h, int layerID, unsigned char* rgba, int* width,
                                         int* height);

/* Layers: adding, removing and changing. */
CANVORA_API int XRD_Layer_Add(TRContext* h, int position);
CANVORA_API int XRD_Layer_Add2(TRContext* h, int position, int layerType);
CANVORA_API int XRD_Layer_Add_ImageData(TRContext* h, int position, unsigned char* rgba, int width,
                                        int height, int left, int top);
CANVORA_API int XRD_LayerPaint_ImportImageData(TRContext* h, int layerID, unsigned char* rgba, int width,
                                               int height, int left, int top);
CANVORA_API int XRD_Layer_Copy(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_Convert(TRContext* h, int layerID, int newType);
CANVORA_API int XRD_Layer_ChangeOrder(TRContext* h, int layerID, int newPosition);
CANVORA_API int XRD_Layer_Delete(TRContext* h, int layerID, int ignored);
CANVORA_API int XRD_Layer_SetActive(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_SetVisible(TRContext* h, int layerID, int visible);
CANVORA_API int XRD_Layer_SetAlpha(TRContext* h, int layerID, int alpha, int record);
CANVORA_API int XRD_Layer_SetOffset(TRContext* h, int layerID, int x, int y);
CANVORA_API int XRD_Layer_Clear(TRContext* h, int layerID);
CANVORA_API int XRD_EnableSeletionLayerOperation(TRContext* h, int enable);
CANVORA_API int XRD_LayerText_SetFont(TRContext* h, int layerID, const char* fontFile, int size, int style);
CANVORA_API int XRD_LayerText_SetText(TRContext* h, int layerID, const char* utf8Text);
CANVORA_API int XRD_LayerText_SetDrawingTextFormat(TRContext* h, int layerID,
                                                   const DRAWING_TEXT_FORMAT* format, int record);

/* Layers: queries, text, filters and cells. */
CANVORA_API int XRD_Layer_GetActive(TRContext* h);
CANVORA_API int XRD_Layer_GetType(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_GetOrder(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_GetIDWithOrder(TRContext* h, int position);
CANVORA_API int XRD_Layer_GetCount(TRContext* h);
CANVORA_API int XRD_Layer_GetOffset(TRContext* h, int layerID, int* x, int* y);
CANVORA_API int XRD_Layer_IsVisible(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_GetAlpha(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_GetThumbSize(TRContext* h, int layerID, int* width, int* height);
CANVORA_API int XRD_Layer_GetThumbData(TRContext* h, int layerID, unsigned char* rgba);
CANVORA_API int XRD_GetBoundRect(TRContext* h, int layerID, int* x, int* y, int* width, int* height);
CANVORA_API int XRD_GetSelectionMaskID(TRContext* h);
CANVORA_API int XRD_LayerText_GetFont(TRContext* h, int layerID, char* fontName, int* size, int* style);
/* Returns the answer's full length; with a buffer of maxLength + 1 bytes, writes at most maxLength bytes and
 * a terminator. The answer is "-1" for no such layer and "-2" for a layer that is not a text layer. */
CANVORA_API int XRD_LayerText_GetText(TRContext* h, int layerID, char* buffer, int maxLength);
CANVORA_API DRAWING_TEXT_FORMAT XRD_LayerText_GetDrawingTextFormat(TRContext* h, int layerID);
CANVORA_API int XRD_LayerText_SetShowBezier(TRContext* h, int layerID, int show);
CANVORA_API int XRD_Layer_GetImageFiltersCount(TRContext* h, int layerID);
CANVORA_API int XRD_Layer_AddImageFilter(TRContext* h, int layerID, const char* filterName);
CANVORA_API int XRD_Layer_RemoveImageFilter(TRContext* h, int layerID, int index);
CANVORA_API int XRD_Layer_GetFilterName(TRContext* h, int layerID, int index, char* buffer);
CANVORA_API int XRD_Layer_SetFilterParam(TRContext* h, int layerID, int filterIndex, int parameterIndex,
                                         VARIABLE_VALUE value, int record);
CANVORA_API VARIABLE_VALUE XRD_Layer_GetFilterParam(TRContext* h, int layerID, int filterIndex,
                                                    int parameterIndex);
/* The cell's 16384-byte buffer inside the layer's cache (owned by the cache), or null. Changes made through
 * it are drawn by XRD_Layer_UpdateCell and recorded by XRD_Layer_SaveCellInfo. */
CANVORA_API unsigned char* XRD_Layer_GetCellBuffer(TRContext* h, int layerID, int cellX, int cellY,
                                                   int readOnly);
CANVORA_API int XRD_Layer_UpdateCell(TRContext* h, int layerID, int cellX, int cellY, int flag);
CANVORA_API int XRD_Layer_SaveCellInfo(TRContext* h, int layerID, int cellX, int cellY);
CANVORA_API int XRD_SetCellsColor(TRContext* h, int layerID, int cellX, int cellY, unsigned colour,
                                  int countX, int countY);

/* Image filter catalogue (no handle). Parameter indexes skip the hidden opacity parameter. */
CANVORA_API int XRD_GetAlgorithmSupportedCount(void);
CANVORA_API int XRD_GetSupportedCount(void);
CANVORA_API int XRD_GetAlgorithmName(int index, char* buffer);
CANVORA_API int XRD_GetAlgorithmParamCount(int index);
CANVORA_API int XRD_GetParamCount(int index);
CANVORA_API UNI_VARIABLE XRD_GetAlgorithmParamInfo(int index, int parameter);
CANVORA_API UNI_VARIABLE XRD_GetParamInfo(int index, int parameter);
CANVORA_API int XRD_GetAlgorithmFromName(const char* name, int* index);

/* Colour conversions in place (no handle). */
CANVORA_API void XRD_RGBtoHSVf(float* r, float* g, float* b);
CANVORA_API void XRD_HSVtoRGBf(float* h, float* s, float* v);

/* Playback: the handle replays the recorded document into the target document. */
CANVORA_API TRContext* XRD_PB_OpenDatabaseAndTable(const char* targetPath, const char* recordedPath,
                                                   TR_REFRESH_CALLBACK callback);
CANVORA_API TRContext* XRD_PB_OpenDatabaseAndTable2(const char* targetPath, const char* recordedPath,
                                                    TR_REFRESH_CALLBACK callback, int viewX, int viewY,
                                                    int viewW, int viewH);
CANVORA_API void XRD_PB_Close_Database(TRContext* h);
CANVORA_API int XRD_PB_PlayBackSeekTo(TRContext* h, int eventIndex);
CANVORA_API int XRD_PB_PlayBackNextEvent(TRContext* h, int live);
CANVORA_API int XRD_PB_GetMaxStroke(TRContext* h);
CANVORA_API int XRD_PB_GetMaxEventIndex(TRContext* h);
CANVORA_API int XRD_PB_PlayAgain(TRContext* h);
/* brushName: XRD_TEXT_BUFFER_SIZE bytes (BRUSH_INFO.szBrushName); settings: five floats. */
CANVORA_API TRContext* XRD_PB_EnterEdit(TRContext* h, const char* editDocumentPath, int* x, int* y,
                                        int* width, int* height, char* brushName, float settings[5]);

/* Tool plug-ins. */
CANVORA_API int XRD_RegisterPlugin(TRContext* h, TR_PLUGIN_MODULE* module, void* parentWindow);
CANVORA_API int XRD_RunPlugin(TRContext* h, const char* name);
CANVORA_API int XRD_StopPlugin(TRContext* h, const char* name);
CANVORA_API int XRD_UnregisterPlugin(TRContext* h, const char* name);
/* Appends a plug-in event; the engine writes its EventIndex and StrokeID. */
CANVORA_API int XRD_RecordEvent(TRContext* h, myeventinfo* event);

/* Kept for old callers; they do nothing but return 0 (Combine also ends a pending undo state). */
CANVORA_API int XRD_Layer_AddPaintingFromText(void);
CANVORA_API int XRD_Layer_PasteImage(void);
CANVORA_API int XRD_Layer_EnableLayer(void);
CANVORA_API int XRD_PB_PlayBackNext(TRContext* h, int unused);
CANVORA_API int XRD_Layer_Combine(TRContext* h, int layerID, int otherLayerID, int method);

#ifdef __cplusplus
}
#endif

#endif /* CANVORA_CANVORA_H */
