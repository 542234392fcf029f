// The optimisation commands of the real main window, each run once with animation on and once
// with it off from the same start, in one process:
//   Window/<set>/<command>/<animated|silent>, sets
//     Hypergraph: 100 entities, 280 relationships of 1 to 15 entities (most small) near a seed
//       entity;
//     Pairs: 77 entities, 254 relationships of two entities;
//   commands
//     LBFGS: the panel's "L-BFGS Optimize";
//     Optimize: the tool bar's optimise command (fixed vertices, L-BFGS with its swap passes,
//       then the monogons), the program's defaults.
// Each set is written as a data file and opened through the Open command before every run. The
// seconds are the command's, from the click until it returns (the last frame included). Every
// case runs five times (these runs take well under a second, where a busy machine's noise
// alone can move one by a third); after the runs the program prints per case the medians and
//   RATIO <set>/<command> animated/silent = X (of the medians)
//   ENERGY <set>/<command> animated = A silent = S (same|DIFFERENT)
// Target: every ratio at most 1.25, and the same energy.

#include "GeneratedData.h"

#include "elements/Log.h"
#include "elements/Prompt.h"
#include "elements/Random.h"
#include "elements/Settings.h"
#include "io/ERDataFile.h"
#include "optimization/EnergyEvaluation.h"
#include "ui/MainWindow.h"
#include "vis/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kova::bench::build;
using kova::bench::uniform;

