// The data file commands of the main window: open into either view, failed reads, CSV import,
// save and re-read, the save dialog's proposal, the dual data and the open folder.

#include "FailingAllocation.h"
#include "HeapTrims.h"
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "io/CSVGraph.h"
#include "io/ERDataFile.h"
#include "ui/DockTextEdit.h"
#include "ui/FileCommands.h"
#include "ui/MainWindow.h"
#include "ui/DockControl.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using kova::test::writeFile;

namespace {

// Two polygons sharing the side between entities 2 and 3, written as a header, one comment line
// that opening echoes to the console, a line of 5 entities and 2 relationships, entity lines of
// index, label, x and y, and relationship lines of index, red, green, blue, label, cardinality and
// member indices.
const char* const kSquareAndTriangle = "Kova Relationship Data 2D\n"
                                       "Comma Delimiter\n"
                                       "Relationship Colors Saved\n"
                                       "#two polygons sharing a side\n"
                                       "5,2\n"
                                       "0,a,0.0,0.0\n"
                                       "1,b,1.0,0.0\n"
                                       "2,c,1.0,1.0\n"
                                       "3,d,0.0,1.0\n"
                                       "4,e,0.5,1.8\n"
                                       "0,128,177,211,square,4,0,1,2,3\n"
                                       "1,251,128,114,triangle,3,3,2,4\n";

// Three entities joined pairwise by relationships of cardinality 2 in one shared colour; the tests
// open it both as dual data (3 relationships) and as a replacement prime.
const char* const kThreeDigons = "Kova Relationship Data 2D\n"
                                 "Comma Delimiter\n"
                                 "Relationship Colors Saved\n"
                                 "3,3\n"
                                 "0,x,0.0,0.0\n"
                                 "1,y,2.0,0.0\n"
                                 "2,z,1.0,2.0\n"
                                 "0,10,20,30,xy,2,0,1\n"
                                 "1,10,20,30,yz,2,1,2\n"
                                 "2,10,20,30,zx,2,2,0\n";

// mkpath also makes missing parents and succeeds when the folder exists, so every test can write
// into the shared files folder; the returned string is used as the path to open.
std::string scratchFile(const std::string& name, const std::string& contents)
{
    QDir().mkpath(QString::fromStdString(kova::test::scratchRoot() + "/files"));
    return writeFile(kova::test::scratchRoot() + "/files/" + name, contents);
}

QString console()
{
    // Without a console dock the text reads as empty, so console checks fail instead of
    // dereferencing null.
    return g_consoleDock ? g_consoleDock->toPlainText() : QString();
}

// Matches a substring of everything logged so far, so an earlier message in the same test still
// counts unless the dock was cleared first.
bool consoleHas(const std::string& fragment)
{
    return console().contains(QString::fromStdString(fragment));
}

// Records the folder or proposed name each file dialog starts at.
class RecordingPrompt : public kova::test::ScriptedPrompt
{
public:
    // Records the starting name before delegating, so the answer still comes from the scripted
    // queue; for saves this is the proposed file name.
    std::optional<QString> saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) override
    {
        startedAt.push_back(dir.toStdString());
        return ScriptedPrompt::saveFileName(parent, caption, dir, filter);
    }
    std::optional<QString> openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) override
    {
        startedAt.push_back(dir.toStdString());
        return ScriptedPrompt::openFileName(parent, caption, dir, filter);
    }
    // One entry per dialog shown, in call order, including dialogs whose answer was a cancel.
    std::vector<std::string> startedAt;
};

// Declared after the prompt it installs, so it is destroyed first and puts the shared scripted
// prompt back before the recorder goes away, leaving no dangling prompt for later tests.
struct PromptScope
{
    explicit PromptScope(Prompt* p) { installPrompt(p); }
    ~PromptScope() { installPrompt(&kova::test::prompt()); }
};

} // namespace

