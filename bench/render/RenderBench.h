#pragma once
// Shared by the render cases: one shown view of 1280 x 800 with the 10,000 / 5,000 data set
// (built once per process), and frame statistics reported as counters.

#include "ViewData.h"

#include "vis/OGLWidget.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace kova::bench {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 800;

// The data set and a view showing it, fitted. Settings and view switches are back at their
// defaults on every call.
OGLWidget& renderView();
ERData& renderData();
// Closes the view while the application still exists.
void releaseRenderView();

// Times of single frames in milliseconds; reported as median_ms and worst_ms.
class FrameClock
{
public:
    void add(double ms) { times.push_back(ms); }
    void report(benchmark::State& state);

private:
    std::vector<double> times;
};

// Draws one frame of the view into its frame buffer and waits for GL to finish it (ms).
double timeFrame(OGLWidget& view);

// Runs frames for the benchmark loop with manual timing and reports the statistics.
void runFrames(benchmark::State& state, OGLWidget& view);

} // namespace kova::bench
