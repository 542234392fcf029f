// What a view reads and writes itself: viewpoint files, images of the screen and off-screen
// images of the whole layout, and files dropped on it.

#include "vis/OGLWidget.h"

#include "Vexor/OGLFrameBuffer.h"
#include "elements/Constants.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/ViewFiles.h"
#include "vis/ViewHost.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QOpenGLFramebufferObject>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <lodepng.h>
#include <vector>

namespace {

// The largest frame buffer side of the current context, at most kMaxImageSide.
int maxFrameBufferSide(GLFunctions* gl)
{
    // Each limit starts at 0, so a query the driver rejects leaves it at 0 and the > 0 test below
    // skips it instead of shrinking the side to 0.
    GLint texture = 0, renderbuffer = 0, width = 0, height = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl->glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &width);
    gl->glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &height);
    // Example: with limits 16384, 8192, 16384 and 16384 and a larger kMaxImageSide, the loop
    // returns 8192, the smallest positive limit.
    int side = kMaxImageSide;
    for (GLint limit : {texture, renderbuffer, width, height})
        if (limit > 0)
            side = std::min(side, int(limit));
    return side;
}

} // namespace

bool OGLWidget::saveViewpoint(const char* path)
{
    // The view state is written as text; success is whatever saveFileBytes reports for the write.
    const std::string text = formatViewpoint(*this);
    return saveFileBytes(QByteArray(text.data(), int(text.size())), path, "the view point");
}

bool OGLWidget::loadViewpoint(const char* path)
{
    std::string failure;
    // On failure readViewpointFile leaves its reason in failure, which is printed here so every
    // failure reaches the log.
    if (readViewpointFile(path, *this, failure))
        return true;
    printError("%s", failure.c_str());
    return false;
}

bool OGLWidget::saveScreenshot(const char* path)
{
    // The grab repaints the widget, so lastFrameSkipped is read after it and describes this very
    // frame.
    const QImage frame = grabFramebuffer();
    // A skipped frame holds the background only, not the picture asked for.
    if (lastFrameSkipped) {
        printError("cannot draw the image for %s", path);
        return false;
    }
    return saveImageFile(frame, path);
}

void OGLWidget::highResImageSize(int& w, int& h, int n)
{
    // Outputs are cleared first; the size comes from the layout's box and n, capped by the GL
    // limits only when a context can be made current, else by kMaxImageSide.
    w = h = 0;
    int maxSide = kMaxImageSide;
    if (glTableReady && context()) {
        makeCurrent();
        maxSide = maxFrameBufferSide(glFunctions);
    }
    // With no data a 0..0 box is passed, so only n and the cap decide the size.
    if (!erData) {
        ::highResImageSize(0, 0, 0, 0, n, maxSide, w, h);
        return;
    }
    // The box is recomputed before it is read so the size matches the current positions.
    erData->computeBoundingBox(false, true);
    ::highResImageSize(erData->minX, erData->maxX, erData->minY, erData->maxY, n, maxSide, w, h);
}

bool OGLWidget::saveHighResImage(const char* path, int n)
{
    if (!glTableReady || !context()) {
        printError("no GL context to render %s", path);
        return false;
    }
    int w = 0, h = 0;
    highResImageSize(w, h, n);
    if (w <= 0 || h <= 0) {
        printError("no image size for %s", path);
        return false;
    }
    makeCurrent();
    bindFunctions();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    // The buffer is multisampled; toImage resolves the samples into a plain image before reading
    // it back.
    format.setSamples(16);
    QOpenGLFramebufferObject fbo(w, h, format);
    if (!fbo.isValid()) {
        printError("cannot make an image of %d x %d for %s", w, h, path);
        doneCurrent();
        return false;
    }
    fbo.bind();

    // The on-screen view state is saved here and restored right after drawing, before any read
    // back or error return, so the widget looks unchanged afterwards.
    const float keptPanX = panX, keptPanY = panY, keptZoom = zoom;
    const int keptWidth = viewportWidth, keptHeight = viewportHeight;
    const GLint keptFramebuffer = g_currentFramebuffer;
    if (erData && erData->entityCount() > 0) {
        const double centerX = 0.5 * (erData->minX + erData->maxX);
        const double centerY = 0.5 * (erData->minY + erData->maxY);
        panX = float(-centerX);
        panY = float(-centerY);
        // Example: box x -100..300, y -50..50 at 2000 x 1000 gives centre (100, 0), 200 / 2 = 100
        // against 50, so zoom is 100; a one-point box gives 0 and falls back to 1.
        const double fitted =
            std::max((erData->maxX - centerX) / (double(w) / double(h)), erData->maxY - centerY);
        zoom = fitted > 0.0 && std::isfinite(fitted) ? float(fitted) : 1.0f;
    }
    // Text and pixel-sized drawing follow the image, not the widget.
    viewportWidth = w;
    viewportHeight = h;
    // Drawing code that uses g_currentFramebuffer binds the image's buffer instead of the widget's
    // while the scene is drawn.
    g_currentFramebuffer = GLint(fbo.handle());
    glFunctions->glViewport(0, 0, w, h);
    const bool drawn = drawScene(w, h);
    // The finish makes rendering complete before the state is restored and the pixels are read.
    glFunctions->glFinish();
    panX = keptPanX;
    panY = keptPanY;
    zoom = keptZoom;
    viewportWidth = keptWidth;
    viewportHeight = keptHeight;
    g_currentFramebuffer = keptFramebuffer;

    // The frame's alpha is what the blending left, not a coverage: keep the colours as drawn
    // (a conversion would divide them by it and wash the fills out).
    QImage image = drawn ? fbo.toImage() : QImage();
    // reinterpretAsFormat only changes the format tag, not the bytes, so alpha becomes ignored
    // padding; the conversion then brings every case to one RGB32 layout.
    if (image.format() == QImage::Format_RGBA8888 || image.format() == QImage::Format_RGBA8888_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_RGBX8888);
    else if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    image = image.convertToFormat(QImage::Format_RGB32);
    fbo.release();
    glFunctions->glViewport(0, 0, keptWidth, keptHeight);
    doneCurrent();
    // Errors are reported only after the state is restored and the context released, so a failure
    // leaves the widget as it was.
    if (!drawn) {
        printError("cannot draw the image for %s", path);
        return false;
    }
    // A failed or cut-short read back shows as a null image or a size other than w x h.
    if (image.isNull() || image.width() != w || image.height() != h) {
        printError("cannot read back the image for %s", path);
        return false;
    }
    return saveImageFile(image, path);
}

