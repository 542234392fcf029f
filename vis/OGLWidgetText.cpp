// Text over the GL image: the text primitives, the caption, the labels, the tool tip, and the
// decal texture.

#include "vis/OGLWidget.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "graphics/T3DFont.h"
#include "vis/TextLayout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QGlyphRun>
#include <QRawFont>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <lodepng.h>

// Draws the 2D text laid over the GL frame, from screen and projected labels to outlined text, the
// caption and the tool tip, and loads the decal texture. Each text call fills a QueuedText, and
// emitText either appends it to the open frame's queue or paints a one-item queue at once.
// FrameText swaps a fresh queue in for the frame and the outer one back afterwards, reusing
// storage through the spare queue. paintQueuedText saves the GL state and paints with QPainter,
// either onto a cached image that one textured quad puts over the frame or straight through GL. It
// then restores the state and empties the queue. LabelPass fixes the projection for a batch of
// labels.
#define CHECK_VIEW_GL_ERROR() checkViewGL(__LINE__)

namespace {

// A relative path, so it resolves against the process's working directory.
const char* const kDecalPath = "../Resources/textures/friendship.png";
// Delay of the single-shot timer that showTooltip starts.
constexpr int kTooltipMillis = 3000;

// Paints into the frame buffer the frame was drawn into, whatever the painter binds meanwhile.
class FrameBufferPaintDevice : public QOpenGLPaintDevice
{
public:
    FrameBufferPaintDevice(const QSize& size, GLuint frameBuffer)
        : QOpenGLPaintDevice(size), frameBuffer(frameBuffer)
    {
    }
    // Called before the painter draws; rebinding the frame buffer recorded at construction sends
    // its output to the frame's target even if something else was bound in between.
    void ensureActiveTarget() override
    {
        QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    }

private:
    GLuint frameBuffer;
};

// Alpha is c[3] scaled to 0–255, with negatives taken as 0 and values above 1 clamped; for
// example, 0.5 gives 127.
QColor rgbaColor(const std::array<double, 4>& c)
{
    QColor color = textColor(c[0], c[1], c[2]);
    color.setAlpha(std::clamp(static_cast<int>(255.0 * (c[3] > 0.0 ? c[3] : 0.0)), 0, 255));
    return color;
}

// The pen of the last text: a new pen only when the colour changes (labels mostly share one).
void setTextPen(OGLWidget& view, const QColor& color)
{
    const QPen& pen = view.textPen;
    // The kept pen counts as current only when it matches what QPen(color) builds: a solid line of
    // width 1 with a solid brush of that colour.
    if (pen.color() != color || pen.style() != Qt::SolidLine || pen.width() != 1 || pen.brush().style() != Qt::SolidPattern)
        view.textPen = QPen(color);
}

double desktopDpiX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to 96 when there is no primary screen.
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Frames of text

FrameText::FrameText(OGLWidget& v, int w, int h)
    : view(v), width(w), height(h), outer(std::move(v.frameText))
{
    // The outer queue now sits in outer; the spare, which holds storage left by the last frame,
    // becomes this frame's queue.
    view.frameText = std::move(view.spareTextQueue);
    // Leaves the moved-from spare as a known empty queue.
    view.spareTextQueue = TextQueue();
    view.frameText.clear();
    view.frameText.frameOpen = true;
}

FrameText::~FrameText()
{
    // Restores the outer queue and keeps this frame's emptied queue as the next spare; text not
    // painted by then is dropped.
    TextQueue mine = std::move(view.frameText);
    view.frameText = std::move(outer);
    mine.clear();
    mine.frameOpen = false;
    view.spareTextQueue = std::move(mine);
}

void FrameText::paint()
{
    // Uses the size given when the frame opened; paintQueuedText empties the queue.
    view.paintQueuedText(view.frameText, width, height);
}

OGLWidget::ScreenProjection OGLWidget::currentProjection()
{
    if (labelProjection.valid)
        return labelProjection;
    ScreenProjection p;
    p.valid = true;
    // GL is asked only when this view's context is the current one; every field of p is filled on
    // either path.
    if (glTableReady && context() && QOpenGLContext::currentContext() == context()) {
        glFunctions->glGetDoublev(GL_MODELVIEW_MATRIX, p.modelView.data());
        glFunctions->glGetDoublev(GL_PROJECTION_MATRIX, p.projection.data());
        glFunctions->glGetIntegerv(GL_VIEWPORT, p.viewport.data());
    } else {
        // No GL to ask: the view's own camera gives the same matrices.
        p.modelView = modelViewMatrix(*this);
        p.projection = projectionMatrix(*this, viewportWidth, viewportHeight);
        p.viewport = {0, 0, viewportWidth, viewportHeight};
    }
    return p;
}

QFont OGLWidget::cachedTextFont(int pointSize, bool bold)
{
    // The font is rebuilt only when the size or weight changes, so a run of labels of one size
    // reuses one QFont.
    if (pointSize != cachedFontSize || bold != cachedFontBold) {
        cachedFont = labelFont(pointSize, bold);
        cachedFontSize = pointSize;
        cachedFontBold = bold;
    }
    return cachedFont;
}

namespace {

// Frames up to this many pixels get their text painted on an image that one textured quad puts
// over the frame: a GL painter costs a draw per text, far too slow for 10,000 labels on a
// software rasteriser. Larger (high-resolution) frames are painted through GL directly.
constexpr qint64 kRasterTextPixels = 4096LL * 4096LL;

// One-line texts of one font and colour drawn as a single glyph run: laying out each text on
// its own costs more than drawing it. Glyphs and advances of ASCII characters are looked up
// once per font; a text with any other character is drawn the ordinary way.
class GlyphBatch
{
public:
    // The vectors live in the queue, so their capacity carries over from frame to frame; each
    // batch starts them empty.
    explicit GlyphBatch(TextQueue& storage)
        : indexes(storage.glyphIndexes), positions(storage.glyphPositions), advances(storage.glyphAdvances)
    {
        indexes.clear();
        positions.clear();
        advances.clear();
    }
    GlyphBatch(const GlyphBatch&) = delete;
    GlyphBatch& operator=(const GlyphBatch&) = delete;

