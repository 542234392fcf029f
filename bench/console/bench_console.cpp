// Lines appended to the shown console through printMessage, the way every message comes:
//   Console/Append/lines:<n>/length:<c>: a console already holding n lines of c characters
//     takes 20,000 more of that length. At n = 50,000 (its bound) every line pushes out the
//     oldest; with lines of 1,000 characters the bound of 8,000,000 characters decides.
// The time is per line appended. Counters: lines kept afterwards, and MB, the resident memory
// the console held (from an empty console to the end of the run).
// Target: appending to a full console as quick as to one far below its bound (within 1.5x), and
// a full console within 100 MB.
//   Console/Command/lines:<n>/held:<h>: one command prints n lines (as "trimmed label" lines
//     of about 20 characters, without letting events run), then control returns to the event
//     loop, which brings them to the console and paints it; the console held h lines before
//     (0, or its bound of 50,000). The time runs from the first line to the painted console.
//     Counters: lines_per_s, and kept.
// Target: a command printing 100,000 lines spends at most 0.5 s in the console.

#include "support/ProcessMemory.h"

#include "ui/DockTextEdit.h"
#include "vis/Application.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kAppended = 20000;

void BM_Append(benchmark::State& state)
{
    const int held = static_cast<int>(state.range(0));
    const std::string line(static_cast<std::size_t>(state.range(1)), 'x');
    double seconds = 0.0, megabytes = 0.0;
    int kept = 0;
    for (auto _ : state) {
        const double before = kova::bench::statusKB("VmRSS");
        auto console = std::make_unique<DockTextEdit>();
        console->resize(600, 400);
        console->show();
        QApplication::processEvents();
        for (int i = 0; i < held; ++i)
            printMessage("%d %s", i, line.c_str());
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kAppended; ++i) {
            printMessage("%d %s", i, line.c_str());
            // The window keeps painting while messages come.
            if (i % 1000 == 999)
                QApplication::processEvents();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        megabytes = (kova::bench::statusKB("VmRSS") - before) / 1024.0;
        kept = console->text().keptLines();
    }
    state.SetIterationTime(seconds / double(state.iterations()));
    state.counters["per_line_us"] = 1e6 * seconds / double(state.iterations()) / kAppended;
    state.counters["kept"] = kept;
    state.counters["MB"] = megabytes;
}

BENCHMARK(BM_Append)
    ->Name("Console/Append")
    ->ArgNames({"lines", "length"})
    ->Args({0, 60})
    ->Args({ConsoleText::kMaxLines, 60})
    ->Args({0, 1000})
    ->Args({ConsoleText::kMaxCharacters / 1000, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Command(benchmark::State& state)
{
    const int printed = static_cast<int>(state.range(0));
    const int held = static_cast<int>(state.range(1));
    double seconds = 0.0;
    int kept = 0;
    for (auto _ : state) {
        auto console = std::make_unique<DockTextEdit>();
        console->resize(600, 400);
        console->show();
        QApplication::processEvents();
        for (int i = 0; i < held; ++i)
            printMessage("held line %d", i);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < printed; ++i)
            printAlert("trimmed label Caf%d", i);
        QApplication::processEvents();
        console->repaint();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kept = console->text().keptLines();
    }
    state.SetIterationTime(seconds / double(state.iterations()));
    state.counters["lines_per_s"] = printed * double(state.iterations()) / seconds;
    state.counters["kept"] = kept;
}

BENCHMARK(BM_Command)
    ->Name("Console/Command")
    ->ArgNames({"lines", "held"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, ConsoleText::kMaxLines})
    ->Args({100000, ConsoleText::kMaxLines})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<QApplication> app = createApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
