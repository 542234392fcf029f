#pragma once
// Test doubles for the program's seams and a per-test scratch working directory.
//
// Every test starts from the program's start-up state: default settings and option globals,
// empty palettes, generator seed 1, a fresh log recorder, a prompt that answers only what the
// test scripted (anything else is Cancel), and the default host. Each test works in the build
// folder of an empty scratch tree of its own, so "../" paths stay inside that tree and no test
// sees what another left there.

#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Prompt.h"
#include "elements/Settings.h"

#include <QColor>
#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace kova::test {

struct LogLine
{
    std::string text;
    QColor color;
};

class RecordingSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor& color) override { lines.push_back({text, color}); }
    // True when some line contains the fragment.
    bool contains(const std::string& fragment) const;
    // The number of error lines (those beginning "[ERROR!]").
    int errorLines() const;
    // All lines, one per row, for failure messages.
    std::string dump() const;
    void clear() { lines.clear(); }

    std::vector<LogLine> lines;
};

// Answers questions from a script in order. A question nobody scripted, or whose scripted
// answer has the wrong kind, is answered Cancel, so no test can hang on a dialog.
class ScriptedPrompt : public Prompt
{
public:
    using Answer = std::variant<bool, int, double, QString>;

    void answer(Answer a) { script.push_back(std::move(a)); }

    bool confirm(const QString& title, const QString& text, QWidget* parent = nullptr) override;
    std::optional<int> getInt(QWidget*, const QString& title, const QString& label, int value, int min, int max,
                              int step = 1) override;
    std::optional<double> getDouble(QWidget*, const QString& title, const QString& label, double value, double min,
                                    double max, int decimals) override;
    std::optional<QString> getText(QWidget*, const QString& title, const QString& label,
                                   const QString& text = QString()) override;
    std::optional<QString> getMultiLineText(QWidget*, const QString& title, const QString& label,
                                            const QString& text = QString()) override;
    std::optional<QString> openFileName(QWidget*, const QString& caption, const QString& dir,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(QWidget*, const QString& caption, const QString& dir,
                                        const QString& filter) override;
    // Several files: one answer with the paths separated by line feeds.
    std::optional<QStringList> openFileNames(QWidget*, const QString& caption, const QString& dir,
                                             const QString& filter) override;
    std::optional<QString> existingDirectory(QWidget*, const QString& caption, const QString& dir) override;

    std::deque<Answer> script;
    // Titles (or captions) of the questions asked, in order.
    std::vector<QString> asked;

private:
    template <typename T>
    std::optional<T> next(const QString& title);
};

// Records what the core asked of the main window. With stopAtEventPass set, the event pass of
// that number sets the stop flag, as the user's stop command would. Its clock stands still
// unless a test gives work a cost: evaluationMs per energy evaluation, eventMs per event pass.
class RecordingHost : public Host
{
public:
    void refreshVisWidgets() override { ++refreshes; }
    void fitVisToData(HostView) override { ++fits; }
    void processEvents() override
    {
        nowMs += eventMs;
        if (++eventPasses == stopAtEventPass)
            mainSettings().stopRequested = true;
    }
    void countEnergyEvaluation() override
    {
        Host::countEnergyEvaluation();
        nowMs += evaluationMs;
    }
    double clockMs() override { return nowMs; }
    void onOptimizationIteration() override { ++iterations; }
    void computeGradientDirections(ERData*, int n, const double* v) override
    {
        directionCalls += 1;
        lastDirections.assign(v, v + n);
    }
    void saveScreenshot(bool resetFolder, HostView view) override
    {
        screenshots.push_back(view);
        screenshotFolderResets += resetFolder ? 1 : 0;
    }

    int refreshes = 0;
    int fits = 0;
    int eventPasses = 0;
    int stopAtEventPass = -1;
    int iterations = 0;
    int directionCalls = 0;
    std::vector<double> lastDirections;
    std::vector<HostView> screenshots;
    int screenshotFolderResets = 0;
    double nowMs = 0.0;
    double evaluationMs = 0.0;
    double eventMs = 0.0;
};

// Installs a host for one scope.
struct HostScope
{
    explicit HostScope(Host* h) { installHost(h); }
    ~HostScope() { installHost(nullptr); }
};

// The current test's recorder and prompt.
RecordingSink& log();
ScriptedPrompt& prompt();

// The scratch tree of the running test (parent of the working directory).
std::string scratchRoot();
// Writes a file (path relative to the working directory or absolute); returns the path.
std::string writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);

// How many times fragment occurs in text (overlapping ones counted).
size_t occurrences(const std::string& text, const std::string& fragment);

// While alive, the process's numbers are formatted as in a locale that writes 1.5 as "1,5",
// as Qt leaves them for many users. The locale is compiled once per process into the scratch
// tree; active() is false when that could not be done (no localedef), and the test should
// then be skipped. Restores the C locale when it ends.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    bool active() const { return on; }

private:
    bool on = false;
};

} // namespace kova::test
