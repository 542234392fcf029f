/*
 * The OpenGL side of the view: creating and releasing its GL objects, drawing a frame and
 * recovering when a frame fails, the camera operations, the lights, and the filter wrappers. Every
 * GL path first checks glTableReady and calls bindFunctions, so a context without the full
 * function table only ever clears to the background. drawScene runs drawFrame inside an error
 * account held in openFrame. When the driver runs out of memory, checkViewGL throws FrameSkipped;
 * skipFrame then pops the GL stacks back to the depths recorded at the start and clears the
 * target. GL objects are released under a current context, either when the context announces its
 * destruction or in the destructor. The camera, fit and filter methods pass the widget to free
 * functions of the same name and handle null data or elements themselves.
 */
#include "vis/OGLWidget.h"

#include "Vexor/OGLFrameBuffer.h"
#include "Vexor/OGLShader.h"
#include "Vexor/OGLVertexBuffer.h"
#include "Vexor/PrimitiveBuffers.h"
#include "elements/Log.h"
#include "elements/MemoryReserve.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "graphics/T3DFont.h"
#include "vis/ViewHost.h"
#include "vis/ViewShapes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>

// GL error lines of the view name it "oglwidget".
#define CHECK_VIEW_GL_ERROR() checkViewGL(__LINE__)