TEST(FileCommands, OpenIntoThePrimeUpdatesTheCountsAndIntoTheDualDoesNot)
{
    MainWindow w;
    // A name with two dots shows that only the last extension is dropped: "a.b.er" becomes the
    // file name "a.b".
    const std::string prime = scratchFile("a.b.er", kSquareAndTriangle);
    const std::string dual = scratchFile("digons.er", kThreeDigons);

    // Queues the path that the next file dialog returns.
    kova::test::prompt().answer(QString::fromStdString(prime));
    w.on_actionOpen_Kova_Data_triggered();
    ASSERT_EQ(w.primeERdata->entityCount(), 5);
    EXPECT_EQ(w.primeVis->erData, w.primeERdata);
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 5, #RE: 2");
    EXPECT_EQ(currentFileName, "a.b");
    EXPECT_EQ(w.windowTitle(), "Kova Visualization File: a.b");
    // Opening remembers the folder of the chosen file for the next dialog.
    EXPECT_EQ(lastOpenDir, kova::test::scratchRoot() + "/files");
    EXPECT_TRUE(consoleHas("[Prime Vis] Number of entities is: 5"));
    EXPECT_TRUE(consoleHas("#two polygons sharing a side"));

    // Kept so the test can show that opening into the dual leaves the prime set and its counts
    // label untouched.
    ERData* primeBefore = w.primeERdata;
    kova::test::prompt().answer(QString::fromStdString(dual));
    w.on_actionOpen_Dual_Kova_Data_triggered();
    ASSERT_EQ(w.dualERdata->entityCount(), 3);
    EXPECT_EQ(w.dualVis->erData, w.dualERdata);
    EXPECT_EQ(w.primeERdata, primeBefore);
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 5, #RE: 2");
    EXPECT_TRUE(consoleHas("[Dual Vis] Number of relationships is: 3"));
}

TEST(FileCommands, AFailedReadChangesNothing)
{
    MainWindow w;
    const std::string good = scratchFile("good.er", kSquareAndTriangle);
    ASSERT_TRUE(w.OpenERFile(good, w.primeVis));
    ERData* before = w.primeERdata;
    // A selection is set because a successful replacement clears it, so a surviving selection
    // shows that nothing was replaced.
    w.primeVis->selectedEntityList = {before->entityList[1]};
    before->entityList[1]->selected = true;

    // One file that exists but does not parse and one path that does not exist.
    for (const std::string& bad : {scratchFile("broken.er", "not a data file\n"),
                                   kova::test::scratchRoot() + "/files/missing.er"}) {
        kova::test::prompt().answer(QString::fromStdString(bad));
        w.on_actionOpen_Kova_Data_triggered();
        EXPECT_EQ(w.primeERdata, before) << bad;
        EXPECT_EQ(w.primeVis->erData, before) << bad;
        EXPECT_EQ(currentFileName, "good") << bad;
        EXPECT_EQ(w.windowTitle(), "Kova Visualization File: good") << bad;
        EXPECT_EQ(w.primeVis->selectedEntityList.size(), 1u) << bad;
    }
}

TEST(FileCommands, PathsArePrintedAsText)
{
    MainWindow w;
    // The printf conversions in the name must appear verbatim in both the console and the title.
    const std::string odd = scratchFile("%s%n.er", kSquareAndTriangle);
    ASSERT_TRUE(w.OpenERFile(odd, w.primeVis));
    EXPECT_TRUE(consoleHas(odd));
    EXPECT_EQ(w.windowTitle(), "Kova Visualization File: %s%n");
}

TEST(FileCommands, SaveThenReadGivesTheSameDataAndFailuresSaySo)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenERFile(scratchFile("square.er", kSquareAndTriangle), w.primeVis));
    // Moves one entity to fractional coordinates so the re-read checks that decimals survive the
    // save.
    w.primeERdata->entityList[2]->setLocXYZ(3.25, -1.5, 0.0);
    const std::string target = kova::test::scratchRoot() + "/files/saved.er";
    kova::test::prompt().answer(QString::fromStdString(target));
    w.on_actionSave_Kova_Data_triggered();
    EXPECT_TRUE(consoleHas("save to " + target));
    // Every z is zero here, so no z-coordinate warning is expected.
    EXPECT_FALSE(consoleHas("z coordinates"));

    // The test owns the re-read set; a null result stops the test before any element is compared.
    std::unique_ptr<ERData> back(readERDataFile(target));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->entityCount(), w.primeERdata->entityCount());
    ASSERT_EQ(back->relationshipCount(), w.primeERdata->relationshipCount());
    for (int i = 0; i < back->entityCount(); ++i) {
        EXPECT_EQ(back->entityList[i]->getLabel(), w.primeERdata->entityList[i]->getLabel());
        EXPECT_DOUBLE_EQ(back->entityList[i]->x, w.primeERdata->entityList[i]->x);
        EXPECT_DOUBLE_EQ(back->entityList[i]->y, w.primeERdata->entityList[i]->y);
    }
    for (int j = 0; j < back->relationshipCount(); ++j)
        EXPECT_EQ(back->relationshipList[j]->getCardinality(), w.primeERdata->relationshipList[j]->getCardinality());

    // A folder that does not exist: a red line, and no claim of success.
    g_consoleDock->clear();
    // A nonzero z makes the next save warn about z coordinates, exactly once, even though that
    // save then fails.
    w.primeERdata->entityList[0]->setZ(2.0);
    kova::test::prompt().answer(QString::fromStdString(kova::test::scratchRoot() + "/no/such/folder/x.er"));
    w.on_actionSave_Kova_Data_triggered();
    EXPECT_TRUE(consoleHas("fail to write the data"));
    EXPECT_FALSE(consoleHas("save to"));
    EXPECT_EQ(console().count("z coordinates"), 1);
}

