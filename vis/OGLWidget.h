#pragma once
// The view of one data set: draws it with OpenGL, filters its elements, keeps a 2D
// orthographic camera that can be panned, zoomed, turned and fitted, and reports focus,
// selection, cursor and size changes by signals. The camera maths and the filters are plain
// code (ViewMath.h, Filters.h); the widget holds their records as bases, so their members are
// the widget's own (zoom, panX, showEntities ...), and so is the selection table (Selection.h).

#include "Vexor/GLFunctions.h"
#include "elements/ColorGradient.h"
#include "elements/VectorMath.h"
#include "vis/Filters.h"
#include "vis/InfoPanel.h"
#include "vis/Picking.h"
#include "vis/Selection.h"
#include "vis/TextPass.h"
#include "vis/SceneBuilder.h"
#include "vis/SceneRules.h"
#include "vis/ViewMath.h"
#include "vis/ViewTypes.h"

#include <QFont>
#include <QImage>
#include <QOpenGLWidget>
#include <QPen>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ERData;
class Entity;
class Graph;
class Link;
class OGLShaderManager;
class OGLShaderProgram;
class OGLVertexBuffer;
class QTimer;
class Relationship;
struct OverlayText;
struct Scaffold;

// Owns the widget's GL function table. It goes after the widget's own destructor has released
// its GL objects, and clears g_glFunctions only when that still points at this table.
struct OGLWidgetCreateFunctions
{
    OGLWidgetCreateFunctions() = default;
    ~OGLWidgetCreateFunctions();
    OGLWidgetCreateFunctions(const OGLWidgetCreateFunctions&) = delete;
    OGLWidgetCreateFunctions& operator=(const OGLWidgetCreateFunctions&) = delete;

    // A new table in place of (and deleting) the one held.
    void createFunctions();

    GLFunctions* glFunctions = nullptr;
};

