// The console and the information panel.

#include "DataFixtures.h"
#include "PanelReference.h"
#include "TestSupport.h"

#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/PanelText.h"
#include "vis/SelectionInfo.h"
#include "ui_DockSelectElement.h"
#include "ui_DockTextEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

// The console's last line, once the lines printed so far are shown.
QTextBlock lastBlock(DockTextEdit& console)
{
    console.showQueuedLines();
    return console.ui->textEdit->document()->lastBlock();
}

// Colour of the text of a block (its first fragment).
QColor blockColor(const QTextBlock& block)
{
    return block.begin().fragment().charFormat().foreground().color();
}

std::string plain(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(Console, EachHelperWritesOneLineInItsColour)
{
    DockTextEdit console;
    struct Case
    {
        void (*write)();
        QString text;
        QColor color;
    };
    const Case cases[] = {
        {[] { printError("no %s", "file"); }, "[ERROR!]no file", QColor(255, 0, 0)},
        {[] { printWarning("odd"); }, "[Warning!]odd", QColor(255, 125, 0)},
        {[] { printMessage("plain"); }, "plain", QColor(0, 0, 0)},
        {[] { printQString("text"); }, "text", QColor(0, 0, 0)},
        {[] { printStatus("busy"); }, "busy", QColor(0, 0, 255)},
        {[] { printNotice("wAR:%f", 1.5); }, "wAR:1.500000", QColor(15, 171, 39)},
        {[] { printAlert("alert"); }, "alert", QColor(255, 0, 0)},
        {[] { printSeparator(); }, "-------------------", QColor(0, 0, 255)},
        {[] { printColored(1, 2, 3, "rgb"); }, "rgb", QColor(1, 2, 3)},
        {[] { printColoredF(0.0f, 0.0f, 1.0f, "rgbF"); }, "rgbF", QColor(0, 0, 255)},
        {[] { printWithColor(QColor(7, 8, 9), "with"); }, "with", QColor(7, 8, 9)},
    };
    int lines = 0;
    for (const Case& c : cases) {
        c.write();
        ++lines;
        QTextBlock block = lastBlock(console);
        EXPECT_EQ(plain(block.text()), plain(c.text));
        EXPECT_EQ(blockColor(block), c.color) << plain(c.text);
        EXPECT_EQ(console.ui->textEdit->document()->blockCount(), lines);
        // The newest line is in view.
        EXPECT_TRUE(console.ui->textEdit->textCursor().atEnd());
    }
    console.clear();
    EXPECT_TRUE(console.toPlainText().isEmpty());
    printMessage("again");
    EXPECT_EQ(plain(console.toPlainText()), "again");
}

TEST(Console, MarkupInMessagesShowsAndSavesAsItIs)
{
    DockTextEdit console;
    const char* label = "<b>bold</b> &lt;tag&gt; <i>x";
    printMessage("label %s", label);
    printError("cannot open %s", "/tmp/<b>.er");
    std::string expected = std::string("label ") + label + "\n[ERROR!]cannot open /tmp/<b>.er";
    EXPECT_EQ(plain(console.toPlainText()), expected);
    ASSERT_TRUE(console.saveToFile("markup.txt"));
    EXPECT_EQ(readFile("markup.txt"), expected);
}

TEST(Console, SavingWritesExactlyTheTextAndReports)
{
    DockTextEdit console;
    printMessage("first");
    printStatus("second \xc3\xa9");
    const std::string text = "first\nsecond \xc3\xa9";

    // A cancelled dialog: no file, no line.
    EXPECT_FALSE(console.saveToFile(QString()));
    EXPECT_EQ(plain(console.toPlainText()), text);

    // Over a longer file: exactly the console text remains.
    writeFile("old.txt", std::string(5000, 'z') + "\n");
    ASSERT_TRUE(console.saveToFile("old.txt"));
    EXPECT_EQ(readFile("old.txt"), text);
    EXPECT_EQ(plain(lastBlock(console).text()), "finished saving");

    // Nowhere to write: one red line with the path and the system's reason; nothing else changes.
    QString before = console.toPlainText();
    const char* const unwritable[][2] = {{"missing-folder/out.txt", "No such file or directory"},
                                         {"old.txt/inside.txt", "Not a directory"},
                                         {".", "directory"}};
    for (const auto& [path, reason] : unwritable) {
        EXPECT_FALSE(console.saveToFile(path)) << path;
        QTextBlock block = lastBlock(console);
        EXPECT_EQ(blockColor(block), QColor(255, 0, 0));
        const std::string named = plain(block.text());
        EXPECT_EQ(named.rfind(std::string("[ERROR!]fail to save console to ") + path + ": ", 0), 0u) << named;
        EXPECT_NE(named.find(reason), std::string::npos) << named;
        before += "\n" + block.text();
        EXPECT_EQ(console.toPlainText(), before);
    }
    EXPECT_FALSE(QFile::exists("missing-folder/out.txt"));
    EXPECT_EQ(readFile("old.txt"), text);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(".").entryList({"old.txt*"}, QDir::Files), QStringList{"old.txt"});
}