TEST(FileCommands, TheSaveDialogProposesOnlyTheNameOfTheDataShown)
{
    MainWindow w;
    w.show();
    RecordingPrompt recorder;
    PromptScope scope(&recorder);
    ASSERT_TRUE(w.OpenERFile(scratchFile("house.er", kSquareAndTriangle), w.primeVis));
    // Read after opening, because opening sets the folder the save dialog starts in.
    const std::string folder = lastOpenDir;

    w.on_actionSave_Kova_Data_triggered(); // cancelled
    w.createDualERdata();
    w.on_actionSave_Dual_Kova_Data_triggered();
    w.dockControl->findChild<QRadioButton*>("radioButton_DualVisWidget")->setChecked(true);
    ASSERT_EQ(w.focusedVis, w.dualVis);
    w.on_actionSave_Kova_Data_triggered();
    // After clearing all data the old name belongs to nothing shown.
    w.dockControl->findChild<QRadioButton*>("radioButton_PrimeVisWidget")->setChecked(true);
    // Queues true for the prompt raised by the clear command.
    recorder.answer(true);
    w.on_actionClear_all_data_triggered();
    ASSERT_EQ(w.primeERdata->entityCount(), 0);
    w.on_actionSave_Kova_Data_triggered();

    // Prime save, dual save, save with the dual view focused, and the save after the clear, which
    // proposes only the folder.
    const std::vector<std::string> expected = {folder + "/house.er", folder + "/house_dual.er",
                                               folder + "/house_dual.er", folder + "/"};
    EXPECT_EQ(recorder.startedAt, expected);
}

