// The canvas handle's cell, private to the engine: canvora.h only declares struct TRContext.
// It calls nothing: a declaration only.
#pragma once

#include <canvora/canvora.h>

#include "CTRContextInfo.h"

class CPaintCanvas;

struct TRContext {
    CPaintCanvas* canvas;
};

// The handle's canvas, made the registry's current context so that whatever the export stores or reads
// belongs to this canvas; null (and nothing made current) for a null handle or an empty cell.
inline CPaintCanvas* CanvasFromHandle(TRContext* handle)
{
    if (!handle || !handle->canvas)
        return nullptr;
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(handle->canvas);
    return handle->canvas;
}
