// Running out of memory while the console is full: the console itself cannot take a line, a
// conversion fails, the console is saved and a view is painted. Nothing leaves the commands,
// the data stays as it was, and afterwards the window works as before. Edit commands that run
// out of memory leave consistent data and no selection of what went.

#include "DataFixtures.h"
#include "DataInvariants.h"
#include "FailingAllocation.h"
#include "GLTestSupport.h"
#include "PanelReference.h"
#include "TestSupport.h"

#include "bench/support/GeneratedData.h"
#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/PairSwap.h"
#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/ModifyElementDialog.h"
#include "ui/PanelText.h"
#include "ui_DockSelectElement.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

using kova::test::makeData;
using kova::test::occurrences;
using kova::test::readFile;
using kova::test::showsOnly;

namespace {

// The console when its memory has run out: every line it is given fails.
class FailingSink : public LogSink
{
public:
    void appendColored(const std::string&, const QColor&) override { throw std::bad_alloc(); }
};

// Everything a conversion could change in a data set.
std::string describe(const ERData& data)
{
    std::string out;
    for (const Entity* e : data.entityList)
        out += e->getLabel() + "@" + std::to_string(e->x) + "," + std::to_string(e->y) + "#" +
               std::to_string(e->neighbors.size()) + ";";
    out += "|";
    for (const Relationship* r : data.relationshipList) {
        out += r->getLabel() + ":";
        for (int i : r->getEntityIndices())
            out += std::to_string(i) + " ";
        out += "#" + std::to_string(r->adjacentRelationships.size()) + ";";
    }
    return out;
}

// What an attempt says: its console lines into the recording log, and those the log could not
// take onto standard error.
void listen()
{
    installLogSink(&kova::test::log());
    kova::test::log().clear();
    ::testing::internal::CaptureStderr();
}

// Both, and the console back.
std::string said()
{
    std::string text = ::testing::internal::GetCapturedStderr();
    for (const auto& line : kova::test::log().lines)
        text += line.text + "\n";
    installLogSink(g_consoleDock);
    return text;
}

} // namespace

TEST(OutOfMemory, WhileTheConsoleIsFullNothingEscapesAndTheDataStays)
{
    MainWindow w;
    w.setWindowState(Qt::WindowNoState);
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    // Two triangles of digons: two cliques.
    auto install = [&w] {
        auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 0}, {6, 5, 0}, {6, 6, 0}},
                             {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}});
        data->refreshRelationships();
        w.set_ERdata(data.release(), w.primeVis, true);
    };
    install();
    w.primeVis->fitViewToData(false);

    // A full console, far beyond its bound.
    g_consoleDock->clear();
    g_consoleDock->text().setBound(200, 100000);
    for (int i = 0; i < 1000; ++i)
        printMessage("Found one clique %d", i);
    const QString kept = g_consoleDock->toPlainText();
    ASSERT_TRUE(kept.startsWith("800 older lines dropped\nFound one clique 800\n")) << kept.left(80).toStdString();

    FailingSink failing;
    installLogSink(&failing);
    ::testing::internal::CaptureStderr();

    // A conversion failing at each of its allocations in turn: the data as it was every time,
    // but when the allocation was that of a console line, which went to standard error.
    const std::string before = describe(*w.primeERdata);
    std::vector<Entity*> all;
    bool done = false;
    long lostLines = 0;
    const long failures = kova::test::failEachAllocation(
        [&] {
            install();
            all = w.primeERdata->entityList;
        },
        [&] { done = w.primeERdata->createRelationshipsFromCliques(std::move(all)) > 0; },
        [&] {
            if (done) {
                ++lostLines;
                EXPECT_EQ(w.primeERdata->relationshipCount(), 8);
            } else {
                EXPECT_EQ(describe(*w.primeERdata), before);
            }
        });
    EXPECT_GT(failures - lostLines, 0);
    ASSERT_TRUE(done);
    ERData& prime = *w.primeERdata;
    EXPECT_EQ(prime.relationshipCount(), 8);
    const std::string converted = describe(prime);

    // Save Console writes what the console keeps.
    kova::test::prompt().answer(QString("console.txt"));
    w.on_actionSave_Console_triggered();

    // One paint with the driver out of memory: the frame is skipped.
    QImage frame;
    {
        // Qt's log has its own copy of a GL line.
        kova::test::QtMessageCapture qtLog;
        kova::test::InjectedGLErrors outOfMemory({GL_OUT_OF_MEMORY}, true);
        frame = w.primeVis->grabFramebuffer();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    installLogSink(g_consoleDock);

    // Every report reached standard error instead of the console.
    EXPECT_EQ(occurrences(err, "[ERROR!]cannot create relationships from cliques: not enough memory\n"),
              size_t(failures - lostLines))
        << err;
    EXPECT_NE(err.find("finished saving\n"), std::string::npos) << err;
    EXPECT_EQ(occurrences(err, "GL Error #1285(out of memory)"), 1u) << err;
    EXPECT_EQ(readFile("console.txt"), kept.toStdString());
    EXPECT_EQ(g_consoleDock->toPlainText(), kept);
    EXPECT_TRUE(showsOnly(frame, Qt::white));
    EXPECT_EQ(describe(prime), converted);

    // The window goes on: the console takes lines again, the view draws the data.
    printMessage("after");
    EXPECT_TRUE(g_consoleDock->toPlainText().endsWith("\nafter"));
    EXPECT_FALSE(showsOnly(w.primeVis->grabFramebuffer(), Qt::white));

    // The command itself with a console that fails: the conversion is not the printing's
    // victim, and the command goes through.
    installLogSink(&failing);
    ::testing::internal::CaptureStderr();
    prime.deleteRelationships({prime.relationshipList[6], prime.relationshipList[7]});
    EXPECT_NO_THROW(w.on_actionCreate_Relationships_From_Cliques_triggered());
    ::testing::internal::GetCapturedStderr();
    installLogSink(g_consoleDock);
    EXPECT_EQ(prime.relationshipCount(), 8);
}