// Lines beyond the bound push out the oldest; the first line then counts them, in grey, and
// Save Console writes what is kept. Each row: the bound (lines, characters), the lines
// appended, and the text kept.
TEST(Console, KeepsTheNewestLinesWithTheCountOfTheDropped)
{
    auto numbered = [](int from, int to) {
        std::vector<std::string> lines;
        for (int i = from; i <= to; ++i)
            lines.push_back("line " + std::to_string(i));
        return lines;
    };
    auto joined = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines)
            out += (out.empty() ? "" : "\n") + l;
        return out;
    };
    struct Case
    {
        const char* name;
        int maxLines, maxCharacters;
        std::vector<std::string> appended;
        std::string kept;
    };
    const std::vector<std::string> twelve = numbered(1, 12);
    const Case cases[] = {
        {"at the bound", 5, 1000, numbered(1, 5), joined(numbered(1, 5))},
        {"one beyond", 5, 1000, numbered(1, 6), "1 older line dropped\n" + joined(numbered(2, 6))},
        {"many beyond", 5, 1000, twelve, "7 older lines dropped\n" + joined(numbered(8, 12))},
        // Characters count with a line end each: "aaaa" takes 5, so 20 hold four of them.
        {"characters", 100, 20, {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff"},
         "2 older lines dropped\ncccc\ndddd\neeee\nffff"},
        {"a line longer than the bound", 100, 10, {"short", std::string(25, 'x')},
         "1 older line dropped\n" + std::string(10, 'x')},
        {"a line break makes two lines", 3, 1000, {"a", "b\nc", "d"}, "1 older line dropped\nb\nc\nd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockTextEdit console;
        console.text().setBound(c.maxLines, c.maxCharacters);
        for (const std::string& line : c.appended)
            printStatus("%s", line.c_str());
        EXPECT_EQ(plain(console.toPlainText()), c.kept);
        console.showQueuedLines();
        QTextDocument* document = console.ui->textEdit->document();
        const bool dropped = c.kept.find("dropped") != std::string::npos;
        if (dropped) {
            EXPECT_EQ(blockColor(document->firstBlock()), ConsoleText::kDroppedColor);
            EXPECT_EQ(blockColor(document->firstBlock().next()), QColor(0, 0, 255));
        }
        EXPECT_EQ(blockColor(document->lastBlock()), QColor(0, 0, 255));
        EXPECT_TRUE(console.ui->textEdit->textCursor().atEnd());
        // Nothing that went stays in an undo history.
        EXPECT_EQ(document->availableUndoSteps(), 0);

        writeFile("console.txt", std::string(5000, 'z'));
        ASSERT_TRUE(console.saveToFile("console.txt"));
        EXPECT_EQ(readFile("console.txt"), c.kept);
    }

    // A lower bound holds at once; clearing forgets the count.
    DockTextEdit console;
    for (const std::string& line : twelve)
        printMessage("%s", line.c_str());
    console.text().setBound(3, 1000);
    EXPECT_EQ(plain(console.toPlainText()), "9 older lines dropped\nline 10\nline 11\nline 12");
    EXPECT_EQ(console.text().droppedLines(), 9);
    EXPECT_EQ(console.text().keptLines(), 3);
    console.clear();
    printMessage("fresh");
    EXPECT_EQ(plain(console.toPlainText()), "fresh");
    EXPECT_EQ(console.text().droppedLines(), 0);

    // The program's console keeps 50,000 lines and 8,000,000 characters.
    DockTextEdit program;
    EXPECT_EQ(program.text().maxLines(), 50000);
    EXPECT_EQ(program.text().maxCharacters(), 8000000);
}

// The lines a run printed, found by a mark taken before it, also when older lines went
// meanwhile or the console was cleared.
TEST(Console, LinesSinceAMarkSurviveDroppedLines)
{
    DockTextEdit console;
    console.text().setBound(4, 1000);
    printMessage("before 1");
    printMessage("before 2");
    const long long mark = console.text().appendedLines();
    EXPECT_EQ(mark, 2);
    EXPECT_TRUE(console.text().linesSince(mark).isEmpty());
    printMessage("run 1");
    printMessage("run 2");
    printMessage("run 3");
    EXPECT_EQ(plain(console.text().linesSince(mark)), "run 1\nrun 2\nrun 3");
    for (int i = 4; i <= 6; ++i)
        printMessage("run %d", i);
    // More than the console keeps: what it keeps.
    EXPECT_EQ(plain(console.text().linesSince(mark)), "run 3\nrun 4\nrun 5\nrun 6");
    console.clear();
    printMessage("after clear");
    EXPECT_EQ(plain(console.text().linesSince(mark)), "after clear");
}

TEST(Console, IsTheLogSinkOnlyWhileItExists)
{
    for (int round = 0; round < 2; ++round) {
        auto console = std::make_unique<DockTextEdit>();
        g_consoleDock = console.get();
        EXPECT_EQ(&logSink(), console.get());
        printMessage("round %d", round);
        EXPECT_EQ(plain(console->toPlainText()), "round " + std::to_string(round));
        console.reset();
        EXPECT_EQ(g_consoleDock, nullptr);
        // Back on standard error: writing must not touch the destroyed console.
        printMessage("after round %d", round);
    }

    // A console that is not the sink leaves the sink alone when it goes.
    auto first = std::make_unique<DockTextEdit>();
    auto second = std::make_unique<DockTextEdit>();
    first.reset();
    EXPECT_EQ(&logSink(), second.get());
    second.reset();
    installLogSink(&log());
    printMessage("recorded");
    EXPECT_TRUE(log().contains("recorded"));
}

TEST(InformationPanel, PrintAppendsAtTheTopInTheColourInForce)
{
    DockSelectElement panel;
    QTextEdit* edit = panel.ui->textEdit;
    panel.print("Entity: %d\nLabel: %s", 3, "<b>A3");
    QColor normal = blockColor(edit->document()->firstBlock());
    panel.printColored(Qt::red, "red %s", "line");
    panel.print("after");
    panel.appendColored(Qt::blue, "blue");
    panel.appendLines(QColor(0, 128, 0), {"g1", "g2"});
    panel.append("plain");

    EXPECT_EQ(plain(edit->toPlainText()), "Entity: 3\nLabel: <b>A3\nred line\nafter\nblue\ng1\ng2\nplain");
    // The panel shows its top after every append.
    EXPECT_TRUE(edit->textCursor().atStart());

    struct Expect
    {
        const char* text;
        QColor color;
    };
    const Expect expected[] = {
        {"red line", Qt::red}, {"after", normal}, {"blue", Qt::blue},
        {"g1", QColor(0, 128, 0)}, {"g2", QColor(0, 128, 0)}, {"plain", normal},
    };
    for (const Expect& e : expected) {
        QTextBlock block = edit->document()->find(e.text).block();
        ASSERT_TRUE(block.isValid()) << e.text;
        EXPECT_EQ(blockColor(block), e.color) << e.text;
    }

    panel.appendSeparator();
    EXPECT_TRUE(edit->textCursor().atStart());
    EXPECT_NE(edit->toHtml().indexOf("<hr"), -1);
    panel.clear();
    EXPECT_TRUE(edit->toPlainText().isEmpty());
}

TEST(InformationPanel, PrintfStyleTextIsCutAt1023Characters)
{
    DockSelectElement panel;
    const std::string longText(2000, 'x');
    panel.print("%s", longText.c_str());
    EXPECT_EQ(panel.ui->textEdit->toPlainText().size(), 1023);
    panel.printColored(Qt::red, "%s", longText.c_str());
    EXPECT_EQ(panel.ui->textEdit->document()->lastBlock().text().size(), 1023);

    panel.setTextPrintf("%s", longText.c_str());
    EXPECT_EQ(plain(panel.ui->textEdit->toPlainText()), std::string(1023, 'x'));
    // Never inside a character: one that would pass the cut goes whole, however many of its
    // bytes come before it; one that ends at the cut stays.
    const struct
    {
        int letters;
        const char* character;
        bool kept;
    } cuts[] = {
        {1022, "\xC3\xA9", false},         {1021, "\xC3\xA9", true},
        {1022, "\xE2\x82\xAC", false},     {1021, "\xE2\x82\xAC", false},
        {1020, "\xE2\x82\xAC", true},      {1022, "\xF0\x9F\x98\x80", false},
        {1021, "\xF0\x9F\x98\x80", false}, {1020, "\xF0\x9F\x98\x80", false},
        {1019, "\xF0\x9F\x98\x80", true},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(std::to_string(c.letters) + " letters, then " + std::to_string(std::strlen(c.character)) +
                     " bytes");
        const std::string letters(size_t(c.letters), 'x');
        const std::string expected = letters + (c.kept ? c.character : "");
        panel.setTextPrintf("%s%s", letters.c_str(), c.character);
        EXPECT_EQ(plain(panel.ui->textEdit->toPlainText()), expected);
        panel.print("%s%s", letters.c_str(), c.character);
        EXPECT_EQ(plain(panel.ui->textEdit->document()->lastBlock().text()), expected);
    }
    panel.setTextPrintf("short %d", 1);
    EXPECT_EQ(plain(panel.ui->textEdit->toPlainText()), "short 1");
}

TEST(InformationPanel, SavesItsTextLikeTheConsole)
{
    DockSelectElement panel;
    panel.print("Relationship:%d", 4);
    panel.print("label:%s", "P4");
    writeFile("info.txt", std::string(300, 'q'));
    ASSERT_TRUE(panel.saveToFile("info.txt"));
    EXPECT_EQ(readFile("info.txt"), "Relationship:4\nlabel:P4");
    EXPECT_TRUE(log().contains("finished saving"));

    log().clear();
    EXPECT_FALSE(panel.saveToFile(""));
    EXPECT_TRUE(log().lines.empty());
    EXPECT_FALSE(panel.saveToFile("no-such-folder/info.txt"));
    EXPECT_TRUE(log().contains("[ERROR!]fail to save console to no-such-folder/info.txt: ")) << log().dump();
}

// The panel's lines, as its document holds them.
QStringList shownLines(DockSelectElement& panel)
{
    QStringList lines;
    for (QTextBlock b = panel.ui->textEdit->document()->firstBlock(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

// Each line is cut after 1023 bytes at a character's start, wherever it comes from: the
// element's own label, a neighbour's, an attribute, a line of a label that breaks lines.
TEST(InformationPanel, EveryLineIsCutAt1023BytesAtACharactersStart)
{
    auto data = kova::test::makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}});
    const std::string labels[] = {
        std::string(2000000, 'x'),
        // "Label: " takes 7 bytes: the cut falls inside the 'é' after 1015 letters.
        std::string(1015, 'a') + "\xC3\xA9" + "tail",
        // Inside a three-byte character, one or two of its bytes before the cut, and inside a
        // four-byte one, one to three of its bytes before it.
        std::string(1015, 'b') + "\xE2\x82\xAC" "tail",
        std::string(1014, 'b') + "\xE2\x82\xAC" "tail",
        std::string(1015, 'c') + "\xF0\x9F\x98\x80" "tail",
        std::string(1014, 'c') + "\xF0\x9F\x98\x80" "tail",
        std::string(1013, 'c') + "\xF0\x9F\x98\x80" "tail",
        // The same on a label's second line, which no "Label: " comes before.
        "two\n" + std::string(1022, 'd') + "\xE2\x82\xAC" "tail",
        "two\n" + std::string(1021, 'd') + "\xE2\x82\xAC" "tail",
        "two\n" + std::string(1022, 'd') + "\xF0\x9F\x98\x80" "tail",
        "two\n" + std::string(1021, 'd') + "\xF0\x9F\x98\x80" "tail",
        "two\n" + std::string(1020, 'd') + "\xF0\x9F\x98\x80" "tail",
        // Lines of a label are cut each, the short ones kept whole.
        "short\n" + std::string(3000, 'y') + "\r\n" + std::string(1100, 'z') + "\xE2\x80\xA9" "end",
        std::string(1100, 'f') + "\xEF\xB7\x90" + std::string(1100, 'g'),
        std::string(1023 - 7, 'e'),
    };
    for (const std::string& label : labels) {
        SCOPED_TRACE(label.substr(0, 20) + "... (" + std::to_string(label.size()) + " bytes)");
        data->entityList[0]->label = label;
        data->entityList[1]->attributes = {label};
        const std::vector<Entity*> entities = {data->entityList[0], data->entityList[1]};
        DockSelectElement panel;
        panel.showInfo(selectionInfoText(entities, {}, data.get(), panel.infoBound()));
        const QStringList expected = kova::test::selectionLines(entities, {}, *data);
        EXPECT_EQ(kova::test::firstDifference(shownLines(panel), expected), "");
        for (const QString& line : shownLines(panel))
            EXPECT_LE(line.toUtf8().size(), 1023);
    }
}

// Past its bound the panel shows the whole text's first lines, then one grey line saying how
// many it left out, within the bound with that line: blocks whole while they fit, the first
// block's whole lines when not even it does, nothing after a block left out. Each row: the
// selection, and from its reference's block ends, the bound and how many lines are shown.
TEST(InformationPanel, ShowsTheFirstLinesWithinItsBoundAndCountsTheRest)
{
    auto data = kova::test::makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}, {3, 0, 0}},
                                     {{0, 1}, {1, 2}, {0, 1, 2}, {3}});
    data->entityList[0]->label = "two\nlines";
    data->entityList[1]->label = "cr\r\nlf\rpara\xE2\x80\xA9";
    data->entityList[2]->label = "frame\xEF\xB7\x90mark";
    data->entityList[2]->attributes = {"x\ry"};
    data->entityList[3]->label = std::string(1500, 'l');
    data->entityList[4]->label = "";
    for (int i = 0; i < 600; ++i)
        data->entityList[4]->label += "\xC3\xA9";
    data->relationshipList[1]->label = "P1\n";
    data->refreshRelationships();
    const auto entities = [&](std::vector<int> indices) {
        std::vector<Entity*> out;
        for (int i : indices)
            out.push_back(data->entityList[size_t(i)]);
        return out;
    };
    const std::vector<Entity*> firstFour = entities({0, 1, 2, 3});
    const std::vector<Relationship*> all = data->relationshipList;

    // The reference and where its blocks end, in lines and in characters (UTF-8 bytes and an
    // end each).
    struct Reference
    {
        QStringList lines;
        std::vector<int> ends;
        std::vector<long long> characters;
    };
    const auto referenceOf = [&](const std::vector<Entity*>& e, const std::vector<Relationship*>& r) {
        Reference ref;
        long long characters = 0;
        const auto add = [&](const QStringList& block) {
            for (const QString& line : block)
                characters += line.toUtf8().size() + 1;
            ref.lines << block;
            ref.ends.push_back(ref.lines.size());
            ref.characters.push_back(characters);
        };
        for (const Entity* x : e)
            add(kova::test::entityBlock(*x, *data));
        for (const Relationship* x : r)
            add(kova::test::relationshipBlock(*x, *data));
        return ref;
    };
    struct Bound
    {
        int lines;
        long long characters;
        int shown;
    };
    constexpr int kMany = 1000000;
    struct Case
    {
        const char* name;
        std::vector<Entity*> entities;
        std::vector<Relationship*> relationships;
        std::function<Bound(const Reference&)> bound;
    };
    const Case cases[] = {
        {"everything, to the line", firstFour, all,
         [](const Reference& r) { return Bound{r.lines.size(), kMany, r.lines.size()}; }},
        {"everything, to the character", firstFour, all,
         [](const Reference& r) { return Bound{kMany, r.characters.back(), r.lines.size()}; }},
        {"one line below", firstFour, all,
         [](const Reference& r) { return Bound{r.lines.size() - 1, kMany, r.ends[r.ends.size() - 2]}; }},
        {"one character below", firstFour, all,
         [](const Reference& r) { return Bound{kMany, r.characters.back() - 1, r.ends[r.ends.size() - 2]}; }},
        {"a block's end leaves no line for the count", firstFour, all,
         [](const Reference& r) { return Bound{r.ends[1], kMany, r.ends[0]}; }},
        {"a block's end and the count's line", firstFour, all,
         [](const Reference& r) { return Bound{r.ends[1] + 1, kMany, r.ends[1]}; }},
        {"a block's end in characters", firstFour, all,
         [](const Reference& r) { return Bound{kMany, r.characters[2], r.ends[2]}; }},
        {"the first block one line over", firstFour, all,
         [](const Reference& r) { return Bound{r.ends[0] - 1, kMany, r.ends[0] - 2}; }},
        {"the first block's rule one character over", firstFour, all,
         [](const Reference& r) { return Bound{kMany, r.characters[0] - 1, r.ends[0] - 1}; }},
        // "Entity: 4" and its end take 10: the bound falls inside an 'é' of the label's line.
        {"inside a line of two-byte characters", entities({4}), {},
         [](const Reference&) { return Bound{kMany, 10 + 7 + 2 * 100 + 1, 1}; }},
        {"the first block cut to its first line", entities({4, 0}), {},
         [](const Reference&) { return Bound{2, kMany, 1}; }},
        // Entity 3's long label: entity 1's block would fit after it, but is left out too.
        {"a small block after a left-out one", entities({0, 3, 1}), {},
         [](const Reference& r) {
             return Bound{kMany, r.characters[0] + (r.characters[2] - r.characters[1]) + 5, r.ends[0]};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference ref = referenceOf(c.entities, c.relationships);
        const Bound b = c.bound(ref);
        DockSelectElement panel;
        panel.setBound(b.lines, b.characters);
        panel.showInfo(selectionInfoText(c.entities, c.relationships, data.get(), panel.infoBound()));
        QTextEdit* edit = panel.ui->textEdit;
        QStringList expected = ref.lines.mid(0, b.shown);
        const int leftOut = ref.lines.size() - b.shown;
        if (leftOut > 0)
            expected << leftOutText(leftOut);
        EXPECT_EQ(kova::test::firstDifference(shownLines(panel), expected), "");
        EXPECT_LE(edit->document()->blockCount(), b.lines);
        EXPECT_TRUE(edit->textCursor().atStart());
        if (leftOut > 0) {
            EXPECT_EQ(blockColor(edit->document()->lastBlock()), DockSelectElement::kLeftOutColor);
        }

        writeFile("panel.txt", std::string(9000, 'z'));
        ASSERT_TRUE(panel.saveToFile("panel.txt"));
        EXPECT_EQ(readFile("panel.txt"), plain(edit->toPlainText()));
    }

    // Elements added or removed past the bound change the last line alone, in the document
    // the panel shows (its text cannot tell): the panel ends as written afresh, also when lines
    // stop or start being left out. A text written afresh frees the document it replaces.
    const Reference ref = referenceOf(firstFour, all);
    const auto firstOf = [&](DockSelectElement& panel, size_t n) {
        const std::vector<Entity*> e(firstFour.begin(), firstFour.begin() + std::min<size_t>(n, 4));
        const std::vector<Relationship*> r(all.begin(), all.begin() + (n > 4 ? n - 4 : 0));
        panel.showInfo(selectionInfoText(e, r, data.get(), panel.infoBound()));
    };
    DockSelectElement clicked;
    clicked.setBound(ref.ends[1] + 1, kMany);
    const struct
    {
        size_t selected;
        bool countOnly;
    } clicks[] = {{2, false}, {3, true}, {5, true}, {4, true}, {2, false}, {1, false}, {3, false}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.selected);
        const QPointer<QTextDocument> before = clicked.ui->textEdit->document();
        firstOf(clicked, click.selected);
        QTextDocument* after = clicked.ui->textEdit->document();
        if (click.countOnly) {
            EXPECT_EQ(after, before.data());
        } else {
            EXPECT_TRUE(before.isNull()) << "the replaced document is freed";
            EXPECT_NE(after, nullptr);
        }
        DockSelectElement fresh;
        fresh.setBound(ref.ends[1] + 1, kMany);
        firstOf(fresh, click.selected);
        EXPECT_EQ(plain(clicked.ui->textEdit->toHtml()), plain(fresh.ui->textEdit->toHtml()));
        EXPECT_TRUE(clicked.ui->textEdit->textCursor().atStart());
    }

    // One line left out is said so; the program's panel keeps its bound.
    EXPECT_EQ(plain(leftOutText(1)), "1 more line left out");
    DockSelectElement program;
    EXPECT_EQ(program.infoBound().lines, 10000);
    EXPECT_EQ(program.infoBound().characters, 2000000);
}

