#pragma once
// A GL texture with its parameters, optionally read from a binary PPM file.

#include "Vexor/GLFunctions.h"

class OGLTexture
{
public:
    // No GL texture yet (id 0); loadFromFile or create makes one.
    OGLTexture() = default;
    // create, then a GL error drain. Pixels may be null (storage only).
    OGLTexture(int width, int height, const void* pixels, GLint internalFormat, GLenum format, GLenum type,
               GLenum minFilter = GL_LINEAR, GLenum magFilter = GL_LINEAR, GLenum target = GL_TEXTURE_2D,
               GLenum wrapS = GL_CLAMP_TO_EDGE, GLenum wrapT = GL_CLAMP_TO_EDGE);
    ~OGLTexture();
    OGLTexture(const OGLTexture&) = delete;
    OGLTexture& operator=(const OGLTexture&) = delete;

    // Makes the GL texture (replacing one made before) and uploads level 0.
    void create(int width, int height, const void* pixels, GLint internalFormat, GLenum format, GLenum type,
                GLenum minFilter, GLenum magFilter, GLenum target, GLenum wrapS, GLenum wrapT);
    // Reads a binary PPM ("ppm" after the last '.', compared exactly) into an RGB texture. Any
    // other extension makes nothing; an unreadable file, or one larger than 12,582,912 bytes of
    // pixels, makes nothing and says so. True when a texture was made. Defined in graphics/
    // with the PPM reader (link graphics to use it).
    bool loadFromFile(const char* path, GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT);

    void bind() const;
    void unbind() const;
    GLuint id() const { return m_id; }
    // New level 0 of GL_TEXTURE_2D in the stored format and type; the caller binds first.
    void upload(int width, int height, const void* pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    GLenum target() const { return m_target; }

private:
    int m_width = 0;
    int m_height = 0;
    GLuint m_id = 0;
    GLenum m_target = GL_TEXTURE_2D;
    GLenum m_wrapS = GL_CLAMP_TO_EDGE;
    GLenum m_wrapT = GL_CLAMP_TO_EDGE;
    GLenum m_minFilter = GL_LINEAR;
    GLenum m_magFilter = GL_LINEAR;
    GLenum m_format = GL_RGB;
    GLenum m_type = GL_UNSIGNED_BYTE;
};