class OGLWidget : public QOpenGLWidget,
                  public OGLWidgetCreateFunctions,
                  public ViewParameters,
                  public VisibilityFilters,
                  public ViewSelection
{
    Q_OBJECT

public:
    explicit OGLWidget(QWidget* parent = nullptr);
    ~OGLWidget() override;

    // --- view operations ------------------------------------------------------------------
    // Fits the view to the data's layout box (entities and monogon arcs); an empty set keeps the
    // box it last had, and no data keeps the view.
    void fitViewToData(bool align);
    // Fits the view to the box widened by 2 x g_vertexSize on every side.
    void fitViewToBox(double xmin, double ymin, double xmax, double ymax);
    void resetView();
    void setDefaultLights();
    // The default light records only; the next frame applies them.
    void setDefaultLightRecords();
    // Sets both GL lights from light0 and light1; outside a paint it makes the context
    // current itself, and does nothing while the view has no context.
    void applyLights();
    // Rebuilds the monogon outline template for an outline width.
    void setTubeWidth(double width);
    // The frame's view transform: in GL_RENDER both matrices start from the identity; in
    // GL_SELECT the pick matrix the caller loaded stays under the projection.
    void setupView(GLenum renderMode, int w, int h);
    // Multiplies the projection of a mode onto the current GL matrix.
    void setOrtho(int mode, double aspect, double zoomValue);
    // Drag steps from lastNormalizedMouse to the cursor at widget pixel (x, y).
    void panDrag(int x, int y);
    void zoomDrag(int x, int y);
    void trackballDrag(int x, int y);
    // Turns the view step by step, letting events run, until stopAutoRotation is set.
    void autoRotate();
    // Multiplies the current GL matrix by a copy of m.
    void multRotation(const float m[16]);
    // One frame of w x h pixels into the bound frame buffer (also for off-screen images).
    // Nothing escapes it: when GL or the program runs out of memory the frame is skipped with
    // one console line, the target shows the background, and the answer is false.
    bool drawScene(int w, int h);

    // --- viewpoint, image and drop files (OGLWidgetFiles.cpp) ---------------------------------
    // Files are written through a temporary file (saveImageFile, saveFileBytes): a failure
    // leaves an existing file as it was and gives false after an error line with the reason.
    bool saveViewpoint(const char* path);
    // False, with the view unchanged and one error line (readViewpointFile's reason), when the
    // file cannot be read (only a regular file is) or is not a viewpoint.
    bool loadViewpoint(const char* path);
    // The frame on screen; false when the image could not be written.
    bool saveScreenshot(const char* path);
    // The data fitted to an off-screen image whose shorter side is n; pan and zoom come back
    // afterwards. False, with an error line, when the image cannot be made or written.
    bool saveHighResImage(const char* path, int n);
    // Image size for n, limited to what the GL driver allows; 0 x 0 when none can be made.
    void highResImageSize(int& w, int& h, int n);
    static bool savePNG(const char* path, const unsigned char* rgba, int w, int h);
    // Opens one dropped local file by its kind; false when it was refused or failed.
    bool openDroppedFile(const QString& path);

    // --- conversions -------------------------------------------------------------------------
    static Point3 normalized(const Point3& p) { return ::normalized(p); }
    int worldToPixels(double length) const { return ::worldToPixels(*this, length); }
    int worldToPoints(double length, double dpi) const { return ::worldToPoints(*this, length, dpi); }
    static int pixelsToPoints(int pixels, double dpi) { return ::pixelsToPoints(pixels, dpi); }
    // World point on the plane z = 0 under a widget pixel, and back, by the view's matrices.
    Point3 pixelToWorld(double x, double y) const { return ::pixelToWorld(*this, x, y); }
    Point2 worldToPixel(const Point3& p) const { return ::worldToPixel(*this, p); }

    // GL debug-output printer to the standard error stream (not installed by the view).
    static void GLAPIENTRY glDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                           const GLchar* message, const void* userParam);

    // --- filters -----------------------------------------------------------------------------
    bool isEntityShown(const Entity* e) const;
    bool isRelationshipShown(const Relationship* r) const;
    bool applyEntityFilter(Entity* e);
    bool applyRelationshipFilter(Relationship* r);
    void applyEntityVisibility();
    void applyRelationshipVisibility();
    void inheritEntityVisibility();
    void inheritRelationshipVisibility();
    void applyFilters();
    static bool anyAdjacentVisible(const Entity* e);
    static bool allEntitiesVisible(const Relationship* r);

    // --- GL set-up ---------------------------------------------------------------------------
    void buildMeshes();
    void buildJitterTables();
    void freeJitterTable();
    // Whether the GL function table works on this view's context.
    bool glReady() const { return glTableReady; }
    // Reads every shader file again and links the programs anew (Reload Shaders); a program
    // whose files could not be read before is made now when they can be. Outside a paint it
    // makes the context current itself.
    void reloadShaders();

    // --- scene passes, filled in by the drawing code -------------------------------------------
    void drawPrimeScene();
    void drawComposedDualScene();
    void drawComposedDualSceneRegular();
    void drawScaffoldTubes(GLenum renderMode);
    void drawLightGlyphs(double radius);
    // Overlays.
    void drawLasso();
    void drawConvexPolygon();
    void drawPrincipalBox();
    void drawRelationshipBoundingBoxes();
    void drawLayoutBoundingBox();
    void drawBoundingCircle();
    void drawDebugPoints(const std::vector<Point3>& points);
    void drawGradientDirections();
    void drawSegments();
    void drawEntityPath();
    void drawRelationshipPath();
    void drawRulers();
    void drawAngles();
    void drawCoordinateAxes();
    // Measurement primitives of the overlays and the entity's principal-axes box
    // (vis/OGLWidgetOverlays.cpp).
    void drawArc(const Point2& centre, double radius, double from, double to, const ColorRGBA& color, int n);
    void drawCross(double x, double y, double r, const ColorRGBA& color, double angleDegrees);
    void drawRuler(const Point2& start, const Point2& end, const ColorRGBA& color);
    void drawAngleMarker(const Point2& first, const Point2& vertex, const Point2& second, const ColorRGBA& color);
    void drawEntityPrincipalBox(const Entity* e);
    // An overlay's text (size 12, bold, centred on its point) in the frame being drawn.
    void drawOverlayText(const OverlayText& text, const ColorRGBA& color);
    // Text over the GL image.
    void drawLabels();
    void drawTooltip();
    void drawCaption();

    // --- text primitives, captions, labels, tool tip and decal (OGLWidgetText.cpp) -----------
    // Colours are r, g, b in 0..1; fonts "Times" at a point size. Inside a frame the text is
    // queued and painted at the frame's end; outside one it is painted at once on the bound
    // frame buffer (the view's context must be current).
    // The pixel of a world point under the current GL matrices and viewport, y from the top.
    QPoint projectToScreen(double x, double y, double z);
    // World size of one pixel of the current GL viewport.
    double pixelSize();
    // Text from (x, y), left and top aligned, unwrapped; answers the height it takes.
    int drawScreenText(int pointSize, int x, int y, const QString& text, const std::array<double, 3>& color,
                       bool bold);
    // Text placed at a pixel by Qt alignment flags (a box of the viewport's width around it).
    void drawTextAtPixel(int pointSize, int x, int y, const QString& text, const std::array<double, 3>& color,
                         bool bold, int flags);
    void drawTextAt(int pointSize, double x, double y, double z, const QString& text,
                    const std::array<double, 3>& color, bool bold, int flags);
    // Text as a filled and outlined path; the pixel is its baseline origin. Colours RGBA.
    void drawOutlinedTextAt(int pointSize, double x, double y, double z, const QString& text,
                            const std::array<double, 4>& fill, const std::array<double, 4>& outline, bool bold);
    void drawOutlinedTextAt(int pointSize, const QPoint& pixel, const QString& text,
                            const std::array<double, 4>& fill, const std::array<double, 4>& outline, bool bold);
    // A red GL triangle (0,0,0), (1,0,0), (0,1,0) under the current matrices, then the text as
    // drawTextAtPixel places it in a box of the viewport's height.
    void drawTextWithBackground(int pointSize, int x, int y, const QString& text,
                                const std::array<double, 3>& color, bool bold, int flags);
    // Extruded text of the 3D font, left aligned above the anchor.
    void drawText3D(double size, double x, double y, double z, const char* text, const std::array<double, 3>& color);

    void appendCaption(const std::string& line);
    void addCaptionLine(const QString& line);
    void clearCaption();

    void drawEntityLabels(bool indices);
    void drawEntityLabel(Entity* e, bool indices);
    void drawRelationshipLabels(bool indices);
    void drawRelationshipLabelsAlt(Relationship* r, bool indices);
    // Labels of a node-and-link graph: the nodes' below their right (with showEntityLabels),
    // the links' on their middle (with showRelationshipLabels).
    void drawNodeGraphNodeLabels(Graph* graph);
    void drawNodeGraphLinkLabels(Graph* graph);
    // The index or label of a node of the bipartite form, in black right of it; the labels
    // pass calls it for every visible node as the index and label switches say.
    void drawBipartiteLabel(Entity* e, bool indices);
    void drawBipartiteLabels();

    static QString entityTooltipText(const Entity* e);
    static QString relationshipTooltipText(const Relationship* r);
    // Shows the tool tip box with the text at a widget pixel for 3 seconds from now.
    void showTooltip(const QString& text, const QPoint& pos);

    // Decodes a PNG into RGB rows, bottom row first. A file that does not decode gives an
    // error line, no pixels and false.
    static bool loadPNG(const char* path, std::vector<unsigned char>& pixels, unsigned& width, unsigned& height);
    // (Re)loads the decal texture in place of any earlier one; false without a GL context.
    bool loadDecalTexture();

    // The queued text of the open frame, painted by FrameText.
    TextQueue frameText;
    // The storage of the last frame's queue, taken by the next frame.
    TextQueue spareTextQueue;
    void paintQueuedText(TextQueue& queue, int w, int h);
    // The GL matrices and viewport, read once per label pass instead of once per label.
    struct ScreenProjection
    {
        bool valid = false;
        std::array<double, 16> modelView{};
        std::array<double, 16> projection{};
        std::array<int, 4> viewport{};
    };
    ScreenProjection labelProjection;
    ScreenProjection currentProjection();
    // The last font the primitives made, reused while its size and weight stay.
    QFont cachedTextFont(int pointSize, bool bold);
    int cachedFontSize = -1;
    bool cachedFontBold = false;
    QFont cachedFont;
    // The image the frame's text is painted on and the texture that puts it over the frame,
    // kept from frame to frame; releaseTextGL gives the texture back (context current).
    QImage textImage;
    GLuint textTexture = 0;
    QSize textTextureSize;
    void releaseTextGL();

    // --- picking, selection and mouse interaction (OGLWidgetPicking.cpp) -------------------
    // Index of the visible element under widget pixel (x, y), -1 for none; report prints it.
    int pickEntity(int x, int y, bool report);
    int pickRelationship(int x, int y, bool report);
    // Position in scaffoldList of the scaffold under the pixel, -1 for none.
    int pickScaffoldPoint(int x, int y);
    // The full pick passes (every visible element), for a pick matrix loaded by the caller.
    void pickEntitiesPass(GLenum renderMode);
    void pickRelationshipsPass(GLenum renderMode);
    static int nearestHit(int count, const GLuint* buffer) { return ::nearestHit(count, buffer); }
    using ViewSelection::collectScaffolds;
    using ViewSelection::selectInLasso;
    void selectInLasso();
    void collectScaffolds();
    void clearRulers();
    void clearAngles();
    // Drags by a pixel step, through the view's own matrices.
    void moveEntityByPixels(Entity* e, double dx, double dy);
    void moveElementByPixels(Entity* e, double dx, double dy);
    void moveRelationshipByPixels(Relationship* r, double dx, double dy);
    void moveScaffoldPoint(Scaffold* scaffold, int x, int y);
    void emitMouseLocation(int x, int y);
    void setNormalizedMouse(int x, int y);
    // The world point (z 0) under a widget pixel.
    Point3 worldPointAt(int x, int y) const;
    // One element's block, appended paragraph by paragraph (showSelectedElementInfo writes the
    // whole selection at once).
    void printEntityInfo(Entity* e);
    void printRelationshipInfo(Relationship* r);
    void highlightFourTimes();
    // The pulse's scale of an element's drawing (1 outside a pulse): the drawing applies it,
    // the data is never scaled.
    double entityHighlightScale(const Entity* e) const;
    double relationshipHighlightScale(const Relationship* r) const;
    // Off: the pick draws every visible element (the reference the culled pick must match).
    bool pickCulling = true;
    double highlightFactor = 1.0;
    // The pulse's factor in the view's last frame on screen: the picture a paced pulse has yet
    // to bring back to rest when it differs from highlightFactor.
    double shownHighlightFactor = 1.0;
    // Forgets the pick grids: the next pick bins the elements' screen bounds again. Every
    // frame and every mouse edit does it; a change of the view or of the element counts is
    // noticed by the pick itself.
    void invalidatePickGrid();
    // --- scene drawing (OGLWidgetPrimitives.cpp, OGLWidgetPasses.cpp) --------------------------
    // The primitives and element passes append triangles to `scene` (see SceneBuilder.h); the
    // frame's passes send them to GL in one draw at their end. A caller outside those passes,
    // such as a pick pass, brackets its drawing with beginScenePass() once and flushScene()
    // after each element:
    //     beginScenePass(); for (i ...) { glLoadName(i); drawEntity(e, zLift); flushScene(); }
    // which works under GL_SELECT as under GL_RENDER.
    void beginScenePass();
    void flushScene();
    // A scene goes to GL in parts of about this many vertices (whole shapes), built over the
    // scene's threads, each drawn, and rasterised, while the next are built. Split anywhere
    // between triangles, the picture is the same.
    int sceneChunkVertices = 1 << 16;
    // A GL step of a scene pass other than its triangles (shader shapes, textures, GL lines):
    // what the scene holds is drawn first, then the step. While the pass is recorded both are
    // also kept in their order, and every later frame that reuses the pass runs the step again:
    // so it captures values, never pointers into the data.
    void sceneGL(std::function<void()> step);
    // Primitives (colours are RGBA on 0..1; widths in pixels).
    void drawFilledDisc(const Point3& centre, double radius, const ColorRGBA& colour);
    void drawFilledDiscAt(double x, double y, double radius, const ColorRGBA& colour);
    void drawCircleOutline(const Point3& centre, double radius, const ColorRGBA& colour, double width);
    void drawCircleOutlineAt(double x, double y, double radius, const ColorRGBA& colour, double width);
    void drawSphere(const Point3& centre, const ColorRGBA& colour, double radius, double shininess);
    void drawCylinder(const Point3& a, const Point3& b, const ColorRGBA& colour, double radius, double shininess);
    void drawPipe(const Pipe* pipe, double x, double y, double angle, const ColorRGBA& colour, double zOffset);
    void drawMonogonTemplate(const Point3& position, double angle, const ColorRGBA& colour, double zOffset);
    void drawScaffold(const Scaffold& scaffold, const ColorRGBA& colour, double width, double zOffset);
    void drawStreamTube(const Point3& p0, const Point3& p1, const ColorRGBA& colour0, const ColorRGBA& colour1,
                        double radius);
    void drawPhongSphere(const Point3& centre, const ColorRGBA& colour, double radius);
    void drawTexturedDisc(GLuint texture, double x, double y, double radius, int segments);
    void drawLine(const Point3& a, const Point3& b, const ColorRGBA& colour, double width);
    void drawLineBetween(const Point3& a, const Point3& b, const ColorRGBA& colour, double width);
    void drawArrow(const Point3& a, const Point3& b, double width, const ColorRGBA& colour, double headLength,
                   double fraction, double headAngle);
    void drawQuad(double x, double y, double halfSize, const ColorRGBA& colour);
    // Element passes.
    void drawRelationship(Relationship* r);
    void drawPolygon(Relationship* r, bool fillOnly);
    void drawDigon(Relationship* r);
    void drawRelationshipOutline(Relationship* r);
    void drawEntity(Entity* e, double zLift);
    void drawRelationshipCenter(Relationship* r);
    void drawRelationshipObserver(Relationship* r);
    void drawPolygonGraph(ERData* data);
    void drawGraph(Graph* graph);
    void drawGraphLink(Link* link);
    void drawScaffoldFan(Relationship* r, bool edges, const ColorRGBA& colour);
    void drawScaffoldFanPlain(Relationship* r);
    // Passes for the bipartite form and node graphs (the main window calls none of them).
    void drawBipartiteScene();
    void drawBipartiteSceneFlat();
    void drawNodeGraph(Graph* graph);
    // The state the composed scenes draw in.
    void composedSceneState();
    // Triangles of the scene not yet sent to GL.
    SceneBuilder scene;
    // A buffer object for scene triangles and the size of its storage.
    struct SceneBuffer
    {
        GLuint name = 0;
        GLsizeiptr bytes = 0;
    };
    // The buffer large scene draws of frames that are not kept go through.
    SceneBuffer sceneBuffer;
    // The width the last line primitive used (GL's current line width).
    double currentLineWidth = 1.0;
    // Lines about broken shapes are printed once while the fault lasts, not every frame.
    OnceReporter hullReports;
    OnceReporter bipartiteReports;

    // --- frames that reuse what was built (OGLWidgetFrameCache.cpp) ----------------------------
    // A frame's scene layer (the clear and the scene passes) comes one of three ways: the
    // picture an earlier frame of the same scene and view left is copied in; or the scene an
    // earlier frame built is drawn again, when only the view moved and stayed inside the area
    // it was built for; or the passes build it anew, recorded for the frames after. The scene's
    // key (SceneKey.h and sceneKey below) decides. Off: every frame builds its scene (the
    // reference the other two must match).
    bool sceneCaching = true;
    // Shapes that opaque ones drawn after them paint over whole are left out of the scene (see
    // SceneBuilder::setLeaveOutCovered). Off: they are drawn (the reference the picture without
    // them must match).
    bool sceneHiding = true;
    // The key of everything the scene passes read: the data set, the settings and the view's
    // own switches, sizes, colours, lights and programs. A member that a pass reads belongs
    // here.
    std::uint64_t sceneKey() const;
    // How the last frame got its scene layer.
    enum class SceneSource
    {
        Built,
        Kept,
        Picture
    };
    SceneSource lastSceneSource = SceneSource::Built;
    // On-screen frames that built their scene: those of data that changed, as during a run.
    int builtFrames = 0;
    // What the last of them took the view to draw (ms, the host's clock); the window's composing
    // of it comes on top, and with a software renderer may take longer than the drawing.
    double builtFrameMs = 0.0;
    // The scene's triangles in drawing order as the passes hand them over (three floats and four
    // colour bytes per vertex), and the vertex counts at which a GL step of the passes came.
    struct SceneCapture
    {
        std::vector<float> positions;
        std::vector<unsigned char> colours;
        std::vector<std::size_t> glSteps;
    };
    // While set, the passes give their triangles to the capture instead of GL and run no GL
    // step: tests compare what the passes build, benchmarks time it.
    SceneCapture* sceneCapture = nullptr;
    // The scene a frame of w x h builds afresh, in the view's camera, into the capture.
    void captureScene(SceneCapture& capture, int w, int h);

    // --- members -----------------------------------------------------------------------------
    // The data set shown; not owned. Null draws nothing.
    ERData* erData = nullptr;
    int visType = PRIME_VIS;
    // Where the details of the selected elements are written; not owned, may be null.
    InfoPanel* infoPanel = nullptr;
    double backgroundColor[4] = {1.0, 1.0, 1.0, 1.0};
    QPoint lastMousePos;
    QPoint pressMousePos;
    bool showEntityLabels = false;
    bool showRelationshipLabels = false;
    bool showEntityIndices = false;
    bool showRelationshipIndices = false;
    bool showEntityTips = false;
    bool showRelationshipTips = false;
    bool showRelationshipDecal = false;
    bool drawRelationshipOutlines = false;
    // x and y offsets of 4, 16 and 64 jittered samples: x4, y4, x16, y16, x64, y64.
    std::vector<double> jitterTables[6];
    double jitterScale = 0.0;
    bool drawLights = false;
    LightSource light0;
    LightSource light1;
    double entityBoundaryColor[4] = {1.0, 1.0, 1.0, 1.0};
    float cylinderShininess = 30.0f;
    float sphereShininess = 10.0f;
    double lightGlyphSize = 1.0;
    QPen textPen{Qt::black};
    QFont textFont;
    bool tooltipVisible = false;
    QString tooltipText;
    QPoint tooltipPos;
    QTimer* tooltipTimer = nullptr;
    QFont tooltipFont;
    double polygonBoundaryWidth = 5.0;
    double nodeBoundaryWidth = 1.5;
    double entityFontScale = 0.7;
    int entityFontSize = 15;
    int relationshipFontSize = 15;
    int captionFontSize = 8;
    bool centerEntityLabel = false;
    bool autoResizeEntityLabels = false;
    bool blackEntityLabel = false;
    bool blackRelationshipLabel = false;
    bool entityFontBold = false;
    bool relationshipFontBold = false;
    bool captionFontBold = false;
    bool showCaption = true;
    int maxCaptionLines = 20;
    std::vector<std::string> captionLines;
    bool composedDualVis = false;
    bool composedDualRegularStyle = false;
    bool hideMonogons = false;
    bool drawDualScaffoldEdges = true;
    bool selectedRelationshipsLast = true;
    ColorGradient primeColorGradient;
    ColorGradient dualColorGradient;
    std::vector<GLuint> decalTextures;
    int selectionMode = SELECT_NONE;
    // 1 while a lasso, ruler or angle is being drawn.
    int dragState = 0;
    int mouseAction = ACTION_NONE;
    double rulerStart[2] = {0.0, 0.0};
    double rulerEnd[2] = {0.0, 0.0};
    std::vector<Ruler> rulers;
    bool angleStage = false;
    double anglePoints[3][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    std::vector<AngleMark> angles;
    std::vector<Point2> segments;
    // Owner of the view's shaders and programs; null without a context.
    OGLShaderManager* shaderManager = nullptr;
    OGLVertexBuffer* tubeMesh = nullptr;
    OGLShaderProgram* streamTubeProgram = nullptr;
    OGLShaderProgram* phongProgram = nullptr;
    Pipe monogonTube;
    // Switches the view commands keep; no drawing reads them.
    bool showHubs = false;
    bool showHubbedRelationships = false;

signals:
    void changeFocusedVis(VISTYPE type);
    void selectedElementsChanged(VISTYPE type);
    void mouseLocChanged(double x, double y);
    void visSizeChanged(double w, double h);

public slots:
    void turnoffToolTip();
    void showSelectedElementInfo();
    void Highlight_selectedElementsOnce();
    void Highlight_selectedElementsOneFrame(double factor);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void onContextAboutToBeDestroyed();

private:
    // Makes this view's table the one the graphics library calls through.
    void bindFunctions();
    // Clears colour and depth to the background colour.
    void clearToBackground();
    // Creates the shader programs not made yet; a program whose files cannot be read is left
    // out with one error line. The drawing of a program that is missing or not linked takes
    // its fallback.
    void createPrograms();
    // Deletes the view's GL objects and gives back its share of the unit shapes and the font;
    // the context must be current.
    void releaseGL();

    // The frame of drawScene: the passes, the overlays and the text.
    void drawFrame(int w, int h);
    // Drains GL's errors (the lines name the view "oglwidget"); inside one of the view's frames,
    // a driver out of memory ends the frame there (FrameSkipped, which drawScene catches).
    void checkViewGL(int line);
    struct FrameSkipped
    {
    };
    struct GLStackDepths
    {
        GLint attrib = 0;
        GLint clientAttrib = 0;
        GLint modelView = 0;
        GLint projection = 0;
    };
    GLStackDepths stackDepths();
    // Puts GL back as the frame found it, drops what the frame may have half kept, and clears
    // the target to the background.
    void skipFrame(const GLStackDepths& depths);
    // The error account of the frame being drawn; null outside frames.
    GLErrorFrame* openFrame = nullptr;
    // The view transform of the frame being drawn, and the camera distance it was set up with.
    struct FrameView
    {
        bool open = false;
        int w = 0, h = 0;
        double distance = 0.0;
    };
    FrameView frameView;
    // The outlines of a frame may raise the camera distance: the frame then draws with it (so
    // what its passes lift above the old depth range shows at once), and so do the scenes it
    // takes.
    void followCameraDistance();
    bool lastFrameSkipped = false;

    bool glTableReady = false;
    bool holdsPrimitiveBuffers = false;
    bool holdsFont = false;
    bool reportedMissingTable = false;

    // The scene builder's frame: pixel size, the world box shapes are kept in, and whether
    // covered shapes may be left out.
    double sceneViewPixel(int h) const;
    void sceneViewBox(int w, int h, double box[4]) const;
    void prepareScene(double pixel, const double box[4], bool skipHidden);
    // Draws a part of the scene, kept in a buffer of its own while the scene is recorded.
    void drawScenePart(const ScenePart& part);
    // Draws count scene vertices from a buffer object (offsets) or client arrays.
    void drawSceneTriangles(GLuint buffer, const void* positions, const void* colours, GLsizei count);

    // Frame cache (OGLWidgetFrameCache.cpp).
    // The clear and the scene passes of a frame of w x h, reusing what it can.
    void drawSceneLayer(int w, int h);
    void runScenePasses();
    // Runs the passes, drawing as they go and keeping every step for later frames.
    void recordScene(std::uint64_t key, double pixel, const double need[4]);
    // The area a built scene covers: the view's and half a view around it, so pans within that
    // keep it.
    static void builtSceneBox(const double need[4], double box[4]);
    // The passes run whole (a recording or a capture): the scene was prepared before them.
    bool wholeScenePass = false;
    void replayScene();
    // The next buffer object of the kept scene.
    SceneBuffer& keptSceneBuffer();
    // Deletes the buffers from the position on (context current).
    void deleteSceneBuffers(std::vector<SceneBuffer>& buffers, std::size_t from);
    // The picture's copy: made to match the frame buffer bound for drawing (false when that
    // cannot be matched), and copied from or into it.
    bool matchKeptPicture();
    void copyPicture(bool intoKept);
    // Give back the GL objects (context current).
    void releasePicture();
    void releaseFrameCache();

    // Triangles in a buffer object (positions, then colours from colourOffset), or a GL step.
    struct SceneStep
    {
        GLuint buffer = 0;
        GLsizei count = 0;
        GLsizeiptr colourOffset = 0;
        std::function<void()> gl;
    };
    // The recorded scene passes of the last build.
    struct KeptScene
    {
        bool valid = false;
        std::uint64_t key = 0;
        double pixel = 0.0;
        float rotation[16] = {};
        double box[4] = {0.0, 0.0, 0.0, 0.0};
        double lineWidthAfter = 1.0;
        std::vector<SceneStep> steps;
        std::vector<SceneBuffer> buffers;
        std::size_t buffersUsed = 0;
    };
    // The scene layer's picture, sample for sample, in a frame buffer of the view's own.
    struct KeptPicture
    {
        GLuint framebuffer = 0;
        GLuint colour = 0;
        GLuint depth = 0;
        GLuint stencil = 0;
        GLint target = -1;
        GLint width = 0;
        GLint height = 0;
        GLint samples = -1;
        GLint colourFormat = 0;
        GLint depthFormat = 0;
        GLint stencilFormat = 0;
        bool packed = false;
        bool valid = false;
        std::uint64_t key = 0;
        double lineWidthAfter = 1.0;
        // The picture key of the frame before: a scene shown twice is worth copying.
        std::uint64_t lastFrameKey = 0;
    };
    KeptScene keptScene;
    KeptPicture keptPicture;
    bool recordingScene = false;

    // Picking and drags (OGLWidgetPicking.cpp).
    enum PickKind
    {
        PickEntities,
        PickRelationships,
        PickScaffolds
    };
    int runPick(PickKind kind, int x, int y);
    std::vector<int> visibleEntityIndices() const;
    std::vector<int> visibleRelationshipIndices() const;
    void drawEntityPickPass(const std::vector<int>& indices);
    void drawRelationshipPickPass(const std::vector<int>& indices);
    // The visible elements of a kind whose screen bounds meet the region, through its grid.
    std::vector<int> gridCandidates(PickKind kind, const PickRegion& region);
    PickGrid entityPickGrid;
    PickGrid relationshipPickGrid;
    PickGridKey entityPickGridKey;
    PickGridKey relationshipPickGridKey;
    // Data-changing mouse actions are refused while a run is active: one line per press.
    bool refusesEditWhileRunning(const char* action);
    bool reportedRunRefusal = false;
    // Where the pulse draws an entity: moved with the selected relationships it belongs to.
    Point3 highlightedPosition(const Entity* e) const;
    // A relationship's drawing without the pulse's scale.
    void drawRelationshipShape(Relationship* r);
    void dragInSelectMode(int x, int y, double dx, double dy);
    void dragInMoveMode(double dx, double dy);
    void showElementTooltip(const Relationship* r, const Entity* e, const QPoint& pos);
};
