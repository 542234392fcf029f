/*
 * Implements the peeler declared in the header. Construction builds the rectangle-texture targets,
 * the four programs and the query, and render drives them. Each render writes the nearest and
 * farthest depth of every pixel into depth set 0 and clears the back blender to the background
 * colour. It then alternates between two sets of depth, front-blender and back-temp textures: each
 * peel pass reads the set the previous pass wrote and blends its back layer into the back blender.
 * The final program composites the last set and the back blender into the framebuffer that was
 * bound when render began.
 */
#include "Vexor/DualDepthPeeler.h"
#include "Vexor/OGLFrameBuffer.h"

namespace {

// Depth targets are cleared to this: (-1, -1) holds no layer under GL_MAX blending.
constexpr float kClearDepth = -1.0f;

// Allocates an uninitialised width x height rectangle texture with nearest filtering and leaves it
// bound to GL_TEXTURE_RECTANGLE; buildRenderTargets unbinds once all of them are made.
GLuint makeRectangleTexture(GLFunctions* gl, int width, int height, GLint internalFormat, GLenum format)
{
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_RECTANGLE, id);
    // Rectangle textures take no GL_CLAMP; edge clamping samples the same texels.
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Nearest filtering makes each fragment read the texel of its own pixel, so depths and colours
    // of neighbouring pixels never mix.
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internalFormat, width, height, 0, format, GL_FLOAT, nullptr);
    return id;
}

// Makes a 1 x 1 RGBA32F 2D texture holding rgba and unbinds it; with clamp-to-edge, every
// coordinate samples that one texel, so it serves as a full-window texture of a single value.
GLuint makeSingleTexel(GLFunctions* gl, const GLfloat (&rgba)[4])
{
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, rgba);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

} // namespace

DualDepthPeeler::DualDepthPeeler(void* host, const std::string& shaderDirectory)
    : m_host(host), m_shaderDirectory(shaderDirectory)
{
    // Drains errors left by earlier code, so the check after initGL reports only the peeler's own.
    CHECK_GL_ERROR();
    initGL();
    CHECK_GL_ERROR();
}

DualDepthPeeler::~DualDepthPeeler()
{
    // Releases the targets first, then the programs, the query and the 1 x 1 textures; GL objects
    // are released only while g_glFunctions is set.
    deleteRenderTargets();
    m_shaderDualFinal.destroy();
    m_shaderDualBlend.destroy();
    m_shaderDualPeel.destroy();
    m_shaderDualInit.destroy();
    if (GLFunctions* gl = g_glFunctions) {
        if (m_queryId)
            gl->glDeleteQueries(1, &m_queryId);
        // GL ignores id 0 in a delete, so this also works when initGL never made these.
        GLuint stand[2] = {m_noOpaqueDepthTexId, m_noOpaqueColorTexId};
        gl->glDeleteTextures(2, stand);
    }
}

void DualDepthPeeler::init()
{
    initGL();
    CHECK_GL_ERROR();
}

void DualDepthPeeler::initGL()
{
    GLFunctions* gl = g_glFunctions;
    if (!gl) {
        printGLError("Error: the depth peeler needs a GL context");
        return;
    }
    // Builds targets at the current m_imageWidth x m_imageHeight (1024 x 768 until resize), then
    // binds framebuffer 0 regardless of g_currentFramebuffer.
    buildRenderTargets();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    buildShaders();
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_NORMALIZE);
    // The query and the two 1 x 1 textures are made only while their ids are 0; a repeated initGL
    // keeps the existing ones.
    if (!m_queryId)
        gl->glGenQueries(1, &m_queryId);
    if (!m_noOpaqueDepthTexId) {
        // Depth 1 means nothing opaque lies at the pixel, and colour 0 adds nothing.
        m_noOpaqueDepthTexId = makeSingleTexel(gl, {1.0f, 1.0f, 1.0f, 1.0f});
        m_noOpaqueColorTexId = makeSingleTexel(gl, {0.0f, 0.0f, 0.0f, 0.0f});
    }
}

