// Frames that run out of memory, in the GL driver or in the program: the frame is skipped with
// one console line and shows the background, nothing leaves the paint, the data stays, and the
// next frame is whole again.

#include "DataFixtures.h"
#include "FailingAllocation.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "Vexor/OGLFrameBuffer.h"
#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "vis/OGLWidget.h"
#include "vis/SceneBuilder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

using kova::test::countLines;
using kova::test::log;
using kova::test::makeData;
using kova::test::showsOnly;

namespace {

// Every shape kind, entity labels and a caption, so that every pass of a frame and its text run.
struct Scene
{
    Scene()
    {
        data = makeData({{-0.6, -0.5}, {0.6, -0.5}, {0.0, 0.6}, {0.7, 0.5}}, {{0, 1, 2}, {1, 3}, {3}, {2}});
        data->refreshRelationships();
        for (Entity* e : data->entityList)
            e->size = 0.08;
        data->relationshipList[0]->setColor({0.2, 0.4, 0.8, 0.5});
        kova::test::linkResources();
        view = kova::test::shownView(240, 200);
        view->erData = data.get();
        view->zoom = 1.0f;
        view->showEntityLabels = true;
        view->addCaptionLine("caption");
    }

    std::unique_ptr<ERData> data;
    std::unique_ptr<OGLWidget> view;
};

// The data as the frames must leave it: positions and colours.
std::string describe(const ERData& data)
{
    std::string out;
    for (const Entity* e : data.entityList)
        out += std::to_string(e->x) + "," + std::to_string(e->y) + "," + std::to_string(e->color.r) + ";";
    for (const Relationship* r : data.relationshipList)
        out += std::to_string(r->color.b) + "," + std::to_string(r->getCardinality()) + ";";
    return out;
}

// How the frame under test gets its scene layer; prepare() puts the view there before it.
struct Path
{
    const char* name;
    std::function<void(OGLWidget&)> prepare;
};

std::vector<Path> scenePaths()
{
    return {
        {"built every frame", [](OGLWidget& v) { v.sceneCaching = false; }},
        // A switch in the scene's key that the prime picture does not show: the scene is
        // recorded anew.
        {"recorded",
         [](OGLWidget& v) {
             v.sceneCaching = true;
             v.drawDualScaffoldEdges = !v.drawDualScaffoldEdges;
         }},
        {"kept picture",
         [](OGLWidget& v) {
             v.sceneCaching = true;
             for (int i = 0; i < 3; ++i)
                 v.grabFramebuffer();
         }},
    };
}

} // namespace

// The driver runs out of memory at each drain of the GL error queue in turn (twice in a row
// there): the frame stops at that check and is skipped with one line, and the next frame is
// the whole picture.
TEST(FrameMemory, GLOutOfMemoryAnywhereInAFrameSkipsItWithOneLine)
{
    Scene s;
    OGLWidget& view = *s.view;
    ASSERT_TRUE(view.glReady());
    const QImage reference = view.grabFramebuffer();
    ASSERT_FALSE(showsOnly(reference, Qt::white));
    const std::string before = describe(*s.data);

    for (const Path& path : scenePaths()) {
        SCOPED_TRACE(path.name);
        // Out of memory at the kth drain, until a frame has fewer drains than that.
        long k = 0;
        for (;; ++k) {
            SCOPED_TRACE("drain " + std::to_string(k));
            ASSERT_LT(k, 10000);
            path.prepare(view);
            log().clear();
            // Every later drain reads one code of the tail: the reads count the drains.
            std::vector<unsigned> codes(static_cast<size_t>(k), 0u);
            codes.insert(codes.end(), {GL_OUT_OF_MEMORY, GL_OUT_OF_MEMORY});
            codes.insert(codes.end(), 10000, 0u);
            QImage frame;
            long reads = 0;
            {
                kova::test::InjectedGLErrors injected(codes);
                frame = view.grabFramebuffer();
                reads = injected.read();
            }
            if (reads <= k) {
                EXPECT_EQ(frame, reference);
                EXPECT_TRUE(log().lines.empty()) << log().dump();
                break;
            }
            // k quiet drains, then the failing one (its two codes and the tail's first), then one
            // drain as the skipped frame puts GL back: nothing of the frame runs after the check.
            EXPECT_EQ(reads, k + 4);
            EXPECT_TRUE(showsOnly(frame, Qt::white));
            ASSERT_EQ(log().lines.size(), 1u) << log().dump();
            EXPECT_EQ(log().lines[0].text.rfind("GL Error #1285(out of memory) in File ", 0), 0u) << log().dump();
            EXPECT_EQ(view.grabFramebuffer(), reference);
            EXPECT_EQ(describe(*s.data), before);
        }
        EXPECT_GT(k, 2);
    }

    // A driver out of memory at every step, frame after frame (more frames than GL's stacks are
    // deep): one line a frame, and afterwards nothing of those frames is left on the stacks.
    log().clear();
    {
        kova::test::InjectedGLErrors always({GL_OUT_OF_MEMORY}, true);
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(showsOnly(view.grabFramebuffer(), Qt::white));
    }
    EXPECT_EQ(countLines(log(), "GL Error #1285(out of memory)"), 20);
    EXPECT_EQ(log().lines.size(), 20u) << log().dump();
    EXPECT_EQ(view.grabFramebuffer(), reference);
    EXPECT_EQ(log().lines.size(), 20u) << log().dump();

    // Other errors are printed once a frame, and the frame is drawn.
    log().clear();
    {
        kova::test::InjectedGLErrors invalid({GL_INVALID_VALUE, 0, GL_INVALID_VALUE, 0, GL_INVALID_VALUE, 0});
        EXPECT_EQ(view.grabFramebuffer(), reference);
    }
    EXPECT_EQ(countLines(log(), "GL Error #1281(invalid value)"), 1) << log().dump();
}