    // The ASCII cache is cleared because glyph indices and advances belong to one raw font. The
    // metrics are taken for the device so that ascent and descent match its resolution.
    void setFont(const QFont& font, const QPaintDevice* device)
    {
        raw = QRawFont::fromFont(font);
        metrics = QFontMetricsF(font, const_cast<QPaintDevice*>(device));
        known.fill(false);
    }
    const QFontMetricsF& fontMetrics() const { return metrics; }

    // Adds the text at the baseline origin the flags give in rect; false when it cannot.
    bool add(const QRect& rect, int flags, const QString& text)
    {
        if (!raw.isValid())
            return false;
        // first marks where this text starts, so a rejected text can be cut back to it.
        const int first = indexes.size();
        double width = 0.0;
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if (u >= 128 || !glyph(u)) {
                indexes.resize(first);
                advances.resize(static_cast<size_t>(first));
                return false;
            }
            indexes.append(glyphIndex[u]);
            advances.push_back(glyphAdvance[u]);
            width += glyphAdvance[u];
        }
        // The horizontal start comes from the flags, with left as the default; a 40-pixel text
        // centred in a rect at x 100 of width 200 starts at 180.
        double x = rect.x();
        if (flags & Qt::AlignHCenter)
            x = rect.x() + (rect.width() - width) / 2.0;
        else if (flags & Qt::AlignRight)
            x = rect.x() + rect.width() - width;
        // A line is ascent plus descent high; the baseline sits ascent below the chosen top.
        const double height = metrics.ascent() + metrics.descent();
        double top = rect.y();
        if (flags & Qt::AlignBottom)
            top = rect.y() + rect.height() - height;
        else if (flags & Qt::AlignVCenter)
            top = rect.y() + (rect.height() - height) / 2.0;
        const double baseline = top + metrics.ascent();
        // Each glyph starts where the previous one's advance ended.
        for (int k = first; k < indexes.size(); ++k) {
            positions.append(QPointF(x, baseline));
            x += advances[static_cast<size_t>(k)];
        }
        return true;
    }

    // Draws all waiting glyphs as one run at their absolute positions, then empties the batch for
    // the next font or colour.
    void draw(QPainter& painter)
    {
        if (indexes.empty())
            return;
        {
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0.0, 0.0), run);
        }
        indexes.clear();
        advances.clear();
        positions.clear();
    }

private:
    // Each ASCII code is looked up once per font; a missing glyph stays at index 0, which also
    // marks it missing on later calls.
    bool glyph(ushort u)
    {
        if (!known[u]) {
            known[u] = true;
            const QChar c(u);
            quint32 index = 0;
            int count = 1;
            glyphIndex[u] = 0;
            // Glyph index 0 is the font's missing glyph, so it is not taken as a match.
            if (raw.glyphIndexesForChars(&c, 1, &index, &count) && count == 1 && index != 0) {
                QPointF advance;
                raw.advancesForGlyphIndexes(&index, &advance, 1);
                glyphIndex[u] = index;
                glyphAdvance[u] = advance.x();
            }
        }
        return glyphIndex[u] != 0;
    }

    QRawFont raw;
    QFontMetricsF metrics{QFont()};
    // known says whether glyphIndex and glyphAdvance hold looked-up values for that code.
    std::array<bool, 128> known{};
    std::array<quint32, 128> glyphIndex{};
    std::array<double, 128> glyphAdvance{};
    QVector<quint32>& indexes;
    QVector<QPointF>& positions;
    std::vector<double>& advances;
};

