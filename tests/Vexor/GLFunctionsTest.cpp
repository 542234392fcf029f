/*
 * Tests the GL function layer: the harness's context format, the error drains checkGLError and
 * CHECK_GL_ERROR with their per-frame accounting through GLErrorFrame, the printers with their
 * colours and length limits, quiet mode, message forwarding and the frame-grab helpers. Printed
 * messages are collected as lines of text and colour in log(), which each test reads back. Tests
 * declared with TEST rather than TEST_F run without the fixture, so no function table is installed
 * there. Tests that change g_glVerbose or g_glMessageCallback set them back before they end.
 */
#include "GLTestSupport.h"

#include "Vexor/GLFunctions.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <cstring>

using kova::test::countLines;
using kova::test::GLTest;
using kova::test::log;

namespace {

using GLFunctionsTest = GLTest;

// The harness itself: the default format gives the compatibility profile the layer is built for.
TEST_F(GLFunctionsTest, DefaultFormatGivesCompatibilityProfileWithFourSamples)
{
    const char* version = reinterpret_cast<const char*>(gl()->glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::strstr(version, "Compatibility Profile"), nullptr) << version;
    GLint samples = 0, side = 0;
    gl()->glGetIntegerv(GL_MAX_SAMPLES, &samples);
    gl()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    EXPECT_GE(samples, 4);
    EXPECT_GE(side, 16384);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
}

// Mesa keeps the first error until it is read, so one line comes from two faults here.
TEST_F(GLFunctionsTest, DrainPrintsTheQueuedErrorAndEmptiesTheQueue)
{
    gl()->glLineWidth(-1.0f); // GL_INVALID_VALUE
    gl()->glEnable(0xFFFF);   // GL_INVALID_ENUM
    // checkGLError returns true when it found an error and printed it.
    EXPECT_TRUE(checkGLError("Vexor/OGLShader.cpp", 42));
    ASSERT_EQ(log().lines.size(), 1u) << log().dump();
    // Only the first error appears, as code, name, repository-relative file and line, printed red.
    EXPECT_EQ(log().lines[0].text, "GL Error #1281(invalid value) in File Vexor/OGLShader.cpp at line: 42");
    EXPECT_EQ(log().lines[0].color, QColor(255, 0, 0));
    // The first drain emptied the queue, so this one finds nothing, prints nothing and returns
    // false.
    EXPECT_FALSE(checkGLError("x", 1));
    EXPECT_EQ(log().lines.size(), 1u);
    // Leading "../" and "./" components are dropped, leaving a path from the repository root.
    EXPECT_STREQ(repositoryPath("../../Vexor/OGLShader.cpp"), "Vexor/OGLShader.cpp");
    EXPECT_STREQ(repositoryPath("./vis/oglwidget.cpp"), "vis/oglwidget.cpp");
}

TEST_F(GLFunctionsTest, DrainMacroNamesTheFileRelativeToTheRepository)
{
    gl()->glEnable(0xFFFF);
    // The macro sits on the next line and records its own line, so the expected number is one more
    // than this one.
    int line = __LINE__ + 1;
    EXPECT_TRUE(CHECK_GL_ERROR());
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0].text, "GL Error #1280(invalid enumerant) in File tests/Vexor/GLFunctionsTest.cpp at line: " +
                                       std::to_string(line));
}

