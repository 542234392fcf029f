// The console's lines in batches: the same document as line by line, shown when the window is
// free or when a batch has waited long enough, and seen by every reader before it is shown.

#include "FailingAllocation.h"
#include "TestSupport.h"

#include "ui/ConsoleText.h"
#include "ui/DockTextEdit.h"
#include "ui_DockTextEdit.h"

#include <QApplication>
#include <QDataStream>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kova::test::HostScope;
using kova::test::readFile;
using kova::test::RecordingHost;

namespace {

struct Line
{
    QString text;
    QColor color;
};

// Everything the document holds: per line its formats and the text of each run with its
// format, serialised whole.
QByteArray describe(const QTextDocument& document)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        stream << block.blockFormat() << block.charFormat() << block.text();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            stream << it.fragment().charFormat() << it.fragment().text();
    }
    return out;
}

// What the readers tell, and the lines since a mark taken in the middle of the appends.
struct Seen
{
    QByteArray document;
    QString text;
    long long dropped, appended;
    int kept;
    long long mark;
    QString sinceMark;
};

// Appends the lines; flushes after the lines whose positions are given (-1: after every line),
// and at the end. The mark is taken before line markAt, without a flush.
Seen run(int maxLines, int maxCharacters, const std::vector<Line>& held, const std::vector<Line>& lines,
         const std::vector<int>& flushes, int markAt)
{
    QTextDocument document;
    ConsoleText console(&document);
    console.setBound(maxLines, maxCharacters);
    for (const Line& l : held) {
        console.append(l.text, l.color);
        console.flush();
    }
    const bool eachLine = flushes.size() == 1 && flushes[0] == -1;
    long long mark = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (i == markAt)
            mark = console.appendedLines();
        console.append(lines[size_t(i)].text, lines[size_t(i)].color);
        if (eachLine || std::find(flushes.begin(), flushes.end(), i) != flushes.end())
            console.flush();
    }
    console.flush();
    return {describe(document), console.text(), console.droppedLines(), console.appendedLines(),
            console.keptLines(), mark, console.linesSince(mark)};
}

const QColor kColors[] = {QColor(0, 0, 0), QColor(255, 0, 0), QColor(0, 0, 255), QColor(15, 171, 39)};

std::vector<Line> numbered(const char* prefix, int n)
{
    std::vector<Line> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back({QString("%1 %2").arg(prefix).arg(i), kColors[i % 4]});
    return lines;
}

// The texts in the colours in turn.
std::vector<Line> cycled(std::initializer_list<QString> texts)
{
    std::vector<Line> lines;
    for (const QString& text : texts)
        lines.push_back({text, kColors[(lines.size() + 1) % 4]});
    return lines;
}

// Texts with every kind of line break, empty lines and lines of many lengths.
std::vector<Line> randomLines(std::mt19937& random, int n)
{
    const QString pieces[] = {"a",           "bb",          "Caf",         "\n",           "\r\n", "\r",
                              QChar(0x2029), QChar(0xfdd0), QChar(0xfdd1), QChar(0x2028), QString(12, 'x'), "\xc3\xa9"};
    std::vector<Line> lines;
    for (int i = 0; i < n; ++i) {
        QString text;
        const int count = int(random() % 4);
        for (int k = 0; k < count; ++k)
            text += random() % 3 == 0 ? pieces[random() % 12] : pieces[random() % 3];
        lines.push_back({text, kColors[random() % 4]});
    }
    return lines;
}

void expectSame(const Seen& batched, const Seen& single)
{
    EXPECT_EQ(batched.text.toStdString(), single.text.toStdString());
    EXPECT_TRUE(batched.document == single.document);
    EXPECT_EQ(batched.dropped, single.dropped);
    EXPECT_EQ(batched.appended, single.appended);
    EXPECT_EQ(batched.kept, single.kept);
    EXPECT_EQ(batched.mark, single.mark);
    EXPECT_EQ(batched.sinceMark.toStdString(), single.sinceMark.toStdString());
}

} // namespace