// Paints the queued items in order; the GL triangles need the GL painter (gl not null).
void paintItems(QPainter& painter, TextQueue& queue, GLFunctions* gl)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Font and pen change only where they differ: labels of a frame mostly share both. Texts
    // waiting in the batch are drawn before either changes, so the order stays.
    GlyphBatch batch(queue);
    QFont font = painter.font();
    QColor pen;
    bool penKnown = false;
    // isCopyOf is the cheap shared-data test; the equality test then catches equal fonts with
    // separate data, so only a real change flushes the batch.
    auto useFont = [&](const QFont& f) {
        if (!font.isCopyOf(f) && font != f) {
            batch.draw(painter);
            font = f;
            painter.setFont(f);
            batch.setFont(f, painter.device());
        }
    };
    // Waiting glyphs are drawn in the old pen before the pen changes.
    auto usePen = [&](const QColor& c) {
        if (!penKnown || pen != c) {
            batch.draw(painter);
            painter.setPen(c);
            pen = c;
            penKnown = true;
        }
    };
    painter.setFont(font);
    batch.setFont(font, painter.device());
    for (const QueuedText& t : queue.items) {
        // Any other kind flushes the waiting glyphs first, so it is painted over them in queue
        // order.
        if (t.kind != QueuedText::Boxed)
            batch.draw(painter);
        switch (t.kind) {
        case QueuedText::Boxed:
            useFont(t.font);
            usePen(t.color);
            // Multi-line text and text the batch refuses are drawn on their own after a flush,
            // which keeps the order.
            if (t.text.contains(QLatin1Char('\n')) || !batch.add(t.rect, t.flags, t.text)) {
                batch.draw(painter);
                painter.drawText(t.rect, t.flags, t.text);
            }
            break;
        case QueuedText::Outlined: {
            QPainterPath path;
            path.addText(t.origin, t.font, t.text);
            // The outline pen is set directly, so penKnown is cleared and the next text sets its
            // own pen again.
            painter.setPen(QPen(t.outline));
            painter.setBrush(t.color);
            painter.drawPath(path);
            painter.setBrush(Qt::NoBrush);
            penKnown = false;
            break;
        }
        case QueuedText::Tooltip:
            painter.setPen(QPen(Qt::black, 2));
            painter.setBrush(Qt::red);
            // The tool tip box has a black two-pixel border, a red fill and a corner radius in
            // pixels.
            painter.drawRoundedRect(t.rect, t.radius, t.radius, Qt::AbsoluteSize);
            painter.setBrush(Qt::NoBrush);
            penKnown = false;
            usePen(Qt::black);
            useFont(t.font);
            painter.drawText(t.textRect, t.flags, t.text);
            break;
        case QueuedText::Triangle: {
            // On the image path gl is null and triangles are skipped; paintQueuedText takes the GL
            // path for any queue that holds one.
            if (!gl)
                break;
            // The pair stored when the triangle was queued: [0] is the model view and [1] the
            // projection.
            const auto& m = queue.triangleMatrices.at(static_cast<size_t>(t.triangle));
            // Native painting lets raw GL draw between painter commands; the red triangle spans
            // (0,0), (1,0) and (0,1) in model space.
            painter.beginNativePainting();
            gl->glUseProgram(0);
            gl->glDisable(GL_LIGHTING);
            gl->glDisable(GL_TEXTURE_2D);
            gl->glMatrixMode(GL_PROJECTION);
            gl->glLoadMatrixd(m[1].data());
            gl->glMatrixMode(GL_MODELVIEW);
            gl->glLoadMatrixd(m[0].data());
            gl->glColor3f(1.0f, 0.0f, 0.0f);
            gl->glBegin(GL_TRIANGLES);
            gl->glVertex3f(0.0f, 0.0f, 0.0f);
            gl->glVertex3f(1.0f, 0.0f, 0.0f);
            gl->glVertex3f(0.0f, 1.0f, 0.0f);
            gl->glEnd();
            painter.endNativePainting();
            break;
        }
        }
    }
    batch.draw(painter);
}

