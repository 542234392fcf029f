// The drawing primitives of the scene: discs, circles, spheres, cylinders, tubes, lines and
// arrows go through the scene builder; the shader shapes and textured discs draw at once.

#include "vis/OGLWidget.h"

#include "Vexor/OGLShader.h"
#include "Vexor/OGLVertexBuffer.h"
#include "Vexor/PrimitiveBuffers.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"

#include <algorithm>
#include <cmath>

// Turns the view's drawing calls into scene geometry or immediate GL draws. Discs, circles,
// spheres, cylinders, pipes, lines, arrows and quads go to the scene builder, which beginScenePass
// primes with the view box, pixel size, lights, rotation and depth range. flushScene then takes
// the built triangles in parts and either appends them to a capture or draws each part from client
// arrays or a buffer object. The stream tube, Phong sphere and textured disc hand closures to
// sceneGL, and the first two fall back to scene cylinders or spheres when their program or mesh is
// missing.
#define CHECK_VIEW_GL_ERROR() checkViewGL(__LINE__)

namespace {

// From this many vertices a draw goes through the view's kept buffer object: one copy into
// memory GL already holds, instead of fresh memory for the arrays every frame. Smaller draws
// (a pick pass draws element by element) keep the client arrays, which never wait for GL.
constexpr int kKeptBufferVertices = 8192;

// Keeps the RGB and sets alpha to 1, so discs and plain lines never blend with what lies under
// them.
ColorRGBA opaque(const ColorRGBA& c)
{
    return ColorRGBA{c.r, c.g, c.b, 1.0};
}

// The shader shapes are lit, smooth and depth-tested; the scene passes around them are not.
// Their shaders read the white specular and the shininess from the front material.
void beginShaderShape(GLFunctions* gl, float shininess)
{
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl->glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    gl->glMaterialf(GL_FRONT, GL_SHININESS, shininess);
    gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->glShadeModel(GL_SMOOTH);
    gl->glEnable(GL_LIGHTING);
    gl->glEnable(GL_COLOR_MATERIAL);
    gl->glEnable(GL_DEPTH_TEST);
}

// Undoes beginShaderShape's enables and returns to flat shading; the front material's specular and
// shininess stay as they were set.
void endShaderShape(GLFunctions* gl)
{
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_COLOR_MATERIAL);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glShadeModel(GL_FLAT);
}

} // namespace

void OGLWidget::beginScenePass()
{
    // A whole pass was set up when it began.
    if (!glTableReady || wholeScenePass)
        return;
    // Starts from the view's own size; the query then overwrites these with the viewport GL holds.
    GLint vp[4] = {0, 0, viewportWidth, viewportHeight};
    glFunctions->glGetIntegerv(GL_VIEWPORT, vp);
    double box[4];
    sceneViewBox(vp[2], vp[3], box);
    // Only GL_RENDER turns skipping on, so selection or feedback passes run with it off.
    GLint mode = GL_RENDER;
    glFunctions->glGetIntegerv(GL_RENDER_MODE, &mode);
    prepareScene(sceneViewPixel(vp[3]), box, mode == GL_RENDER);
}

// World units per pixel: the view spans 2*zoom vertically over h pixels, so zoom 1.5 at 600 pixels
// gives 0.005. A height of zero or less counts as one pixel.
double OGLWidget::sceneViewPixel(int h) const
{
    return 2.0 * zoom / (h > 0 ? h : 1);
}

// Fills box as xmin, ymin, xmax, ymax: a half width of zoom*aspect and a half height of zoom
// around the point opposite the pan, plus four pixels on each side. With zoom 1, panX 0.5, an
// aspect of 2 and h 500, the margin is 0.016 and x runs from -2.516 to 1.516.
void OGLWidget::sceneViewBox(int w, int h, double box[4]) const
{
    w = w > 0 ? w : 1;
    h = h > 0 ? h : 1;
    const double halfW = zoom * viewAspect(w, h);
    // A margin of a few pixels keeps shapes whose edges reach into the view.
    const double margin = 4.0 * sceneViewPixel(h);
    box[0] = -panX - halfW - margin;
    box[1] = -panY - zoom - margin;
    box[2] = -panX + halfW + margin;
    box[3] = -panY + zoom + margin;
}

