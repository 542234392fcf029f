// Files that are no regular file in the place of a target: every writer refuses them in one
// console line and leaves them as they were; a viewpoint load refuses them without waiting.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "erdata/ERData.h"
#include "io/ERDataFile.h"
#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui_DockTextEdit.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QDir>
#include <QTextBlock>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using kova::test::makeData;

namespace {

// The three kinds of non-regular file the suite puts where a writer's target would be; each test
// runs once per kind.
enum class NodeKind
{
    Fifo,
    Device,
    Folder,
};

const char* nodeName(NodeKind node)
{
    // Gives the value printed in failure messages and, through the instantiation below, the suffix
    // of each test's name.
    return node == NodeKind::Fifo ? "Fifo" : node == NodeKind::Device ? "Device" : "Folder";
}

// gtest finds PrintTo by argument-dependent lookup in this namespace and uses it to print the
// parameter instead of its raw bytes.
void PrintTo(NodeKind node, std::ostream* out)
{
    *out << nodeName(node);
}

// What the node is: its type, and for a device its number.
struct NodeState
{
    // Only the file-type bits of st_mode (masked with S_IFMT), so permission bits do not enter the
    // comparison.
    mode_t type = 0;
    // Zero unless the node is a character device; then its major and minor numbers, so a different
    // device in the same place would show.
    dev_t device = 0;
    bool operator==(const NodeState& o) const { return type == o.type && device == o.device; }
    friend std::ostream& operator<<(std::ostream& out, const NodeState& s)
    {
        // The type is printed in octal, the base the S_IF constants are written in: a FIFO prints
        // as type 10000.
        return out << "type " << std::oct << s.type << std::dec << ", device " << major(s.device) << ","
                   << minor(s.device);
    }
};

NodeState stateOf(const std::string& path)
{
    struct stat info;
    // lstat rather than stat, so a symbolic link left in the place is seen as a link, not as what
    // it points to; a missing path gives a default state with type 0, unlike any of the three
    // kinds.
    if (lstat(path.c_str(), &info) != 0)
        return {};
    return {info.st_mode & S_IFMT, S_ISCHR(info.st_mode) ? info.st_rdev : 0};
}

QStringList everythingIn(const QString& folder)
{
    // Hidden and System entries are listed too, so a dot-named leftover or a special file beside
    // the node would still be counted.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

class NodeTargets : public ::testing::TestWithParam<NodeKind>
{
protected:
    void SetUp() override
    {
        // The node sits in out/ so that expectUntouched can check that this folder holds nothing
        // else.
        ASSERT_TRUE(QDir().mkpath("out"));
        switch (GetParam()) {
        case NodeKind::Fifo:
            ASSERT_EQ(mkfifo(kNode, 0600), 0);
            break;
        case NodeKind::Device:
            // The device /dev/full is: writes fail, reads give zeros. Making one needs root.
            if (mknod(kNode, S_IFCHR | 0600, makedev(1, 7)) != 0)
                GTEST_SKIP() << "no device node can be made here (mknod needs root)";
            break;
        case NodeKind::Folder:
            ASSERT_TRUE(QDir().mkpath(kNode));
            break;
        }
        // Taken after the node is made and before the window exists, so every later comparison is
        // against the node as the test built it.
        before = stateOf(kNode);

        window = std::make_unique<MainWindow>();
        window->show();
        QApplication::processEvents();
        window->set_ERdata(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}).release(), window->primeVis,
                           true);
    }

    void TearDown() override
    {
        window.reset();
        // Both removals run for every kind: a folder needs removeRecursively, a FIFO or device
        // node needs QFile::remove.
        QDir(kNode).removeRecursively();
        QFile::remove(kNode);
    }

    // The checks expect 2: the "before" line printed first plus the writer's single refusal.
    int consoleLines() const { return g_consoleDock->text().keptLines(); }
    QString lastLine() const
    {
        // Queued lines are moved into the text edit first, or the last block could still be an
        // older line.
        g_consoleDock->showQueuedLines();
        return g_consoleDock->ui->textEdit->document()->lastBlock().text();
    }
    // The reason a writer gives for this kind of node.
    QString reason() const
    {
        // The wording expected in a refusal: a folder is called a directory, a FIFO or device "not
        // a regular file".
        return GetParam() == NodeKind::Folder ? QStringLiteral("directory") : QStringLiteral("not a regular file");
    }