// Puts a premultiplied ARGB32 image of the frame's size over the bound frame buffer, pixel for
// pixel, through the texture (made or resized as needed). The caller saves and restores the GL
// state.
void compositeImage(GLFunctions* gl, const QImage& image, GLuint& texture, QSize& textureSize)
{
    const int w = image.width();
    const int h = image.height();
    gl->glUseProgram(0);
    // A bound unpack buffer would make the upload read from it instead of from the image's memory.
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl->glViewport(0, 0, w, h);
    // Every state that could hide, clip or tint the quad is turned off.
    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                       GL_FOG, GL_COLOR_LOGIC_OP, GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
        gl->glDisable(cap);
    gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glEnable(GL_BLEND);
    gl->glBlendEquation(GL_FUNC_ADD);
    // The source factor is one because the image is premultiplied: a half-covered red pixel stored
    // as (128,0,0,128) adds 128 to red and halves what lies beneath it.
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glEnable(GL_TEXTURE_2D);
    gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    // A texture that was deleted or never made is created again, and the size is reset so the full
    // upload runs.
    if (texture == 0 || !gl->glIsTexture(texture)) {
        gl->glGenTextures(1, &texture);
        textureSize = QSize();
    }
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // The first upload or a size change allocates storage; an unchanged size only replaces the
    // pixels.
    if (textureSize != image.size()) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // BGRA with 8_8_8_8_REV reads QImage's 32-bit ARGB words correctly on either byte order.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         image.constBits());
        textureSize = image.size();
    } else {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.constBits());
    }

    // Identity matrices put the quad's corners at the viewport corners, so it covers the frame
    // exactly.
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Image row 0 is the top of the frame.
    gl->glBegin(GL_QUADS);
    gl->glTexCoord2f(0.0f, 1.0f);
    gl->glVertex2f(-1.0f, -1.0f);
    gl->glTexCoord2f(1.0f, 1.0f);
    gl->glVertex2f(1.0f, -1.0f);
    gl->glTexCoord2f(1.0f, 0.0f);
    gl->glVertex2f(1.0f, 1.0f);
    gl->glTexCoord2f(0.0f, 0.0f);
    gl->glVertex2f(-1.0f, 1.0f);
    gl->glEnd();
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

// Deletes the texture when there are functions to do it. The texture name, its size and the cached
// image are forgotten either way, so the next paint makes them afresh.
void OGLWidget::releaseTextGL()
{
    if (textTexture && glFunctions)
        glFunctions->glDeleteTextures(1, &textTexture);
    textTexture = 0;
    textTextureSize = QSize();
    textImage = QImage();
}

void OGLWidget::paintQueuedText(TextQueue& queue, int w, int h)
{
    // When the queue is empty, GL is not ready, the area is zero or another context is current, it
    // returns with the queue kept, not emptied.
    if (queue.items.empty() || !glTableReady || w <= 0 || h <= 0)
        return;
    if (!context() || QOpenGLContext::currentContext() != context())
        return;
    bindFunctions();
    GLFunctions* gl = glFunctions;
    GLint frameBuffer = 0;
    GLint program = 0;
    // glPushAttrib does not save the frame buffer binding or the program, so both are read here
    // and set back afterwards.
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frameBuffer);
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The painter changes GL state freely; whatever draws after the text finds it as it was.
    gl->glPushAttrib(GL_ALL_ATTRIB_BITS);
    gl->glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    // A GL triangle needs the GL painter, whatever the frame size.
    const bool native = std::any_of(queue.items.begin(), queue.items.end(),
                                    [](const QueuedText& t) { return t.kind == QueuedText::Triangle; });
    // For example, 1920x1080, about 2.1 million pixels, goes through the image, while 8192x4096
    // exceeds 4096x4096 and paints through GL.
    if (!native && static_cast<qint64>(w) * h <= kRasterTextPixels) {
        // The image is kept between frames and remade only on a size change; the fill removes the
        // last frame's text.
        if (textImage.size() != QSize(w, h))
            textImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        textImage.fill(Qt::transparent);
        {
            QPainter painter(&textImage);
            paintItems(painter, queue, nullptr);
        }
        compositeImage(gl, textImage, textTexture, textTextureSize);
    } else {
        FrameBufferPaintDevice device(QSize(w, h), static_cast<GLuint>(frameBuffer));
        QPainter painter(&device);
        paintItems(painter, queue, gl);
    }
    // Restores in the reverse order of saving: the binding and program, both matrix stacks, then
    // the client and server attributes.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
    gl->glUseProgram(static_cast<GLuint>(program));
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    gl->glPopClientAttrib();
    gl->glPopAttrib();
    CHECK_VIEW_GL_ERROR();
    queue.clear();
}