TEST(FileCommands, ProposedSaveNames)
{
    struct Case
    {
        std::string name;
        // Selects the suffix: none for the opened data, "_dual" for its dual, and no file name at
        // all for anything else.
        SaveNameCase which;
        std::string expected;
    };
    // For example, "a.b" with DualOfOpened gives "dir/" + "a.b" + "_dual" + ".er"; an empty name
    // proposes just the folder even for opened data.
    const Case cases[] = {
        {"a.b", SaveNameCase::OpenedData, "dir/a.b.er"},
        {"a.b", SaveNameCase::DualOfOpened, "dir/a.b_dual.er"},
        {"a.b", SaveNameCase::Other, "dir/"},
        {"", SaveNameCase::OpenedData, "dir/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposedSaveName("dir", c.name, c.which), c.expected) << c.name;
}

TEST(FileCommands, SetOpenDirTakesTheFolderPart)
{
    MainWindow w;
    const std::string root = kova::test::scratchRoot();
    QDir().mkpath(QString::fromStdString(root + "/chosen"));
    // A file path gives its folder, a folder path gives its parent, and the empty path expects
    // root, the value the case before it left.
    const std::pair<std::string, std::string> cases[] = {
        {root + "/chosen/file.er", root + "/chosen"},
        {root + "/chosen", root},
        {"", root},
    };
    for (const auto& [path, expected] : cases) {
        w.setOpenDir(QString::fromStdString(path));
        EXPECT_EQ(lastOpenDir, expected) << path;
        EXPECT_EQ(w.getOpenDir().toStdString(), expected) << path;
    }
}

TEST(FileCommands, CreatingTheDualTwiceBuildsItAfreshWithTheDefaultPalette)
{
    MainWindow w;
    w.show();
    w.createDualERdata();
    // With no prime data the command only reports this and leaves an empty dual set.
    EXPECT_TRUE(consoleHas("No data to process"));
    EXPECT_EQ(w.dualERdata->entityCount(), 0);

    ASSERT_TRUE(w.OpenERFile(scratchFile("square.er", kSquareAndTriangle), w.primeVis));
    for (int round = 0; round < 2; ++round) {
        // The entry is spoiled before each round, so the check below shows that every creation
        // restores all eleven entries from colorBrewerQ10_2.
        polygonPalette[0] = ColorRGBA{1, 2, 3, 4};
        w.createDualERdata();
        ASSERT_TRUE(w.dualERdata);
        EXPECT_EQ(w.dualVis->erData, w.dualERdata);
        EXPECT_EQ(w.dualERdata->entityCount(), 2);
        // The dual swaps the counts: the 2 prime relationships become 2 entities and the 5 prime
        // entities become 5 relationships.
        EXPECT_EQ(w.dualERdata->relationshipCount(), 5);
        EXPECT_EQ(w.primeERdata->dualData, w.dualERdata);
        for (int k = 0; k < 11; ++k) {
            EXPECT_EQ(polygonPalette[k].r, colorBrewerQ10_2[k].r);
            EXPECT_EQ(polygonPalette[k].a, colorBrewerQ10_2[k].a);
        }
        // The two sets show one colour per element pair: each prime entity that of its dual
        // relationship (opaque), each prime relationship that of its dual entity (alpha 0.5).
        for (const Entity* e : w.primeERdata->entityList) {
            const ColorRGBA mine = e->getColor(), dual = e->getDualElement()->getColor();
            EXPECT_EQ(mine.r, dual.r);
            EXPECT_EQ(mine.g, dual.g);
            EXPECT_EQ(mine.b, dual.b);
            EXPECT_EQ(mine.a, 1.0);
        }
        for (const Relationship* r : w.primeERdata->relationshipList) {
            const ColorRGBA mine = r->getColor(), dual = r->getDualElement()->getColor();
            EXPECT_EQ(mine.r, dual.r);
            EXPECT_EQ(mine.g, dual.g);
            EXPECT_EQ(mine.b, dual.b);
            EXPECT_EQ(mine.a, 0.5);
        }
    }
    EXPECT_TRUE(w.dualVisVisible());
    EXPECT_TRUE(w.ui->actionAuto_Select_Elements_in_Other_Vis->isChecked());
    EXPECT_TRUE(consoleHas("Dual Data created"));
}

TEST(FileCommands, ReplacingADataSetLeavesNothingPointingIntoIt)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenERFile(scratchFile("square.er", kSquareAndTriangle), w.primeVis));
    w.createDualERdata();
    ERData* dual = w.dualERdata;
    w.primeVis->selectedEntityList = {w.primeERdata->entityList[0]};
    w.dualVis->selectedEntityList = {dual->entityList[0]};
    w.dualVis->selectedRelationshipList = {dual->relationshipList[0]};
    // A fixed list that names entities the set does not have.
    dual->fixedVariables = {0, 1, 40, 41};

    // The old dual object is read after this call, so the test expects the replacement to keep it
    // allocated while cutting its links to the freed prime, its selections and its fixed list.
    ASSERT_TRUE(w.OpenERFile(scratchFile("digons.er", kThreeDigons), w.primeVis));
    EXPECT_TRUE(w.primeVis->selectedEntityList.empty());
    EXPECT_TRUE(w.dualVis->selectedEntityList.empty());
    EXPECT_TRUE(w.dualVis->selectedRelationshipList.empty());
    EXPECT_EQ(dual->dualData, nullptr);
    for (Entity* e : dual->entityList)
        EXPECT_EQ(e->getDualElement(), nullptr);
    for (Relationship* r : dual->relationshipList)
        EXPECT_EQ(r->getDualElement(), nullptr);
    EXPECT_TRUE(dual->fixedVariables.empty());
}

