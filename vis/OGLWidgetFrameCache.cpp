// Frames that reuse what an earlier frame built: the scene's key, the recording and replay of
// the scene passes, and the kept picture of the scene layer.

#include "vis/OGLWidget.h"

#include "Vexor/OGLShader.h"
#include "Vexor/PrimitiveBuffers.h"
#include "elements/Entity.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/SceneKey.h"
#include "vis/ViewHost.h"

#include <algorithm>
#include <cstdint>

// Passes the line number where the check is written to checkViewGL, so a reported GL error points
// at the call that followed it.
#define CHECK_VIEW_GL_ERROR() checkViewGL(__LINE__)

namespace {

// Turns an address into a key value: replacing an object with one at another address changes the
// key, while changes inside the same object do not.
std::uint64_t pointerKey(const void* p)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Adds the number of stops before the stops themselves, so two gradients whose stop values would
// line up the same when run together still hash apart.
void addGradient(KeyHasher& key, const ColorGradient& gradient)
{
    key.add(static_cast<std::uint64_t>(gradient.getStops().size()));
    for (const ColorStop& s : gradient.getStops()) {
        key.add(s.r);
        key.add(s.g);
        key.add(s.b);
        key.add(s.value);
    }
}

// Boxes are [minX, minY, maxX, maxY]: true when inner lies wholly within outer, with shared edges
// counting as inside.
bool inside(const double inner[4], const double outer[4])
{
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

} // namespace

// Folds every setting and object that the scene passes read into one hash. A kept recording is
// replayed only while this key stays the same, so any input that changes the drawing but is left
// out of the key lets an old recording show.
std::uint64_t OGLWidget::sceneKey() const
{
    KeyHasher key;
    addSettings(key);
    const MainWindowSettings& s = mainSettings();
    // Adds whether data exists at all, so no data and data with empty contents hash differently.
    key.add(erData != nullptr);
    if (erData)
        addDataSet(key, *erData, SceneKeyParts{composedDualVis && visType == PRIME_VIS, s.drawPolygonDirectedGraph});
    key.add(glTableReady);
    key.add(visType);
    key.add(visMode);
    key.add(drawRelationshipOutlines);
    key.add(hideMonogons);
    key.add(showRelationshipDecal);
    // Only the first decal texture's name enters the key, because drawRelationshipShape only ever
    // draws decalTextures.front().
    key.add(static_cast<std::uint64_t>(decalTextures.empty() ? 0u : decalTextures.front()));
    key.add(selectedRelationshipsLast);
    key.add(composedDualVis);
    key.add(composedDualRegularStyle);
    key.add(drawDualScaffoldEdges);
    addGradient(key, primeColorGradient);
    addGradient(key, dualColorGradient);
    key.add(polygonBoundaryWidth);
    key.add(nodeBoundaryWidth);
    for (double c : entityBoundaryColor)
        key.add(c);
    key.add(cylinderShininess);
    key.add(sphereShininess);
    key.addBytes(&light0, sizeof light0);
    key.addBytes(&light1, sizeof light1);
    key.add(monogonTube);
    // A shader, mesh or sphere buffer that is created again at a new address gives a new key, so
    // recorded steps never replay with replaced GL objects.
    for (const void* p : {static_cast<const void*>(shaderManager), static_cast<const void*>(streamTubeProgram),
                          static_cast<const void*>(phongProgram), static_cast<const void*>(tubeMesh),
                          static_cast<const void*>(g_unitSphereBuffer)})
        key.add(pointerKey(p));
    // Reload Shaders can link a program that was not: its shapes then leave their fallback.
    for (const OGLShaderProgram* program : {streamTubeProgram, phongProgram})
        key.add(program && program->isLinked());
    key.add(highlightFactor);
    key.add(sceneHiding);
    // An edge drawn as a plain line takes the width the passes start from.
    if (!s.visualizeBinaryRelationshipsWithDigon)
        key.add(currentLineWidth);
    key.add(cameraDistance);
    // drawRelationshipOutline reads the skip list only when outlines are on, so the list enters
    // the key only in that case.
    if (drawRelationshipOutlines)
        for (const Entity* e : viewHost().cliqueEdgeSkipList())
            key.add(pointerKey(e));
    return key.value();
}

// Runs raw GL calls that must stay in order with the batched geometry. flushScene comes first, so
// triangles queued before the step are drawn before it. During a capture the step is not run; only
// the vertex position where it falls is noted. Without the GL table the step is dropped. Otherwise
// it runs now and, while recording, is kept for replay.
void OGLWidget::sceneGL(std::function<void()> step)
{
    if (sceneCapture) {
        flushScene();
        // Positions hold three coordinates per vertex, so this is the vertex count so far: 36
        // floats give a step at vertex 12.
        sceneCapture->glSteps.push_back(sceneCapture->positions.size() / 3);
        return;
    }
    if (!glTableReady)
        return;
    flushScene();
    step();
    if (recordingScene)
        keptScene.steps.push_back(SceneStep{0, 0, 0, std::move(step)});
}

// Hands out buffers in order and reuses those left from earlier recordings. The vector grows only
// when every buffer is already taken. recordScene resets buffersUsed to 0 and afterwards deletes
// the buffers beyond it.
OGLWidget::SceneBuffer& OGLWidget::keptSceneBuffer()
{
    if (keptScene.buffersUsed == keptScene.buffers.size())
        keptScene.buffers.emplace_back();
    return keptScene.buffers[keptScene.buffersUsed++];
}

// Deletes the GL names from index from onward, skipping names that are zero, then shrinks the
// vector. The min stops a from larger than the size from growing it.
void OGLWidget::deleteSceneBuffers(std::vector<SceneBuffer>& buffers, std::size_t from)
{
    for (std::size_t i = from; i < buffers.size(); ++i)
        if (buffers[i].name)
            glFunctions->glDeleteBuffers(1, &buffers[i].name);
    buffers.resize(std::min(from, buffers.size()));
}

// Uses the same choice of scene that sceneKey passes to addDataSet, so the key and the passes that
// run always agree.
void OGLWidget::runScenePasses()
{
    if (composedDualVis && visType == PRIME_VIS) {
        if (composedDualRegularStyle)
            drawComposedDualSceneRegular();
        else
            drawComposedDualScene();
    } else {
        drawPrimeScene();
    }
}

// Tries three sources in turn. First it blits a kept picture when the framebuffer, view and scene
// all match. Next it replays the kept recording when the scene key, pixel size and rotation match
// and the view lies inside the recorded box. Otherwise it builds and records the scene again.
void OGLWidget::drawSceneLayer(int w, int h)
{
    GLFunctions* gl = glFunctions;
    // The layer leaves no GL state behind, so what is drawn after it does not depend on how it
    // came about.
    gl->glPushAttrib(GL_ALL_ATTRIB_BITS);
    // A pulse changes the picture every tick: nothing of it is worth keeping.
    if (!sceneCaching || highlightFactor != 1.0) {
        clearToBackground();
        runScenePasses();
        lastSceneSource = SceneSource::Built;
        gl->glPopAttrib();
        CHECK_VIEW_GL_ERROR();
        return;
    }

    // Reads the scene key before any pass runs, because passes can change cameraDistance, which
    // the key includes.
    const std::uint64_t key = sceneKey();
    const double pixel = sceneViewPixel(h);
    double need[4];
    sceneViewBox(w, h, need);
    // matchKeptPicture runs before the picture key is built, so the target and size it may have
    // just refreshed go into the key.
    const bool pictured = matchKeptPicture();
    KeyHasher view;
    view.add(key);
    view.add(panX);
    view.add(panY);
    view.add(zoom);
    for (float r : rotation)
        view.add(r);
    view.add(w);
    view.add(h);
    for (double c : backgroundColor)
        view.add(c);
    view.add(keptPicture.target);
    view.add(keptPicture.width);
    view.add(keptPicture.height);
    // Extends the scene key with pan, zoom, rotation, size, background and framebuffer shape.
    // These are needed for identical pixels, but not for a replay, which redraws under the current
    // view.
    const std::uint64_t pictureKey = view.value();

    if (pictured && keptPicture.valid && keptPicture.key == pictureKey) {
        copyPicture(false);
        // Restores the line width the scene left behind, so the overlays drawn after the layer
        // start from the same width as after a real build.
        currentLineWidth = keptPicture.lineWidthAfter;
        keptPicture.lastFrameKey = pictureKey;
        lastSceneSource = SceneSource::Picture;
        gl->glPopAttrib();
        CHECK_VIEW_GL_ERROR();
        return;
    }

    clearToBackground();
    // Pan and zoom are not compared directly. A changed view still replays while its box stays
    // within the recorded box, which builtSceneBox makes twice the size of the view.
    const bool reuse = keptScene.valid && keptScene.key == key && keptScene.pixel == pixel &&
                       std::equal(rotation, rotation + 16, keptScene.rotation) && inside(need, keptScene.box);
    if (reuse)
        replayScene();
    else
        recordScene(key, pixel, need);
    currentLineWidth = keptScene.lineWidthAfter;
    lastSceneSource = reuse ? SceneSource::Kept : SceneSource::Built;
    // The second frame in a row of one picture keeps it: a scene that changes every frame pays
    // no copy.
    if (pictured) {
        if (keptPicture.lastFrameKey == pictureKey) {
            copyPicture(true);
            keptPicture.valid = true;
            keptPicture.key = pictureKey;
            keptPicture.lineWidthAfter = currentLineWidth;
        }
        keptPicture.lastFrameKey = pictureKey;
    }
    gl->glPopAttrib();
    CHECK_VIEW_GL_ERROR();
}

// Grows the needed box by half its width and height on each side. For example, need [0, 0, 10, 4]
// gives [-5, -2, 15, 6]. A pan of up to half the view in any direction then still replays.
void OGLWidget::builtSceneBox(const double need[4], double box[4])
{
    const double halfW = 0.5 * (need[2] - need[0]), halfH = 0.5 * (need[3] - need[1]);
    box[0] = need[0] - halfW;
    box[1] = need[1] - halfH;
    box[2] = need[2] + halfW;
    box[3] = need[3] + halfH;
}

// With sceneCapture set, sceneGL only marks where GL steps fall, and the geometry of the same
// enlarged box goes into capture. The pointer is cleared afterward so later frames draw normally.
void OGLWidget::captureScene(SceneCapture& capture, int w, int h)
{
    double need[4], box[4];
    sceneViewBox(w, h, need);
    builtSceneBox(need, box);
    sceneCapture = &capture;
    // The third argument is true here and in recordScene; both build the enlarged box of the whole
    // view.
    prepareScene(sceneViewPixel(h), box, true);
    wholeScenePass = true;
    runScenePasses();
    flushScene();
    wholeScenePass = false;
    sceneCapture = nullptr;
}

void OGLWidget::recordScene(std::uint64_t key, double pixel, const double need[4])
{
    double box[4];
    builtSceneBox(need, box);
    // The picture is that of the scene built last: a scene built again, though it may equal an
    // earlier one, shows anew (and reports its faults anew).
    keptPicture.valid = false;
    // Invalid until the end, so a recording cut short by an early return is never replayed.
    keptScene.valid = false;
    keptScene.steps.clear();
    keptScene.buffersUsed = 0;
    // drawPolygon doubles cameraDistance when an outline rises above it; the value from before the
    // passes shows whether that happened.
    const double distance = cameraDistance;
    prepareScene(pixel, box, true);
    recordingScene = true;
    wholeScenePass = true;
    runScenePasses();
    // Flushes the last batch while recordingScene is still set, so its buffer is part of the
    // recording.
    flushScene();
    recordingScene = false;
    wholeScenePass = false;
    // Buffers the last build needed and this one did not.
    deleteSceneBuffers(keptScene.buffers, keptScene.buffersUsed);
    // Outlines that raised the camera distance were drawn with it: the scene is that of the
    // distance now.
    keptScene.key = cameraDistance == distance ? key : sceneKey();
    keptScene.pixel = pixel;
    // Rotation is compared element by element on reuse, so it is kept as all 16 values.
    std::copy(rotation, rotation + 16, keptScene.rotation);
    std::copy(box, box + 4, keptScene.box);
    keptScene.lineWidthAfter = currentLineWidth;
    keptScene.valid = true;
    CHECK_VIEW_GL_ERROR();
}

// Replays in recorded order. Triangle steps draw count vertices from the kept buffer, with the
// colour offset passed as an offset into that buffer rather than as a pointer.
void OGLWidget::replayScene()
{
    for (const SceneStep& step : keptScene.steps) {
        if (step.gl)
            step.gl();
        else
            drawSceneTriangles(step.buffer, nullptr, reinterpret_cast<const void*>(step.colourOffset), step.count);
    }
}

// Returns true when a kept framebuffer exists with the same shape as the bound draw framebuffer:
// same size, samples and formats. It recreates the kept framebuffer when the shape differs. It
// returns false when the target cannot be matched or the new framebuffer is incomplete.
bool OGLWidget::matchKeptPicture()
{
    GLFunctions* gl = glFunctions;
    KeptPicture& k = keptPicture;
    GLint target = 0;
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    // Only the view's own frame buffer: images drawn elsewhere are one-off.
    if (target == 0 || static_cast<GLuint>(target) != defaultFramebufferObject())
        return false;
    // Attachment points left as GL_NONE are treated as absent below, so their format stays 0 and
    // they are neither created nor blitted.
    GLint type[3] = {GL_NONE, GL_NONE, GL_NONE}, name[3] = {0, 0, 0};
    const GLenum points[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    for (int i = 0; i < 3; ++i) {
        gl->glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, points[i],
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type[i]);
        if (type[i] == GL_NONE)
            continue;
        // A texture attachment is not matched; neither is a frame buffer without colour.
        if (type[i] != GL_RENDERBUFFER)
            return false;
        gl->glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, points[i],
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name[i]);
    }
    // Colour is required; a framebuffer with only depth or stencil is not kept.
    if (type[0] != GL_RENDERBUFFER)
        return false;
    GLint format[3] = {0, 0, 0}, width = 0, height = 0, samples = 0;
    for (int i = 0; i < 3; ++i)
        if (type[i] == GL_RENDERBUFFER)
            gl->glGetNamedRenderbufferParameteriv(static_cast<GLuint>(name[i]), GL_RENDERBUFFER_INTERNAL_FORMAT,
                                                  &format[i]);
    gl->glGetNamedRenderbufferParameteriv(static_cast<GLuint>(name[0]), GL_RENDERBUFFER_WIDTH, &width);
    gl->glGetNamedRenderbufferParameteriv(static_cast<GLuint>(name[0]), GL_RENDERBUFFER_HEIGHT, &height);
    gl->glGetNamedRenderbufferParameteriv(static_cast<GLuint>(name[0]), GL_RENDERBUFFER_SAMPLES, &samples);
    // Depth and stencil in one renderbuffer are made the same way, as a single
    // GL_DEPTH_STENCIL_ATTACHMENT.
    const bool packed = type[1] == GL_RENDERBUFFER && name[1] == name[2];
    if (k.framebuffer && k.target == target && k.width == width && k.height == height && k.samples == samples &&
        k.colourFormat == format[0] && k.depthFormat == format[1] && k.stencilFormat == format[2] &&
        k.packed == packed)
        return true;

