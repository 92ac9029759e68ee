/* Compiles the exported header as C and reports the layouts C sees, so the C++ side can compare them:
 * a record that C and C++ lay out differently would break every C caller silently. */
#include <canvora/canvora.h>

_Static_assert(sizeof(myeventinfo) == 72, "myeventinfo");
_Static_assert(sizeof(UNI_VARIABLE) == 2256, "UNI_VARIABLE");
_Static_assert(sizeof(DRAWING_TEXT_FORMAT) == 80, "DRAWING_TEXT_FORMAT");
_Static_assert(sizeof(GRAPHIC_STRUCT) == 32, "GRAPHIC_STRUCT");
_Static_assert(sizeof(TR_PLUGIN_MODULE) == 112, "TR_PLUGIN_MODULE");
_Static_assert(sizeof(bool) == 1, "bool in GRAPHIC_STRUCT and the isActive slot");

size_t canvora_c_layout(size_t* out, size_t capacity);

#define PUT(value) \
    do { \
        if (n < capacity) \
            out[n] = (value); \
        n++; \
    } while (0)

size_t canvora_c_layout(size_t* out, size_t capacity)
{
    size_t n = 0;
    PUT(sizeof(XR_RECT));
    PUT(sizeof(trpoint));
    PUT(sizeof(TR_RECT));
    PUT(sizeof(TRAffineTransform));
    PUT(sizeof(tr_layer_info));
    PUT(offsetof(tr_layer_info, dOrder));
    PUT(sizeof(myeventinfo));
    PUT(offsetof(myeventinfo, FileName));
    PUT(offsetof(myeventinfo, FileNameFrom));
    PUT(sizeof(VARIABLE_VALUE));
    PUT(sizeof(UNI_VARIABLE));
    PUT(offsetof(UNI_VARIABLE, minValue));
    PUT(sizeof(DRAWING_TEXT_FORMAT));
    PUT(sizeof(TEXT_ALIGMENT));
    PUT(sizeof(BRUSH_INFO));
    PUT(offsetof(BRUSH_INFO, szBrushName));
    PUT(sizeof(TR_PLUGIN_MODULE));
    PUT(offsetof(TR_PLUGIN_MODULE, getRecommendedLocation));
    PUT(sizeof(COLOR_STRUCT));
    PUT(sizeof(IMAGE_BUFFER));
    PUT(sizeof(GRAPHIC_STRUCT));
    PUT(offsetof(GRAPHIC_STRUCT, bFill));
    PUT(offsetof(GRAPHIC_STRUCT, fEdgeSize));
    return n;
}