// Lines that reach the document in batches leave it as lines flushed one at a time do: the
// text, every format, the count of the dropped lines and the readers' answers.
TEST(ConsoleBatches, LeaveTheDocumentAsLineByLine)
{
    struct Case
    {
        const char* name;
        int maxLines, maxCharacters;
        std::vector<Line> held, lines;
        std::vector<int> flushes;
    };
    const std::vector<Line> forty = numbered("line", 40);
    const std::vector<Line> breaks =
        cycled({"one\ntwo", "a\r\nb\rc", "", "end\n", "\n\n", QChar(0x2029), "in\u2028line", "last"});
    const Case cases[] = {
        {"below the bound", 10, 1000, {}, numbered("line", 6), {2}},
        {"far beyond the bound in one batch", 5, 1000, {}, forty, {}},
        {"beyond the bound in several batches", 5, 1000, {}, forty, {3, 4, 17, 30}},
        {"onto a full console", 5, 1000, numbered("held", 9), forty, {20}},
        {"onto a console below its bound", 20, 1000, numbered("held", 3), numbered("line", 10), {}},
        {"characters decide", 100, 40, numbered("held", 2), forty, {11}},
        {"a line longer than the bound", 100, 10, {}, cycled({"short", QString(25, 'x')}), {}},
        {"a long line pushes out the queue", 100, 10, {}, cycled({"a", "b", QString(25, 'y'), "c"}), {}},
        {"line breaks of every kind", 4, 1000, {}, breaks, {}},
        {"line breaks over a full console", 3, 30, numbered("held", 5), breaks, {2}},
        {"empty lines on an empty console", 3, 1000, {}, cycled({"", "", "a", ""}), {}},
        {"only empty lines", 3, 1000, {}, cycled({"", ""}), {}},
        {"pushed out before an empty line reaches an empty console", 3, 1000, {}, cycled({"x", "y", "", "\n"}), {}},
        {"one line at a bound of one", 1, 1000, {}, numbered("line", 3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int markAt : {0, int(c.lines.size()) / 2}) {
            const Seen single = run(c.maxLines, c.maxCharacters, c.held, c.lines, {-1}, markAt);
            expectSame(run(c.maxLines, c.maxCharacters, c.held, c.lines, c.flushes, markAt), single);
        }
    }

    // Random lines, bounds and flushes.
    std::mt19937 random(51);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int maxLines = 1 + int(random() % 8), maxCharacters = 1 + int(random() % 60);
        const std::vector<Line> held = randomLines(random, int(random() % 6));
        const std::vector<Line> lines = randomLines(random, 1 + int(random() % 30));
        std::vector<int> flushes;
        for (int i = 0; i < int(lines.size()); ++i)
            if (random() % 6 == 0)
                flushes.push_back(i);
        const int markAt = int(random() % lines.size());
        expectSame(run(maxLines, maxCharacters, held, lines, flushes, markAt),
                   run(maxLines, maxCharacters, held, lines, {-1}, markAt));
        if (::testing::Test::HasFailure())
            break;
    }
}

namespace {

// The document's changes as the view sees them: one per edit.
struct Changes
{
    explicit Changes(QTextDocument* document)
    {
        QObject::connect(document, &QTextDocument::contentsChange, &context, [this](int, int, int added) {
            ++edits;
            charactersAdded += added;
        });
    }
    QObject context;
    int edits = 0;
    long long charactersAdded = 0;
};

} // namespace