// Create Dual Vis running out of memory at each of its allocations in turn: until the new dual
// replaces the old one, the old dual, its view, the links of the prime data and the palette
// are as they were, and everything the attempt made is freed; once it has replaced it, the new
// dual is whole and linked.
TEST(OutOfMemory, ADualThatCannotBeMadeLeavesTheOldOneAsItWas)
{
    // A console that keeps nothing, so that what the attempt leaves behind is only its own.
    class QuietSink : public LogSink
    {
    public:
        QuietSink() { lastLine.reserve(128); }
        void appendColored(const std::string& text, const QColor&) override
        {
            lastLine.clear();
            if (text.size() < lastLine.capacity())
                lastLine.assign(text);
        }
        std::string lastLine;
    };

    MainWindow w;
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    auto colours = [](const ERData& data) {
        std::string out;
        for (const Entity* e : data.entityList)
            out += std::to_string(e->color.r) + "," + std::to_string(e->color.a) + ";";
        for (const Relationship* r : data.relationshipList)
            out += std::to_string(r->color.r) + "," + std::to_string(r->color.a) + ";";
        return out;
    };
    struct Links
    {
        std::vector<const Element*> prime, dual;
        bool operator==(const Links& o) const { return prime == o.prime && dual == o.dual; }
    };
    auto links = [](const ERData& prime, const ERData& dual) {
        Links l;
        for (const Entity* e : prime.entityList)
            l.prime.push_back(e->getDualElement());
        for (const Relationship* r : prime.relationshipList)
            l.prime.push_back(r->getDualElement());
        for (const Entity* e : dual.entityList)
            l.dual.push_back(e->getDualElement());
        for (const Relationship* r : dual.relationshipList)
            l.dual.push_back(r->getDualElement());
        return l;
    };

    ERData* old = nullptr;
    std::string oldData, oldColours, primeColours;
    Links oldLinks;
    const ColorRGBA oddColour{1, 2, 3, 4};
    QuietSink quiet;
    long liveBefore = 0, liveAfter = 0;
    bool escaped = false;
    long replaced = 0, kept = 0;
    kova::test::failEachAllocation(
        [&] {
            installLogSink(g_consoleDock);
            // A dual of an earlier state of the prime data: one relationship more.
            auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                 {{0, 1, 2}, {2, 3}, {3}, {0, 1, 2, 3}, {1, 3}});
            data->refreshRelationships();
            w.set_ERdata(data.release(), w.primeVis, true);
            w.createDualERdata();
            ERData& prime = *w.primeERdata;
            prime.deleteRelationship(prime.relationshipList.back());
            prime.refreshRelationships();
            old = w.dualERdata;
            ASSERT_EQ(old->entityCount(), 5);
            w.dualVis->selectedEntityList = {old->entityList[1]};
            old->entityList[1]->setSelected(true);
            polygonPalette[0] = oddColour;
            for (Relationship* r : prime.relationshipList)
                r->color = oddColour;
            oldData = describe(*old);
            oldColours = colours(*old);
            primeColours = colours(prime);
            oldLinks = links(prime, *old);
            installLogSink(&quiet);
            quiet.lastLine.clear();
            escaped = false;
            liveBefore = kova::test::liveAllocations();
        },
        [&] {
            // Past the replacement the event loop's guard takes what escapes.
            try {
                w.createDualERdata();
            } catch (const std::bad_alloc&) {
                escaped = true;
            }
            liveAfter = kova::test::liveAllocations();
        },
        [&] {
            ERData& prime = *w.primeERdata;
            if (w.dualERdata == old) {
                ++kept;
                EXPECT_FALSE(escaped);
                EXPECT_EQ(quiet.lastLine, "[ERROR!]not enough memory to build the dual data");
                EXPECT_EQ(liveAfter, liveBefore);
                EXPECT_EQ(w.dualVis->erData, old);
                EXPECT_EQ(prime.dualData, old);
                EXPECT_EQ(old->dualData, &prime);
                EXPECT_TRUE(links(prime, *old) == oldLinks);
                EXPECT_EQ(describe(*old), oldData);
                EXPECT_EQ(colours(*old), oldColours);
                EXPECT_EQ(colours(prime), primeColours);
                EXPECT_EQ(w.dualVis->selectedEntityList, std::vector<Entity*>{old->entityList[1]});
                EXPECT_EQ(polygonPalette[0].b, oddColour.b);
            } else {
                ++replaced;
                ASSERT_NE(w.dualERdata, nullptr) << "the old dual went, and no new one came";
                ERData& dual = *w.dualERdata;
                EXPECT_EQ(w.dualVis->erData, &dual);
                EXPECT_EQ(dual.entityCount(), 4);
                EXPECT_EQ(dual.relationshipCount(), 4);
                EXPECT_EQ(prime.dualData, &dual);
                EXPECT_EQ(dual.dualData, &prime);
                for (size_t i = 0; i < prime.entityList.size(); ++i)
                    EXPECT_EQ(prime.entityList[i]->getDualElement(), dual.relationshipList[i]);
                for (size_t j = 0; j < prime.relationshipList.size(); ++j)
                    EXPECT_EQ(prime.relationshipList[j]->getDualElement(), dual.entityList[j]);
                EXPECT_TRUE(w.dualVis->selectedEntityList.empty());
            }
        });
    installLogSink(g_consoleDock);
    EXPECT_GT(kept, 10);
    EXPECT_GT(replaced, 0);
    EXPECT_NE(w.dualERdata, old);
    EXPECT_EQ(w.dualERdata->entityCount(), 4);
}

