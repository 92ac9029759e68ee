#include "BenchCanvasSupport.h"

#include "ShellBridge.h"

namespace tavrin::bench {

TRContext* g_canvas = nullptr;
void* g_probeWindow = nullptr;

namespace {

void* probeCreate(void* context, void* window)
{
    if (window == g_probeWindow)
        g_canvas = static_cast<TRContext*>(context);
    return &g_canvas;
}
int probeSlot(void*) { return 0; }
int probeEvent(void*, void*) { return 0; }
bool probeActive(void*) { return false; }
const char* probeName() { return "BenchmarkProbe"; }
int probeLocation() { return 0; }

} // namespace

TR_PLUGIN_MODULE g_probe = {probeCreate, probeSlot,  probeSlot,  probeSlot, probeEvent, probeEvent, probeEvent,
                            probeActive, probeName, probeName, probeName, probeName, probeName, probeLocation};

} // namespace tavrin::bench

// The shell's GL context hand-over, here the headless context's.
void* GetCGLContextObject(void** pixelFormat)
{
    if (pixelFormat)
        *pixelFormat = nullptr;
    return tavrin::test::GLTestContext::shared().nativeContext();
}

// The shell's apply-transform question; no benchmark leaves a transform pending.
void alertApplyTransform() {}