namespace {

// Relative paths, so QFileInfo resolves them against the process's working directory.
const char* const kStreamTubeVertex = "../Resources/shaders/streamtubeDegenNew.vert";
const char* const kStreamTubeFragment = "../Resources/shaders/streamtubeDegenNew.frag";
const char* const kPhongVertex = "../Resources/shaders/phongColor.vert";
const char* const kPhongFragment = "../Resources/shaders/phongColor.frag";

bool readableFile(const char* path)
{
    // True only for an existing regular file that the process may read; a directory or a missing
    // path gives false.
    const QFileInfo info(QString::fromLocal8Bit(path));
    return info.isFile() && info.isReadable();
}

// Copies all four components of each vector into the record; nothing reaches GL until applyLights.
void setLight(LightSource& light, bool enabled, const float ambient[4], const float diffuse[4],
              const float specular[4], const float position[4])
{
    light.enabled = enabled;
    for (int i = 0; i < 4; ++i) {
        light.ambient[i] = ambient[i];
        light.diffuse[i] = diffuse[i];
        light.specular[i] = specular[i];
        light.position[i] = position[i];
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Function table

OGLWidgetCreateFunctions::~OGLWidgetCreateFunctions()
{
    // Clears the global table only when it is this one, so a table another view has bound stays in
    // place; deleting a null table does nothing.
    if (glFunctions && g_glFunctions == glFunctions)
        g_glFunctions = nullptr;
    delete glFunctions;
}

void OGLWidgetCreateFunctions::createFunctions()
{
    if (glFunctions && g_glFunctions == glFunctions)
        g_glFunctions = nullptr;
    delete glFunctions;
    // The new table cannot be used until initializeGL calls initializeOpenGLFunctions on it, which
    // is what sets glTableReady.
    glFunctions = new GLFunctions;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

OGLWidget::OGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
    primeColorGradient.setHeatMap();
    dualColorGradient.setHeatMap();
    setAcceptDrops(true);

    // No GL version is asked for: the driver then gives its compatibility profile. It clamps
    // the samples to what it offers.
    QSurfaceFormat surface = format();
    // Asks for 16 samples and a 24-bit depth buffer.
    surface.setSamples(16);
    surface.setDepthBufferSize(24);
    setFormat(surface);

    // Parented to the widget, so Qt deletes it with the view; each timeout hides the tool tip.
    tooltipTimer = new QTimer(this);
    connect(tooltipTimer, &QTimer::timeout, this, &OGLWidget::turnoffToolTip);
    // Each change of the selection rewrites the info panel.
    connect(this, &OGLWidget::selectedElementsChanged, this, &OGLWidget::showSelectedElementInfo);
    setMouseTracking(true);
    tooltipFont = QFont("Times", 9, 75);
    // The table exists from construction on, so initializeGL always has one to initialise.
    createFunctions();
}

OGLWidget::~OGLWidget()
{
    // The context may outlive this object part (the base destroys it), so its signal must
    // not reach a half-destroyed view; release under it now.
    if (QOpenGLContext* ctx = context()) {
        disconnect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &OGLWidget::onContextAboutToBeDestroyed);
        // Without a working table the view made no GL objects, so there is nothing to release
        // under the context.
        if (glTableReady) {
            makeCurrent();
            bindFunctions();
            releaseGL();
            doneCurrent();
        }
    }
    glTableReady = false;
    // The jitter tables are plain memory and are freed whether or not GL was ready. The base
    // destructor deletes the function table after this one returns.
    freeJitterTable();
}

void OGLWidget::bindFunctions()
{
    // A table whose initialisation failed is never installed globally.
    if (glTableReady)
        g_glFunctions = glFunctions;
}

void OGLWidget::releaseGL()
{
    if (!glTableReady)
        return;
    // The programs belong to the shader manager, so their pointers are nulled together with it.
    // Each object this method deletes itself is afterwards nulled, cleared or flagged off, so
    // running it again deletes nothing twice.
    delete shaderManager;
    shaderManager = nullptr;
    streamTubeProgram = nullptr;
    phongProgram = nullptr;
    delete tubeMesh;
    tubeMesh = nullptr;
    releaseTextGL();
    releaseFrameCache();
    if (sceneBuffer.name)
        glFunctions->glDeleteBuffers(1, &sceneBuffer.name);
    sceneBuffer = SceneBuffer{};
    if (!decalTextures.empty()) {
        glFunctions->glDeleteTextures(static_cast<GLsizei>(decalTextures.size()), decalTextures.data());
        decalTextures.clear();
    }
    // The unit shapes and the font are shared; the hold flags make sure this view gives back its
    // share only once.
    if (holdsPrimitiveBuffers) {
        releasePrimitiveBuffers();
        holdsPrimitiveBuffers = false;
    }
    if (holdsFont) {
        T3DFont::unload();
        holdsFont = false;
    }
    CHECK_VIEW_GL_ERROR();
}

void OGLWidget::onContextAboutToBeDestroyed()
{
    // Deleting GL objects needs this view's context current, even when another context was current
    // before.
    makeCurrent();
    bindFunctions();
    releaseGL();
    doneCurrent();
}

// ---------------------------------------------------------------------------------------------
// GL set-up and frame

void OGLWidget::initializeGL()
{
    // UniqueConnection keeps a single connection however many times initializeGL runs for a
    // context.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OGLWidget::onContextAboutToBeDestroyed,
            Qt::UniqueConnection);
    glTableReady = glFunctions && glFunctions->initializeOpenGLFunctions();
    if (!glTableReady) {
        // Printed once per view, even if initialisation fails again on a later context.
        if (!reportedMissingTable)
            printError("OpenGL 4.5 compatibility profile is not available: the view shows its background only");
        reportedMissingTable = true;
        return;
    }
    bindFunctions();
    makeCurrent();

    delete shaderManager;
    // The old manager is replaced and the program pointers are reset, because createPrograms only
    // makes programs that are still null.
    shaderManager = new OGLShaderManager();
    streamTubeProgram = nullptr;
    phongProgram = nullptr;
    createPrograms();

    buildMeshes();
    // Builds the monogon template for the current outline width once the meshes exist.
    setTubeWidth(polygonBoundaryWidth);

    GLFunctions* gl = glFunctions;
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glShadeModel(GL_FLAT);
    CHECK_VIEW_GL_ERROR();

    // Loaded once per view; releaseGL clears the flag when it unloads the font.
    if (!holdsFont) {
        T3DFont::loadReporting();
        holdsFont = true;
    }
    setDefaultLights();
    CHECK_VIEW_GL_ERROR();
}

void OGLWidget::clearToBackground()
{
    glFunctions->glClearColor(static_cast<float>(backgroundColor[0]), static_cast<float>(backgroundColor[1]),
                              static_cast<float>(backgroundColor[2]), static_cast<float>(backgroundColor[3]));
    glFunctions->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OGLWidget::createPrograms()
{
    // The program is passed by reference so that a success fills the member. A program that
    // already exists is kept. Both files are checked before compiling, so a missing file leaves
    // the program null with one error line.
    auto make = [this](OGLShaderProgram*& program, const char* vertex, const char* fragment) {
        if (program)
            return;
        for (const char* path : {vertex, fragment})
            if (!readableFile(path)) {
                printError("Cannot read shader file %s: the view draws without this program", path);
                return;
            }
        program = shaderManager->createProgram(vertex, fragment, true);
    };
    make(streamTubeProgram, kStreamTubeVertex, kStreamTubeFragment);
    make(phongProgram, kPhongVertex, kPhongFragment);
}

void OGLWidget::reloadShaders()
{
    if (!glTableReady || !shaderManager || !context())
        return;
    // Remembers whether the context was already current (as inside a paint), so that only a
    // context made current here is released again.
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    bindFunctions();
    shaderManager->reloadAll();
    createPrograms();
    CHECK_VIEW_GL_ERROR();
    if (!wasCurrent)
        doneCurrent();
}

void OGLWidget::buildMeshes()
{
    if (!glTableReady)
        return;
    bindFunctions();
    // The shared unit shapes are created once; the tube mesh is rebuilt on every call.
    if (!holdsPrimitiveBuffers) {
        createPrimitiveBuffers();
        holdsPrimitiveBuffers = true;
    }
    delete tubeMesh;
    tubeMesh = new OGLVertexBuffer(GL_QUADS, GL_STATIC_DRAW);
    tubeMesh->setupStandardAttributes();
    for (const TubeVertex& v : tubeMeshVertices()) {
        // Each vertex gets its normal, colour and texture coordinate before addVertex, with the
        // third texture coordinate always 0.
        tubeMesh->setNormal(v.normal[0], v.normal[1], v.normal[2]);
        tubeMesh->setColor(v.color[0], v.color[1], v.color[2], v.color[3]);
        tubeMesh->setTexCoord(v.texCoord[0], v.texCoord[1], 0.0);
        tubeMesh->addVertex(v.position[0], v.position[1], v.position[2]);
    }
    tubeMesh->upload();
    CHECK_VIEW_GL_ERROR();
}

void OGLWidget::resizeGL(int w, int h)
{
    viewportWidth = w;
    viewportHeight = h;
    if (glTableReady) {
        bindFunctions();
        // QOpenGLWidget draws into a frame buffer of its own, so its name is read here, for code
        // that later binds back to it, such as skipFrame.
        glFunctions->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &g_currentFramebuffer);
        glFunctions->glViewport(0, 0, w, h);
    }
    // The size signal goes out even when the view has no table.
    emit visSizeChanged(w, h);
    if (glTableReady) {
        setupView(GL_RENDER, w, h);
        CHECK_VIEW_GL_ERROR();
    }
}

void OGLWidget::paintGL()
{
    if (!glTableReady) {
        // Without the full table the view still shows its background.
        QOpenGLFunctions* basic = context()->functions();
        basic->glClearColor(static_cast<float>(backgroundColor[0]), static_cast<float>(backgroundColor[1]),
                            static_cast<float>(backgroundColor[2]), static_cast<float>(backgroundColor[3]));
        basic->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    bindFunctions();
    glFunctions->glEnable(GL_MULTISAMPLE);
    glFunctions->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &g_currentFramebuffer);
    const double start = viewHost().clockMs();
    drawScene(viewportWidth, viewportHeight);
    // Only frames that built their scene are counted and timed; frames that reused a kept scene or
    // picture leave builtFrameMs as it was.
    if (lastSceneSource == SceneSource::Built) {
        ++builtFrames;
        builtFrameMs = viewHost().clockMs() - start;
    }
    // Records the pulse factor this frame showed, for comparison with highlightFactor later.
    shownHighlightFactor = highlightFactor;
}

void OGLWidget::checkViewGL(int line)
{
    checkGLError("oglwidget", line);
    // Throws only inside a frame (openFrame is set) and only once that frame's account has
    // recorded an out-of-memory error.
    if (openFrame && openFrame->outOfMemory())
        throw FrameSkipped();
}

OGLWidget::GLStackDepths OGLWidget::stackDepths()
{
    GLStackDepths d;
    glFunctions->glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attrib);
    glFunctions->glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &d.clientAttrib);
    glFunctions->glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelView);
    glFunctions->glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    return d;
}