// Whichever allocation of a frame fails, the frame is skipped with one line, and the next frame
// is the whole picture again: the scene built in one part on this thread, and in small parts on
// four threads whose helpers' allocations fail too.
TEST(FrameMemory, MemoryRunningOutAnywhereInAFrameSkipsIt)
{
    Scene s;
    OGLWidget& view = *s.view;
    ASSERT_TRUE(view.glReady());
    const QImage reference = view.grabFramebuffer();
    const std::string before = describe(*s.data);
    const int w = view.viewportWidth, h = view.viewportHeight;
    struct Split
    {
        int partVertices;
        unsigned threads;
        kova::test::Counted counted;
    };
    const int wholeScene = view.sceneChunkVertices;
    const Split splits[] = {{wholeScene, 1, kova::test::Counted::TestThread},
                            {30, 4, kova::test::Counted::TestThreadAndTeams}};

    for (const Split& split : splits) {
        view.sceneChunkVertices = split.partVertices;
        setSceneThreadCount(split.threads);
        const long onHelpers = kova::test::teamFailures();
        for (const Path& path : scenePaths()) {
            SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(split.threads) + " threads");
            bool drawn = true;
            const long failures = kova::test::failEachAllocation(
                [&] {
                    path.prepare(view);
                    log().clear();
                    view.makeCurrent();
                    g_currentFramebuffer = static_cast<GLint>(view.defaultFramebufferObject());
                },
                [&] { drawn = view.drawScene(w, h); },
                [&] {
                    EXPECT_FALSE(drawn);
                    EXPECT_EQ(log().lines.size(), 1u) << log().dump();
                    EXPECT_TRUE(log().contains("[ERROR!]cannot draw the view: not enough memory")) << log().dump();
                    EXPECT_EQ(view.grabFramebuffer(), reference);
                    EXPECT_EQ(describe(*s.data), before);
                },
                split.counted);
            EXPECT_GT(failures, 0);
            EXPECT_TRUE(drawn);
        }
        if (split.counted == kova::test::Counted::TestThreadAndTeams) {
            EXPECT_GT(kova::test::teamFailures() - onHelpers, 0);
        }
    }
    view.sceneChunkVertices = wholeScene;
    setSceneThreadCount(0);
}

// An event whose work runs out of memory, sent or posted, ends with one line; the program goes on.
TEST(FrameMemory, MemoryRunningOutInAnEventEndsTheEventNotTheProgram)
{
    class Hungry : public QObject
    {
    public:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw std::bad_alloc();
            return QObject::event(e);
        }
    };
    Hungry hungry;
    QEvent sent(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&hungry, &sent));
    QCoreApplication::postEvent(&hungry, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    ASSERT_EQ(log().lines.size(), 2u) << log().dump();
    for (const kova::test::LogLine& line : log().lines)
        EXPECT_EQ(line.text, "[ERROR!]not enough memory to finish the last action");
}