// Scrolled to the end of a long text, a click past the bound changes only the count: the view
// goes back to the top, as after any other change of the selection.
TEST(InformationPanel, AChangedCountShowsTheTopAgain)
{
    std::vector<Point3> points;
    for (int i = 0; i < 60; ++i)
        points.push_back({double(i), 0, 0});
    auto data = kova::test::makeData(points);
    DockSelectElement panel;
    panel.resize(300, 200);
    panel.show();
    panel.setBound(600, 1000000);
    QTextEdit* edit = panel.ui->textEdit;
    std::vector<Entity*> selected(data->entityList.begin(), data->entityList.begin() + 50);
    panel.showInfo(selectionInfoText(selected, {}, data.get(), panel.infoBound()));
    QApplication::processEvents();
    const QString before = edit->document()->lastBlock().text();
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    selected.push_back(data->entityList[55]);
    panel.showInfo(selectionInfoText(selected, {}, data.get(), panel.infoBound()));
    QApplication::processEvents();
    EXPECT_NE(edit->document()->lastBlock().text(), before);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(edit->textCursor().atStart());
}

TEST(InformationPanel, FormHoldsTheSelectionControls)
{
    DockSelectElement panel;
    EXPECT_EQ(panel.objectName(), "DockSelectElement");
    EXPECT_EQ(panel.windowTitle(), "DockSelectElement");
    EXPECT_TRUE(panel.ui->textEdit->isReadOnly());
    EXPECT_EQ(panel.ui->groupBox_Select->title(), "Select Elements");
    EXPECT_TRUE(panel.ui->radioButton_indices->isChecked());
    EXPECT_FALSE(panel.ui->radioButton_Lables->isChecked());
    EXPECT_EQ(panel.ui->radioButton_Lables->text(), "Labels");
    EXPECT_EQ(panel.ui->radioButton_indices->text(), "Indices");
    EXPECT_EQ(panel.ui->pushButton_SelectEntities->text(), "Select En");
    EXPECT_EQ(panel.ui->pushButton_SelectRelationships->text(), "Select Re");
    EXPECT_EQ(panel.ui->pushButton_HighlightSelectedElements->text(), "HighLight");

    DockTextEdit console;
    EXPECT_EQ(console.objectName(), "DockTextEdit");
    EXPECT_TRUE(console.ui->textEdit->isReadOnly());
}