void OGLWidget::prepareScene(double pixel, const double box[4], bool skipHidden)
{
    // Clearing first drops anything a previous pass left in the builder.
    scene.clear();
    scene.setPixelSize(pixel);
    scene.setViewBox(true, box[0], box[1], box[2], box[3]);
    scene.setLights(light0, light1);
    scene.setRotation(rotation);
    // The heights the frame's projection keeps.
    scene.setDepthRange(0.0, 2.0 * cameraDistance);
    scene.setSkipHidden(skipHidden);
    scene.setLeaveOutCovered(sceneHiding);
}

// Redoes the frame's projection only when the camera distance differs from the one the open frame
// was set up with. While a frame is open or a capture runs, it keeps the builder's depth range at
// twice the current distance.
void OGLWidget::followCameraDistance()
{
    if (frameView.open && cameraDistance != frameView.distance) {
        setupView(GL_RENDER, frameView.w, frameView.h);
        frameView.distance = cameraDistance;
    }
    if (frameView.open || sceneCapture)
        scene.setDepthRange(0.0, 2.0 * cameraDistance);
}

void OGLWidget::flushScene()
{
    followCameraDistance();
    // A capture collects three floats of position and four colour bytes per vertex, in part order,
    // and draws nothing.
    if (sceneCapture) {
        scene.takeParts(sceneChunkVertices, [this](const ScenePart& part) {
            sceneCapture->positions.insert(sceneCapture->positions.end(), part.positions,
                                           part.positions + 3 * part.vertices);
            sceneCapture->colours.insert(sceneCapture->colours.end(), part.colours, part.colours + 4 * part.vertices);
        });
        return;
    }
    // Without GL the built shapes are discarded so they do not carry into the next pass.
    if (!glTableReady) {
        scene.clear();
        return;
    }
    scene.takeParts(sceneChunkVertices, [this](const ScenePart& part) { drawScenePart(part); });
}

void OGLWidget::drawScenePart(const ScenePart& part)
{
    GLFunctions* gl = glFunctions;
    // Positions and colours share one buffer, with the colours starting at posBytes; when a buffer
    // is bound, that offset is passed as the colour pointer. For example, 9000 vertices give
    // 108000 position bytes and 36000 colour bytes.
    const GLsizeiptr posBytes = static_cast<GLsizeiptr>(part.vertices) * 3 * GLsizeiptr(sizeof(float));
    const GLsizeiptr colBytes = static_cast<GLsizeiptr>(part.vertices) * 4;
    const GLsizei count = part.vertices;
    const void* colours = reinterpret_cast<const void*>(posBytes);
    if (recordingScene || count >= kKeptBufferVertices) {
        // A recorded part is kept in a buffer of its own for the frames that reuse the scene.
        SceneBuffer& target = recordingScene ? keptSceneBuffer() : sceneBuffer;
        if (!target.name)
            gl->glGenBuffers(1, &target.name);
        gl->glBindBuffer(GL_ARRAY_BUFFER, target.name);
        // The storage is reused while it is large enough: new storage every frame would be new
        // memory every frame.
        if (target.bytes < posBytes + colBytes) {
            // A quarter is kept spare: 144000 needed bytes reserve 180000, so slightly larger
            // later parts reuse the storage.
            target.bytes = (posBytes + colBytes) * 5 / 4;
            // A null data pointer only reserves storage; the two sub-data calls fill it.
            gl->glBufferData(GL_ARRAY_BUFFER, target.bytes, nullptr, recordingScene ? GL_STATIC_DRAW : GL_STREAM_DRAW);
        }
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, posBytes, part.positions);
        gl->glBufferSubData(GL_ARRAY_BUFFER, posBytes, colBytes, part.colours);
        drawSceneTriangles(target.name, nullptr, colours, count);
        // The step keeps the buffer, the count and the colour offset, so the part can be drawn
        // again without rebuilding.
        if (recordingScene)
            keptScene.steps.push_back(SceneStep{target.name, count, posBytes, {}});
    } else {
        // Buffer 0 is bound inside, so the pointers are read as client addresses.
        drawSceneTriangles(0, part.positions, part.colours, count);
    }
}

