#pragma once

// Documents opened through the exports, as the application opens them, for the tests that cut the power.

#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "TRContextCell.h"

#include <canvora/canvora.h>

#include <chrono>
#include <string>

namespace tavrin::test {

constexpr int kPowerCutCanvas = 256;

inline int IgnoreRefresh(int, int) { return 0; }

inline TRContext* OpenDocument(const std::string& path)
{
    return XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kPowerCutCanvas / 2, -kPowerCutCanvas / 2,
                                     kPowerCutCanvas, kPowerCutCanvas, kPowerCutCanvas, kPowerCutCanvas);
}

// After a power cut every write fails for good: a close then gives the queue up at its first failed
// try instead of waiting out the retry time for room that never comes.
inline void CloseWithoutRetrying(TRContext* h)
{
    if (CPaintCanvas* canvas = CanvasFromHandle(h))
        canvas->GetDatabase()->SetClosingRetryTime(std::chrono::milliseconds(0));
    XRD_CloseDatabase(h);
}

} // namespace tavrin::test
