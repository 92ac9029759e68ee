// A tool plug-in that only keeps the canvas it was made on, so that an in-process test of the whole
// application can reach the engine's canvas behind the canvas view. CaughtCanvas answers the canvas of the
// record made last, or null.
#include "canvora/canvora.h"

namespace {

void* g_canvas = nullptr;
int g_handle = 0;

void* create(void* context, void*)
{
    g_canvas = context;
    return &g_handle;
}
int destroy(void*)
{
    g_canvas = nullptr;
    return 0;
}
int none(void*) { return 0; }
int withEvent(void*, void*) { return 0; }
bool inactive(void*) { return false; }
const char* name() { return "CanvasCatcher"; }
const char* version() { return "1.0"; }
const char* empty() { return ""; }
int location() { return 0; }

TR_PLUGIN_MODULE g_record{create, destroy, none, none, withEvent, withEvent, withEvent, inactive,
                          name, version, empty, empty, empty, location};

} // namespace

extern "C" __attribute__((visibility("default"))) TR_PLUGIN_MODULE* GetPlugin()
{
    return &g_record;
}

extern "C" __attribute__((visibility("default"))) void DeletePlugin(TR_PLUGIN_MODULE*) {}

extern "C" __attribute__((visibility("default"))) void* CaughtCanvas()
{
    return g_canvas;
}