// Draws prebuilt coloured triangles unlit, with alpha blending and no depth test, so later
// triangles paint over earlier ones in order. It then clears the buffer binding and client arrays
// and returns to flat shading.
void OGLWidget::drawSceneTriangles(GLuint buffer, const void* positions, const void* colours, GLsizei count)
{
    GLFunctions* gl = glFunctions;
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glShadeModel(GL_SMOOTH);
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_COLOR_MATERIAL);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_TEXTURE_2D);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glEnableClientState(GL_COLOR_ARRAY);
    gl->glVertexPointer(3, GL_FLOAT, 0, positions);
    gl->glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    gl->glDrawArrays(GL_TRIANGLES, 0, count);
    // A large draw starts being rasterised while the next one is built.
    if (count >= sceneChunkVertices)
        gl->glFlush();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glDisableClientState(GL_COLOR_ARRAY);
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    gl->glShadeModel(GL_FLAT);
    CHECK_VIEW_GL_ERROR();
}

void OGLWidget::drawFilledDisc(const Point3& centre, double radius, const ColorRGBA& colour)
{
    scene.disc(centre, radius, opaque(colour));
}

void OGLWidget::drawFilledDiscAt(double x, double y, double radius, const ColorRGBA& colour)
{
    drawFilledDisc(Point3{x, y, 0.0}, radius, colour);
}

void OGLWidget::drawCircleOutline(const Point3& centre, double radius, const ColorRGBA& colour, double width)
{
    // currentLineWidth records the last width asked for; the outline itself goes to the builder.
    currentLineWidth = width;
    scene.circleOutline(centre, radius, colour, width);
}

void OGLWidget::drawCircleOutlineAt(double x, double y, double radius, const ColorRGBA& colour, double width)
{
    drawCircleOutline(Point3{x, y, 0.0}, radius, colour, width);
}

void OGLWidget::drawSphere(const Point3& centre, const ColorRGBA& colour, double radius, double shininess)
{
    scene.sphere(centre, colour, radius, shininess);
}

void OGLWidget::drawCylinder(const Point3& a, const Point3& b, const ColorRGBA& colour, double radius,
                             double shininess)
{
    scene.cylinder(a, b, colour, radius, shininess);
}

void OGLWidget::drawPipe(const Pipe* pipe, double x, double y, double angle, const ColorRGBA& colour,
                         double zOffset)
{
    if (pipe)
        scene.pipe(*pipe, x, y, angle, colour, zOffset, cylinderShininess);
}

void OGLWidget::drawMonogonTemplate(const Point3& position, double angle, const ColorRGBA& colour, double zOffset)
{
    // Only the position's x and y are used.
    drawPipe(&monogonTube, position.x, position.y, angle, colour, zOffset);
}

