// The exports of the tool plug-ins. None of them ends a pending undo state: a plug-in makes a committing call
// of its own before it records. No exception crosses the interface.
#include <canvora/canvora.h>

#include "CanvasCall.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "TRContextCell.h"

namespace {

template <typename Operation>
int WithCanvas(TRContext* h, Operation operation)
{
    return WithCanvas(h, -1, operation);
}

}  // namespace

int XRD_RegisterPlugin(TRContext* h, TR_PLUGIN_MODULE* module, void* parentWindow)
{
    // The plug-in gets the cell itself, as the client holds it, for its own calls.
    return WithCanvas(h, [&](CPaintCanvas& c) { return c.RegisterPlugin(module, h, parentWindow); });
}

int XRD_RunPlugin(TRContext* h, const char* name)
{
    return WithCanvas(h, [&](CPaintCanvas& c) { return c.RunPlugin(name); });
}

int XRD_StopPlugin(TRContext* h, const char* name)
{
    return WithCanvas(h, [&](CPaintCanvas& c) { return c.StopPlugin(name); });
}

int XRD_UnregisterPlugin(TRContext* h, const char* name)
{
    return WithCanvas(h, [&](CPaintCanvas& c) { return c.UnregisterPlugin(name); });
}

int XRD_RecordEvent(TRContext* h, myeventinfo* event)
{
    return WithCanvas(h, [&](CPaintCanvas& c) { return c.RecordEvent(event); });
}
