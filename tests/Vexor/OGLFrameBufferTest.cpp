// Textures, frame buffers and render buffers, on a real GL context.

#include "GLTestSupport.h"

#include "Vexor/OGLFrameBuffer.h"
#include "Vexor/OGLTexture.h"

#include <QOpenGLFunctions_4_5_Compatibility>
#include <vector>

using kova::test::GLTest;

namespace {

// An RGBA8 colour texture of the given size with no initial data.
std::unique_ptr<OGLTexture> colorTexture(int w, int h)
{
    return std::make_unique<OGLTexture>(w, h, nullptr, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
}

// A 24-bit depth texture with no initial data, for depth attachments.
std::unique_ptr<OGLTexture> depthTexture(int w, int h)
{
    return std::make_unique<OGLTexture>(w, h, nullptr, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
}

} // namespace

using FrameBufferTest = GLTest;

TEST_F(FrameBufferTest, DrawsIntoItsColourTextureAndRestoresTheBinding)
{
    auto color = colorTexture(8, 4);
    auto depth = depthTexture(8, 4);
    ASSERT_NE(color->id(), 0u);
    // Zeroed so that the constructor, which binds the current frame buffer again, is expected to
    // leave 0 bound.
    g_currentFramebuffer = 0;
    GLint viewport[4];
    // A viewport unlike the frame buffer's size, to see that bind replaces it and unbind restores
    // it.
    gl()->glViewport(1, 2, 30, 40);

    OGLFrameBuffer fb(color.get(), depth.get(), nullptr);
    ASSERT_NE(fb.id(), 0u);
    EXPECT_EQ(fb.width(), 8);
    GLint bound = -1;
    gl()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "made, then the current frame buffer bound again";

    // bind records the frame buffer in g_currentFramebuffer and sets the viewport to the
    // attachment size, 8 by 4.
    fb.bind();
    EXPECT_EQ(g_currentFramebuffer, GLint(fb.id()));
    gl()->glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 8, 4}));
    gl()->glClearColor(1, 0, 0, 1);
    gl()->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fb.unbind();
    EXPECT_EQ(g_currentFramebuffer, 0);
    gl()->glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 30, 40}));

    std::vector<unsigned char> pixels(8 * 4 * 4);
    color->bind();
    gl()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    color->unbind();
    // The first pixel reads red with bytes 255 and 0 first, and the last byte, the last pixel's
    // alpha, is 255.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[pixels.size() - 1], 255);
    EXPECT_TRUE(kova::test::log().lines.empty()) << kova::test::log().dump();
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(FrameBufferTest, RenderBufferServesAsDepth)
{
    auto color = colorTexture(16, 16);
    OGLRenderBuffer depth(16, 16, GL_DEPTH_COMPONENT24);
    ASSERT_NE(depth.id(), 0u);
    // The two-argument constructor takes a render buffer as the depth attachment; completeness is
    // then checked by GL directly.
    OGLFrameBuffer fb(color.get(), &depth);
    ASSERT_NE(fb.id(), 0u);
    gl()->glBindFramebuffer(GL_FRAMEBUFFER, fb.id());
    EXPECT_EQ(gl()->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl()->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_TRUE(kova::test::log().lines.empty()) << kova::test::log().dump();
}

TEST_F(FrameBufferTest, MismatchedOrOversizedAttachmentsMakeNothing)
{
    const std::string mismatch = "Error: Framebuffer attachments must have the same dimensions.";
    auto color = colorTexture(8, 8);
    auto wideDepth = depthTexture(16, 8);
    auto tallStencil = colorTexture(8, 9);
    OGLRenderBuffer smallDepth(4, 4, GL_DEPTH_COMPONENT24);

    // Each pair differs in one dimension: width 16 against 8, height 9 against 8, and a 4 by 4
    // render buffer. Each gives id 0 and one mismatch line.
    OGLFrameBuffer a(color.get(), wideDepth.get(), nullptr);
    OGLFrameBuffer b(color.get(), nullptr, tallStencil.get());
    OGLFrameBuffer c(color.get(), &smallDepth);
    for (const OGLFrameBuffer* fb : {&a, &b, &c})
        EXPECT_EQ(fb->id(), 0u);
    EXPECT_EQ(kova::test::countLines(kova::test::log(), mismatch), 3);

    // A colour texture past the driver's limit: GL refuses its storage, and the frame buffer
    // is refused instead of being reported as made.
    GLint maxSize = 0;
    gl()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    kova::test::log().clear();
    // One texel wider than GL_MAX_TEXTURE_SIZE.
    auto huge = colorTexture(maxSize + 1, 1);
    OGLFrameBuffer tooLarge(huge.get(), nullptr, nullptr);
    EXPECT_EQ(tooLarge.id(), 0u);
    EXPECT_EQ(kova::test::countLines(kova::test::log(), "is larger than the driver allows"), 1)
        << kova::test::log().dump();

    // Binding a frame buffer that was never made keeps drawing where it was.
    g_currentFramebuffer = 0;
    tooLarge.bind();
    EXPECT_EQ(g_currentFramebuffer, 0);
    tooLarge.unbind();
    // Discards any GL error that the refused texture left queued.
    kova::test::drainGLErrors();
}