// Compiles each file named shaderDirectory + name into program, stopping at the first failure, and
// links only when all of them compiled; shaders already added stay in the program until destroy.
bool DualDepthPeeler::addShaders(GLSLProgramObject& program, const char* const* vertexFiles, int vertexCount,
                                 const char* const* fragmentFiles, int fragmentCount)
{
    for (int i = 0; i < vertexCount; ++i)
        if (!program.addVertexShaderFile((m_shaderDirectory + vertexFiles[i]).c_str()))
            return false;
    for (int i = 0; i < fragmentCount; ++i)
        if (!program.addFragmentShaderFile((m_shaderDirectory + fragmentFiles[i]).c_str()))
            return false;
    return program.linkProgram();
}

bool DualDepthPeeler::buildShaders()
{
    static const char* const initVertex[] = {"dual_peeling_init_vertex.glsl"};
    static const char* const initFragment[] = {"dual_peeling_init_fragment.glsl"};
    static const char* const peelVertex[] = {"shade_vertex.glsl", "dual_peeling_peel_vertex.glsl"};
    static const char* const peelFragment[] = {"shade_fragment.glsl", "dual_peeling_peel_fragment.glsl"};
    static const char* const blendVertex[] = {"dual_peeling_blend_vertex.glsl"};
    static const char* const blendFragment[] = {"dual_peeling_blend_fragment.glsl"};
    static const char* const finalVertex[] = {"dual_peeling_final_vertex.glsl"};
    static const char* const finalFragment[] = {"dual_peeling_final_fragment.glsl"};
    // && short-circuits, so after the first failing program the rest are not attempted, and
    // destroyShaders below frees what the earlier ones built; the peel program combines the shade_
    // files with the peel pair.
    m_shadersOk = addShaders(m_shaderDualInit, initVertex, 1, initFragment, 1) &&
                  addShaders(m_shaderDualPeel, peelVertex, 2, peelFragment, 2) &&
                  addShaders(m_shaderDualBlend, blendVertex, 1, blendFragment, 1) &&
                  addShaders(m_shaderDualFinal, finalVertex, 1, finalFragment, 1);
    if (!m_shadersOk) {
        destroyShaders();
        printGLError("Error: depth peeling is off: its shaders in %s could not be built", m_shaderDirectory.c_str());
    }
    return m_shadersOk;
}

// Destroys first because the add methods append: otherwise the old shader objects would be
// attached beside the new ones at the next link.
bool DualDepthPeeler::reloadShaders()
{
    destroyShaders();
    return buildShaders();
}

void DualDepthPeeler::destroyShaders()
{
    m_shaderDualInit.destroy();
    m_shaderDualPeel.destroy();
    m_shaderDualBlend.destroy();
    m_shaderDualFinal.destroy();
}

