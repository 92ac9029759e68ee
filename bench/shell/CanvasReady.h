#pragma once

#include "X11Session.h"

#include <unistd.h>

namespace tavrin::bench {

// The window shows before the scene runs: the program is ready for input once its working document exists and
// the canvas is drawn (white at the centre of the 1280 x 1024 screen the shell benchmarks use).
inline bool WaitForBlankCanvas(const tavrin::test::AppSandbox& sandbox, int timeoutMs = 60000)
{
    XwdImage shown;
    return tavrin::test::pollUntil([&] { return access(sandbox.workingDocument().c_str(), F_OK) == 0; },
                                   timeoutMs) &&
           sandbox.waitForScreen([](const XwdImage& im) { return (im.at(640, 512) & 0xffffff) == 0xffffff; },
                                 timeoutMs, &shown);
}

}  // namespace tavrin::bench
