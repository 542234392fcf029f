#pragma once
// Order-independent transparency by dual depth peeling: each pass peels the nearest and the
// farthest remaining layer, blending front layers front to back and back layers back to front
// in off-screen rectangle textures, and the result is composited over a background colour. An
// opaque layer may be merged in, given as a depth and a colour texture of the window.
//
// Needs the context of g_glFunctions current for every call, the destructor included. A shader
// or render-target failure is an error line and leaves the peeler disabled (render does nothing)
// until reloadShaders / resize succeed.

#include "Vexor/GLSLProgramObject.h"

#include <functional>
#include <string>

class DualDepthPeeler
{
public:
    // Builds the render targets, the four programs from the files in shaderDirectory (ending in
    // '/') and the query.
    explicit DualDepthPeeler(void* host,
                             const std::string& shaderDirectory = "../Resources/shaders/DualDepthPeeling/");
    ~DualDepthPeeler();
    DualDepthPeeler(const DualDepthPeeler&) = delete;
    DualDepthPeeler& operator=(const DualDepthPeeler&) = delete;

    void init();
    void initGL();
    bool buildShaders();
    bool reloadShaders();
    void destroyShaders();
    bool buildRenderTargets();
    void deleteRenderTargets();
    // The final image goes to (x, y) of the window; the targets are rebuilt only when the size
    // changes.
    void resize(int x, int y, int width, int height);
    void render();
    // The scene through the callback with "transp" 1, then the opaque layer's full-screen quad
    // with "transp" 0; nothing without a callback.
    void drawScene(GLSLProgramObject* program);

    // Draws the transparent geometry with the current matrices; an empty function draws nothing.
    void setSceneCallback(std::function<void()> callback) { m_sceneCallback = std::move(callback); }
    // GL_TEXTURE_2D textures of the window's size: window depth (red channel, 1 where nothing
    // opaque lies) and colour. 0 for either means no opaque layer.
    void setOpaqueLayer(GLuint depthTexture, GLuint colorTexture);

    bool enabled() const { return m_shadersOk && m_targetsOk; }
    int passLimit() const { return m_numPasses; }
    void setPassLimit(int passes) { m_numPasses = passes; }
    bool useOcclusionQuery() const { return m_useOQ; }
    void setUseOcclusionQuery(bool use) { m_useOQ = use; }
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    // Copied; the colour the back layers are blended over.
    void setBackgroundColor(float r, float g, float b);
    bool keepViewport() const { return m_keepViewport; }
    void setKeepViewport(bool keep) { m_keepViewport = keep; }
    int width() const { return m_imageWidth; }
    int height() const { return m_imageHeight; }
    GLuint backBlenderTexture() const { return m_backBlenderTexId; }
    void* host() const { return m_host; }

private:
    void drawFullScreenQuad();
    void clearTargets(int first, int count, float value);
    bool addShaders(GLSLProgramObject& program, const char* const* vertexFiles, int vertexCount,
                    const char* const* fragmentFiles, int fragmentCount);
    GLuint opaqueDepthTexture() const;
    GLuint opaqueColorTexture() const;

    std::function<void()> m_sceneCallback;
    GLuint m_opaqueDepthTexId = 0;
    GLuint m_opaqueColorTexId = 0;
    GLSLProgramObject m_shaderDualInit;
    GLSLProgramObject m_shaderDualPeel;
    GLSLProgramObject m_shaderDualBlend;
    GLSLProgramObject m_shaderDualFinal;
    int m_numPasses = 8;
    bool m_useOQ = true;
    GLuint m_queryId = 0;
    int m_imageWidth = 1024;
    int m_imageHeight = 768;
    int m_viewportX = 0;
    int m_viewportY = 0;
    float m_opacity = 0.6f;
    float m_backgroundColor[3] = {1.0f, 1.0f, 1.0f};
    GLuint m_dualBackBlenderFboId = 0;
    GLuint m_dualPeelingSingleFboId = 0;
    GLuint m_dualDepthTexId[2] = {0, 0};
    GLuint m_dualFrontBlenderTexId[2] = {0, 0};
    GLuint m_dualBackTempTexId[2] = {0, 0};
    GLuint m_backBlenderTexId = 0;
    GLenum m_drawBuffers[7] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                               GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5,
                               GL_COLOR_ATTACHMENT6};
    void* m_host = nullptr;
    bool m_keepViewport = false;

    std::string m_shaderDirectory;
    bool m_shadersOk = false;
    bool m_targetsOk = false;
    // 1 x 1 stand-ins (far depth, no colour) sampled when no opaque layer is given.
    GLuint m_noOpaqueDepthTexId = 0;
    GLuint m_noOpaqueColorTexId = 0;
};