// Every edit command running out of memory at each of its allocations in turn: nothing reaches
// the event loop, one line says so, the prime data and its dual stay consistent, and no view
// keeps an element that went. Where the data operation says it cannot do the edit, both sets
// are as they were; where only a console line was lost, the command did all it does.
TEST(OutOfMemory, EditCommandsLeaveConsistentDataAndNoFreedSelection)
{
    MainWindow w;
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    struct Case
    {
        const char* name;
        // Selects and answers what the command asks, on fresh data.
        std::function<void(ERData&)> prepare;
        void (MainWindow::*command)();
        // The command is one data operation: when that cannot be done, nothing changes.
        bool oneOperation = true;
        // Whether it allocates at all (renumbering labels of a few characters does not).
        bool needsMemory = true;
    };
    // Selected entities and relationships, and entities picked inside the selected relationship.
    auto select = [&w](std::vector<int> entities, std::vector<int> relationships, std::vector<int> picked = {}) {
        ERData& d = *w.primeERdata;
        for (int i : entities) {
            d.entityList.at(size_t(i))->setSelected(true);
            w.primeVis->selectedEntityList.push_back(d.entityList.at(size_t(i)));
        }
        for (int i : relationships) {
            d.relationshipList.at(size_t(i))->setSelected(true);
            w.primeVis->selectedRelationshipList.push_back(d.relationshipList.at(size_t(i)));
        }
        for (int i : picked) {
            d.entityList.at(size_t(i))->setSubSelected(true);
            w.primeVis->subSelectedEntityList.push_back(d.entityList.at(size_t(i)));
        }
    };
    auto answer = [](kova::test::ScriptedPrompt::Answer a) { kova::test::prompt().answer(std::move(a)); };
    auto nothing = [](ERData&) {};
    // The data (below): A6 has no relationship; P8 is (A1, A2, A3, A4), P12 (A2, A4, A3) holds
    // P10 (A2, A3, A4) and none before it.
    const std::vector<Case> cases = {
        {"Conver to Simple", nothing, &MainWindow::on_actionConver_to_Simple_triggered},
        {"Convert to Linear",
         [&](ERData&) {
             select({2}, {7});
             answer(true);
         },
         &MainWindow::on_actionConvert_to_Linear_triggered},
        {"Remove Binary Re.", [&](ERData&) { answer(true); },
         &MainWindow::on_actionRemoveBinaryRelationshipsOfKova_triggered},
        {"Remove Unvisible En. and Re.",
         [&](ERData& d) {
             select({2, 4}, {3, 12});
             d.entityList[2]->setVisible(false);
             d.relationshipList[5]->setVisible(false);
             answer(true);
         },
         &MainWindow::on_actionRemoveUnvisibleElements_triggered},
        {"Remove Re. By Card",
         [&](ERData&) {
             select({}, {4});
             answer(2);
         },
         &MainWindow::on_actionRemove_PolygonsOfCard_triggered},
        {"Remove Dangling En.", [&](ERData&) { select({6}, {}); },
         &MainWindow::on_actionRemove_Dangling_Entities_triggered},
        {"Remove Dangling Re.", nothing, &MainWindow::on_actionRemove_Dangling_Relationships_triggered},
        {"Create Re. From Cliques",
         [&](ERData&) {
             select({0, 1, 2, 3}, {});
             answer(true);
         },
         &MainWindow::on_actionCreate_Relationships_From_Cliques_triggered},
        {"Create Re. From K-cliques", [&](ERData&) { answer(2); },
         &MainWindow::on_actionCreate_Relationships_From_KCliques_triggered},
        {"Create Re. From K-clans", [&](ERData&) { answer(2); },
         &MainWindow::on_actionCreate_Relationships_From_KClans_triggered},
        {"Create Cliques", nothing, &MainWindow::on_actionCreate_Cliques_from_Relationships_triggered},
        {"Clear all data",
         [&](ERData&) {
             select({1}, {8});
             answer(true);
         },
         &MainWindow::on_actionClear_all_data_triggered},
        {"addRandomEntities",
         [&](ERData&) {
             answer(3);
             answer(QString("E"));
         },
         &MainWindow::on_actionaddRandomEntities_triggered},
        {"addRelationship",
         [&](ERData&) {
             answer(4);
             answer(QString("R"));
         },
         &MainWindow::on_actionaddRelationship_triggered},
        {"Delete Selected Elements", [&](ERData&) { select({1, 5}, {9, 11}); },
         &MainWindow::on_actionDeleteSelectedElements_triggered, false},
        {"Delete Entities", [&](ERData&) { select({3, 5}, {}); }, &MainWindow::on_actionDeleteEntities_triggered},
        {"Delete Relationship", [&](ERData&) { select({}, {0, 8}); },
         &MainWindow::on_actionDeleteRelationships_triggered},
        {"renameElement", [&](ERData&) { select({1}, {9}); }, &MainWindow::on_actionEditElement_triggered},
        {"Merge Elements",
         [&](ERData&) {
             select({6}, {4, 9, 12});
             answer(QString("M"));
         },
         &MainWindow::on_actionMergeElements_triggered},
        {"Divide Relationship", [&](ERData&) { select({}, {8}, {2}); },
         &MainWindow::on_actionDivideRelationship_triggered},
        {"Remove Entities From Relationship", [&](ERData&) { select({}, {8}, {2}); },
         &MainWindow::on_actionRemoveElementsFromRelationship_triggered},
        {"Swap", [&](ERData&) { select({}, {8}, {1, 3}); }, &MainWindow::on_actionSwap_triggered},
        {"BringReToFront", [&](ERData&) { select({}, {3}); }, &MainWindow::on_actionBringReToFront_triggered},
        {"BringReToBack", [&](ERData&) { select({}, {9}); }, &MainWindow::on_actionBringReToBack_triggered},
        {"Rotate CCW", [&](ERData&) { select({}, {8}); }, &MainWindow::rotateSelectedPolygons},
        {"Rotate Aro. Incident", [&](ERData&) { select({}, {8}, {2}); },
         &MainWindow::rotateSelectedPolygonAlongIncidentVertex},
        {"Scale", [&](ERData&) { select({}, {8}); }, &MainWindow::scaleSelectedPolygons},
        {"Reflection", [&](ERData&) { select({}, {8}, {1, 3}); }, &MainWindow::flipSelectedPolygonAroundTwoVertices},
        {"Rotate CW", [&](ERData&) { select({}, {8}); }, &MainWindow::rotateSelectedPolygonsCW},
        {"Reorder", [&](ERData&) { select({}, {8}); }, &MainWindow::reorderSelectedPolygons},
        {"Convert to 2-Linear", [&](ERData&) { answer(true); }, &MainWindow::on_actionConvert_to_2_Linear_triggered},
        {"Remove Multiple Relationships", [&](ERData&) { answer(true); },
         &MainWindow::on_actionRemove_Multiple_Diagon_triggered},
        {"Remove Non-repeated Relationships", [&](ERData&) { answer(true); },
         &MainWindow::on_actionRemove_Non_repeated_Relationships_triggered},
        {"Construct kth-Power Graph", [&](ERData&) { answer(2); },
         &MainWindow::on_actionConstruct_Power_Graph_triggered},
        {"Create Kova Re.", nothing, &MainWindow::on_actionCreate_ER_Vis_triggered, false},
        {"Assign Entity Labels With Indices", nothing,
         &MainWindow::on_actionAssign_Entity_Labels_With_Indices_triggered, true, false},
        {"Assign Relationship Labels With Indices", nothing,
         &MainWindow::on_actionAssign_Relationship_Labels_With_Indices_triggered, true, false},
        {"MergeEnclosedPolygon", [&](ERData&) { select({0, 1, 2}, {}); },
         &MainWindow::on_actionMergeEnclosedPolygon_triggered},
        {"Separete Relationship from Enclosing", [&](ERData&) { select({}, {12}); },
         &MainWindow::on_actionSepareteEnclosingRelationship_triggered},
        {"deleteEnclosingRelationships", [&](ERData&) { select({}, {8}); },
         &MainWindow::on_actiondeleteEnclosingRelationships_triggered},
        {"FindConvexHull", [&](ERData&) { select({0, 2, 3, 5}, {}); }, &MainWindow::on_actionFindConvexHull_triggered},
        {"Remove Monogons in the prime", nothing, &MainWindow::removeMonogonsInPrimeVis, false},
        {"Remove Monogons in the dual", nothing, &MainWindow::removeMonogonsInDualVis, false},
    };
    // Every selection list of both views names only elements of their data sets.
    auto selectionsInData = [&w] {
        std::string faults;
        for (OGLWidget* view : {w.primeVis, w.dualVis}) {
            const ERData* d = view->erData;
            auto in = [](const auto* p, const auto& list) {
                return std::find(list.begin(), list.end(), p) != list.end();
            };
            for (const Entity* e : view->selectedEntityList)
                faults += in(e, d->entityList) ? "" : "a selected entity is gone\n";
            for (const Entity* e : view->subSelectedEntityList)
                faults += in(e, d->entityList) ? "" : "a picked entity is gone\n";
            for (const Relationship* r : view->selectedRelationshipList)
                faults += in(r, d->relationshipList) ? "" : "a selected relationship is gone\n";
        }
        return faults;
    };
    auto both = [&w] {
        return kova::test::describeData(*w.primeERdata) + "dual\n" + kova::test::describeData(*w.dualERdata);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = [&] {
            installLogSink(g_consoleDock);
            if (w.modifyElementDialog) {
                w.modifyElementDialog->forgetElements();
                w.modifyElementDialog->hide();
            }
            w.primeVis->resetSelections();
            w.dualVis->resetSelections();
            auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}, {3, 2, 0}, {3, 0, 0}},
                                 {{0}, {0}, {1}, {0, 1}, {0, 1}, {1, 2}, {1, 2}, {0, 1, 2}, {1, 2, 3, 4}, {3, 4},
                                  {2, 3, 4}, {5}, {2, 4, 3}});
            // Shapes and monogon angles as a refresh leaves them, so that the commands' own
            // refresh changes nothing.
            data->refreshRelationships();
            data->updateMonogonAngles({});
            data->refreshRelationships();
            w.set_ERdata(data.release(), w.primeVis, true);
            w.createDualERdata();
            w.dualERdata->updateMonogonAngles({});
            w.dualERdata->refreshRelationships();
            w.focusedVis = w.primeVis;
            // A run that failed before its question leaves the answer unused. The questions
            // asked are recorded in a list without room: asking runs out of memory too, as a
            // dialog can.
            kova::test::prompt().script.clear();
            kova::test::prompt().asked.clear();
            kova::test::prompt().asked.shrink_to_fit();
            c.prepare(*w.primeERdata);
            kovaSrand(1);
            installLogSink(&kova::test::log());
            kova::test::log().clear();
        };
        // What the command leaves when memory does not run out.
        fresh();
        const std::string before = both();
        (w.*c.command)();
        const std::string after = both();
        size_t reported = 0;
        const long failures = kova::test::failEachAllocation(
            [&] {
                fresh();
                ::testing::internal::CaptureStderr();
            },
            [&] { (w.*c.command)(); },
            [&] {
                const std::string lost = ::testing::internal::GetCapturedStderr();
                std::string text = lost;
                for (const auto& line : kova::test::log().lines)
                    text += line.text + "\n";
                installLogSink(g_consoleDock);
                EXPECT_EQ(kova::test::linkFaults(*w.primeERdata) + kova::test::linkFaults(*w.dualERdata), "");
                EXPECT_EQ(selectionsInData(), "");
                // None when what failed had a way without memory (a console line went to
                // standard error, the selections were pruned by looking through the lists).
                const size_t lines = occurrences(text, "not enough memory");
                EXPECT_LE(lines, 1u) << text;
                reported += lines;
                if (lines == 0) {
                    EXPECT_EQ(both(), after) << text;
                    return;
                }
                const size_t at = text.rfind('\n', text.find("not enough memory"));
                const std::string line = text.substr(at == std::string::npos ? 0 : at + 1);
                if (c.oneOperation && line.rfind("[ERROR!]cannot ", 0) == 0 &&
                    line.rfind("[ERROR!]cannot finish ", 0) != 0) {
                    EXPECT_EQ(both(), before) << line;
                }
            });
        installLogSink(g_consoleDock);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(failures > 0, c.needsMemory);
        if (c.needsMemory) {
            EXPECT_GT(reported, 0u);
        }
        EXPECT_EQ(selectionsInData(), "");
        EXPECT_EQ(kova::test::linkFaults(*w.primeERdata) + kova::test::linkFaults(*w.dualERdata), "");
        EXPECT_EQ(both(), after);
    }
}

