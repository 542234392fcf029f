#pragma once
// GL test support: a real GL context (Mesa llvmpipe under Xvfb), offscreen render targets and
// frame grabs, and capture of Qt's message log. Console lines are recorded by the log sink of
// TestSupport.h (kova::test::log()).
//
// Test programs linked with kova_gl_test_main create a QApplication with
// Qt::AA_ShareOpenGLContexts set before it, so the test context and every view share objects.

#include "TestSupport.h"

#include <QImage>
#include <QOpenGLFunctions_4_5_Compatibility>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;


namespace kova::test {

// The process's test context: the default surface format (only depth set, no version asked,
// which gives the 4.5 compatibility profile) on a QOffscreenSurface, sharing with the global
// share context. Made on first use.
class GLTestContext
{
public:
    static GLTestContext& instance();
    // Destroys the context; the test main calls it before the application goes.
    static void shutdown();

    // Whether the context exists and its 4.5 compatibility table initialised; why not otherwise.
    bool ok() const { return table != nullptr; }
    const QString& failure() const { return why; }

    bool makeCurrent();
    QOpenGLContext* context() const { return ctx; }
    QOpenGLFunctions_4_5_Compatibility* functions() const { return table; }

    ~GLTestContext();

private:
    GLTestContext();
    QOpenGLContext* ctx = nullptr;
    QOffscreenSurface* surface = nullptr;
    QOpenGLFunctions_4_5_Compatibility* table = nullptr;
    QString why;
};

// Fixture for GL unit tests: the test context is current, its table is g_glFunctions and the GL
// error queue is empty when the test starts. Fails the test when no context can be made.
class GLTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QOpenGLFunctions_4_5_Compatibility* gl() const;
};

// Drains the GL error queue without printing; returns the codes read, in order.
std::vector<unsigned> drainGLErrors();

// Puts GL errors in front of the driver's queue while it lives (GL_OUT_OF_MEMORY, which llvmpipe
// gives only when the machine's memory is gone): checkGLError reads the codes first, a 0
// (GL_NO_ERROR) among them ending one drain, and then the driver's queue again. Repeated, the
// codes come round again for ever: a driver that fails at every step.
class InjectedGLErrors
{
public:
    explicit InjectedGLErrors(std::vector<unsigned> codes, bool repeated = false);
    ~InjectedGLErrors();
    InjectedGLErrors(const InjectedGLErrors&) = delete;
    InjectedGLErrors& operator=(const InjectedGLErrors&) = delete;

    // Codes handed out so far.
    long read() const;
};

// A frame buffer object of w x h with a combined depth-stencil attachment (and samples when
// asked), bound for drawing while it lives, with the viewport set to it. The previous frame
// buffer is bound again when it goes.
class RenderTarget
{
public:
    RenderTarget(int width, int height, int samples = 0);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool valid() const;
    void bind();
    // The frame as seen on screen (top row first), multisampling resolved.
    QImage image() const;

private:
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    int previous = 0;
};

// Reads w x h pixels of the frame buffer bound for reading, top row first, as ARGB32.
QImage grabFrame(int width, int height);

// Colour channel c drawn with alpha a over white, on 0..255.
int overWhite(double c, double a);

// Every pixel of the frame is the colour.
bool showsOnly(const QImage& frame, const QColor& color);

// Records Qt's message log (qDebug/qInfo/qWarning...) while it lives; nests with earlier ones.
class QtMessageCapture
{
public:
    QtMessageCapture();
    ~QtMessageCapture();
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    bool contains(const std::string& fragment) const;
    std::vector<std::string> messages;

private:
    QtMessageCapture* outer;
};

// Lines of the recorded console that contain the fragment.
int countLines(const RecordingSink& sink, const std::string& fragment);

} // namespace kova::test
