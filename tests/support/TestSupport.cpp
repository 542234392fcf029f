/*
 * Gives every test a fresh program state and a private working folder: setUpTestProcess makes one
 * temporary tree for the process and appends a gtest listener that, at each test start, makes a
 * numbered folder inside it, resets program globals and installs a new recording log sink and
 * scripted prompt, and at each test end removes them again. log() and prompt() hand out the
 * current test's sink and prompt, so they hold only between those two events. ScriptedPrompt
 * answers every dialog from a queue of prepared answers, and CommaDecimalLocale switches number
 * formatting to a comma-decimal locale built with localedef.
 */
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Random.h"
#include "elements/Settings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace kova::test {

namespace {

RecordingSink* g_log = nullptr;
ScriptedPrompt* g_prompt = nullptr;
// The process's scratch folder, and inside it the running test's: each test starts in an empty
// tree of its own, so no test sees the files another left.
QTemporaryDir* g_scratch = nullptr;
QString g_testRoot;
int g_testsStarted = 0;

void enterTestFolder()
{
    // Tests get test1, test2, ... in start order and work in its build folder, so a relative path
    // such as lastOpenDir's ..//Data stays inside the test's own tree.
    g_testRoot = g_scratch->path() + QStringLiteral("/test%1").arg(++g_testsStarted);
    QDir(g_testRoot).mkpath("build");
    QDir::setCurrent(g_testRoot + "/build");
}

void leaveTestFolder()
{
    // Leaving first, so the process's working folder is not inside the tree being removed.
    QDir::setCurrent(g_scratch->path());
    QDir(g_testRoot).removeRecursively();
}

void resetProgramState()
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    for (ColorRGBA& c : polygonPalette)
        c = ColorRGBA{};
    for (ColorRGBA& c : secondaryPalette)
        c = ColorRGBA{};
    sortAscending = true;
    currentFileName.clear();
    lastOpenDir = "..//Data";
    hullPivot = Point3{};
    // Same defaults and kovaSrand(1) at every start, so a test's outcome does not hinge on the
    // ones before it.
    kovaSrand(1);
    installHost(nullptr);
    host().evaluationCount = 0;
}

class StateReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        enterTestFolder();
        resetProgramState();
        g_log = new RecordingSink;
        g_prompt = new ScriptedPrompt;
        installLogSink(g_log);
        installPrompt(g_prompt);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        // The recorded console is the best clue when a test fails.
        if (info.result()->Failed() && g_log && !g_log->lines.empty())
            std::fprintf(stderr, "Console of %s:\n%s", info.name(), g_log->dump().c_str());
        // Uninstalled before deletion so nothing writes to a freed sink or asks a freed prompt;
        // the host is reset too.
        installLogSink(nullptr);
        installPrompt(nullptr);
        installHost(nullptr);
        delete g_log;
        delete g_prompt;
        g_log = nullptr;
        g_prompt = nullptr;
        leaveTestFolder();
    }
};

} // namespace