bool DualDepthPeeler::buildRenderTargets()
{
    GLFunctions* gl = g_glFunctions;
    // Cleared first so that every early return leaves enabled() false.
    m_targetsOk = false;
    if (!gl)
        return false;
    GLint maxSize = 0;
    gl->glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &maxSize);
    // Rejects an empty size and one over the driver's rectangle-texture limit; for example, a
    // width of 0 ends here and keeps rendering off until a valid resize.
    if (m_imageWidth <= 0 || m_imageHeight <= 0 || m_imageWidth > maxSize || m_imageHeight > maxSize) {
        printGLError("Error: depth peeling cannot render %d x %d pixels", m_imageWidth, m_imageHeight);
        return false;
    }
    // Two sets, index 0 and 1, for the alternation in render: a pair of depths in RG32F, plus
    // front and back-temp colour in RGBA.
    for (int i = 0; i < 2; ++i) {
        m_dualDepthTexId[i] = makeRectangleTexture(gl, m_imageWidth, m_imageHeight, GL_RG32F, GL_RG);
        m_dualFrontBlenderTexId[i] = makeRectangleTexture(gl, m_imageWidth, m_imageHeight, GL_RGBA, GL_RGBA);
        m_dualBackTempTexId[i] = makeRectangleTexture(gl, m_imageWidth, m_imageHeight, GL_RGBA, GL_RGBA);
    }
    m_backBlenderTexId = makeRectangleTexture(gl, m_imageWidth, m_imageHeight, GL_RGB, GL_RGB);
    gl->glBindTexture(GL_TEXTURE_RECTANGLE, 0);

    gl->glGenFramebuffers(1, &m_dualBackBlenderFboId);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_dualBackBlenderFboId);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, m_backBlenderTexId, 0);

    gl->glGenFramebuffers(1, &m_dualPeelingSingleFboId);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_dualPeelingSingleFboId);
    // The single framebuffer's layout: set i occupies colour attachments 3i to 3i+2 as depth,
    // front blender and back temp, so set 1 is 3, 4 and 5, and attachment 6 is the back blender;
    // clearTargets and render select targets by these indices.
    for (int i = 0; i < 2; ++i) {
        const GLuint textures[3] = {m_dualDepthTexId[i], m_dualFrontBlenderTexId[i], m_dualBackTempTexId[i]};
        for (int k = 0; k < 3; ++k)
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER, m_drawBuffers[3 * i + k], GL_TEXTURE_RECTANGLE, textures[k], 0);
    }
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, m_drawBuffers[6], GL_TEXTURE_RECTANGLE, m_backBlenderTexId, 0);
    gl->glDrawBuffers(7, m_drawBuffers);
    GLenum status = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Rebinds the framebuffer recorded in g_currentFramebuffer before reporting, so a failure also
    // leaves that binding in place.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_currentFramebuffer));
    CHECK_GL_ERROR();
    // On an incomplete framebuffer the textures stay allocated while m_targetsOk stays false, so
    // render does nothing; deleteRenderTargets still frees them.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        printGLError("Error: depth peeling frame buffer incomplete (0x%x)", unsigned(status));
        return false;
    }
    m_targetsOk = true;
    return true;
}

void DualDepthPeeler::deleteRenderTargets()
{
    GLFunctions* gl = g_glFunctions;
    if (gl) {
        const GLuint fbos[2] = {m_dualBackBlenderFboId, m_dualPeelingSingleFboId};
        gl->glDeleteFramebuffers(2, fbos);
        const GLuint textures[7] = {m_dualDepthTexId[0],       m_dualDepthTexId[1],    m_dualFrontBlenderTexId[0],
                                    m_dualFrontBlenderTexId[1], m_dualBackTempTexId[0], m_dualBackTempTexId[1],
                                    m_backBlenderTexId};
        gl->glDeleteTextures(7, textures);
    }
    // Zeroed whether or not GL deleted anything, so no later delete names these objects a second
    // time.
    m_dualBackBlenderFboId = m_dualPeelingSingleFboId = 0;
    m_dualDepthTexId[0] = m_dualDepthTexId[1] = 0;
    m_dualFrontBlenderTexId[0] = m_dualFrontBlenderTexId[1] = 0;
    m_dualBackTempTexId[0] = m_dualBackTempTexId[1] = 0;
    m_backBlenderTexId = 0;
    m_targetsOk = false;
}

void DualDepthPeeler::resize(int x, int y, int width, int height)
{
    m_viewportX = x;
    m_viewportY = y;
    // The origin is stored every time, but a call with the same size returns here and leaves the
    // targets and m_targetsOk as they were.
    if (width == m_imageWidth && height == m_imageHeight)
        return;
    m_imageWidth = width;
    m_imageHeight = height;
    deleteRenderTargets();
    buildRenderTargets();
}

void DualDepthPeeler::setOpaqueLayer(GLuint depthTexture, GLuint colorTexture)
{
    m_opaqueDepthTexId = depthTexture;
    m_opaqueColorTexId = colorTexture;
}

void DualDepthPeeler::setBackgroundColor(float r, float g, float b)
{
    m_backgroundColor[0] = r;
    m_backgroundColor[1] = g;
    m_backgroundColor[2] = b;
}

// Half an opaque layer is no layer: both textures or the stand-ins.
GLuint DualDepthPeeler::opaqueDepthTexture() const
{
    // Both ids must be nonzero; for example, (5, 0) samples the 1 x 1 depth texture, not texture
    // 5.
    return m_opaqueDepthTexId && m_opaqueColorTexId ? m_opaqueDepthTexId : m_noOpaqueDepthTexId;
}

