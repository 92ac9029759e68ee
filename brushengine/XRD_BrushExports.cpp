// The engine exports that belong to the brush engine: the brush package and two colour conversions.
#include "XRBrushLayer.h"

#include <canvora/canvora.h>

void* XRD_Init(const char* brushPackagePath)
{
    return XR_Init(brushPackagePath);
}

int XRD_Exit(void)
{
    return XR_Exit();
}

void XRD_RGBtoHSVf(float* r, float* g, float* b)
{
    XR_RGBtoHSVf(r, g, b);
}

void XRD_HSVtoRGBf(float* h, float* s, float* v)
{
    XR_HSVtoRGBf(h, s, v);
}