bool RecordingSink::contains(const std::string& fragment) const
{
    for (const LogLine& l : lines)
        if (l.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

int RecordingSink::errorLines() const
{
    int count = 0;
    for (const LogLine& l : lines)
        count += l.text.rfind("[ERROR!]", 0) == 0 ? 1 : 0;
    return count;
}

std::string RecordingSink::dump() const
{
    std::string out;
    for (const LogLine& l : lines)
        out += l.text + "\n";
    return out;
}

template <typename T>
std::optional<T> ScriptedPrompt::next(const QString& title)
{
    // Every question is recorded, answered or not; an empty script gives no answer, and an answer
    // of the wrong type is still used up and gives none.
    asked.push_back(title);
    if (script.empty())
        return std::nullopt;
    Answer a = script.front();
    script.pop_front();
    if (const T* v = std::get_if<T>(&a))
        return *v;
    return std::nullopt;
}

bool ScriptedPrompt::confirm(const QString& title, const QString&, QWidget*)
{
    // With no answer scripted, confirm says no.
    return next<bool>(title).value_or(false);
}

std::optional<int> ScriptedPrompt::getInt(QWidget*, const QString& title, const QString&, int, int, int, int)
{
    return next<int>(title);
}

std::optional<double> ScriptedPrompt::getDouble(QWidget*, const QString& title, const QString&, double, double,
                                                double, int)
{
    return next<double>(title);
}

std::optional<QString> ScriptedPrompt::getText(QWidget*, const QString& title, const QString&, const QString&)
{
    return next<QString>(title);
}

std::optional<QString> ScriptedPrompt::getMultiLineText(QWidget*, const QString& title, const QString&,
                                                        const QString&)
{
    return next<QString>(title);
}

std::optional<QString> ScriptedPrompt::openFileName(QWidget*, const QString& caption, const QString&,
                                                    const QString&)
{
    return next<QString>(caption);
}

std::optional<QString> ScriptedPrompt::saveFileName(QWidget*, const QString& caption, const QString&,
                                                    const QString&)
{
    return next<QString>(caption);
}

std::optional<QStringList> ScriptedPrompt::openFileNames(QWidget*, const QString& caption, const QString&,
                                                         const QString&)
{
    // One scripted string, its file names split on newlines.
    std::optional<QString> files = next<QString>(caption);
    if (!files)
        return std::nullopt;
    return files->split('\n');
}

std::optional<QString> ScriptedPrompt::existingDirectory(QWidget*, const QString& caption, const QString&)
{
    return next<QString>(caption);
}

RecordingSink& log()
{
    // Valid only while a test runs: the sink exists between OnTestStart and OnTestEnd.
    return *g_log;
}

ScriptedPrompt& prompt()
{
    return *g_prompt;
}

std::string scratchRoot()
{
    return g_testRoot.toStdString();
}

std::string writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t occurrences(const std::string& text, const std::string& fragment)
{
    size_t n = 0;
    // Search resumes one past each match, so overlaps count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++n;
    return n;
}

namespace {

const char* const kCommaLocaleName = "kova_comma.UTF-8";

// Compiles, once, a locale that differs from C only in its numbers.
bool buildCommaLocale(const std::string& folder)
{
    static int state = 0; // 0 untried, 1 built, -1 failed
    if (state != 0)
        return state > 0;
    // Set to -1 before trying, so a failed or timed-out build is not tried again in this process.
    state = -1;
    QDir().mkpath(QString::fromStdString(folder));
    std::string source = folder + "/comma.src";
    writeFile(source, "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    // -c: the other categories are missing on purpose; only the numbers are used.
    localedef.start("localedef", {"-c", "-i", QString::fromStdString(source), "-f", "UTF-8",
                                  QString::fromStdString(folder + "/" + kCommaLocaleName)});
    // Whether the locale can be used shows when it is put in force.
    if (!localedef.waitForFinished(60000))
        return false;
    state = 1;
    return true;
}

} // namespace

CommaDecimalLocale::CommaDecimalLocale()
{
    // Built once per process, so it lives beside the tests' folders.
    std::string folder = g_scratch->path().toStdString() + "/locale";
    if (!buildCommaLocale(folder))
        return;
    setenv("LOCPATH", folder.c_str(), 1);
    // LOCPATH points setlocale at the compiled folder only for this one call; on records whether
    // the locale came into force.
    on = std::setlocale(LC_NUMERIC, kCommaLocaleName) != nullptr;
    unsetenv("LOCPATH");
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    // Back to C, the numbers every test starts with, whether or not the comma locale came into
    // force.
    std::setlocale(LC_NUMERIC, "C");
}

// Called by the test mains before the tests run.
void setUpTestProcess()
{
    // QTemporaryDir replaces XXXXXX with a unique suffix and removes the tree when deleted.
    g_scratch = new QTemporaryDir(QDir::tempPath() + "/kova-test-XXXXXX");
    QDir::setCurrent(g_scratch->path());
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateReset);
}

void tearDownTestProcess()
{
    // Leaving the tree before deleting it, which removes it from disk.
    QDir::setCurrent(QDir::tempPath());
    delete g_scratch;
    g_scratch = nullptr;
}

} // namespace kova::test