GLuint DualDepthPeeler::opaqueColorTexture() const
{
    return m_opaqueDepthTexId && m_opaqueColorTexId ? m_opaqueColorTexId : m_noOpaqueColorTexId;
}

void DualDepthPeeler::drawFullScreenQuad()
{
    GLFunctions* gl = g_glFunctions;
    // Saves the matrix mode and pushes identity projection and modelview matrices, so the quad
    // spans clip space -1..1 and covers the viewport whatever the scene's transforms; both
    // matrices and the mode are restored after.
    GLint mode = GL_MODELVIEW;
    gl->glGetIntegerv(GL_MATRIX_MODE, &mode);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    // The strip order top-left, bottom-left, top-right, bottom-right forms one quad, with texture
    // coordinates running 0..1 across it.
    gl->glBegin(GL_QUAD_STRIP);
    gl->glTexCoord2f(0, 1);
    gl->glVertex3f(-1, 1, 0);
    gl->glTexCoord2f(0, 0);
    gl->glVertex3f(-1, -1, 0);
    gl->glTexCoord2f(1, 1);
    gl->glVertex3f(1, 1, 0);
    gl->glTexCoord2f(1, 0);
    gl->glVertex3f(1, -1, 0);
    gl->glEnd();
    gl->glPopMatrix();
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GLenum(mode));
}

void DualDepthPeeler::drawScene(GLSLProgramObject* program)
{
    if (!m_sceneCallback)
        return;
    // transp is 1 while the callback draws and 0 for the full-screen quad that brings the opaque
    // layer into the same pass; without a program no uniform is set, but both are still drawn.
    const GLfloat on = 1.0f, off = 0.0f;
    if (program)
        program->setUniform("transp", &on, 1);
    m_sceneCallback();
    if (program)
        program->setUniform("transp", &off, 1);
    drawFullScreenQuad();
    CHECK_GL_ERROR();
}

