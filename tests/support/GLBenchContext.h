// Benchmarks on the shared headless GL context: each one makes it current first, or is skipped with the reason.
#pragma once

#include "GLTestContext.h"

#include <string>

namespace tavrin::test {

// State is benchmark::State; a template, so the test kit needs no link to the benchmark library.
template <class State>
bool MakeBenchContextCurrent(State& state)
{
    GLTestContext& context = GLTestContext::shared();
    if (context.ok() && context.makeCurrent())
        return true;
    state.SkipWithError(("headless GL unavailable: " + context.error()).c_str());
    return false;
}

} // namespace tavrin::test
