/*
 * Builds frame-buffer objects over an existing colour texture, with optional depth and stencil
 * textures or a depth render buffer, and redirects drawing into them. Each constructor takes its
 * size from the colour texture and checks attachment sizes and driver limits in generate. It then
 * attaches the extra buffers, attaches colour last, and has finish check completeness and bind
 * g_currentFramebuffer again. bind and unbind swap g_currentFramebuffer and the viewport, so a
 * constructor run between them restores the frame buffer bound through this class at that moment.
 */
#include "Vexor/OGLFrameBuffer.h"

#include "Vexor/OGLTexture.h"

GLint g_currentFramebuffer = 0;

namespace {

// A missing attachment counts as matching, so a null depth or stencil texture never blocks
// creation.
bool sameSize(const OGLTexture* t, int width, int height)
{
    return !t || (t->width() == width && t->height() == height);
}

} // namespace

// True when the size fits the driver's limits; otherwise says so.
bool OGLFrameBuffer::sizeAllowed(int width, int height)
{
    GLint maxTexture = 0;
    g_glFunctions->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // The limit starts at the texture maximum and is lowered by a frame-buffer maximum only when
    // the driver reports a positive one. With 16384 and 8192 the limit is 8192; a reported 0
    // leaves it at 16384.
    GLint maxWidth = maxTexture, maxHeight = maxTexture;
    GLint maxFbWidth = 0, maxFbHeight = 0;
    g_glFunctions->glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &maxFbWidth);
    g_glFunctions->glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &maxFbHeight);
    if (maxFbWidth > 0 && maxFbWidth < maxWidth)
        maxWidth = maxFbWidth;
    if (maxFbHeight > 0 && maxFbHeight < maxHeight)
        maxHeight = maxFbHeight;
    if (width <= maxWidth && height <= maxHeight)
        return true;
    printGLError("Error: Framebuffer of %d x %d is larger than the driver allows (%d x %d).", width, height,
                 maxWidth, maxHeight);
    return false;
}

// The size comes from the colour texture, which must exist.
bool OGLFrameBuffer::takeColorSize(const OGLTexture* color)
{
    if (!g_glFunctions || !color || !color->id()) {
        printGLError("Error: Framebuffer needs a colour texture.");
        return false;
    }
    m_width = color->width();
    m_height = color->height();
    return true;
}

// Makes the frame buffer and binds it for the attachments, unless they do not fit.
bool OGLFrameBuffer::generate(bool attachmentsFit)
{
    // On either failure m_id stays 0 and nothing is bound, so a later bind does nothing.
    if (!attachmentsFit) {
        printGLNotice("Error: Framebuffer attachments must have the same dimensions.");
        return false;
    }
    if (!sizeAllowed(m_width, m_height))
        return false;
    GLFunctions* gl = g_glFunctions;
    gl->glGenFramebuffers(1, &m_id);
    // The new frame buffer stays bound so the attach calls that follow go to it; finish binds the
    // previous one again.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_id);
    CHECK_GL_ERROR();
    return true;
}

// The colour texture goes last, after the depth and stencil attachments.
void OGLFrameBuffer::attachColorAndFinish(const OGLTexture* color)
{
    CHECK_GL_ERROR();
    g_glFunctions->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->target(), color->id(), 0);
    CHECK_GL_ERROR();
    finish();
}

OGLFrameBuffer::OGLFrameBuffer(OGLTexture* color, OGLTexture* depth, OGLTexture* stencil)
{
    // An early return leaves m_id at 0; the textures passed in are never deleted by this class.
    if (!takeColorSize(color) ||
        !generate(sameSize(depth, m_width, m_height) && sameSize(stencil, m_width, m_height)))
        return;
    GLFunctions* gl = g_glFunctions;
    if (depth)
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth->target(), depth->id(), 0);
    if (stencil)
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, stencil->target(), stencil->id(), 0);
    attachColorAndFinish(color);
}

OGLFrameBuffer::OGLFrameBuffer(OGLTexture* color, OGLRenderBuffer* depth)
{
    if (!takeColorSize(color) || !generate(!depth || (depth->width() == m_width && depth->height() == m_height)))
        return;
    if (depth)
        g_glFunctions->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->id());
    attachColorAndFinish(color);
}

// Checks the status and draws to the current frame buffer again.
void OGLFrameBuffer::finish()
{
    GLFunctions* gl = g_glFunctions;
    const GLenum status = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_UNSUPPORTED)
        printGLNotice("Error: Framebuffers unsupported.");
    else if (status != GL_FRAMEBUFFER_COMPLETE)
        printGLNotice("Error: Framebuffer incomplete.");
    // This runs even when the status check failed, so an incomplete frame buffer keeps its id.
    // Binding g_currentFramebuffer rather than 0 keeps drawing where it was, for example inside
    // another frame buffer's bind.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_currentFramebuffer));
    CHECK_GL_ERROR();
}

OGLFrameBuffer::~OGLFrameBuffer()
{
    if (g_glFunctions && m_id)
        g_glFunctions->glDeleteFramebuffers(1, &m_id);
}

void OGLFrameBuffer::bind()
{
    // A frame buffer that was never made would send the drawing to the window instead.
    if (!g_glFunctions || !m_id || m_bound)
        return;
    // The m_bound guard keeps a second bind from overwriting m_saved. Binding A then B, then
    // unbinding B then A, returns to A and then to whatever was current before A.
    m_saved = g_currentFramebuffer;
    g_currentFramebuffer = GLint(m_id);
    g_glFunctions->glBindFramebuffer(GL_FRAMEBUFFER, m_id);
    // The viewport is pushed here and popped in unbind, so each bind must be paired with one
    // unbind.
    g_glFunctions->glPushAttrib(GL_VIEWPORT_BIT);
    g_glFunctions->glViewport(0, 0, m_width, m_height);
    m_bound = true;
}

void OGLFrameBuffer::unbind()
{
    if (!g_glFunctions || !m_bound)
        return;
    g_currentFramebuffer = m_saved;
    g_glFunctions->glPopAttrib();
    g_glFunctions->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_saved));
    m_bound = false;
}

OGLRenderBuffer::OGLRenderBuffer(int width, int height, GLenum internalFormat)
    : m_width(width), m_height(height), m_internalFormat(internalFormat)
{
    if (!g_glFunctions)
        return;
    GLFunctions* gl = g_glFunctions;
    gl->glGenRenderbuffers(1, &m_id);
    // Binding 0 after allocating storage keeps later render-buffer calls off this one. Without
    // g_glFunctions the id stays 0 while the size and format are still recorded.
    gl->glBindRenderbuffer(GL_RENDERBUFFER, m_id);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    CHECK_GL_ERROR();
}

OGLRenderBuffer::~OGLRenderBuffer()
{
    if (g_glFunctions && m_id)
        g_glFunctions->glDeleteRenderbuffers(1, &m_id);
}
