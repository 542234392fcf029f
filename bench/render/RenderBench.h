#pragma once
// Shared by the render cases: one shown view of 1280 x 800 with the 10,000 / 5,000 data set
// (built once per process), and frame statistics reported as counters.

#include "ViewData.h"

#include "vis/OGLWidget.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace kova::bench {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 800;

// The data set and a view showing it, fitted. Settings and view switches are back at their
// defaults on every call.
OGLWidget& renderView();
// The same view showing another data set, with the camera as renderView left it.
OGLWidget& renderViewOf(ERData& data);
ERData& renderData();
// Closes the view while the application still exists.
void releaseRenderView();

// Times of single frames in milliseconds; reported as median_ms and worst_ms, and the main
// thread's CPU time per frame (when given) as cpu_ms, its median.
class FrameClock
{
public:
    void add(double ms) { times.push_back(ms); }
    void addCpu(double ms) { cpuTimes.push_back(ms); }
    void report(benchmark::State& state);
    // Median wall time; 0 without times.
    double median() const;

private:
    std::vector<double> times;
    std::vector<double> cpuTimes;
};

// One frame: wall time until GL has finished it, and the CPU time the calling thread spent
// (GL's raster threads not counted), both in ms.
struct FrameTime
{
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

// Draws one frame of the view into its frame buffer and waits for GL to finish it.
FrameTime timeFrame(OGLWidget& view);

// What changes between two timed frames.
enum class BetweenFrames
{
    // One entity moves by a trace: every frame is built anew, as during an animated run.
    DataEdit,
    // Nothing: the second and later frames of one unchanged scene.
    Nothing,
    // The view pans by two pixels and back: a camera-only change.
    Pan,
    // The view zooms by a wheel notch and back: the scene is built again for the new pixel size.
    Zoom,
};

// A "<name> = <ms> ms" line the program prints after its benchmarks (the last one of a name).
void reportLine(const std::string& name, double ms);

// Runs frames for the benchmark loop with manual timing and reports the statistics.
void runFrames(benchmark::State& state, OGLWidget& view, BetweenFrames between = BetweenFrames::DataEdit);

} // namespace kova::bench
