#pragma once
// What the benchmarks of the whole main view share: the shell's side (silent, but for the plug-in hand-over,
// which loads a probe plug-in that hands the bench the canvas the view opened), a painted canvas, and timing.
#include "RunTimes.h"

#include <canvora/canvora.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

class MainView;

namespace benchshell {

using Clock = std::chrono::steady_clock;

// The main view whose plug-in loading loads the probe; null for none.
void setLoadingView(MainView* view);
// The canvas the probe was handed, or null before the view has loaded it.
TRContext* canvas();
// Six layers of that canvas with a block of colour each, refreshed.
void paintLayers();

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

using tavrin::bench::MedianOf;
inline double median(std::vector<double> values) { return MedianOf(std::move(values)); }

} // namespace benchshell
