/*
 * Checks the logging helpers against the recording log from the test support: each helper writes
 * one line with its own prefix and colour, formatted text is cut at 1023 bytes while printQString
 * is not, and confirmWarning only asks the scripted prompt. When the installed sink throws
 * std::bad_alloc, every line must still reach standard error whole and no exception may reach the
 * caller. That holds even when an allocation fails while an out-of-memory error is being reported.
 */
#include "FailingAllocation.h"
#include "TestSupport.h"

#include "elements/Log.h"

#include <gtest/gtest.h>
#include <iterator>
#include <new>

using kova::test::log;

TEST(Log, HelpersPrefixAndColourTheirLines)
{
    // One helper call, written as a captureless lambda so it fits a plain function pointer, with
    // the single line and colour it must leave in the log.
    struct Case
    {
        void (*emit)();
        std::string text;
        QColor color;
    };
    const Case cases[] = {
        {[] { printError("%d %s", 3, "items"); }, "[ERROR!]3 items", QColor(255, 0, 0)},
        {[] { printWarning("odd %s", "input"); }, "[Warning!]odd input", QColor(255, 125, 0)},
        {[] { printMessage("plain"); }, "plain", QColor(0, 0, 0)},
        {[] { printStatus("busy"); }, "busy", QColor(0, 0, 255)},
        {[] { printNotice("set"); }, "set", QColor(15, 171, 39)},
        {[] { printAlert("trimmed"); }, "trimmed", QColor(255, 0, 0)},
        {[] { printColored(1, 2, 3, "c"); }, "c", QColor(1, 2, 3)},
        {[] { printColoredF(0.0f, 1.0f, 0.0f, "f"); }, "f", QColor(0, 255, 0)},
        {[] { printWithColor(QColor(9, 8, 7, 6), "w"); }, "w", QColor(9, 8, 7, 6)},
        {[] { printSeparator(); }, "-------------------", QColor(0, 0, 255)},
        {[] { printQString(QString::fromUtf8("Caf\xc3\xa9")); }, "Caf\xc3\xa9", QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that every helper is checked alone, through lines[0].
        log().clear();
        c.emit();
        ASSERT_EQ(log().lines.size(), 1u);
        EXPECT_EQ(log().lines[0].text, c.text);
        EXPECT_EQ(log().lines[0].color, c.color) << c.text;
    }
}

TEST(Log, PercentSignsInValuesStayAsTheyAre)
{
    // The % inside the value must come through as text: the argument is substituted once and the
    // result is never used as a format again.
    printError("cannot open %s", "/tmp/100%done.er");
    EXPECT_EQ(log().lines.at(0).text, "[ERROR!]cannot open /tmp/100%done.er");
}

TEST(Log, LongMessagesAreCutAt1023Bytes)
{
    std::string longText(2000, 'x');
    printMessage("%s", longText.c_str());
    // 2000 bytes passed through %s leave exactly 1023 in the line, so the formatted helpers cut
    // their text there.
    EXPECT_EQ(log().lines.at(0).text, std::string(1023, 'x'));
    // printQString is not cut.
    printQString(QString(2000, 'y'));
    EXPECT_EQ(log().lines.at(1).text.size(), 2000u);
}

TEST(Log, ConfirmWarningAsksOnceAndWritesNothing)
{
    // Answers are used in the order queued: the first call gets true, the second false.
    kova::test::prompt().answer(true);
    kova::test::prompt().answer(false);
    EXPECT_TRUE(confirmWarning("delete %d entities?", 3));
    EXPECT_FALSE(confirmWarning("again?"));
    // Nobody scripted a third answer: Cancel.
    EXPECT_FALSE(confirmWarning("and again?"));
    // Each call, the unscripted one too, is recorded by the prompt as Warning!, and none of them
    // writes a log line.
    EXPECT_EQ(kova::test::prompt().asked, (std::vector<QString>{"Warning!", "Warning!", "Warning!"}));
    EXPECT_TRUE(log().lines.empty());
}

namespace {

// The console when its memory has run out: every line it is given fails.
class FailingSink : public LogSink
{
public:
    // Counts each call before throwing, so the test can show that every helper tries the sink
    // exactly once and does not retry.
    void appendColored(const std::string&, const QColor&) override
    {
        ++attempts;
        throw std::bad_alloc();
    }
    int attempts = 0;
};

} // namespace

// A line the sink cannot take goes to standard error, whole; nothing reaches the caller.
TEST(Log, ALineTheSinkCannotTakeGoesToStandardError)
{
    FailingSink failing;
    installLogSink(&failing);
    ::testing::internal::CaptureStderr();
    struct Case
    {
        void (*emit)();
        const char* text;
    };
    const Case cases[] = {
        {[] { printError("cannot %s: not enough memory", "create relationships from cliques"); },
         "[ERROR!]cannot create relationships from cliques: not enough memory"},
        {[] { printWarning("odd %d", 7); }, "[Warning!]odd 7"},
        {[] { printMessage("plain %s", "line"); }, "plain line"},
        {[] { printColored(1, 2, 3, "c"); }, "c"},
        {[] { printSeparator(); }, "-------------------"},
        {[] { printQString("text of a QString"); }, "text of a QString"},
        {[] { printLine(Qt::red, "as it is: 100%d"); }, "as it is: 100%d"},
    };
    for (const Case& c : cases)
        EXPECT_NO_THROW(c.emit()) << c.text;
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The recording log goes back in before any check, since the local FailingSink goes out of
    // scope with the test.
    installLogSink(&log());
    EXPECT_EQ(failing.attempts, int(std::size(cases)));
    for (const Case& c : cases)
        EXPECT_NE(err.find(std::string(c.text) + "\n"), std::string::npos) << c.text << "\n" << err;

    // A full-length error line keeps its prefix and its 1023 bytes.
    installLogSink(&failing);
    ::testing::internal::CaptureStderr();
    printError("%s", std::string(2000, 'x').c_str());
    const std::string longLine = ::testing::internal::GetCapturedStderr();
    installLogSink(&log());
    // The fallback copy of a capped error is the prefix plus 1023 bytes, so the cap applies to the
    // formatted text and the prefix comes on top.
    EXPECT_EQ(longLine, "[ERROR!]" + std::string(1023, 'x') + "\n");
}

// Whichever allocation on the way to the console fails, the report of a memory failure still
// gets through, to the console or else to standard error, and nothing reaches the caller.
TEST(Log, ReportingAMemoryFailureCannotFailAgain)
{
    const std::string line = "[ERROR!]cannot add the power graph edges: not enough memory";
    ::testing::internal::CaptureStderr();
    // The check after each failing run wants an empty log: a line reaches the console whole or not
    // at all.
    const long failures = kova::test::failEachAllocation(
        [] { log().clear(); }, [] { printError("cannot %s: not enough memory", "add the power graph edges"); },
        [] { EXPECT_TRUE(log().lines.empty()) << log().dump(); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(failures, 1);
    long onStandardError = 0;
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1))
        ++onStandardError;
    // Each injected failure must leave exactly one copy of the line on standard error, none lost
    // and none doubled.
    EXPECT_EQ(onStandardError, failures) << err;
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0].text, line);
}
