#pragma once
#include "PlatformExport.h"

#include <functional>

namespace tavrin {

// Code that calls the engine outside the GL view's own handlers (plug-in overlays and their timers, the
// scene's scheduler) makes the view's context current through this hook, which the view installs.
TAVRIN_PLATFORM_API void setGLCurrentHook(std::function<void()> hook);
// Runs the hook; false when none is installed (nothing was made current).
TAVRIN_PLATFORM_API bool makeGLViewCurrent();

} // namespace tavrin
