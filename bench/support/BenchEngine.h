#pragma once
// The engine made ready once per run for the benchmarks that drive it directly: the shared GL context current,
// the bundle's resources found, the brushes loaded.
#include "PlatformHelpers.h"

#include <GLTestContext.h>

#include <canvora/canvora.h>

#include <string>

namespace tavrin::bench {

// False when there is no GL context or the engine does not start; the benchmark then skips with an error.
inline bool SetUpEngine(const std::string& resources)
{
    static const bool ok = [&] {
        if (!tavrin::test::GLTestContext::shared().ok() || !tavrin::test::GLTestContext::shared().makeCurrent())
            return false;
        SetResourceRoot(resources);
        return XRD_Init((resources + "/brush.dat").c_str()) != nullptr;
    }();
    return ok;
}

// A refresh callback that listens to nothing.
inline int IgnoreRefresh(int, int)
{
    return 0;
}

}  // namespace tavrin::bench
