/*
 * Gives GL tests one lazily made offscreen context, whose 4.5 compatibility table GLTest installs
 * as g_glFunctions for each test and clears afterwards, plus helpers that work on whatever context
 * is current: error draining, injected error codes, frame buffer targets and pixel reads.
 * Process-wide state lives in file-level pointers: the context singleton, the one active injection
 * read through installGLErrorReader, and a chain of Qt message captures linked by their outer
 * fields. Each of these types puts back, when it goes, what it replaced: the previous frame
 * buffer, the default error reader, the previous message handler.
 */
#include "GLTestSupport.h"

#include "Vexor/GLFunctions.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_5_Compatibility>
#include <QSurfaceFormat>
#include <cmath>

namespace kova::test {

namespace {

GLTestContext* g_context = nullptr;
QtMessageCapture* g_capture = nullptr;
// Saved by the outermost capture only and restored when it goes.
QtMessageHandler g_previousHandler = nullptr;

// Type and context are ignored: only the text goes, and only into the innermost capture, so an
// enclosing one misses what is logged while a nested one lives.
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_capture)
        g_capture->messages.push_back(message.toStdString());
}

} // namespace

GLTestContext& GLTestContext::instance()
{
    if (!g_context)
        g_context = new GLTestContext;
    return *g_context;
}

void GLTestContext::shutdown()
{
    delete g_context;
    g_context = nullptr;
}

// Each step returns early on failure with why set and table still null, so ok() stays false;
// whatever was already made is freed by the destructor.
GLTestContext::GLTestContext()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    surface = new QOffscreenSurface;
    surface->setFormat(format);
    surface->create();
    if (!surface->isValid()) {
        why = "the offscreen surface could not be created";
        return;
    }
    ctx = new QOpenGLContext;
    ctx->setFormat(format);
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext())
        ctx->setShareContext(shared);
    if (!ctx->create()) {
        why = "no GL context could be created";
        return;
    }
    if (!ctx->makeCurrent(surface)) {
        why = "the GL context could not be made current";
        return;
    }
    auto* functions = new QOpenGLFunctions_4_5_Compatibility;
    if (!functions->initializeOpenGLFunctions()) {
        delete functions;
        why = QString("the 4.5 compatibility functions did not initialise (GL %1.%2)")
                  .arg(ctx->format().majorVersion())
                  .arg(ctx->format().minorVersion());
        return;
    }
    table = functions;
}

GLTestContext::~GLTestContext()
{
    // Clearing the shared pointer first keeps later GL calls from reaching a deleted table.
    if (g_glFunctions == table)
        g_glFunctions = nullptr;
    if (ctx && surface && surface->isValid())
        ctx->makeCurrent(surface);
    delete table;
    if (ctx)
        ctx->doneCurrent();
    delete ctx;
    delete surface;
}

bool GLTestContext::makeCurrent()
{
    return ok() && ctx->makeCurrent(surface);
}

// A failed ASSERT here ends the test before its body runs; draining afterwards keeps errors left
// by earlier tests out of this one's checks.
void GLTest::SetUp()
{
    GLTestContext& c = GLTestContext::instance();
    ASSERT_TRUE(c.ok()) << "No GL: " << c.failure().toStdString();
    ASSERT_TRUE(c.makeCurrent());
    g_glFunctions = c.functions();
    drainGLErrors();
}

void GLTest::TearDown()
{
    g_glFunctions = nullptr;
}

QOpenGLFunctions_4_5_Compatibility* GLTest::gl() const
{
    return GLTestContext::instance().functions();
}

std::vector<unsigned> drainGLErrors()
{
    std::vector<unsigned> codes;
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current)
        return codes;
    QOpenGLFunctions* f = current->functions();
    // At most 64 codes are read, so a queue that never empties cannot hold the loop.
    for (int i = 0; i < 64; ++i) {
        GLenum code = f->glGetError();
        if (code == GL_NO_ERROR)
            break;
        codes.push_back(code);
    }
    return codes;
}

namespace {

struct Injection
{
    std::vector<unsigned> codes;
    bool repeated = false;
    long next = 0;
};
Injection* g_injection = nullptr;

// Codes {A, B} once: A, B, then the driver; repeated, next keeps growing and next % 2 gives A, B,
// A, B... and the driver is never read.
GLenum injectedThenDriver()
{
    Injection& in = *g_injection;
    const long n = static_cast<long>(in.codes.size());
    if (n > 0 && (in.repeated || in.next < n))
        return static_cast<GLenum>(in.codes[static_cast<size_t>(in.next++ % n)]);
    return g_glFunctions->glGetError();
}

} // namespace

InjectedGLErrors::InjectedGLErrors(std::vector<unsigned> codes, bool repeated)
{
    g_injection = new Injection{std::move(codes), repeated, 0};
    installGLErrorReader(injectedThenDriver);
}

InjectedGLErrors::~InjectedGLErrors()
{
    installGLErrorReader(nullptr);
    delete g_injection;
    g_injection = nullptr;
}

// Counts only injected codes, wrap-arounds included; reads passed on to the driver are not
// counted.
long InjectedGLErrors::read() const
{
    return g_injection->next;
}

RenderTarget::RenderTarget(int width, int height, int samples)
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current)
        current->functions()->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(samples);
    fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    bind();
}

RenderTarget::~RenderTarget()
{
    // Binds both draw and read to the saved frame buffer (0, the default one, when there was no
    // context); the fbo member is destroyed only after this body.
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->functions()->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

bool RenderTarget::valid() const
{
    return fbo && fbo->isValid();
}

void RenderTarget::bind()
{
    if (!valid())
        return;
    fbo->bind();
    QOpenGLContext::currentContext()->functions()->glViewport(0, 0, fbo->width(), fbo->height());
}

QImage RenderTarget::image() const
{
    if (!valid())
        return QImage();
    return fbo->toImage();
}

int overWhite(double c, double a)
{
    // c = 0, a = 0.5 gives 255 * 0.5 = 127.5, rounded to 128; a = 0 gives 255 for any c.
    return static_cast<int>(std::lround(255.0 * (c * a + (1.0 - a))));
}

bool showsOnly(const QImage& frame, const QColor& color)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixelColor(x, y) != color)
                return false;
    return true;
}

QImage grabFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current || width <= 0 || height <= 0)
        return QImage();
    QOpenGLFunctions* f = current->functions();
    // RGBA rows of 4 bytes per pixel need no padding at alignment 4, matching QImage's scanlines;
    // GL returns the bottom row first, which mirrored() turns over.
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored().convertToFormat(QImage::Format_ARGB32);
}

QtMessageCapture::QtMessageCapture() : outer(g_capture)
{
    // Only the outermost capture installs the handler; nested ones just become the target, and
    // each destructor hands the target back to its outer one.
    if (!outer)
        g_previousHandler = qInstallMessageHandler(captureHandler);
    g_capture = this;
}

QtMessageCapture::~QtMessageCapture()
{
    g_capture = outer;
    if (!outer)
        qInstallMessageHandler(g_previousHandler);
}

bool QtMessageCapture::contains(const std::string& fragment) const
{
    for (const std::string& m : messages)
        if (m.find(fragment) != std::string::npos)
            return true;
    return false;
}

int countLines(const RecordingSink& sink, const std::string& fragment)
{
    int n = 0;
    // Counts lines, not occurrences: a line holding the fragment twice adds one.
    for (const LogLine& l : sink.lines)
        n += l.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace kova::test
