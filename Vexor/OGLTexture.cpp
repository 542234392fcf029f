/*
 * Wraps one GL texture name and the parameters it was made with. create stores the size, target,
 * filters, wrap modes, format and type, then, only when the global GL function table exists,
 * replaces any earlier name, sets the parameters and uploads level 0. bind and unbind use the
 * stored target. upload re-specifies level 0 from the stored format and type. The destructor
 * deletes the name.
 */
#include "Vexor/OGLTexture.h"

OGLTexture::OGLTexture(int width, int height, const void* pixels, GLint internalFormat, GLenum format, GLenum type,
                       GLenum minFilter, GLenum magFilter, GLenum target, GLenum wrapS, GLenum wrapT)
{
    create(width, height, pixels, internalFormat, format, type, minFilter, magFilter, target, wrapS, wrapT);
    CHECK_GL_ERROR();
}

OGLTexture::~OGLTexture()
{
    // An m_id of 0 means create never made a name, so there is nothing to delete.
    if (g_glFunctions && m_id)
        g_glFunctions->glDeleteTextures(1, &m_id);
}

void OGLTexture::create(int width, int height, const void* pixels, GLint internalFormat, GLenum format, GLenum type,
                        GLenum minFilter, GLenum magFilter, GLenum target, GLenum wrapS, GLenum wrapT)
{
    m_width = width;
    m_height = height;
    m_target = target;
    m_wrapS = wrapS;
    m_wrapT = wrapT;
    m_minFilter = minFilter;
    m_magFilter = magFilter;
    m_format = format;
    m_type = type;
    GLFunctions* gl = g_glFunctions;
    // Without the function table only the fields change, and m_id keeps its old value (0 for a new
    // object).
    if (!gl)
        return;
    // Deleting first stops a second create from leaking the name made by the first.
    if (m_id)
        gl->glDeleteTextures(1, &m_id);
    gl->glGenTextures(1, &m_id);
    gl->glBindTexture(target, m_id);
    gl->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    gl->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    gl->glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    gl->glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    gl->glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
    // The target is left bound to 0 afterwards, not to whatever was bound before create.
    gl->glBindTexture(target, 0);
}

void OGLTexture::bind() const
{
    if (g_glFunctions)
        g_glFunctions->glBindTexture(m_target, m_id);
}

void OGLTexture::unbind() const
{
    if (g_glFunctions)
        g_glFunctions->glBindTexture(m_target, 0);
}

void OGLTexture::upload(int width, int height, const void* pixels)
{
    m_width = width;
    m_height = height;
    // The width and height fields change even without a GL table. The stored format is passed both
    // as the internal format and as the pixel format, always on GL_TEXTURE_2D.
    if (g_glFunctions)
        g_glFunctions->glTexImage2D(GL_TEXTURE_2D, 0, GLint(m_format), width, height, 0, m_format, m_type, pixels);
}