void OGLWidget::drawScaffold(const Scaffold& scaffold, const ColorRGBA& colour, double width, double zOffset)
{
    // Chooses one of three renderings by setting: scene tubes of radius width*0.0025, shader tubes
    // of radius width*0.05*g_vertexSize per segment, or scene lines of the given width.
    const MainWindowSettings& s = mainSettings();
    if (s.drawCylinders) {
        scene.tubes(scaffold.points, zOffset, colour, width * 0.0025, cylinderShininess);
        return;
    }
    // The other two paths keep only the x and y of the builder's on-screen points; shader tubes
    // lie at zOffset and lines at zero.
    const std::vector<Point3> p = scene.onScreenPoints(scaffold.points);
    if (s.drawEdgeCylinderShader) {
        // n points give n-1 segments; the test i + 1 < size also avoids the unsigned wrap of size
        // - 1 on an empty list.
        for (size_t i = 0; i + 1 < p.size(); ++i)
            drawStreamTube(Point3{p[i].x, p[i].y, zOffset}, Point3{p[i + 1].x, p[i + 1].y, zOffset}, colour, colour,
                           width * 0.05 * g_vertexSize);
    } else {
        currentLineWidth = width;
        for (size_t i = 0; i + 1 < p.size(); ++i)
            scene.line(Point3{p[i].x, p[i].y, 0.0}, Point3{p[i + 1].x, p[i + 1].y, 0.0}, colour, width);
    }
}

void OGLWidget::drawStreamTube(const Point3& p0, const Point3& p1, const ColorRGBA& colour0,
                               const ColorRGBA& colour1, double radius)
{
    // Without a working program the tube falls back to a lit cylinder of the same radius.
    if (!streamTubeProgram || !streamTubeProgram->isLinked() || !tubeMesh || !glTableReady) {
        drawCylinder(p0, p1, colour0, radius, cylinderShininess);
        return;
    }
    // Under the pulse the tube joins the grown shape's points.
    const Point3 a = scene.placed(p0), b = scene.placed(p1);
    const float shininess = cylinderShininess;
    // The closure copies the placed ends, colours, radius and shininess; the lights are read from
    // the view when it runs.
    sceneGL([this, a, b, colour0, colour1, radius, shininess] {
        GLFunctions* gl = glFunctions;
        beginShaderShape(gl, shininess);
        streamTubeProgram->use();
        streamTubeProgram->setUniform("color0", float(colour0.r), float(colour0.g), float(colour0.b),
                                      float(colour0.a));
        streamTubeProgram->setUniform("color1", float(colour1.r), float(colour1.g), float(colour1.b),
                                      float(colour1.a));
        streamTubeProgram->setUniform("radius", float(radius));
        streamTubeProgram->setUniform("p0", float(a.x), float(a.y), float(a.z));
        streamTubeProgram->setUniform("p1", float(b.x), float(b.y), float(b.z));
        streamTubeProgram->setUniform("L0Enabled", light0.enabled ? 1 : 0);
        streamTubeProgram->setUniform("L1Enabled", light1.enabled ? 1 : 0);
        tubeMesh->draw();
        streamTubeProgram->unuse();
        endShaderShape(gl);
        CHECK_VIEW_GL_ERROR();
    });
}

// Draws the unit sphere mesh, scaled by radius and placed at centre, under the Phong program. When
// the program, the mesh or GL is missing, it draws a scene sphere instead.
void OGLWidget::drawPhongSphere(const Point3& centre, const ColorRGBA& colour, double radius)
{
    if (!phongProgram || !phongProgram->isLinked() || !g_unitSphereBuffer || !glTableReady) {
        drawSphere(centre, colour, radius, sphereShininess);
        return;
    }
    const float shininess = sphereShininess;
    sceneGL([this, centre, colour, radius, shininess] {
        GLFunctions* gl = glFunctions;
        beginShaderShape(gl, shininess);
        phongProgram->use();
        phongProgram->setUniform("color", float(colour.r), float(colour.g), float(colour.b), float(colour.a));
        phongProgram->setUniform("L0Enabled", light0.enabled ? 1 : 0);
        phongProgram->setUniform("L1Enabled", light1.enabled ? 1 : 0);
        gl->glMatrixMode(GL_MODELVIEW);
        // The push and pop keep the translate and scale from reaching later drawing.
        gl->glPushMatrix();
        gl->glTranslated(centre.x, centre.y, centre.z);
        gl->glScaled(radius, radius, radius);
        g_unitSphereBuffer->draw();
        gl->glPopMatrix();
        phongProgram->unuse();
        endShaderShape(gl);
        CHECK_VIEW_GL_ERROR();
    });
}