// Replacing a data set lets go of the elements the element dialog lists; running out of memory
// there must neither stop the replacement (the new set would be lost) nor leave it naming
// what goes.
TEST(OutOfMemory, TheElementDialogLetsGoOfItsElementsWithoutMemory)
{
    MainWindow w;
    ModifyElementDialog* dialog = w.modifyElementDialog;
    ASSERT_NE(dialog, nullptr);
    const long failures = kova::test::failEachAllocation(
        [&] {
            auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
            w.set_ERdata(data.release(), w.primeVis, true);
            ERData& d = *w.primeERdata;
            dialog->setElements({d.entityList[0], d.entityList[2]}, {d.relationshipList[0]});
            dialog->show();
            ASSERT_TRUE(dialog->listsAnyOutside({}, {}));
        },
        [&] { dialog->forgetElements(); },
        [&] { EXPECT_FALSE(dialog->listsAnyOutside({}, {})); });
    EXPECT_GT(failures, 0);
    EXPECT_FALSE(dialog->listsAnyOutside({}, {}));
}

// Select En, Select Re and a lasso, clicked and drawn as a person does (the lasso in the dual
// view), and a click that changes only the count of left-out lines, running out of memory at
// each of their allocations in turn: nothing leaves the event, at most one line says so, the
// panel holds a whole document that takes the next events, and the next command shows what the
// view then selects. The panel shows the selection as the run left it, unless one of its own
// two lines says why not: a lasso that stopped part way still signals what it selected.
TEST(OutOfMemory, TheSelectionPanelKeepsAWholeDocumentAndShowsTheNextSelection)
{
    MainWindow w;
    w.resize(480, 360);
    w.show();
    w.ui->dockWidget_DualVis->show();
    {
        auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}},
                             {{0, 1}, {1, 2, 3}, {3}, {2, 4}, {0, 1, 2, 3}});
        for (Entity* e : data->entityList)
            e->size = 0.05;
        data->entityList[2]->label = std::string(1500, 'L') + "\xE2\x80\xA9" "end";
        data->refreshRelationships();
        w.set_ERdata(data.release(), w.primeVis, true);
    }
    w.createDualERdata();
    QApplication::processEvents();
    for (OGLWidget* view : {w.primeVis, w.dualVis})
        view->fitViewToData(false);
    // The views keep what they set up when the window hides, and draw no frames: the panel,
    // on its own, is what the test watches.
    w.hide();
    QDockWidget* dock = w.ui->dockWidget_Information;
    dock->setFloating(true);
    dock->resize(320, 400);
    dock->show();
    DockSelectElement* panel = w.ui->dockWidgetContents_Information;
    QTextEdit* edit = panel->ui->textEdit;

    const auto press = [](OGLWidget* view, const Point3& at, QEvent::Type type) {
        const Point2 p = view->worldToPixel(at);
        QMouseEvent event(type, QPointF(p.x, p.y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    // Around every entity of the view's data.
    const auto lasso = [&](OGLWidget* view) {
        view->mouseAction = ACTION_SELECT;
        view->selectionMode = SELECT_LASSO;
        ERData* d = view->erData;
        d->computeBoundingBox(false, true);
        const double m = 0.2;
        const Point3 corners[] = {{d->minX - m, d->minY - m, 0}, {d->maxX + m, d->minY - m, 0},
                                  {d->maxX + m, d->maxY + m, 0}, {d->minX - m, d->maxY + m, 0}};
        for (const Point3& p : corners)
            press(view, p, QEvent::MouseButtonPress);
        press(view, corners[3], QEvent::MouseButtonDblClick);
    };
    const auto click = [](QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    struct Case
    {
        const char* name;
        OGLWidget* view;
        // Typed before.
        const char* input;
        std::function<void()> command;
        // Selected after a run that went through, from entity 1 and relationship 3.
        size_t entities, relationships;
        // The panel bounded to entity 1's block: the command changes only the count.
        bool bounded = false;
    };
    const Case cases[] = {
        {"Select En", w.primeVis, "0 2 3", [&] { click(panel->ui->pushButton_SelectEntities); }, 4, 1},
        {"Select Re", w.primeVis, "1 0 4", [&] { click(panel->ui->pushButton_SelectRelationships); }, 1, 4},
        {"a lasso in the dual view", w.dualVis, "", [&] { lasso(w.dualVis); }, 5, 0},
        {"Select En past the bound", w.primeVis, "4", [&] { click(panel->ui->pushButton_SelectEntities); }, 2, 1,
         true},
    };

    const auto panelLines = [&] {
        QStringList lines;
        for (QTextBlock b = edit->document()->firstBlock(); b.isValid(); b = b.next())
            lines << b.text();
        return lines;
    };
    const auto firstBlock = [](OGLWidget* view) { return kova::test::entityBlock(*view->erData->entityList[1], *view->erData); };
    // What the panel shows of the view's selection.
    const auto selected = [&](OGLWidget* view) {
        const QStringList all =
            kova::test::selectionLines(view->selectedEntityList, view->selectedRelationshipList, *view->erData);
        if (panel->infoBound().lines == DockSelectElement::kMaxLines)
            return all;
        const QStringList first = firstBlock(view);
        return QStringList(first) << leftOutText(all.size() - first.size());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList had;
        size_t reported = 0, byThePanel = 0;
        bool capturing = false;
        const long failures = kova::test::failEachAllocation(
            [&] {
                installLogSink(g_consoleDock);
                for (OGLWidget* view : {w.primeVis, w.dualVis}) {
                    view->clearSelectedEntities();
                    view->clearSelectedRelationships();
                    view->clearLasso();
                    view->dragState = 0;
                    view->mouseAction = ACTION_SELECT;
                    view->selectionMode = SELECT_ENTITY;
                }
                w.focusedVis = c.view;
                panel->ui->radioButton_indices->setChecked(true);
                panel->ui->lineEdit_SelectInput->setText(c.input);
                panel->setBound(c.bounded ? int(firstBlock(c.view).size()) + 1 : DockSelectElement::kMaxLines,
                                DockSelectElement::kMaxCharacters);
                // Something shown before: entity 1 and relationship 3.
                c.view->toggleEntitySelection(c.view->erData->entityList[1]);
                c.view->toggleRelationshipSelection(c.view->erData->relationshipList[3]);
                // The lists grow as fresh ones do, not into room an earlier run left: memory
                // may run out between two toggles.
                for (OGLWidget* view : {w.primeVis, w.dualVis}) {
                    std::vector<Entity*>(view->selectedEntityList).swap(view->selectedEntityList);
                    std::vector<Relationship*>(view->selectedRelationshipList).swap(view->selectedRelationshipList);
                }
                c.view->showSelectedElementInfo();
                had = panelLines();
                ASSERT_EQ(had, selected(c.view));
                listen();
                capturing = true;
            },
            [&] { c.command(); },
            [&] {
                const std::string text = said();
                capturing = false;
                const size_t lines = occurrences(text, "not enough memory");
                EXPECT_LE(lines, 1u) << text;
                reported += lines;
                byThePanel += occurrences(text, "[ERROR!]not enough memory to show the selection\n");
                const bool panelSaidSo =
                    occurrences(text, "[ERROR!]not enough memory to show the selection\n") +
                        occurrences(text, "[ERROR!]not enough memory to show the details of the selection\n") >
                    0;
                ASSERT_NE(edit->document(), nullptr);
                const QStringList shown = panelLines();
                EXPECT_TRUE(shown == had || shown == selected(c.view) || edit->document()->isEmpty())
                    << kova::test::firstDifference(shown, selected(c.view));
                // An empty document still has its one empty line.
                const bool current = selected(c.view).isEmpty() ? edit->document()->isEmpty()
                                                                : shown == selected(c.view);
                EXPECT_TRUE(current || panelSaidSo) << text << kova::test::firstDifference(shown, selected(c.view));
                // The next events: layout, paint, a selection of text.
                QApplication::processEvents();
                edit->selectAll();
                EXPECT_FALSE(panel->grab().isNull());
                edit->moveCursor(QTextCursor::Start);
                c.command();
                EXPECT_EQ(kova::test::firstDifference(panelLines(), selected(c.view)), "");
            });
        installLogSink(g_consoleDock);
        if (capturing)
            ::testing::internal::GetCapturedStderr();
        EXPECT_GT(failures, 0);
        EXPECT_EQ(c.view->selectedEntityList.size(), c.entities);
        EXPECT_EQ(c.view->selectedRelationshipList.size(), c.relationships);
        EXPECT_GT(byThePanel, 0u);
        EXPECT_GT(reported, byThePanel);
        EXPECT_EQ(kova::test::firstDifference(panelLines(), selected(c.view)), "");
    }
}

namespace {

// x and y of every entity of a set and of its dual (when there is one), and the set's loop
// rotations.
struct PairLayout
{
    std::vector<double> prime, dual, loops;
    bool operator==(const PairLayout& o) const { return prime == o.prime && dual == o.dual && loops == o.loops; }
};

std::vector<double> coordinatesOf(const ERData& data)
{
    std::vector<double> at;
    for (const Entity* e : data.entityList) {
        at.push_back(e->x);
        at.push_back(e->y);
    }
    return at;
}

PairLayout layoutOf(const ERData& prime, const ERData* dual = nullptr)
{
    return {coordinatesOf(prime), dual ? coordinatesOf(*dual) : std::vector<double>(), prime.monogonRotationList()};
}

// Every layout an animated run shows of the set (and its dual): each iteration's and each kept
// swap's.
class ShownLayouts : public kova::test::RecordingHost
{
public:
    ShownLayouts(const ERData& prime, const ERData* dual) : prime(prime), dual(dual) {}
    void refreshVisWidgets() override { shown.push_back(layoutOf(prime, dual)); }

    const ERData& prime;
    const ERData* dual;
    std::vector<PairLayout> shown;
};

// The layouts the runs pass through, shown as they run animated (installed as the host), and the
// layout they end on.
template <typename Run>
std::vector<PairLayout> layoutsPassed(MainWindow& w, const ERData& prime, const ERData* dual, Run run)
{
    ShownLayouts shown(prime, dual);
    installHost(&shown);
    g_animateOptimization = true;
    mainSettings().stopRequested = false;
    run();
    g_animateOptimization = false;
    installHost(&w);
    return shown.shown;
}

// A command whose console does not say memory ran out finished: each of its runs framed to its
// end, the data at the command's result.
void expectFinishedUnlessTold(const std::string& text, const std::string& memoryLine, bool atResult)
{
    if (text.find(memoryLine) != std::string::npos)
        return;
    EXPECT_EQ(occurrences(text, "------Start "), occurrences(text, "--------END--------")) << text;
    EXPECT_TRUE(atResult) << "memory cut a run that the console reports finished\n" << text;
}

// Each run's console frame, from its "------Start" line to its "--------END--------".
std::vector<std::string> runFrames(const std::string& text)
{
    std::vector<std::string> frames;
    for (size_t at = text.find("------Start "); at != std::string::npos; at = text.find("------Start ", at + 1)) {
        const size_t end = text.find("--------END--------", at);
        frames.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return frames;
}

} // namespace

// A run running out of memory at each of its allocations in turn, through the window's
// dispatcher: nothing escapes, the memory line says so (never an energy failure, never a NaN;
// without it the run finished), and the data and its dual hold one layout between them: both as
// they were, both at a point the run accepted (when memory ran out in it), or both at its
// result, every relationship of both drawn where its members are. The joint run and Joint Pair Swap with the test's thread
// failing; the joint and one-set runs and both swap commands also on two energy threads with the
// task team's helpers failing too, on sets that give them tasks (the energy's sums, the swap
// judging's look-ahead).
TEST(OutOfMemory, ARunLeavesTheDataAndItsDualInStep)
{
    using kova::test::Counted;
    MainWindow w;
    w.optimizeIterationMax = 15;
    g_optimizeWithFixedVerts = false;
    const std::string memoryLine = "[ERROR!]not enough memory to finish the optimization";
    // A square with two corners exchanged and a triangle sharing a side, a monogon on the apex, a
    // digon off the square.
    const auto small = [] {
        return makeData({{0, 0, 0}, {1.2, 1.1, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 1.8, 0}, {2, 0.3, 0}},
                        {{0, 1, 2, 3}, {3, 2, 4}, {4}, {1, 5}});
    };
    // More polygons than one task of the energy's sums takes: 36 squares, and 25 squares whose
    // dual has 36 relationships.
    const auto squares36 = [] { return kova::bench::squareGrid(6); };
    const auto squares25 = [] { return kova::bench::squareGrid(5); };
    // The set, and its dual with entities off their counterparts' centres, those of
    // relationships 1 and 2 exchanged.
    auto install = [&w](const std::function<std::unique_ptr<ERData>()>& make) {
        installLogSink(g_consoleDock);
        std::unique_ptr<ERData> data = make();
        data->refreshRelationships();
        w.set_ERdata(data.release(), w.primeVis, true);
        w.createDualERdata();
        ERData& dual = *w.dualERdata;
        for (Entity* e : dual.entityList)
            e->setLocXYZ(e->x + 0.1 * e->index, e->y - 0.05, 0.0);
        const Point3 one = dual.entityList[1]->getLoc();
        dual.entityList[1]->setLoc(dual.entityList[2]->getLoc());
        dual.entityList[2]->setLoc(one);
        dual.refreshRelationships();
    };
    const auto joint = [](ERData& prime, ERData& dual) {
        int runs = 0;
        hlbfgsOptimizeDual(runs, &prime, &dual);
    };
    const auto jointSwaps = [](ERData& prime, ERData& dual) { pairSwapOptimizeDualInStep(&prime, &dual); };
    const auto swaps = [](ERData& prime, ERData&) { pairSwapOptimize(&prime); };
    const auto oneSet = [](ERData& prime, ERData&) {
        int runs = 0;
        hlbfgsOptimize(runs, &prime);
    };
    struct Case
    {
        const char* method;
        std::function<void(ERData&, ERData&)> reference;
        // Memory running out in the minimiser ends the run at the last point it accepted, which
        // is written back. The search writes nothing before its end.
        bool endsAtAcceptedPoints;
        std::function<std::unique_ptr<ERData>()> set;
        // Energy threads (0: as many as the processors) and whose allocations fail.
        unsigned threads;
        Counted counted;
    };
    const Case cases[] = {
        {"DualHLBFGS", joint, true, small, 0, Counted::TestThread},
        {"DualReordering", jointSwaps, false, small, 0, Counted::TestThread},
        {"DualHLBFGS", joint, true, squares25, 2, Counted::TestThreadAndTeams},
        {"DualReordering", jointSwaps, false, small, 2, Counted::TestThreadAndTeams},
        {"Reordering", swaps, false, small, 2, Counted::TestThreadAndTeams},
        {"HLBFGS", oneSet, true, squares36, 2, Counted::TestThreadAndTeams},
    };
    long helperFailures = 0;
    for (const Case& c : cases) {
        const bool teams = c.counted == Counted::TestThreadAndTeams;
        SCOPED_TRACE(std::string(c.method) + (teams ? " on " + std::to_string(c.threads) + " threads" : ""));
        setEnergyThreadCount(c.threads);
        // The layouts the run passes through, shown by an animated run of the driver (the swap
        // search shows every kept swap, the joint run every iteration and the end of each swap
        // pass).
        install(c.set);
        const PairLayout before = layoutOf(*w.primeERdata, w.dualERdata);
        const std::vector<PairLayout> passed = layoutsPassed(
            w, *w.primeERdata, w.dualERdata, [&] { c.reference(*w.primeERdata, *w.dualERdata); });
        const PairLayout result = layoutOf(*w.primeERdata, w.dualERdata);
        ASSERT_NE(result.prime, before.prime);
        // Only the joint methods ("Dual...") move the dual.
        ASSERT_EQ(result.dual != before.dual, std::string(c.method).rfind("Dual", 0) == 0);

        long asBefore = 0, midway = 0, atResult = 0, toldOfMemory = 0;
        const long onHelpers = kova::test::teamFailures();
        bool capturing = false;
        const long failures = kova::test::failEachAllocation(
            [&] {
                install(c.set);
                if (teams) {
                    // Helpers fresh as at a session's first run: what they keep for their tasks
                    // is made in the run.
                    setEnergyThreadCount(c.threads + 1);
                    runEnergyTasks(2, [](std::size_t) {});
                    setEnergyThreadCount(c.threads);
                }
                listen();
                capturing = true;
            },
            [&] {
                double seconds = 0.0, energy = 0.0;
                int iterations = 0, runs = 0;
                w.OptimizeLayout(w.primeERdata, seconds, energy, iterations, runs, c.method, w.dualERdata);
            },
            [&] {
                const std::string text = said();
                capturing = false;
                EXPECT_EQ(occurrences(text, "Evaluation failed"), 0u) << text;
                EXPECT_FALSE(QString::fromStdString(text).contains(QRegularExpression("\\bnan\\b"))) << text;
                EXPECT_LE(occurrences(text, memoryLine), 1u) << text;
                toldOfMemory += occurrences(text, memoryLine) > 0 ? 1 : 0;
                const PairLayout now = layoutOf(*w.primeERdata, w.dualERdata);
                EXPECT_EQ(kova::test::staleShapes(*w.primeERdata), "");
                EXPECT_EQ(kova::test::staleShapes(*w.dualERdata), "");
                expectFinishedUnlessTold(text, memoryLine, now == result);
                if (now == before) {
                    ++asBefore;
                } else if (now == result) {
                    ++atResult;
                } else {
                    ++midway;
                    EXPECT_TRUE(c.endsAtAcceptedPoints && std::find(passed.begin(), passed.end(), now) != passed.end())
                        << "the data and its dual are out of step";
                    EXPECT_EQ(occurrences(text, memoryLine), 1u) << text;
                }
            },
            c.counted);
        installLogSink(g_consoleDock);
        if (capturing)
            ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(layoutOf(*w.primeERdata, w.dualERdata) == result);
        EXPECT_GT(failures, 0);
        EXPECT_GT(asBefore, 0);
        EXPECT_EQ(midway > 0, c.endsAtAcceptedPoints);
        EXPECT_GT(atResult, 0);
        EXPECT_GT(toldOfMemory, 0);
        helperFailures += kova::test::teamFailures() - onHelpers;
    }
    setEnergyThreadCount(0);
    // Which thread takes which task is the scheduler's choice: over all the sweeps on threads,
    // some failures must have landed on the helpers.
    EXPECT_GT(helperFailures, 0);
}

// The single-set runs running out of memory at each of their allocations in turn, through the
// window: L-BFGS Optimize, the two monogon runs and the optimise command without the dual.
// Nothing escapes; a run that memory cut says so in one line (a command that does not say so
// finished every run), reports no energy and prints no "Energy After" header, and the optimise command does not go on to its monogon run once memory
// ended its L-BFGS run. The set holds one layout whole: as it was, at a point a run accepted or
// at the result, every relationship drawn where its members and loops are, the loops all at one
// turn.
TEST(OutOfMemory, TheSingleSetRunsLeaveTheirSetWhole)
{
    MainWindow w;
    w.optimizeIterationMax = 15;
    g_optimizeWithFixedVerts = false;
    const std::string memoryLine = "[ERROR!]not enough memory to finish the optimization";
    // A square with two corners exchanged and a triangle sharing a side, a digon off the square,
    // loops on three entities (two on the apex), turned off their neighbours a little; for the
    // monogon run with the dual, the dual with its entities off their counterparts' centres.
    auto install = [&w](bool withDual) {
        installLogSink(g_consoleDock);
        auto data = makeData({{0, 0, 0}, {1.2, 1.1, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 1.8, 0}, {2, 0.3, 0}},
                             {{0, 1, 2, 3}, {3, 2, 4}, {4}, {4}, {5}, {1, 5}});
        const double turns[] = {0.3, 2.5, 1.0};
        for (size_t k = 0; k < 3; ++k)
            data->relationshipList[2 + k]->setMonogonRotation(turns[k]);
        data->refreshRelationships();
        w.set_ERdata(data.release(), w.primeVis, true);
        w.focusedVis = w.primeVis;
        w.ui->dockWidget_DualVis->hide();
        if (withDual) {
            w.createDualERdata();
            for (Entity* e : w.dualERdata->entityList)
                e->setLocXYZ(e->x + 0.1 * e->index, e->y - 0.05, 0.0);
            w.focusedVis = w.primeVis;
        }
    };
    auto optimize = [](ERData& data) {
        int runs = 0;
        hlbfgsOptimize(runs, &data);
    };
    auto turnLoops = [](bool withDual) {
        return [withDual](ERData& data) {
            int runs = 0;
            hlbfgsOptimizeMonogons(runs, &data, withDual);
        };
    };
    struct Case
    {
        const char* name;
        bool dual;
        void (MainWindow::*command)();
        // The runs of the command, one after the other.
        std::vector<std::function<void(ERData&)>> runs;
    };
    const Case cases[] = {
        {"L-BFGS Optimize", false, &MainWindow::on_pushButton_HLBFGS_ArithOpt_clicked, {optimize}},
        {"Monogons", false, &MainWindow::on_pushButton_HLBFGS_Monogon_clicked, {turnLoops(false)}},
        {"Monogons with the dual", true, &MainWindow::on_pushButton_HLBFGS_Monogon_Dual_clicked, {turnLoops(true)}},
        {"optimize without the dual", false, &MainWindow::on_action_optimize_layout_triggered,
         {optimize, turnLoops(false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layouts the runs pass through (each one's last included) and the result.
        install(c.dual);
        ERData& reference = *w.primeERdata;
        const PairLayout before = layoutOf(reference);
        std::vector<PairLayout> passed;
        for (const auto& run : c.runs) {
            const std::vector<PairLayout> shown = layoutsPassed(w, reference, nullptr, [&] { run(reference); });
            passed.insert(passed.end(), shown.begin(), shown.end());
            passed.push_back(layoutOf(reference));
        }
        const PairLayout result = passed.back();
        ASSERT_FALSE(result == before);

        long cut = 0, midway = 0;
        bool capturing = false;
        const long failures = kova::test::failEachAllocation(
            [&] {
                install(c.dual);
                listen();
                capturing = true;
            },
            [&] { (w.*c.command)(); },
            [&] {
                const std::string text = said();
                capturing = false;
                EXPECT_LE(occurrences(text, memoryLine), 1u) << text;
                for (const std::string& frame : runFrames(text)) {
                    // Past the cost line memory ran out in the window's report of a run that
                    // finished.
                    const std::string run = frame.substr(0, frame.find("Optimization costs:"));
                    if (run.find(memoryLine) == std::string::npos)
                        continue;
                    ++cut;
                    EXPECT_EQ(run.find("[Energy]"), std::string::npos) << frame;
                    EXPECT_EQ(run.find("Energy After"), std::string::npos) << frame;
                }
                // Memory that ended a run ends the command.
                const size_t memory = text.find(memoryLine);
                const size_t loops = text.find("------Start MonogonHLBFGS------");
                if (memory != std::string::npos && loops != std::string::npos) {
                    EXPECT_GT(memory, loops) << text;
                }
                const PairLayout now = layoutOf(*w.primeERdata);
                EXPECT_EQ(kova::test::staleShapes(*w.primeERdata), "");
                expectFinishedUnlessTold(text, memoryLine, now == result);
                if (!(now == before) && !(now == result)) {
                    ++midway;
                    EXPECT_TRUE(std::find(passed.begin(), passed.end(), now) != passed.end())
                        << "the set holds no layout a run reached";
                }
            });
        installLogSink(g_consoleDock);
        if (capturing)
            ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(layoutOf(*w.primeERdata) == result);
        EXPECT_GT(failures, 0);
        EXPECT_GT(cut, 0);
        EXPECT_GT(midway, 0);
    }
}