void DualDepthPeeler::clearTargets(int first, int count, float value)
{
    GLFunctions* gl = g_glFunctions;
    // Selects attachments first to first + count - 1 and leaves them selected after the clear; the
    // colour (value, value, 0, 0) puts value into both RG channels of a depth target.
    if (count == 1)
        gl->glDrawBuffer(m_drawBuffers[first]);
    else
        gl->glDrawBuffers(count, m_drawBuffers + first);
    // Targets start at texel (0, 0) whatever the window origin, so the viewport here is the full
    // image.
    gl->glViewport(0, 0, m_imageWidth, m_imageHeight);
    gl->glClearColor(value, value, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

void DualDepthPeeler::render()
{
    GLFunctions* gl = g_glFunctions;
    if (!gl || !enabled())
        return;
    // Saved so the final composite goes to the framebuffer that was bound on entry.
    const GLint framebuffer = g_currentFramebuffer;
    GLfloat offset[2] = {GLfloat(m_viewportX), GLfloat(m_viewportY)};
    // Depth testing is off throughout because order comes from the peeled depths; the peeling
    // framebuffer has no depth attachment.
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_BLEND);

    // Initialisation: the nearest and farthest depth of every pixel.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_dualPeelingSingleFboId);
    // Clears the colour targets of set 0 to zero and depth 0 to (-1, -1); the second call leaves
    // only depth 0 selected, and the init shader writes it under GL_MAX.
    clearTargets(1, 2, 0.0f);
    clearTargets(0, 1, kClearDepth);
    gl->glBlendEquation(GL_MAX);
    m_shaderDualInit.bind();
    m_shaderDualInit.setUniform("vpOffset", offset, 2);
    m_shaderDualInit.bindTexture2D("nonTranspDepth", opaqueDepthTexture(), 4);
    drawScene(&m_shaderDualInit);
    m_shaderDualInit.unbind();
    CHECK_GL_ERROR();

    // The back blender starts as the background colour with alpha 0, and each pass blends its back
    // layer over it.
    gl->glDrawBuffer(m_drawBuffers[6]);
    gl->glViewport(0, 0, m_imageWidth, m_imageHeight);
    gl->glClearColor(m_backgroundColor[0], m_backgroundColor[1], m_backgroundColor[2], 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    int c = 0;
    // With the occlusion query on, the loop ends only when a blend pass writes no sample;
    // otherwise it runs passes 1 to m_numPasses - 1, for example 7 passes for the default 8, and
    // none for a limit of 1 or less.
    for (int pass = 1; m_useOQ || pass < m_numPasses; ++pass) {
        // Parity picks the set to write (c) and the set written last (p): pass 1 reads set 0 from
        // the init pass and writes set 1, and pass 2 reads set 1 and writes set 0.
        c = pass % 2;
        const int p = 1 - c;
        // Set c is cleared before drawing, with depth at (-1, -1) so any written depth exceeds it
        // under GL_MAX; then all three targets of set c take the peel shader's outputs in one
        // draw.
        clearTargets(3 * c + 1, 2, 0.0f);
        clearTargets(3 * c, 1, kClearDepth);
        gl->glDrawBuffers(3, m_drawBuffers + 3 * c);
        gl->glBlendEquation(GL_MAX);
        gl->glViewport(0, 0, m_imageWidth, m_imageHeight);

        m_shaderDualPeel.bind();
        m_shaderDualPeel.bindTextureRECT("DepthBlenderTex", m_dualDepthTexId[p], 0);
        m_shaderDualPeel.bindTextureRECT("FrontBlenderTex", m_dualFrontBlenderTexId[p], 1);
        m_shaderDualPeel.setUniform("Alpha", &m_opacity, 1);
        m_shaderDualPeel.setUniform("vpOffset", offset, 2);
        const GLfloat on = 1.0f;
        m_shaderDualPeel.setUniform("transp", &on, 1);
        m_shaderDualPeel.bindTexture2D("nonTranspDepth", opaqueDepthTexture(), 4);
        m_shaderDualPeel.bindTexture2D("nonTranspColor", opaqueColorTexture(), 3);
        drawScene(&m_shaderDualPeel);
        m_shaderDualPeel.unbind();
        CHECK_GL_ERROR();

        // Switches to the back blender alone, with over-blending, to add this pass's back layer
        // from back-temp of set c.
        gl->glDrawBuffer(m_drawBuffers[6]);
        gl->glViewport(0, 0, m_imageWidth, m_imageHeight);
        gl->glBlendEquation(GL_FUNC_ADD);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The query counts samples the blend quad writes; GL_QUERY_RESULT waits for the GPU, and a
        // count of zero ends the loop.
        if (m_useOQ)
            gl->glBeginQuery(GL_SAMPLES_PASSED, m_queryId);
        m_shaderDualBlend.bind();
        m_shaderDualBlend.bindTextureRECT("TempTex", m_dualBackTempTexId[c], 0);
        m_shaderDualBlend.setUniform("vpOffset", offset, 2);
        drawFullScreenQuad();
        m_shaderDualBlend.unbind();
        CHECK_GL_ERROR();
        if (m_useOQ) {
            gl->glEndQuery(GL_SAMPLES_PASSED);
            GLuint samples = 1;
            gl->glGetQueryObjectuiv(m_queryId, GL_QUERY_RESULT, &samples);
            if (samples == 0)
                break;
        }
    }

    gl->glDisable(GL_BLEND);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    // With m_keepViewport the caller's viewport is kept and the shaders get a zero offset;
    // otherwise the image is placed at the origin given to resize.
    if (m_keepViewport)
        offset[0] = offset[1] = 0.0f;
    else
        gl->glViewport(m_viewportX, m_viewportY, m_imageWidth, m_imageHeight);

    m_shaderDualFinal.bind();
    // c is the set the last pass wrote, or 0 from the init pass when no pass ran.
    m_shaderDualFinal.bindTextureRECT("DepthBlenderTex", m_dualDepthTexId[c], 0);
    m_shaderDualFinal.bindTextureRECT("FrontBlenderTex", m_dualFrontBlenderTexId[c], 1);
    m_shaderDualFinal.bindTextureRECT("BackBlenderTex", m_backBlenderTexId, 2);
    m_shaderDualFinal.setUniform("vpOffset", offset, 2);
    drawFullScreenQuad();
    m_shaderDualFinal.unbind();
    CHECK_GL_ERROR();
}