    // The node is as it was, and nothing was left beside it.
    void expectUntouched(const char* writer) const
    {
        EXPECT_EQ(stateOf(kNode), before) << writer;
        // The node must be the folder's only entry, so anything a writer left beside it, such as a
        // temporary file, shows as a second name.
        EXPECT_EQ(everythingIn("out"), QStringList{"target.png"}) << writer;
        if (GetParam() == NodeKind::Folder) {
            // For a folder, nothing may have been written inside it either.
            EXPECT_TRUE(everythingIn(kNode).isEmpty()) << writer;
        }
    }

    // Relative path, resolved against the working directory the tests run in.
    static constexpr const char* kNode = "out/target.png";
    NodeState before;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_P(NodeTargets, EveryWriterRefusesInOneLineAndLeavesTheNode)
{
    OGLWidget* view = window->focusedVis;
    ASSERT_TRUE(view);
    DockSelectElement* selection = window->ui->dockWidgetContents_Information;
    // Gives the Selection panel some text, so its writer has something to save.
    selection->print("Entity:%d", 0);
    const QString node = QString::fromLatin1(kNode);
    // Each row pairs a direct call of a writer with the window command that reaches the same
    // writer through a file prompt.
    const struct
    {
        const char* name;
        std::function<bool()> write;
        // The window's command that writes it, asked for the same name; none for the Selection text.
        std::function<void()> command;
    } writers[] = {
        {"data", [&] { return saveERDataFile(kNode, window->primeERdata); },
         [&] { window->on_actionSave_Kova_Data_triggered(); }},
        {"image", [&] { return view->saveScreenshot(kNode); },
         [&] { window->on_actionSave_Visualization_triggered(); }},
        {"high-resolution image", [&] { return view->saveHighResImage(kNode, 64); },
         [&] { window->on_actionSave_High_Res_Image_triggered(); }},
        {"viewpoint", [&] { return view->saveViewpoint(kNode); },
         [&] { window->on_actionSave_ViewPoint_triggered(); }},
        {"console", [&] { return g_consoleDock->saveToFile(node); },
         [&] { window->on_actionSave_Console_triggered(); }},
        {"Selection text", [&] { return selection->saveToFile(node); }, nullptr},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // Cleared and given one line before each writer, so the count of 2 isolates that writer's
        // own output.
        g_consoleDock->clear();
        printMessage("before");
        EXPECT_FALSE(w.write());
        EXPECT_EQ(consoleLines(), 2) << g_consoleDock->toPlainText().toStdString();
        EXPECT_TRUE(lastLine().startsWith("[ERROR!]")) << lastLine().toStdString();
        EXPECT_TRUE(lastLine().contains(node + ": ")) << lastLine().toStdString();
        EXPECT_TRUE(lastLine().contains(reason())) << lastLine().toStdString();
        expectUntouched(w.name);
        // The Selection text has no command, so only its direct call is checked.
        if (!w.command)
            continue;
        g_consoleDock->clear();
        printMessage("before");
        // The prompt is answered with the node's path in advance, so the command's file dialog
        // returns it without waiting.
        kova::test::prompt().answer(node);
        w.command();
        EXPECT_EQ(consoleLines(), 2) << g_consoleDock->toPlainText().toStdString();
        EXPECT_TRUE(lastLine().contains(node + ": ")) << lastLine().toStdString();
        expectUntouched(w.name);
    }
}

TEST_P(NodeTargets, ViewpointLoadSaysItIsNotARegularFile)
{
    OGLWidget* view = window->focusedVis;
    ASSERT_TRUE(view);
    // Zoom and pan are set away from their defaults, so a load that applied anything from the node
    // would change them.
    view->zoom = 3.0f;
    view->panX = 0.5f;
    const QString expected = QStringLiteral("[ERROR!]") + kNode + " is not a regular file";
    // Opened for reading, a FIFO without a writer would wait for one: the load must not.
    EXPECT_FALSE(view->loadViewpoint(kNode));
    EXPECT_EQ(lastLine(), expected);
    g_consoleDock->clear();
    kova::test::prompt().answer(QString::fromLatin1(kNode));
    window->on_actionLoad_ViewPoint_triggered();
    // Through the command, the console must hold only the refusal, compared as a whole.
    EXPECT_EQ(g_consoleDock->toPlainText(), expected);
    EXPECT_EQ(view->zoom, 3.0f);
    EXPECT_EQ(view->panX, 0.5f);
    EXPECT_EQ(stateOf(kNode), before);
}

// The name generator makes each instance's name end in Fifo, Device or Folder instead of an index.
INSTANTIATE_TEST_SUITE_P(Writers, NodeTargets, ::testing::Values(NodeKind::Fifo, NodeKind::Device, NodeKind::Folder),
                         [](const ::testing::TestParamInfo<NodeKind>& info) { return nodeName(info.param); });