TEST(FileCommands, CSVImportReplacesThePrimeOnlyWhenSomethingWasRead)
{
    MainWindow w;
    // One line of space-separated pairs gives entities a, b, c and d and four relationships.
    const std::string csv = scratchFile("pairs.csv", "a,b b,c c,a d,a\n");
    kova::test::prompt().answer(QString::fromStdString(csv));
    w.on_actionOpen_CSV_File_triggered();
    EXPECT_EQ(w.primeERdata->entityCount(), 4);
    EXPECT_EQ(w.primeERdata->relationshipCount(), 4);
    EXPECT_EQ(currentFileName, "pairs");
    EXPECT_EQ(w.windowTitle(), "Kova Relationship Visualization File:pairs");
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 4, #RE: 4");

    ERData* before = w.primeERdata;
    EXPECT_FALSE(w.load_csv_file(kova::test::scratchRoot() + "/files/none.csv"));
    EXPECT_EQ(w.primeERdata, before);
    EXPECT_EQ(currentFileName, "pairs");
    EXPECT_TRUE(consoleHas("error! CSV file: none.txt cannot be loaded"));
    // This is the count line from the earlier successful import; the failed load must not replace
    // it.
    EXPECT_TRUE(consoleHas("number of entities is: 4"));
}

// The graph of a long edge list is many small blocks, which the allocator would keep for the
// process: a refused edge list hands them back by trimming the heap once its graph is freed.
// Refused for its links, or for an over-long line at its end.
TEST(FileCommands, ARefusedEdgeListHandsTheMemoryOfItsGraphBack)
{
    std::string hub;
    // 2000 lines that each link hub to a new entity, so hub ends up in 2000 relationships and the
    // file has 2001 entities.
    for (int i = 0; i < 2000; ++i)
        hub += "hub,x" + std::to_string(i) + "\n";
    struct Case
    {
        const char* name;
        std::string text;
        std::function<void()> limit;
        const char* refusal;
    };
    const Case cases[] = {
        {"links", hub, [] { g_linkLimit = 100; },
         "cannot make a data set of the edge list: entity hub is in 2000 relationships"},
        {"long line", hub + std::string(60, 'y') + ",z\n", [] { g_lineLengthLimit = 40; },
         "line 2001 is longer than 40 bytes"},
    };
    MainWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile("hub.csv", c.text);
        // The blocks the graph takes, read within the limits.
        long graphBlocks = 0;
        {
            const long before = kova::test::liveAllocations();
            std::unique_ptr<Graph> graph(readCSVGraph(path));
            graphBlocks = kova::test::liveAllocations() - before;
        }
        // More than 4000 blocks makes the graph large enough that a missing trim after it is freed
        // is measurable.
        ASSERT_GT(graphBlocks, 4000);

        // The limit is lowered only after the measuring read, which must succeed.
        c.limit();
        ERData* shown = w.primeERdata;
        g_consoleDock->clear();
        const long before = kova::test::liveAllocations();
        kova::test::HeapTrims trims;
        EXPECT_FALSE(w.load_csv_file(path));
        // Restored before any ASSERT can return early, so a failure here cannot leave the lowered
        // limits in force for later tests.
        g_linkLimit = kDefaultLinkLimit;
        g_lineLengthLimit = kDefaultLineLengthLimit;
        EXPECT_TRUE(consoleHas(c.refusal)) << console().toStdString();
        EXPECT_EQ(w.primeERdata, shown);
        ASSERT_FALSE(trims.liveAtTrims().empty()) << "the heap was not trimmed";
        // If the last trim ran after the graph was freed, the live count it saw lies less than
        // half the graph above the starting count.
        EXPECT_LT(trims.liveAtTrims().back() - before, graphBlocks / 2)
            << "the last trim came before the graph was freed";
    }
}

TEST(FileCommands, ConnectedSubsetsGoToTheChosenFolder)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenERFile(scratchFile("square.er", kSquareAndTriangle), w.primeVis));
    const std::string folder = kova::test::scratchRoot() + "/subsets";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string before = lastOpenDir;
    kova::test::prompt().answer(QString::fromStdString(folder));
    w.on_actionOutputSubdata_triggered();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/sub_0.er")));
    // Choosing the output folder writes sub_0.er into it but leaves the remembered open folder
    // unchanged.
    EXPECT_EQ(lastOpenDir, before);
}