// While a command prints, its lines wait: they are shown in one edit when the window is free
// again, or once the oldest has waited 50 ms (by the host's clock) and another line comes.
TEST(ConsoleBatches, LinesWaitForTheWindowOrFiftyMilliseconds)
{
    RecordingHost clock;
    HostScope scope(&clock);
    DockTextEdit console;
    console.show();
    QApplication::processEvents();
    QTextDocument* document = console.ui->textEdit->document();
    Changes changes(document);

    for (int i = 0; i < 100; ++i)
        printStatus("line %d", i);
    clock.nowMs = 49.9;
    printStatus("line 100");
    EXPECT_TRUE(document->isEmpty());
    EXPECT_EQ(changes.edits, 0);
    clock.nowMs = 50.0;
    printStatus("line 101");
    EXPECT_EQ(document->blockCount(), 102);
    EXPECT_EQ(changes.edits, 1);
    EXPECT_TRUE(console.ui->textEdit->textCursor().atEnd());

    // A new batch waits from its own first line.
    printAlert("line 102");
    clock.nowMs = 99.0;
    printAlert("line 103");
    EXPECT_EQ(document->blockCount(), 102);
    // The window is free: the rest comes in one edit, in view.
    QApplication::processEvents();
    EXPECT_EQ(changes.edits, 2);
    EXPECT_EQ(document->lastBlock().text().toStdString(), "line 103");
    EXPECT_EQ(document->lastBlock().begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(console.ui->textEdit->textCursor().atEnd());

    // Lines that newer ones of their batch push out of the bound never enter the document.
    console.clear();
    console.text().setBound(5, 1000);
    changes.edits = 0;
    changes.charactersAdded = 0;
    for (int i = 0; i < 1000; ++i)
        printMessage("pushed %d", i);
    QApplication::processEvents();
    const QString kept = "995 older lines dropped\npushed 995\npushed 996\npushed 997\npushed 998\npushed 999";
    EXPECT_EQ(console.toPlainText().toStdString(), kept.toStdString());
    EXPECT_EQ(changes.edits, 1);
    EXPECT_LE(changes.charactersAdded, kept.size() + 1);
}

// Whatever reads the console sees the lines not shown yet; a clear forgets them.
TEST(ConsoleBatches, ReadersSeeEveryLinePrintedSoFar)
{
    RecordingHost clock;
    HostScope scope(&clock);
    DockTextEdit console;
    console.text().setBound(4, 1000);
    printMessage("before");
    // A mark taken with lines waiting counts them.
    const long long mark = console.text().appendedLines();
    EXPECT_EQ(mark, 1);
    for (int i = 1; i <= 5; ++i)
        printMessage("run %d", i);
    EXPECT_EQ(console.text().linesSince(mark).toStdString(), "run 2\nrun 3\nrun 4\nrun 5");

    printWarning("queued");
    EXPECT_TRUE(console.toPlainText().endsWith("\n[Warning!]queued"));
    printWarning("saved");
    ASSERT_TRUE(console.saveToFile("console.txt"));
    EXPECT_EQ(readFile("console.txt"), "4 older lines dropped\nrun 4\nrun 5\n[Warning!]queued\n[Warning!]saved");
    EXPECT_EQ(console.text().droppedLines(), 5);

    printMessage("forgotten");
    console.clear();
    QApplication::processEvents();
    EXPECT_TRUE(console.toPlainText().isEmpty());
    EXPECT_EQ(console.text().appendedLines(), 0);
}

// Memory running out while a batch is shown: nothing escapes, every line that was to stay is in
// the console or on standard error, and the console takes lines again afterwards.
TEST(ConsoleBatches, MemoryRunningOutWhileShowingLosesNoLineSilently)
{
    RecordingHost clock;
    HostScope scope(&clock);
    std::unique_ptr<DockTextEdit> console;
    const long failures = kova::test::failEachAllocation(
        [&] {
            console = std::make_unique<DockTextEdit>();
            console->text().setBound(3, 1000);
            for (int i = 0; i < 6; ++i)
                printMessage("line %d", i);
            ::testing::internal::CaptureStderr();
        },
        [&] { console->showQueuedLines(); },
        [&] {
            const std::string err = ::testing::internal::GetCapturedStderr();
            const std::string text = console->toPlainText().toStdString();
            for (int i = 3; i < 6; ++i) {
                const std::string line = "line " + std::to_string(i);
                EXPECT_TRUE(text.find(line) != std::string::npos || err.find(line + "\n") != std::string::npos)
                    << line << " in neither\n" << text << "\n---\n" << err;
            }
            printMessage("after");
            console->showQueuedLines();
            EXPECT_EQ(console->ui->textEdit->document()->lastBlock().text().toStdString(), "after");
        });
    ::testing::internal::GetCapturedStderr();
    EXPECT_GT(failures, 0);
    EXPECT_EQ(console->toPlainText().toStdString(), "3 older lines dropped\nline 3\nline 4\nline 5");
}