// Each rim point at angle t gets the texture coordinate ((cos t + 1)/2, (sin t + 1)/2), which maps
// the texture's inscribed circle onto the disc. After the loop the angle-zero point (1, 0.5) is
// repeated to close the fan. For example, 4 segments give rim points at 0, 90, 180 and 270 degrees
// plus the closing one.
void OGLWidget::drawTexturedDisc(GLuint texture, double cx, double cy, double r, int segments)
{
    if (!glTableReady || segments < 1)
        return;
    // A decal grows with the shape it lies on.
    const Point3 centre = scene.placed(Point3{cx, cy, 0.0});
    const double x = centre.x, y = centre.y, radius = r * scene.shapeScale();
    sceneGL([this, texture, x, y, radius, segments] {
        GLFunctions* gl = glFunctions;
        gl->glEnable(GL_TEXTURE_2D);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        // GL_REPLACE shows the texture's colours untouched by the current colour or lighting.
        gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl->glBegin(GL_TRIANGLE_FAN);
        gl->glTexCoord2d(0.5, 0.5);
        gl->glVertex3d(x, y, 0.0);
        for (int k = 0; k < segments; ++k) {
            const double t = 2.0 * M_PI * k / segments;
            gl->glTexCoord2d((std::cos(t) + 1.0) / 2.0, (std::sin(t) + 1.0) / 2.0);
            gl->glVertex3d(x + radius * std::cos(t), y + radius * std::sin(t), 0.0);
        }
        gl->glTexCoord2d(1.0, 0.5);
        gl->glVertex3d(x + radius, y, 0.0);
        gl->glEnd();
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glDisable(GL_TEXTURE_2D);
        CHECK_VIEW_GL_ERROR();
    });
}

void OGLWidget::drawLine(const Point3& a, const Point3& b, const ColorRGBA& colour, double width)
{
    currentLineWidth = width;
    scene.line(Point3{a.x, a.y, 0.0}, Point3{b.x, b.y, 0.0}, opaque(colour), width);
}

void OGLWidget::drawLineBetween(const Point3& a, const Point3& b, const ColorRGBA& colour, double width)
{
    const Point3 from = a, to = b;
    drawLine(from, to, colour, width);
}

// The head's two strokes end at the point that lies fraction of the way along the shaft. Each
// stroke runs headLength back along the shaft direction turned by plus or minus headAngle degrees.
// For example, with a (0,0), b (2,0), fraction 1, head 1 and angle 30, both strokes end at (2,0)
// and start at (1.134, 0.5) and (1.134, -0.5).
void OGLWidget::drawArrow(const Point3& a, const Point3& b, double width, const ColorRGBA& colour, double headLength,
                          double fraction, double headAngle)
{
    currentLineWidth = width;
    const Point3 from{a.x, a.y, 0.0}, to{b.x, b.y, 0.0};
    scene.line(from, to, colour, width);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = std::hypot(dx, dy);
    // A zero-length or NaN shaft has no direction, so only the shaft is drawn; the negated test
    // also catches NaN.
    if (!(l > 0.0))
        return;
    const Point3 m{a.x + dx * fraction, a.y + dy * fraction, 0.0};
    const double t = headAngle * M_PI / 180.0;
    for (double sign : {-1.0, 1.0}) {
        const double c = std::cos(sign * t), s = std::sin(sign * t);
        const double ux = (c * dx - s * dy) / l, uy = (s * dx + c * dy) / l;
        scene.line(Point3{m.x - headLength * ux, m.y - headLength * uy, 0.0}, m, colour, width);
    }
}

void OGLWidget::drawQuad(double x, double y, double halfSize, const ColorRGBA& colour)
{
    scene.quad(x, y, halfSize, colour);
}