    // Made anew to match.
    releasePicture();
    // The shape is stored before the creation calls, so the next frame's comparison sees it.
    k.target = target;
    k.width = width;
    k.height = height;
    k.samples = samples;
    k.colourFormat = format[0];
    k.depthFormat = format[1];
    k.stencilFormat = format[2];
    k.packed = packed;
    gl->glCreateFramebuffers(1, &k.framebuffer);
    // Each renderbuffer copies the target's sample count, format and size, so blits in either
    // direction copy like for like.
    auto storage = [&](GLuint& rb, GLint internalFormat, GLenum point) {
        gl->glCreateRenderbuffers(1, &rb);
        gl->glNamedRenderbufferStorageMultisample(rb, samples, static_cast<GLenum>(internalFormat), width, height);
        gl->glNamedFramebufferRenderbuffer(k.framebuffer, point, GL_RENDERBUFFER, rb);
    };
    storage(k.colour, format[0], GL_COLOR_ATTACHMENT0);
    if (packed)
        storage(k.depth, format[1], GL_DEPTH_STENCIL_ATTACHMENT);
    else {
        if (type[1] == GL_RENDERBUFFER)
            storage(k.depth, format[1], GL_DEPTH_ATTACHMENT);
        if (type[2] == GL_RENDERBUFFER)
            storage(k.stencil, format[2], GL_STENCIL_ATTACHMENT);
    }
    const bool complete =
        gl->glCheckNamedFramebufferStatus(k.framebuffer, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    CHECK_VIEW_GL_ERROR();
    // An incomplete framebuffer is released, which zeroes framebuffer; the next frame therefore
    // fails the quick comparison and tries again.
    if (!complete) {
        releasePicture();
        return false;
    }
    return true;
}

void OGLWidget::copyPicture(bool intoKept)
{
    GLFunctions* gl = glFunctions;
    const KeptPicture& k = keptPicture;
    // Depth and stencil are copied only when the target has them, as recorded in their formats.
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (k.depthFormat)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (k.stencilFormat)
        mask |= GL_STENCIL_BUFFER_BIT;
    const GLuint target = static_cast<GLuint>(k.target);
    const GLuint from = intoKept ? target : k.framebuffer;
    const GLuint to = intoKept ? k.framebuffer : target;
    // Blits ignore the fragment operations but not the scissor.
    gl->glDisable(GL_SCISSOR_TEST);
    // The scissor test returns at the glPopAttrib in drawSceneLayer. The sizes are equal, so
    // GL_NEAREST does no scaling.
    gl->glBlitNamedFramebuffer(from, to, 0, 0, k.width, k.height, 0, 0, k.width, k.height, mask, GL_NEAREST);
    CHECK_VIEW_GL_ERROR();
}

// Deletes only the names that are non-zero, then resets the whole struct. That also clears valid
// and lastFrameKey, so a picture is kept again only after two matching frames.
void OGLWidget::releasePicture()
{
    GLFunctions* gl = glFunctions;
    KeptPicture& k = keptPicture;
    if (k.framebuffer)
        gl->glDeleteFramebuffers(1, &k.framebuffer);
    for (GLuint* rb : {&k.colour, &k.depth, &k.stencil})
        if (*rb)
            gl->glDeleteRenderbuffers(1, rb);
    keptPicture = KeptPicture{};
}

// Drops the kept picture and the whole recording together with all its GL buffers; the next layer
// builds from scratch.
void OGLWidget::releaseFrameCache()
{
    releasePicture();
    deleteSceneBuffers(keptScene.buffers, 0);
    keptScene = KeptScene{};
}