bool OGLWidget::drawScene(int w, int h)
{
    if (!glTableReady)
        return false;
    bindFunctions();
    GLErrorFrame errors;
    // The enclosing frame's account is saved and restored, so a drawScene nested inside another
    // frame leaves the outer account in place.
    GLErrorFrame* const outerFrame = openFrame;
    openFrame = &errors;
    // Stack depths before any drawing: skipFrame pops back down to exactly these.
    const GLStackDepths depths = stackDepths();
    // Starts as true, so both catch paths leave the frame marked skipped without setting it again.
    lastFrameSkipped = true;
    try {
        drawFrame(w, h);
        // Also when a check of the graphics library read the failure after the view's last one.
        lastFrameSkipped = errors.outOfMemory();
    } catch (const FrameSkipped&) {
        // The driver ran out of memory: its one GL error line says so.
    } catch (const std::bad_alloc&) {
        printError("cannot draw the view: not enough memory");
        memoryRanOut();
    }
    if (lastFrameSkipped)
        skipFrame(depths);
    openFrame = outerFrame;
    return !lastFrameSkipped;
}

// Each stack is popped separately down to its recorded depth; for example, an attribute depth of 1
// at the start and 3 now gives two glPopAttrib calls.
void OGLWidget::skipFrame(const GLStackDepths& depths)
{
    // The frame stopped anywhere: whatever it kept for later frames may be half made, and the
    // memory it holds is best given back.
    recordingScene = false;
    wholeScenePass = false;
    scene.clear();
    GLFunctions* gl = glFunctions;
    GLStackDepths now = stackDepths();
    for (; now.attrib > depths.attrib; --now.attrib)
        gl->glPopAttrib();
    for (; now.clientAttrib > depths.clientAttrib; --now.clientAttrib)
        gl->glPopClientAttrib();
    // The projection matrices are popped first; switching back to GL_MODELVIEW afterwards leaves
    // the matrix mode the rest of the view expects.
    gl->glMatrixMode(GL_PROJECTION);
    for (; now.projection > depths.projection; --now.projection)
        gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    for (; now.modelView > depths.modelView; --now.modelView)
        gl->glPopMatrix();
    // Unbinds any program or array buffer the frame may have left bound when it stopped.
    gl->glUseProgram(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    releaseFrameCache();
    releaseTextGL();
    // The frame's target shows its background rather than part of a picture.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(g_currentFramebuffer));
    gl->glDisable(GL_SCISSOR_TEST);
    clearToBackground();
    // Still inside the frame's account: what the driver says now is the same failure.
    checkGLError("oglwidget", __LINE__);
}

void OGLWidget::drawFrame(int w, int h)
{
    // What this frame shows may have been edited since the last pick.
    invalidatePickGrid();
    // Constructed before the passes, so the text the passes queue during the frame goes to this
    // frame.
    FrameText frameTextPass(*this, w, h);
    GLFunctions* gl = glFunctions;
    setupView(GL_RENDER, w, h);
    // The destructor closes frameView even when a check throws FrameSkipped part way through the
    // frame.
    struct OpenView
    {
        FrameView& view;
        OpenView(FrameView& v, int w, int h, double distance) : view(v) { view = FrameView{true, w, h, distance}; }
        ~OpenView() { view.open = false; }
    } openView(frameView, w, h, cameraDistance);

    const MainWindowSettings& s = mainSettings();
    // Only the 2D, non-bipartite form draws scene passes and overlays; every other form only
    // clears, then draws the axes and caption.
    if (visMode == VIS_2D && visType != BIPARTITE_VIS) {
        // Blending and flat shading are set again each frame, because a frame may have changed
        // them.
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl->glShadeModel(GL_FLAT);
        applyLights();
        // The clear and the scene passes.
        drawSceneLayer(w, h);

        if (selectionMode == SELECT_LASSO)
            drawLasso();
        if (selectionMode == SELECT_SCAFFOLD_POINT && mouseAction == ACTION_SELECT)
            drawScaffoldTubes(GL_RENDER);

        drawConvexPolygon();
        if (s.showPrincipleDirections)
            drawPrincipalBox();
        if (s.showPolygonsBoundingBox)
            drawRelationshipBoundingBoxes();
        if (g_drawLayoutBoundingBox)
            drawLayoutBoundingBox();
        if (s.showBoundingCircle)
            drawBoundingCircle();
        if (s.showDebugPoints)
            drawDebugPoints(viewHost().debugPoints());
        if (s.showDescentDirections || s.showSearchDirections)
            drawGradientDirections();
        drawSegments();
        if (s.showEntityPath)
            drawEntityPath();
        if (s.showRelationPath)
            drawRelationshipPath();
        CHECK_VIEW_GL_ERROR();

        if (drawLights)
            drawLightGlyphs(lightGlyphSize);
        drawRulers();
        drawAngles();
        drawLabels();
        if (tooltipVisible)
            drawTooltip();
        CHECK_VIEW_GL_ERROR();
    } else {
        clearToBackground();
        CHECK_VIEW_GL_ERROR();
    }
    if (s.showCoordinates)
        drawCoordinateAxes();
    if (showCaption)
        drawCaption();
    CHECK_VIEW_GL_ERROR();
    frameTextPass.paint();
}

// ---------------------------------------------------------------------------------------------
// View transform and view operations

void OGLWidget::setOrtho(int mode, double aspect, double zoomValue)
{
    // Multiplies rather than loads, so the pick matrix that a GL_SELECT caller loaded stays under
    // the projection.
    const ViewMatrix m = orthoMatrix(orthoVolume(mode, aspect, zoomValue, cameraDistance));
    glFunctions->glMultMatrixd(m.data());
}

void OGLWidget::setupView(GLenum renderMode, int w, int h)
{
    if (!glTableReady)
        return;
    GLFunctions* gl = glFunctions;
    gl->glViewport(0, 0, w, h);
    gl->glMatrixMode(GL_PROJECTION);
    if (renderMode == GL_RENDER)
        gl->glLoadIdentity();
    setOrtho(visMode, viewAspect(w, h), zoom);
    gl->glMatrixMode(GL_MODELVIEW);
    if (renderMode == GL_RENDER)
        gl->glLoadIdentity();
    gl->glMultMatrixd(modelViewMatrix(*this).data());
}

void OGLWidget::fitViewToData(bool align)
{
    ::fitViewToData(*this, erData, align);
}

void OGLWidget::fitViewToBox(double xmin, double ymin, double xmax, double ymax)
{
    ::fitViewToBox(*this, xmin, ymin, xmax, ymax, 2.0 * g_vertexSize);
}

void OGLWidget::resetView()
{
    ::resetView(*this);
}

void OGLWidget::panDrag(int x, int y)
{
    panStep(*this, x, y);
}

void OGLWidget::zoomDrag(int x, int y)
{
    zoomStep(*this, x, y);
}

void OGLWidget::trackballDrag(int x, int y)
{
    trackballStep(*this, x, y);
}

void OGLWidget::autoRotate()
{
    // Events run inside the loop and may close the view.
    QPointer<OGLWidget> self(this);
    // The QPointer becomes null if the view is deleted while events run, so it is checked before
    // and after every processEvents call.
    while (self && !mainSettings().stopAutoRotation) {
        QCoreApplication::processEvents();
        if (!self || mainSettings().stopAutoRotation)
            return;
        rotateStep(*this, 0.0f, -0.1f, 0.1f, -0.1f);
        // repaint draws at once, since the loop returns to the event loop only through
        // processEvents. The 100 ms sleep gives at most about ten steps a second.
        repaint();
        QThread::msleep(100);
    }
}

void OGLWidget::multRotation(const float m[16])
{
    float copy[16];
    for (int i = 0; i < 16; ++i)
        copy[i] = m[i];
    glFunctions->glMultMatrixf(copy);
}

void OGLWidget::wheelEvent(QWheelEvent* event)
{
    // Passes the vertical wheel delta, in Qt's eighths of a degree (120 per step of a usual
    // wheel).
    wheelStep(*this, event->angleDelta().y());
    update();
}

void OGLWidget::focusInEvent(QFocusEvent*)
{
    emit changeFocusedVis(static_cast<VISTYPE>(visType));
}

void OGLWidget::focusOutEvent(QFocusEvent*) {}

// ---------------------------------------------------------------------------------------------
// Lights

void OGLWidget::setDefaultLights()
{
    setDefaultLightRecords();
    applyLights();
}

void OGLWidget::setDefaultLightRecords()
{
    const float ambient0[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    const float diffuse0[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    const float specular0[4] = {0.65f, 0.65f, 0.65f, 0.65f};
    // A w of 0 makes the light directional in GL: light 0 shines from the direction (10, 10, 10)
    // and light 1 from (10, −10, 10).
    const float position0[4] = {10.0f, 10.0f, 10.0f, 0.0f};
    setLight(light0, true, ambient0, diffuse0, specular0, position0);
    const float ambient1[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    const float diffuse1[4] = {0.3f, 0.3f, 0.3f, 0.2f};
    const float specular1[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    const float position1[4] = {10.0f, -10.0f, 10.0f, 0.0f};
    setLight(light1, true, ambient1, diffuse1, specular1, position1);
}

void OGLWidget::applyLights()
{
    if (!glTableReady || !context())
        return;
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    bindFunctions();
    GLFunctions* gl = glFunctions;
    // Both matrices are set to the identity because GL transforms GL_POSITION by the current
    // modelview; the lights are therefore fixed relative to the eye instead of turning with the
    // camera. Both are popped again afterwards.
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    const LightSource* lights[2] = {&light0, &light1};
    for (int i = 0; i < 2; ++i) {
        // The lights' GL names are consecutive: i = 0 gives GL_LIGHT0 and i = 1 gives GL_LIGHT1.
        const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
        if (lights[i]->enabled)
            gl->glEnable(id);
        else
            gl->glDisable(id);
        gl->glLightfv(id, GL_DIFFUSE, lights[i]->diffuse);
        gl->glLightfv(id, GL_AMBIENT, lights[i]->ambient);
        gl->glLightfv(id, GL_SPECULAR, lights[i]->specular);
        gl->glLightfv(id, GL_POSITION, lights[i]->position);
    }
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    CHECK_VIEW_GL_ERROR();
    if (!wasCurrent)
        doneCurrent();
}

void OGLWidget::setTubeWidth(double width)
{
    monogonTube = monogonTemplate(width);
}

// ---------------------------------------------------------------------------------------------
// Jitter tables and debug output

void OGLWidget::buildJitterTables()
{
    // Fills the six tables in the order the header lists them, two at a time.
    jitterScale = 0.004;
    jitterTable(2, jitterTables[0], jitterTables[1]);
    jitterTable(4, jitterTables[2], jitterTables[3]);
    jitterTable(8, jitterTables[4], jitterTables[5]);
}

void OGLWidget::freeJitterTable()
{
    for (auto& table : jitterTables) {
        table.clear();
        // clear keeps the capacity, so shrink_to_fit asks for the memory back as well.
        table.shrink_to_fit();
    }
}

void GLAPIENTRY OGLWidget::glDebugCallback(GLenum, GLenum type, GLuint, GLenum severity, GLsizei,
                                           const GLchar* message, const void*)
{
    // The error marker is printed only for messages of the error type; a null message is printed
    // as empty.
    std::fprintf(stderr, "GL CALLBACK: %s type = 0x%x, severity = 0x%x, message = %s\n",
                 type == GL_DEBUG_TYPE_ERROR ? "** GL ERROR **" : "", type, severity, message ? message : "");
}

// ---------------------------------------------------------------------------------------------
// Filters

bool OGLWidget::isEntityShown(const Entity* e) const
{
    // A null element is never shown and never passes a filter.
    return e && ::isEntityShown(*this, *e);
}

bool OGLWidget::isRelationshipShown(const Relationship* r) const
{
    return r && ::isRelationshipShown(*this, *r);
}

bool OGLWidget::applyEntityFilter(Entity* e)
{
    return e && ::applyEntityFilter(*this, *e);
}

bool OGLWidget::applyRelationshipFilter(Relationship* r)
{
    return r && ::applyRelationshipFilter(*this, *r);
}

void OGLWidget::applyEntityVisibility()
{
    // Without data there is nothing to filter, so the call does nothing.
    if (erData)
        ::applyEntityVisibility(*this, *erData);
}

void OGLWidget::applyRelationshipVisibility()
{
    if (erData)
        ::applyRelationshipVisibility(*this, *erData);
}

void OGLWidget::inheritEntityVisibility()
{
    if (erData)
        ::inheritEntityVisibility(*erData);
}

void OGLWidget::inheritRelationshipVisibility()
{
    if (erData)
        ::inheritRelationshipVisibility(*erData);
}

void OGLWidget::applyFilters()
{
    if (erData)
        ::applyFilters(*this, *erData);
}

bool OGLWidget::anyAdjacentVisible(const Entity* e)
{
    return e && ::anyAdjacentVisible(*e);
}

bool OGLWidget::allEntitiesVisible(const Relationship* r)
{
    // A null relationship counts as having all its entities visible, unlike anyAdjacentVisible,
    // where a null entity gives false.
    return !r || ::allEntitiesVisible(*r);
}
