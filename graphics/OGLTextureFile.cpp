// OGLTexture::loadFromFile lives with the image utilities it reads PPM files with, so that the
// GL layer does not depend on them.

#include "Vexor/OGLTexture.h"
#include "graphics/ImageUtils.h"

#include <cstring>
#include <vector>

namespace {
constexpr std::size_t kImageBytes = 12582912;
}

bool OGLTexture::loadFromFile(const char* path, GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    bool made = false;
    if (dot && std::strcmp(dot + 1, "ppm") == 0) {
        std::vector<unsigned char> pixels(kImageBytes);
        int width = 0, height = 0;
        // readPPM refuses, with an error line, a file it cannot read or that does not fit.
        if (readPPM(&width, &height, pixels.data(), pixels.size(), path) == 0 && g_glFunctions) {
            // RGB rows are not padded to 4 bytes.
            GLint alignment = 4;
            g_glFunctions->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            g_glFunctions->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            create(width, height, pixels.data(), GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, minFilter, magFilter,
                   GL_TEXTURE_2D, wrapS, wrapT);
            g_glFunctions->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
            made = true;
        }
    }
    CHECK_GL_ERROR();
    return made;
}