// Within one frame an error code is printed once, and nothing after the driver ran out of
// memory; outside frames every queued error has its line. Each row: the codes of three drains
// (0 ends a drain), whether they come inside a frame, the lines, and the frame's verdict.
TEST_F(GLFunctionsTest, AFramePrintsEachErrorOnceAndNothingAfterOutOfMemory)
{
    const unsigned oom = GL_OUT_OF_MEMORY, value = GL_INVALID_VALUE, invalidEnum = GL_INVALID_ENUM;
    struct Case
    {
        const char* name;
        std::vector<unsigned> codes;
        bool inFrame;
        std::vector<std::string> lines;
        bool outOfMemory;
    };
    const std::string at = " in File f at line: ";
    const Case cases[] = {
        {"outside a frame", {oom, 0, oom, oom, 0, value, 0}, false,
         {"GL Error #1285(out of memory)" + at + "1", "GL Error #1285(out of memory)" + at + "2",
          "GL Error #1285(out of memory)" + at + "2", "GL Error #1281(invalid value)" + at + "3"},
         false},
        {"out of memory again and again", {oom, 0, oom, oom, 0, oom, 0}, true,
         {"GL Error #1285(out of memory)" + at + "1"}, true},
        {"other errors once each", {value, 0, value, invalidEnum, 0, value, 0}, true,
         {"GL Error #1281(invalid value)" + at + "1", "GL Error #1280(invalid enumerant)" + at + "2"}, false},
        {"nothing after out of memory", {value, 0, oom, value, 0, invalidEnum, 0}, true,
         {"GL Error #1281(invalid value)" + at + "1", "GL Error #1285(out of memory)" + at + "2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        // The injected codes stand in for the driver's queue, with a 0 ending each drain; after
        // three drains the queue is empty, so the fourth call returns false.
        kova::test::InjectedGLErrors injected(c.codes);
        // Cases outside a frame get no GLErrorFrame, so no frame verdict is checked for them.
        std::unique_ptr<GLErrorFrame> frame = c.inFrame ? std::make_unique<GLErrorFrame>() : nullptr;
        for (int line = 1; line <= 3; ++line)
            EXPECT_TRUE(checkGLError("f", line));
        EXPECT_FALSE(checkGLError("f", 4));
        std::vector<std::string> lines;
        for (const kova::test::LogLine& l : log().lines)
            lines.push_back(l.text);
        EXPECT_EQ(lines, c.lines);
        if (frame) {
            EXPECT_EQ(frame->outOfMemory(), c.outOfMemory);
        }
    }

    // An inner frame (an image drawn during a paint) keeps its own account.
    log().clear();
    kova::test::InjectedGLErrors injected({oom, 0, oom, 0, oom, 0});
    GLErrorFrame outer;
    checkGLError("outer", 1);
    {
        GLErrorFrame inner;
        checkGLError("inner", 2);
        checkGLError("inner", 3);
        EXPECT_TRUE(inner.outOfMemory());
    }
    checkGLError("outer", 4);
    EXPECT_EQ(countLines(log(), "out of memory"), 2) << log().dump();
}

TEST(GLPrinters, TextIsPrintedLiterallyAndBounded)
{
    // Captures Qt's message output, since each printer also writes there.
    kova::test::QtMessageCapture qt;
    // The text arrives as an argument, so its % signs are printed as they stand.
    printGLError("%s", "log with 100% and %d inside");
    printGLNotice("notice %d", 7);
    EXPECT_TRUE(printGLInfo("info"));
    ASSERT_EQ(log().lines.size(), 3u);
    EXPECT_EQ(log().lines[0].text, "log with 100% and %d inside");
    EXPECT_EQ(log().lines[0].color, QColor(255, 0, 0));
    EXPECT_EQ(log().lines[1].text, "notice 7");
    EXPECT_EQ(log().lines[1].color, QColor(15, 171, 39));
    // The line from printGLInfo is red, like an error.
    EXPECT_EQ(log().lines[2].color, QColor(255, 0, 0));
    EXPECT_TRUE(qt.contains("log with 100% and %d inside"));
    EXPECT_TRUE(qt.contains("notice 7"));
    EXPECT_TRUE(qt.contains("info"));

    // Lines are bounded: an error keeps 1023 characters and a notice keeps 4095.
    std::string big(5000, 'a');
    printGLError("%s", big.c_str());
    printGLNotice("%s", big.c_str());
    EXPECT_EQ(log().lines[3].text.size(), 1023u);
    EXPECT_EQ(log().lines[4].text.size(), 4095u);
}

TEST(GLPrinters, QuietModeSilencesInfoAndNoticeButNotErrors)
{
    // In quiet mode, info and notice still return true but print nothing; the flag is set back so
    // later tests print.
    g_glVerbose = false;
    EXPECT_TRUE(printGLInfo("a"));
    EXPECT_TRUE(printGLNotice("b"));
    printGLError("c");
    g_glVerbose = true;
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0].text, "c");
}

TEST(GLPrinters, ForwardingReachesOnlyAnInstalledCallback)
{
    // With no callback installed, forwarding returns 1.
    EXPECT_EQ(forwardGLMessage(1, 2, "x", nullptr), 1);
    // seen is static because the callback must be a captureless lambda, convertible to a function
    // pointer, and so cannot capture a local.
    static int seen = 0;
    g_glMessageCallback = [](int kind, int code, const char*, void*) {
        seen = kind + code;
        return 0;
    };
    EXPECT_EQ(forwardGLMessage(3, 4, "x", nullptr), 0);
    EXPECT_EQ(seen, 7);
    g_glVerbose = false;
    // In quiet mode forwarding returns 1 again, not the callback's 0.
    EXPECT_EQ(forwardGLMessage(3, 4, "x", nullptr), 1);
    g_glVerbose = true;
    g_glMessageCallback = nullptr;
}

TEST(GLPrinters, DrainWithoutTableDoesNothing)
{
    // Without the fixture no function table exists, and the drain returns false without printing.
    EXPECT_EQ(g_glFunctions, nullptr);
    EXPECT_FALSE(checkGLError("f", 1));
    EXPECT_TRUE(log().lines.empty());
}

// The frame grab helpers see what GL drew.
TEST_F(GLFunctionsTest, RenderTargetAndFrameGrabReadTheClearedColour)
{
    kova::test::RenderTarget target(16, 8);
    ASSERT_TRUE(target.valid());
    gl()->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl()->glClear(GL_COLOR_BUFFER_BIT);
    gl()->glEnable(GL_SCISSOR_TEST);
    // The scissor limits the blue clear to the bottom two rows of GL's bottom-up framebuffer.
    gl()->glScissor(0, 0, 16, 2); // bottom rows blue
    gl()->glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl()->glClear(GL_COLOR_BUFFER_BIT);
    gl()->glDisable(GL_SCISSOR_TEST);
    QImage a = target.image();
    QImage b = kova::test::grabFrame(16, 8);
    ASSERT_EQ(a.size(), QSize(16, 8));
    ASSERT_EQ(b.size(), QSize(16, 8));
    // Row 0 is red and row 7 is blue: both helpers return images top-down, the reverse of GL's row
    // order.
    EXPECT_EQ(QColor(a.pixel(3, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(a.pixel(3, 7)), QColor(Qt::blue));
    EXPECT_EQ(QColor(b.pixel(3, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(b.pixel(3, 7)), QColor(Qt::blue));
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(GLFunctionsTest, MultisampledTargetResolves)
{
    // Four samples; image() gives the resolved single-sample colour.
    kova::test::RenderTarget target(8, 8, 4);
    ASSERT_TRUE(target.valid());
    gl()->glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl()->glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(QColor(target.image().pixel(4, 4)), QColor(Qt::green));
}

} // namespace