// 100 entities on a jittered lattice; 280 relationships of 1 to 15 entities (most of them small)
// drawn near a seed entity; every entity in at least one.
std::unique_ptr<ERData> hypergraphSet()
{
    kovaSrand(39);
    const int entities = 100, relationships = 280, side = 10;
    const std::vector<Point3> points = kova::bench::jitteredLattice(entities, side);
    std::vector<std::vector<int>> lists;
    std::vector<int> covered(entities, 0);
    for (int r = 0; r < relationships; ++r) {
        const int seed = kovaRand() % entities;
        // Most relationships small, a few large, as in collected data.
        const double u = uniform(0.0, 1.0);
        const int c = std::min(15, 1 + static_cast<int>(15.0 * u * u * u));
        std::vector<int> members{seed};
        for (int tries = 0; static_cast<int>(members.size()) < c && tries < 400; ++tries) {
            const int e = seed + (kovaRand() % 7 - 3) + side * (kovaRand() % 7 - 3);
            if (e >= 0 && e < entities && std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        for (int e : members)
            covered[static_cast<std::size_t>(e)] = 1;
        lists.push_back(members);
    }
    for (int e = 0; e < entities; ++e)
        if (!covered[static_cast<std::size_t>(e)])
            for (auto& members : lists)
                if (members.size() < 15 && std::find(members.begin(), members.end(), e - 1) != members.end()) {
                    members.push_back(e);
                    break;
                }
    return build(points, lists);
}

// 77 entities on a jittered lattice; 254 distinct pairs, every entity in one at least.
std::unique_ptr<ERData> pairsSet()
{
    kovaSrand(77);
    const int entities = 77, pairs = 254, side = 9;
    const std::vector<Point3> points = kova::bench::jitteredLattice(entities, side);
    std::set<std::pair<int, int>> chosen;
    std::vector<std::vector<int>> lists;
    auto add = [&](int a, int b) {
        if (a == b || !chosen.insert({std::min(a, b), std::max(a, b)}).second)
            return;
        lists.push_back({a, b});
    };
    for (int e = 0; e < entities; ++e)
        add(e, (e + 1 + kovaRand() % (entities - 1)) % entities);
    while (static_cast<int>(lists.size()) < pairs)
        add(kovaRand() % entities, kovaRand() % entities);
    return build(points, lists);
}

// Answers the Open command with one file; any other question is Cancel.
class FilePrompt : public Prompt
{
public:
    bool confirm(const QString&, const QString&, QWidget*) override { return false; }
    std::optional<int> getInt(QWidget*, const QString&, const QString&, int, int, int, int) override { return {}; }
    std::optional<double> getDouble(QWidget*, const QString&, const QString&, double, double, double, int) override
    {
        return {};
    }
    std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> getMultiLineText(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return file;
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    std::optional<QString> existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }

    QString file;
};

constexpr int kRounds = 5;

struct Outcome
{
    std::vector<double> seconds;
    std::set<double> energies;

    double median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
};

MainWindow* g_window = nullptr;
FilePrompt g_prompt;
std::map<std::string, Outcome> g_outcomes;

void runCommand(benchmark::State& state, const QString& file, bool optimizeCommand, bool animate,
                const std::string& name)
{
    for (auto _ : state) {
        g_prompt.file = file;
        g_window->on_actionOpen_Kova_Data_triggered();
        QCoreApplication::processEvents();
        g_animateOptimization = animate;
        kovaSrand(1);
        const auto start = std::chrono::steady_clock::now();
        if (optimizeCommand)
            g_window->on_action_optimize_layout_triggered();
        else
            g_window->on_pushButton_HLBFGS_ArithOpt_clicked();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_outcomes[name].seconds.push_back(seconds);
        g_outcomes[name].energies.insert(g_lastEnergyTerms.Energy);
        state.counters["energy"] = g_lastEnergyTerms.Energy;
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_window needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    const auto app = createApplication(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    const std::vector<std::pair<std::string, std::unique_ptr<ERData>>> sets = [] {
        std::vector<std::pair<std::string, std::unique_ptr<ERData>>> out;
        out.emplace_back("Hypergraph", hypergraphSet());
        out.emplace_back("Pairs", pairsSet());
        return out;
    }();
    std::vector<std::pair<std::string, QString>> files;
    for (const auto& [name, data] : sets) {
        const QString path = folder.filePath(QString::fromStdString(name) + ".er");
        if (!saveERDataFile(path.toStdString(), data.get())) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        files.emplace_back(name, path);
    }

    installPrompt(&g_prompt);
    auto window = std::make_unique<MainWindow>();
    g_window = window.get();
    window->resize(1280, 800);
    window->show();
    QCoreApplication::processEvents();

    std::vector<std::string> cases;
    for (const auto& [set, file] : files)
        for (const char* command : {"LBFGS", "Optimize"}) {
            const std::string name = set + "/" + command;
            cases.push_back(name);
            const bool optimize = std::string(command) == "Optimize";
            for (bool animate : {true, false}) {
                const std::string full = name + (animate ? "/animated" : "/silent");
                benchmark::RegisterBenchmark(("Window/" + full).c_str(),
                                             [file = file, optimize, animate, full](benchmark::State& s) {
                                                 runCommand(s, file, optimize, animate, full);
                                             })
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond)
                    ->Iterations(kRounds);
            }
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const std::string& name : cases) {
        const auto animated = g_outcomes.find(name + "/animated");
        const auto silent = g_outcomes.find(name + "/silent");
        if (animated == g_outcomes.end() || silent == g_outcomes.end())
            continue;
        const Outcome& a = animated->second;
        const Outcome& s = silent->second;
        std::printf("SECONDS %s animated = %.3f silent = %.3f (medians of %d)\n", name.c_str(), a.median(),
                    s.median(), kRounds);
        std::printf("RATIO %s animated/silent = %.3f\n", name.c_str(), s.median() > 0.0 ? a.median() / s.median() : 0.0);
        const bool same = a.energies.size() == 1 && a.energies == s.energies;
        std::printf("ENERGY %s animated = %.17g silent = %.17g (%s)\n", name.c_str(), *a.energies.begin(),
                    *s.energies.begin(), same ? "same" : "DIFFERENT");
    }
    std::fflush(stdout);
    window.reset();
    installPrompt(nullptr);
    return 0;
}
