#pragma once
// How every export that takes a canvas handle runs: a null handle or a thrown exception gives the export's
// failure value, since no exception may cross the interface.
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "TRContextCell.h"

template <typename Result, typename Operation>
Result WithCanvas(TRContext* h, Result fallback, Operation operation)
{
    CPaintCanvas* canvas = CanvasFromHandle(h);
    if (!canvas)
        return fallback;
    try {
        // The writes of one call reach the document together, or none of them.
        CWriteGroup group(canvas->GetDatabase());
        return operation(*canvas);
    } catch (...) {
        return fallback;
    }
}

// How every editing export runs: as WithCanvas, with recording on for the call, so that a recorded change it
// makes ends a pending undo or redo (cutting the undone history) and a call that records nothing keeps it.
template <typename Result, typename Operation>
Result WithRecordingCanvas(TRContext* h, Result fallback, Operation operation)
{
    return WithCanvas(h, fallback, [&](CPaintCanvas& c) {
        CPaintCanvas::RecordingCall call(c);
        return operation(c);
    });
}