bool OGLWidget::savePNG(const char* path, const unsigned char* rgba, int w, int h)
{
    // rgba must hold w * h tightly packed 8-bit RGBA pixels, the layout lodepng::encode takes by
    // default; missing pixels are reported with code 0.
    if (!rgba || w <= 0 || h <= 0) {
        printError("error %u: %s\n", 0u, "no pixels");
        return false;
    }
    std::vector<unsigned char> png;
    const unsigned error = lodepng::encode(png, rgba, unsigned(w), unsigned(h));
    if (error) {
        printError("error %u: %s\n", error, lodepng_error_text(error));
        return false;
    }
    return saveFileBytes(QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())), path, "the image");
}

void OGLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag is accepted whatever it carries; what can be opened is decided on drop.
    event->acceptProposedAction();
}

bool OGLWidget::openDroppedFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        printError("%s is a folder, not a file", path.toUtf8().constData());
        return false;
    }
    const std::string file = path.toStdString();
    // The folder is remembered even when the file then fails to open.
    lastOpenDir = info.absolutePath().toStdString();
    const MainWindowSettings& s = mainSettings();
    switch (dropKindOf(path)) {
    case DropKind::Data: {
        bool loaded = false;
        // Follow-up steps run only after a successful load and in this order: selections reset,
        // node sizes fitted, view centred, dual data built.
        if (visType == PRIME_VIS) {
            loaded = viewHost().OpenERFile(file, this);
            if (loaded) {
                resetSelections();
                if (s.adjustNodeSizeWhileLoading)
                    viewHost().adjustNodeSizeToData();
                if (s.loadDataWithCenterIt)
                    fitViewToData(false);
                if (g_autoCreateDualERdata && viewHost().dualVisVisible())
                    viewHost().createDualERdata();
            }
        } else {
            // Other view types read the file as locations instead of an ER file.
            loaded = viewHost().loadDroppedLocations(file, this);
            if (loaded && s.loadDataWithCenterIt)
                fitViewToData(false);
        }
        update();
        return loaded;
    }
    case DropKind::Viewpoint: {
        const bool loaded = loadViewpoint(file.c_str());
        if (loaded)
            printMessage("view point is loaded");
        update();
        return loaded;
    }
    case DropKind::ColorScheme: {
        const bool loaded = viewHost().OpenColorSchemeFile(file);
        update();
        return loaded;
    }
    case DropKind::Unknown:
        break;
    }
    printError("cannot open a dropped file of this kind: %s", file.c_str());
    return false;
}

void OGLWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    QList<QUrl> urls;
    if (mime->hasUrls()) {
        urls = mime->urls();
    } else {
        // Without URLs, each non-blank trimmed line is taken as a URL; a bare path has no file
        // scheme, so QUrl does not count it as local and it is reported below.
        for (const QString& line : mime->text().split('\n'))
            if (!line.trimmed().isEmpty())
                urls.push_back(QUrl(line.trimmed()));
    }
    bool any = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            printError("only local files can be dropped: %s", url.toString().toUtf8().constData());
            continue;
        }
        // The call comes before || so every URL is tried, even after one has opened.
        any = openDroppedFile(url.toLocalFile()) || any;
    }
    // The drop is accepted if at least one file opened.
    if (any)
        event->acceptProposedAction();
    else
        event->ignore();
}