namespace {

// Queues the text in the open frame, or paints it at once outside a frame.
void emitText(OGLWidget& view, QueuedText&& item, int w, int h)
{
    // w and h matter only for the immediate paint.
    if (view.frameText.frameOpen) {
        view.frameText.items.push_back(std::move(item));
        return;
    }
    TextQueue once;
    once.items.push_back(std::move(item));
    view.paintQueuedText(once, w, h);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text primitives

QPoint OGLWidget::projectToScreen(double x, double y, double z)
{
    const ScreenProjection p = currentProjection();
    return screenPixel(p.modelView, p.projection, p.viewport, Point3{x, y, z});
}

// World units per pixel from the viewport height, so zoom 2 at 800 pixels gives 0.005; a height
// below 1 counts as 1.
double OGLWidget::pixelSize()
{
    const ScreenProjection p = currentProjection();
    return 2.0 * zoom / std::max(p.viewport[3], 1);
}

// Queues left-aligned text in a box running from (x, y) to the viewport's right and bottom edges,
// each side clamped at zero. It returns the height the text takes in that box, which drawCaption
// passes back to its layout.
int OGLWidget::drawScreenText(int pointSize, int x, int y, const QString& text, const std::array<double, 3>& color,
                              bool bold)
{
    // Qt has no font below one point; such a text would not be readable anyway.
    if (pointSize <= 0)
        return 0;
    const ScreenProjection p = currentProjection();
    QueuedText t;
    t.kind = QueuedText::Boxed;
    t.font = cachedTextFont(pointSize, bold);
    t.color = textColor(color[0], color[1], color[2]);
    t.flags = Qt::AlignLeft;
    t.rect = QRect(x, y, std::max(p.viewport[2] - x, 0), std::max(p.viewport[3] - y, 0));
    t.text = text;
    // textFont and textPen keep the last text's font and pen on the view.
    textFont = t.font;
    setTextPen(*this, t.color);
    // Measured before t is moved away.
    const int height = QFontMetrics(t.font).boundingRect(t.rect, t.flags, text).height();
    emitText(*this, std::move(t), p.viewport[2], p.viewport[3]);
    return height;
}

// The box and alignment come from textBoxAt and textBoxFlags for the given flags; a point size of
// zero or less draws nothing.
void OGLWidget::drawTextAtPixel(int pointSize, int x, int y, const QString& text,
                                const std::array<double, 3>& color, bool bold, int flags)
{
    if (pointSize <= 0)
        return;
    const ScreenProjection p = currentProjection();
    QueuedText t;
    t.kind = QueuedText::Boxed;
    t.font = cachedTextFont(pointSize, bold);
    t.color = textColor(color[0], color[1], color[2]);
    t.rect = textBoxAt(x, y, p.viewport[2], flags);
    t.flags = textBoxFlags(flags);
    t.text = text;
    textFont = t.font;
    setTextPen(*this, t.color);
    emitText(*this, std::move(t), p.viewport[2], p.viewport[3]);
}

// Projects the world point with the current matrices, or with the label pass's while one is open,
// then draws at that pixel.
void OGLWidget::drawTextAt(int pointSize, double x, double y, double z, const QString& text,
                           const std::array<double, 3>& color, bool bold, int flags)
{
    const QPoint pixel = projectToScreen(x, y, z);
    drawTextAtPixel(pointSize, pixel.x(), pixel.y(), text, color, bold, flags);
}

void OGLWidget::drawOutlinedTextAt(int pointSize, double x, double y, double z, const QString& text,
                                   const std::array<double, 4>& fill, const std::array<double, 4>& outline, bool bold)
{
    drawOutlinedTextAt(pointSize, projectToScreen(x, y, z), text, fill, outline, bold);
}

// Outlined text is placed by its baseline origin rather than a box; fill and outline keep their
// alpha through rgbaColor.
void OGLWidget::drawOutlinedTextAt(int pointSize, const QPoint& pixel, const QString& text,
                                   const std::array<double, 4>& fill, const std::array<double, 4>& outline, bool bold)
{
    if (pointSize <= 0)
        return;
    const ScreenProjection p = currentProjection();
    QueuedText t;
    t.kind = QueuedText::Outlined;
    t.font = cachedTextFont(pointSize, bold);
    t.color = rgbaColor(fill);
    t.outline = rgbaColor(outline);
    t.origin = pixel;
    t.text = text;
    textFont = t.font;
    setTextPen(*this, t.outline);
    emitText(*this, std::move(t), p.viewport[2], p.viewport[3]);
}

// The triangle is queued, or painted at once, before the text and even when the point size is
// zero, so the text lies over it.
void OGLWidget::drawTextWithBackground(int pointSize, int x, int y, const QString& text,
                                       const std::array<double, 3>& color, bool bold, int flags)
{
    const ScreenProjection p = currentProjection();
    QueuedText triangle;
    triangle.kind = QueuedText::Triangle;
    if (frameText.frameOpen) {
        // The triangle holds the index of its matrix pair in the frame queue.
        triangle.triangle = static_cast<int>(frameText.triangleMatrices.size());
        frameText.triangleMatrices.push_back({p.modelView, p.projection});
        frameText.items.push_back(std::move(triangle));
    } else {
        TextQueue once;
        // A one-off queue holds a single pair, at index 0.
        triangle.triangle = 0;
        once.triangleMatrices.push_back({p.modelView, p.projection});
        once.items.push_back(std::move(triangle));
        paintQueuedText(once, p.viewport[2], p.viewport[3]);
    }
    if (pointSize <= 0)
        return;
    QueuedText t;
    t.kind = QueuedText::Boxed;
    t.font = cachedTextFont(pointSize, bold);
    t.color = textColor(color[0], color[1], color[2]);
    t.rect = textBoxAt(x, y, p.viewport[3], flags);
    t.flags = textBoxFlags(flags);
    t.text = text;
    textFont = t.font;
    setTextPen(*this, t.color);
    emitText(*this, std::move(t), p.viewport[2], p.viewport[3]);
}

// Draws at once instead of queueing. The point is taken into eye space with the current model
// view. Both matrices are then loaded with identity, and setOrtho and a translation to that eye
// point are applied, so the glyphs keep the point's position without the model view's rotation.
// Both stacks are popped at the end.
void OGLWidget::drawText3D(double size, double x, double y, double z, const char* text,
                           const std::array<double, 3>& color)
{
    if (!glTableReady || !text)
        return;
    bindFunctions();
    GLFunctions* gl = glFunctions;
    double m[16];
    gl->glGetDoublev(GL_MODELVIEW_MATRIX, m);
    double eye[3];
    // Column-major model view times (x, y, z, 1); only the first three rows are needed.
    for (int r = 0; r < 3; ++r)
        eye[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];

    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    gl->glShadeModel(GL_SMOOTH);
    gl->glEnable(GL_LIGHTING);
    gl->glEnable(GL_COLOR_MATERIAL);
    gl->glEnable(GL_LIGHT0);
    gl->glEnable(GL_DEPTH_TEST);
    setOrtho(visMode, viewAspect(viewportWidth, viewportHeight), zoom);
    gl->glTranslated(eye[0], eye[1], eye[2]);
    // size is divided by 1000, so 50 gives a scale of 0.05.
    const double scale = size / 1000.0;
    gl->glScaled(scale, scale, scale);
    gl->glColor3d(color[0], color[1], color[2]);
    T3DFont::draw3D(text, -1, 1, 0.05f, 1.5f);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    CHECK_VIEW_GL_ERROR();
}

// ---------------------------------------------------------------------------------------------
// Caption

void OGLWidget::appendCaption(const std::string& line)
{
    appendCaptionLine(captionLines, line, maxCaptionLines);
}

// UTF-8 here matches the fromUtf8 in drawCaption, so non-ASCII text survives the round trip.
void OGLWidget::addCaptionLine(const QString& line)
{
    appendCaption(line.toUtf8().toStdString());
}

void OGLWidget::clearCaption()
{
    captionLines.clear();
}

void OGLWidget::drawCaption()
{
    // layoutCaption gives each line's top-left; the callback draws the line in black and returns
    // its height.
    layoutCaption(captionLines, viewportWidth, viewportHeight, [this](const std::string& line, QPoint top) {
        return drawScreenText(captionFontSize, top.x(), top.y(), QString::fromUtf8(line.c_str()), {0.0, 0.0, 0.0},
                              captionFontBold);
    });
}

// ---------------------------------------------------------------------------------------------
// Labels

namespace {

// The GL matrices read once for the labels of a pass.
class LabelPass
{
public:
    explicit LabelPass(OGLWidget& v) : view(v)
    {
        // The current matrices are read once; while valid, currentProjection returns them to every
        // label of the pass.
        view.labelProjection = view.currentProjection();
        view.labelProjection.valid = true;
    }
    // Ending the pass makes later calls read fresh matrices again.
    ~LabelPass() { view.labelProjection.valid = false; }
    LabelPass(const LabelPass&) = delete;
    LabelPass& operator=(const LabelPass&) = delete;

private:
    OGLWidget& view;
};

} // namespace

void OGLWidget::drawLabels()
{
    if (!erData)
        return;
    // One projection serves all four passes; names and indices are separate passes, so an entity
    // may show both.
    const LabelPass pass(*this);
    if (showEntityLabels)
        drawEntityLabels(false);
    if (showEntityIndices)
        drawEntityLabels(true);
    if (showRelationshipLabels)
        drawRelationshipLabels(false);
    if (showRelationshipIndices)
        drawRelationshipLabels(true);
}

void OGLWidget::drawEntityLabels(bool indices)
{
    if (!erData)
        return;
    for (Entity* e : erData->entityList)
        if (e && e->isVisible() && e->showLabel)
            drawEntityLabel(e, indices);
}

void OGLWidget::drawEntityLabel(Entity* e, bool indices)
{
    if (!e)
        return;
    const Point3 loc = e->getLoc();
    const double r = e->size;
    // The anchor and the alignment flags passed below both follow centerEntityLabel: the label
    // goes at the entity's centre or 1.2 radii to its right.
    const Point3 anchor = centerEntityLabel ? loc : Point3{loc.x + 1.2 * r, loc.y, loc.z};
    const QPoint pixel = projectToScreen(anchor.x, anchor.y, anchor.z);
    int size = entityFontSize;
    // With auto resize, the point size comes from the entity size, the scale setting, world units
    // per pixel and the screen DPI.
    if (autoResizeEntityLabels)
        size = autoLabelPointSize(r, entityFontScale, pixelSize(), desktopDpiX());
    const auto color = entityLabelColor(e->getColor(), autoResizeEntityLabels, blackEntityLabel);
    drawTextAtPixel(size, pixel.x(), pixel.y(), labelText(e->getIndex(), e->label, indices), color, entityFontBold,
                    centerEntityLabel ? 0x84 : 0x81);
}

void OGLWidget::drawRelationshipLabels(bool indices)
{
    if (!erData)
        return;
    for (Relationship* r : erData->relationshipList)
        if (r && r->isVisible() && r->showLabel)
            drawRelationshipLabelsAlt(r, indices);
}

void OGLWidget::drawRelationshipLabelsAlt(Relationship* r, bool indices)
{
    if (!r)
        return;
    const Point3 o = r->getObserver();
    // Placed at the observer's x and y, with z 0.
    drawTextAt(relationshipFontSize, o.x, o.y, 0.0, labelText(r->getIndex(), r->label, indices),
               relationshipLabelColor(r->getColor(), blackRelationshipLabel), relationshipFontBold, 0x84);
}

void OGLWidget::drawBipartiteLabels()
{
    if (!erData || (!showEntityIndices && !showEntityLabels))
        return;
    const LabelPass pass(*this);
    for (Entity* e : erData->entityList) {
        if (!e || !e->isVisible())
            continue;
        if (showEntityIndices)
            drawBipartiteLabel(e, true);
        if (showEntityLabels)
            drawBipartiteLabel(e, false);
    }
}

void OGLWidget::drawBipartiteLabel(Entity* e, bool indices)
{
    if (!e)
        return;
    // The index and the name are drawn at 1.2 times the entity font size, truncated, 1.5 vertex
    // sizes to the right of the entity; for example, size 10 gives 12.
    drawTextAt(static_cast<int>(entityFontSize * 1.2), e->x + 1.5 * g_vertexSize, e->y, e->z,
               labelText(e->getIndex(), e->label, indices), {0.0, 0.0, 0.0}, entityFontBold, 0x81);
}

void OGLWidget::drawNodeGraphNodeLabels(Graph* graph)
{
    if (!graph || !showEntityLabels)
        return;
    const LabelPass pass(*this);
    const int size = static_cast<int>(entityFontSize * 1.2);
    for (const Node* n : graph->nodes) {
        if (!n || !n->isVisible())
            continue;
        const Point3 p = n->getLoc();
        // Each label starts 1.2 node sizes to the right of the node and one size below it.
        drawTextAt(size, p.x + 1.2 * n->size, p.y - n->size, p.z, QString::fromLocal8Bit(n->label.c_str()),
                   {0.0, 0.0, 0.0}, entityFontBold, 0x84);
    }
}

void OGLWidget::drawNodeGraphLinkLabels(Graph* graph)
{
    if (!graph || !showRelationshipLabels)
        return;
    const LabelPass pass(*this);
    for (const Link* l : graph->links) {
        // Links with a missing end are skipped; the label sits at the midpoint of the two ends.
        if (!l || !l->isVisible() || !l->first || !l->second)
            continue;
        const Point3 a = l->first->getLoc();
        const Point3 b = l->second->getLoc();
        drawTextAt(relationshipFontSize, 0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z),
                   QString::fromLocal8Bit(l->label.c_str()),
                   relationshipLabelColor(l->getColor(), blackRelationshipLabel), relationshipFontBold, 0x84);
    }
}

// ---------------------------------------------------------------------------------------------
// Tool tip

QString OGLWidget::entityTooltipText(const Entity* e)
{
    return e ? ::entityTooltipText(*e) : QString();
}

QString OGLWidget::relationshipTooltipText(const Relationship* r)
{
    return r ? ::relationshipTooltipText(*r) : QString();
}

void OGLWidget::showTooltip(const QString& text, const QPoint& pos)
{
    tooltipText = text;
    tooltipPos = pos;
    tooltipVisible = true;
    // Restarting the single-shot timer gives each new tip the full delay; update schedules the
    // repaint that draws it.
    tooltipTimer->setSingleShot(true);
    tooltipTimer->start(kTooltipMillis);
    update();
}

void OGLWidget::turnoffToolTip()
{
    tooltipVisible = false;
    update();
}

void OGLWidget::drawTooltip()
{
    if (!tooltipVisible)
        return;
    // The text is measured word-wrapped against a 100 by 100 box; tooltipGeometry derives the box,
    // the text rectangle and the corner radius from that and the anchor.
    const QRect bounding = QFontMetrics(tooltipFont).boundingRect(QRect(0, 0, 100, 100), Qt::TextWordWrap, tooltipText);
    const TooltipGeometry g = tooltipGeometry(bounding, tooltipPos);
    const ScreenProjection p = currentProjection();
    QueuedText t;
    t.kind = QueuedText::Tooltip;
    t.rect = g.box;
    t.textRect = g.textRect;
    t.radius = g.radius;
    t.font = tooltipFont;
    t.flags = Qt::AlignLeft;
    t.text = tooltipText;
    // Sets the view's last pen and font like the other text calls.
    textPen = QPen(Qt::black);
    textFont = tooltipFont;
    emitText(*this, std::move(t), p.viewport[2], p.viewport[3]);
}

// ---------------------------------------------------------------------------------------------
// Decal

bool OGLWidget::loadPNG(const char* path, std::vector<unsigned char>& pixels, unsigned& width, unsigned& height)
{
    // The outputs are reset first, so a failure leaves them empty and zero-sized.
    pixels.clear();
    width = 0;
    height = 0;
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    // A null path takes a fixed nonzero code instead of decoding, so it fails and is reported like
    // a decode error.
    const unsigned error = path ? lodepng::decode(rgba, w, h, std::string(path)) : 78u;
    if (error) {
        printError("error %u: %s", error, lodepng_error_text(error));
        return false;
    }
    const size_t rowPixels = w;
    // Guards against a decoded buffer shorter than w*h*4 bytes; this failure prints nothing.
    if (rgba.size() < rowPixels * h * 4)
        return false;
    pixels.resize(rowPixels * h * 3);
    // Drops alpha and flips the rows so that output row 0 is the image's bottom row, as GL
    // textures expect; with h 4, output row 0 comes from source row 3.
    for (size_t i = 0; i < h; ++i) {
        const unsigned char* src = rgba.data() + (h - 1 - i) * rowPixels * 4;
        unsigned char* dst = pixels.data() + i * rowPixels * 3;
        for (size_t x = 0; x < rowPixels; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    width = w;
    height = h;
    return true;
}

bool OGLWidget::loadDecalTexture()
{
    if (!glTableReady || !context())
        return false;
    // The context is made current only if it was not current already, and released only in that
    // case.
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    bindFunctions();
    std::vector<unsigned char> pixels;
    unsigned w = 0, h = 0;
    const bool decoded = loadPNG(kDecalPath, pixels, w, h);

    GLFunctions* gl = glFunctions;
    // A reload replaces the decal instead of leaking the earlier texture.
    if (!decalTextures.empty()) {
        gl->glDeleteTextures(static_cast<GLsizei>(decalTextures.size()), decalTextures.data());
        decalTextures.clear();
    }
    // The texture is made whether or not the file decoded, at w by h, which is 0 by 0 after a
    // failure; the return value says whether it holds the image.
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // RGB rows are packed: a row of a width not a multiple of 4 bytes has no padding.
    GLint alignment = 4;
    // The previous alignment is read and restored so other uploads keep theirs.
    gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGB,
                     GL_UNSIGNED_BYTE, pixels.empty() ? nullptr : pixels.data());
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    decalTextures.push_back(texture);
    CHECK_VIEW_GL_ERROR();
    if (!wasCurrent)
        doneCurrent();
    return decoded;
}
