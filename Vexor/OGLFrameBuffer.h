#pragma once
// Frame-buffer objects over textures or a render buffer, and the render buffer.

#include "Vexor/GLFunctions.h"

class OGLTexture;
class OGLRenderBuffer;

// The frame buffer that drawing goes to. Views read it from GL_FRAMEBUFFER_BINDING before they
// build frame buffers; OGLFrameBuffer binds it again after creation and keeps it on bind/unbind.
extern GLint g_currentFramebuffer;

class OGLFrameBuffer
{
public:
    // Colour texture with optional depth and stencil textures, all of one size. Attachments of
    // different sizes, or a size beyond what the driver allows, leave id 0 with an error line.
    OGLFrameBuffer(OGLTexture* color, OGLTexture* depth, OGLTexture* stencil);
    // Colour texture with a render buffer as depth.
    OGLFrameBuffer(OGLTexture* color, OGLRenderBuffer* depth);
    ~OGLFrameBuffer();
    OGLFrameBuffer(const OGLFrameBuffer&) = delete;
    OGLFrameBuffer& operator=(const OGLFrameBuffer&) = delete;

    // Draws into this frame buffer with the viewport set to its size, until unbind.
    void bind();
    void unbind();
    GLuint id() const { return m_id; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    bool sizeAllowed(int width, int height);
    bool takeColorSize(const OGLTexture* color);
    bool generate(bool attachmentsFit);
    void attachColorAndFinish(const OGLTexture* color);
    void finish();

    int m_width = 0;
    int m_height = 0;
    int m_saved = 0;
    GLuint m_id = 0;
    bool m_bound = false;
};

class OGLRenderBuffer
{
public:
    OGLRenderBuffer(int width, int height, GLenum internalFormat);
    ~OGLRenderBuffer();
    OGLRenderBuffer(const OGLRenderBuffer&) = delete;
    OGLRenderBuffer& operator=(const OGLRenderBuffer&) = delete;

    GLuint id() const { return m_id; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    GLenum internalFormat() const { return m_internalFormat; }

private:
    int m_width;
    int m_height;
    GLenum m_internalFormat;
    GLuint m_id = 0;
};
