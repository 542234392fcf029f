// Textures read from PPM files.

#include "GLTestSupport.h"

#include "Vexor/OGLTexture.h"

#include <QOpenGLFunctions_4_5_Compatibility>
#include <vector>

using TextureFileTest = kova::test::GLTest;

TEST_F(TextureFileTest, ReadsOnlyPpmFilesThatFit)
{
    // 3 x 2 pixels: rows of 9 bytes, not a multiple of 4.
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12";
    kova::test::writeFile("decal.ppm", "P6\n3 2\n255\n" + pixels);
    kova::test::writeFile("decal.PPM", "P6\n3 2\n255\n" + pixels);
    kova::test::writeFile("huge.ppm", "P6\n2048 2049\n255\n");

    OGLTexture texture;
    // A .ppm file that fits loads and gets a nonzero id and the image's size.
    ASSERT_TRUE(texture.loadFromFile("decal.ppm", GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT));
    ASSERT_NE(texture.id(), 0u);
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.height(), 2);
    std::vector<unsigned char> read(18);
    texture.bind();
    // Pack alignment 1 reads the 9-byte rows back without padding. It is restored to the GL
    // default of 4 afterwards.
    gl()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, read.data());
    gl()->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    texture.unbind();
    EXPECT_EQ(std::string(read.begin(), read.end()), pixels);

    // These are refused: an upper-case extension, an oversized image, a missing file and no
    // extension. Each leaves the id at 0.
    for (const char* path : {"decal.PPM", "huge.ppm", "missing.ppm", "decal"}) {
        OGLTexture none;
        EXPECT_FALSE(none.loadFromFile(path, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)) << path;
        EXPECT_EQ(none.id(), 0u) << path;
    }
    // Exactly two log lines come from readPPM.
    EXPECT_EQ(kova::test::countLines(kova::test::log(), "readPPM"), 2) << kova::test::log().dump();
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}
