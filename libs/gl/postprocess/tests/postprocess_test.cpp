// The post-processing passes on a real context, from the frame buffer object up: the FBO, the
// full-screen quad the passes draw with, and the bloom built of them.
//
// Sections and their suites:
//   1. Frame buffer objects  FboTest
//   2. The full-screen quad  FullScreenQuadTest
//   3. Bloom                 BloomTest

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/postprocess/blur_fs_quad.h"
#include "gl/postprocess/downsample_fs_quad.h"
#include "gl/postprocess/fbo.h"
#include "gl/postprocess/full_screen_quad.h"
#include "gl/postprocess/just_texture_fs_quad.h"
#include "gl/postprocess/mix_bloom_fs_quad.h"
#include "gl/postprocess/split_highlights_fs_quad.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <locale>
#include <memory>
#include <set>

namespace {

// ---- Frame buffer objects ----

namespace FboTests {

using gl::postprocess::FBO;
using gl::testing::glInteger;

// The constructor of FBO leaves its framebuffer bound, and the tests of this suite read GL state
// on that basis. Each one ends on the default framebuffer, even when an assertion stops it early,
// and the base class's part follows.
class FboTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
};

// Works on whichever framebuffer is bound, not on a given one, so a test must have the right one
// bound. If the query fails, the result stays 0, which matches no real object name.
GLint attachmentValue(GLenum attachment, GLenum value)
{
    GLint result = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, value, &result);
    return result;
}

// Changes the GL_TEXTURE_2D binding as a side effect, so a test that checks the binding does so
// before calling this, and those that use it unbind at the end.
GLint textureValue(GLuint texture, GLenum value)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint result = 0;
    // These three are properties of one mipmap level, so they are asked of level 0. The filters
    // and wrap modes are set on the texture as a whole and need the other query.
    if (value == GL_TEXTURE_INTERNAL_FORMAT || value == GL_TEXTURE_WIDTH || value == GL_TEXTURE_HEIGHT) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, value, &result);
    } else {
        glGetTexParameteriv(GL_TEXTURE_2D, value, &result);
    }
    return result;
}

// An empty attachment list is valid input: the framebuffer exists and is bound, the depth
// texture's name is 0, and the first draw buffer is off because there is no colour to write.
TEST_F(FboTest, WithoutAttachmentsStillMakesAndBindsAFramebuffer)
{
    const FBO fbo(8, 8, {}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
    EXPECT_NE(fbo.framebuffer(), 0u);
    EXPECT_EQ(fbo.depthTexture(), 0u);
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer()));
    EXPECT_EQ(glInteger(GL_DRAW_BUFFER0), GL_NONE);
}

TEST_F(FboTest, AttachesColourTexturesInListOrder)
{
    const FBO fbo(16, 4, {{GL_RGBA, GL_RGB10_A2}, {GL_RG, GL_RG32F}}, GL_LINEAR, GL_FLOAT, false);
    // Stops the test on failure, since the queries below go to the bound framebuffer and would say
    // nothing about this object.
    ASSERT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer()));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_NE(fbo.texture(0), fbo.texture(1));
    // Entry 0 of the list has to be on colour attachment 0 and entry 1 on attachment 1, because
    // shaders address their outputs by that number.
    EXPECT_EQ(attachmentValue(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo.texture(0)));
    EXPECT_EQ(attachmentValue(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo.texture(1)));
    // Attaching a texture is not enough for output to reach it; the draw buffers must name the
    // attachments too.
    EXPECT_EQ(glInteger(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(glInteger(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT1);
    // Each entry asked for its own format, so these two checks would fail if the textures were
    // made in the wrong order.
    EXPECT_EQ(textureValue(fbo.texture(0), GL_TEXTURE_INTERNAL_FORMAT), GL_RGB10_A2);
    EXPECT_EQ(textureValue(fbo.texture(1), GL_TEXTURE_INTERNAL_FORMAT), GL_RG32F);
    // Width and height differ, 16 and 4, so mixing them up would show.
    EXPECT_EQ(textureValue(fbo.texture(1), GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(textureValue(fbo.texture(1), GL_TEXTURE_HEIGHT), 4);
    for (GLenum value : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
        EXPECT_EQ(textureValue(fbo.texture(0), value), GL_LINEAR);
    }
    for (GLenum value : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        EXPECT_EQ(textureValue(fbo.texture(1), value), GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FboTest, ADepthTextureStaysBound)
{
    const FBO fbo(4, 4, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, true);
    ASSERT_NE(fbo.depthTexture(), 0u);
    // Read before textureValue is called, as that binds the depth texture itself and would hide a
    // constructor that had not left it bound.
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(fbo.depthTexture()));
    EXPECT_EQ(attachmentValue(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo.depthTexture()));
    EXPECT_EQ(textureValue(fbo.depthTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FboTest, BindSetsTheViewportToTheTarget)
{
    FBO fbo(64, 32, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
    // Undoes the binding the constructor made and sets an odd viewport, so that the values checked
    // below can only come from bind.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(3, 4, 5, 6);
    glEnable(0xFFFF); // an error left by someone else
    // GL_INVALID_ENUM is still pending from the line above; bind must neither fail on it nor skip
    // its work.
    fbo.bind();
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer()));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 64, 32}));
}

TEST_F(FboTest, ReadPixelsFillsThePackBuffer)
{
    // Width and height differ and are small, and the float format returns the clear colour without
    // rounding.
    FBO fbo(2, 3, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
    fbo.bind();
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // 2 * 3 pixels times 4 channels is 24 floats, so the buffer has 96 bytes, just what the read
    // below fills.
    const GLuint buffer = gl::testing::makeCaptureBuffer(2 * 3 * 4 * sizeof(float));
    // readPixels is given no destination: with a pack buffer bound, GL writes the pixels into that
    // buffer. Unbinding it afterwards keeps later reads from going there too.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    fbo.readPixels(GL_RGBA, GL_FLOAT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const std::vector<float> pixels = gl::testing::readBufferFloats(buffer, 2 * 3 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // All four components are exact in binary, so the comparison needs no tolerance.
        EXPECT_EQ((std::array<float, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
                  (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    }
    glDeleteBuffers(1, &buffer);
}

TEST_F(FboTest, TheDestructorDeletesItsObjects)
{
    // Declared outside the inner block so that the names outlive the object whose destructor is
    // being tested.
    GLuint framebuffer = 0;
    std::array<GLuint, 3> textures{};
    {
        const FBO fbo(4, 4, {{GL_RGBA, GL_RGBA8}, {GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, true);
        framebuffer = fbo.framebuffer();
        textures = {fbo.texture(0), fbo.texture(1), fbo.depthTexture()};
    }
    // GL reports false for a name once its object is deleted, so these calls show that the
    // destructor ran its deletes for the framebuffer, both colour textures and the depth texture.
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    for (GLuint texture : textures) {
        EXPECT_FALSE(glIsTexture(texture));
    }
}

TEST_F(FboTest, AGLErrorThrowsAndLeavesNoObjectBehind)
{
    // The failing constructor hands back no object, so leaks are found by comparing all live names
    // before and after. The first entry is valid, so a texture may already exist when the second
    // fails, and the destructor of a half-built object does not run.
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    // The second entry's internal format is no format.
    EXPECT_THROW(FBO(4, 4, {{GL_RGBA, GL_RGBA8}, {GL_RGBA, 0x1234}}, GL_NEAREST, GL_UNSIGNED_BYTE, true),
                 gl::helpers::GLCommandException);
    EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
    EXPECT_EQ(gl::testing::liveTextures(), textures);
}

} // namespace FboTests

// ---- The full-screen quad ----

namespace FullScreenQuadTests {

using gl::postprocess::FBO;
using gl::postprocess::FullScreenQuad;

using gl::testing::GlslHeader;

// Turns uv into a colour: a pixel at uv (0.375, 0.125) reads back as (0.375, 0.125, 0, 1).
const char* const UvColour = R"(smooth in vec2 uv;
out vec4 color;
void main()
{
    color = vec4(uv, 0.0, 1.0);
}
)";

// Leaves the default framebuffer bound after each test, before the base class's own part.
class FullScreenQuadTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
};

// Runs the vertex text on its own and records its output with transform feedback, which checks the
// corner arithmetic directly and not through drawn pixels.
TEST_F(FullScreenQuadTest, VerticesMakeTwoTrianglesOverTheViewport)
{
    // (x, y) of vertices 0 to 5.
    const std::array<std::array<float, 2>, 6> corners = {{{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}};
    for (bool flipY : {false, true}) {
        SCOPED_TRACE(flipY);
        gl::helpers::Material capture;
        // Drops the primitives after the vertex stage, so the test needs no framebuffer to draw
        // into.
        capture.setRasterizerDiscard(true);
        // The names listed last are the outputs to capture, and their order sets the layout read
        // below: gl_Position, then uv.
        ASSERT_FALSE(capture
                         .build(FullScreenQuad::vertexText(GlslHeader, flipY), {},
                                FullScreenQuad::fragmentText(GlslHeader, UvColour), {"gl_Position", "uv"})
                         .failed);
        // Each vertex writes 4 + 2 floats, so six vertices need 36 floats or 144 bytes.
        const GLuint buffer = gl::testing::makeCaptureBuffer(6 * 6 * sizeof(float));
        const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
        GLuint vertexArray = 0;
        // No attribute is read, but a core profile refuses to draw without a vertex array, and
        // there is no FullScreenQuad here to provide one.
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        // Points give one record per vertex, and the mode must agree with the draw call. The
        // capture has to end before the buffer is read.
        capture.bindTransformFeedback(feedback, GL_POINTS);
        glDrawArrays(GL_POINTS, 0, 6);
        capture.unbindTransformFeedback();
        glBindVertexArray(0);
        const std::vector<float> values = gl::testing::readBufferFloats(buffer, 6 * 6);
        for (size_t v = 0; v < 6; ++v) {
            const float x = corners[v][0];
            const float y = corners[v][1];
            // Vertex 2 starts at float 12: its corner (1, 1) gives position (1, 1, 0, 1).
            const float* vertex = &values[6 * v];
            EXPECT_EQ((std::array<float, 4>{vertex[0], vertex[1], vertex[2], vertex[3]}),
                      (std::array<float, 4>{-1 + 2 * x, -1 + 2 * y, 0, 1}))
                << v;
            // The flip changes uv alone. Corner (1, 1) has uv (1, 1), or (1, 0) when flipped,
            // while its position stays the same.
            EXPECT_EQ((std::array<float, 2>{vertex[4], vertex[5]}), (std::array<float, 2>{x, flipY ? 1 - y : y})) << v;
        }
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
    }
}

TEST_F(FullScreenQuadTest, DrawCoversEveryPixelWithItsUv)
{
    constexpr int Size = 4;
    for (bool flipY : {false, true}) {
        SCOPED_TRACE(flipY);
        // The flip is fixed when the program is built, so each direction gets a new quad.
        FullScreenQuad quad;
        ASSERT_FALSE(quad.init(GlslHeader, UvColour, flipY).failed);
        EXPECT_NE(quad.vertexArray(), FullScreenQuad::NoVertexArray);
        FBO target(Size, Size, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
        target.bind();
        // A value no uv can take marks the pixels the quad did not reach. It survives in the
        // target because the format is floating point.
        glClearColor(-1, -1, -1, -1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The caller binds the program, since draw deals only with the vertex array.
        quad.material().bind();
        quad.draw();
        quad.material().unbind();
        // draw must not leave its vertex array bound, or later vertex setup elsewhere would change
        // it.
        EXPECT_EQ(gl::testing::glInteger(GL_VERTEX_ARRAY_BINDING), 0);
        const std::vector<float> pixels = gl::testing::readPixelsRGBA32F(target.framebuffer(), Size, Size);
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                const float* pixel = &pixels[4 * (y * Size + x)];
                // Interpolated values are taken at the pixel centre, hence the half: with four
                // pixels, u runs 0.125, 0.375, 0.625, 0.875.
                const float u = (x + 0.5f) / Size;
                const float v = (y + 0.5f) / Size;
                EXPECT_FLOAT_EQ(pixel[0], u) << x << "," << y;
                // The bottom row has v = 0.125 and reads 0.875 when flipped.
                EXPECT_FLOAT_EQ(pixel[1], flipY ? 1 - v : v) << x << "," << y;
            }
        }
    }
}

TEST_F(FullScreenQuadTest, AFailedInitReturnsTheBuildErrorAndMakesNoVertexArray)
{
    // Uses an undeclared name, so the failure comes from the fragment stage while the vertex stage
    // is valid.
    const char* broken = "out vec4 color;\nvoid main() { color = nothing; }\n";
    FullScreenQuad quad;
    const gl::helpers::ErrorResult result = quad.init(GlslHeader, broken, false);
    ASSERT_TRUE(result.failed);
    const std::string fragment = std::string(GlslHeader) + "\n\n" + broken;
    EXPECT_EQ(result.message.rfind("Error while compiling fragment shader:\n", 0), 0u) << result.message;
    // Compares the tail of the message with the whole source after a blank line, two characters
    // more than the source itself. The driver's own text in between is not checked.
    EXPECT_EQ(result.message.substr(result.message.size() - fragment.size() - 2), "\n\n" + fragment);
    // The value is that of NoVertexArray: init returned before making a vertex array.
    EXPECT_EQ(quad.vertexArray(), 0xFFFFFFFFu);
    // Destroying it deletes that name, which OpenGL ignores; the fixture sees no error left.
}

} // namespace FullScreenQuadTests

// ---- Bloom ----
// The five bloom passes, drawn into float targets and read back against the same sums on the CPU.

namespace BloomTests {

using namespace gl::postprocess;

using gl::testing::GlslHeader;
// The passes run in the shader's float arithmetic and the expected values on the CPU, so the last
// digits may differ.
constexpr float Tolerance = 1e-5f;

using Rgba = std::array<float, 4>;

// An RGBA float image, bottom row first.
struct Image {
    int width;
    int height;
    std::vector<float> texels;

    // Coordinates outside the image give the nearest edge texel, like a clamped texture, so the
    // downsample test can ask for x + 1 and y + 1 at the border. Width and height must be at least
    // 1.
    Rgba at(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // Texels lie row after row with four floats each, so (1, 2) in an image 6 wide starts at 4
        // * (2 * 6 + 1) = 52.
        const float* t = &texels[4 * (y * width + x)];
        return {t[0], t[1], t[2], t[3]};
    }
};

// Distinct values in every channel, some above 1 so that highlights show.
Image pattern(int width, int height, float seed)
{
    Image image{width, height, {}};
    // The outer loop has to run over the rows, as at() computes its index from full rows.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // x and y have different factors, so swapped axes would show. Seed 0.2 at (1, 1) gives
            // 0.2 + 0.13 + 0.29 = 0.62 for red and 0.41 for green.
            const float base = seed + 0.13f * x + 0.29f * y;
            image.texels.insert(image.texels.end(), {base, 0.5f * base + 0.1f, 2.0f - 0.1f * base, 0.25f + 0.01f * x});
        }
    }
    return image;
}

// Holds what the bloom tests share: upload makes an input texture and keeps its name for TearDown,
// and expectPass draws a pass and compares the result. Cleaning up in TearDown also covers tests
// that stop at an assertion.
class BloomTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (GLuint texture : textures_) {
            glDeleteTextures(1, &texture);
        }
        GlTest::TearDown();
    }

    GLuint upload(const Image& image)
    {
        textures_.push_back(gl::testing::makeTextureRGBA32F(image.width, image.height, image.texels));
        // Removes the binding left from the upload, so the pass under test has to bind its input
        // itself.
        glBindTexture(GL_TEXTURE_2D, 0);
        return textures_.back();
    }

    // Runs a pass into a float target of the size and compares every pixel with `expected`.
    void expectPass(int width, int height, const std::function<void()>& draw,
                    const std::function<Rgba(int x, int y)>& expected)
    {
        // The float format matters: the mix test expects values above 1, which a normalised target
        // would cut off. The target lives only for this call, so nothing carries over to the next
        // pass.
        FBO target(width, height, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
        target.bind();
        draw();
        const std::vector<float> pixels = gl::testing::readPixelsRGBA32F(target.framebuffer(), width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba want = expected(x, y);
                for (int c = 0; c < 4; ++c) {
                    // Same index rule as Image::at, with c added for the channel. Both sides count
                    // rows from the bottom.
                    EXPECT_NEAR(pixels[4 * (y * width + x) + c], want[c], Tolerance)
                        << "pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }

private:
    std::vector<GLuint> textures_;
};

// Target and texture are both 5 by 3, so pixels and texels line up one to one and no filtering
// enters the expected colour.
TEST_F(BloomTest, JustTextureCopiesTheColour)
{
    const Image image = pattern(5, 3, 0.0f);
    const GLuint texture = upload(image);
    JustTextureFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader).failed);
    expectPass(
        5, 3, [&] { pass.draw(texture); },
        [&](int x, int y) {
            const Rgba t = image.at(x, y);
            return Rgba{t[0], t[1], t[2], 1.0f};
        });
}

TEST_F(BloomTest, SplitHighlightsKeepsTheExcessBrightness)
{
    const Image image = pattern(6, 4, 0.5f);
    const GLuint texture = upload(image);
    SplitHighlightsFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader, 2.0f, 3.0f).failed);
    expectPass(
        6, 4, [&] { pass.draw(texture); },
        [&](int x, int y) {
            const Rgba t = image.at(x, y);
            const float color[3] = {t[0] / 2, t[1] / 2, t[2] / 2};
            // Must stay equal to the weights in the shader text. They add up to 1, so a grey
            // colour has its own value as brightness.
            const float brightness = color[0] * 0.2126f + color[1] * 0.7152f + color[2] * 0.0722f;
            const float keep = 3.0f * std::max(brightness - 1.0f, 0.0f);
            return Rgba{color[0] * keep, color[1] * keep, color[2] * keep, 1.0f};
        });
}

TEST_F(BloomTest, SplitHighlightsWritesItsMultipliersAsConstants)
{
    const std::string expected = "const mediump float inMultiplier = 1.000000;\n"
                                 "const mediump float outMultiplier = 2.000000;\n";
    // The constants come first in the text, so comparing a prefix is enough and the body may
    // change freely.
    EXPECT_EQ(SplitHighlightsFSQuad::fragmentBody(1.0f, 2.0f).substr(0, expected.size()), expected);
    // The float's own value, to six decimals.
    const std::string mix = "const mediump float mainTexColorMultiplier = 0.500000;\n"
                            "const mediump float downsampleColorMultiplier = 1234.567749;\n";
    EXPECT_EQ(MixBloomFSQuad::fragmentBody(0.5f, 1234.5678f).substr(0, mix.size()), mix);

    // A decimal comma in the program's locale changes nothing.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // No delete is needed for the facet, since the locale that receives it owns it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const std::string body = SplitHighlightsFSQuad::fragmentBody(1.0f, 2.0f);
    // Restored at once, before the comparison, so that a failure cannot leave the comma in force
    // for other tests.
    std::locale::global(previous);
    EXPECT_EQ(body.substr(0, expected.size()), expected);
}

TEST_F(BloomTest, MixBloomAddsTheHighlightsToTheColour)
{
    const Image colour = pattern(4, 4, 0.1f);
    const std::array<Image, 4> highlights = {pattern(4, 4, 1.0f), pattern(4, 4, 2.0f), pattern(4, 4, 3.0f),
                                             pattern(4, 4, 4.0f)};
    const GLuint colourTexture = upload(colour);
    std::array<uint32_t, 4> highlightTextures{};
    for (size_t i = 0; i < 4; ++i) {
        highlightTextures[i] = upload(highlights[i]);
    }
    for (bool flipY : {false, true}) {
        // Shows in a failure message which of the two directions was being drawn.
        SCOPED_TRACE(flipY);
        MixBloomFSQuad pass;
        ASSERT_FALSE(pass.init(GlslHeader, flipY, 2.0f, 4.0f).failed);
        expectPass(
            4, 4, [&] { pass.draw(colourTexture, highlightTextures); },
            [&](int x, int y) {
                // Flipping turns the rows around: with four of them, y = 1 reads row 2.
                const int row = flipY ? 3 - y : y;
                // Green at (0, 0) unflipped starts at 0.15 / 2 = 0.075 and gains (0.6 + 1.1 + 1.6
                // + 2.1) / 4 = 1.35, so 1.425 is expected. Alpha is set to 1 here and not summed.
                Rgba sum{colour.at(x, row)[0] / 2, colour.at(x, row)[1] / 2, colour.at(x, row)[2] / 2, 1.0f};
                for (const Image& highlight : highlights) {
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += highlight.at(x, row)[c] / 4;
                    }
                }
                return sum;
            });
    }
}

TEST_F(BloomTest, BlurSpreadsAPointByTheKernel)
{
    // One bright texel in the middle of a row; the blur runs along x, one texel per tap.
    constexpr int Width = 16;
    Image image{Width, 1, std::vector<float>(Width * 4, 0.0f)};
    // The point sits at x = 8, seven texels from the right end and eight from the left, so a reach
    // of six stays inside the image. Green is twice red to tell the channels apart.
    image.texels[4 * 8 + 0] = 1.0f;
    image.texels[4 * 8 + 1] = 2.0f;
    const GLuint texture = upload(image);
    // Entry i is the weight at distance i on both sides of the centre. The centre plus two times
    // the rest comes to about 0.98470735, which is why that number divides below.
    const double weights[7] = {0.14799995865270785, 0.1381585216829127,   0.11238914638104655, 0.0796709335803394,
                               0.04921560421051479, 0.026492655147319005, 0.01242683457883168};
    BlurFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader).failed);
    expectPass(
        Width, 1,
        [&] {
            // One texel is 1 / 16 of the uv range, and a zero y step makes the blur purely
            // horizontal.
            pass.draw(texture, {1.0f / Width, 0.0f});
        },
        [&](int x, int) {
            const int distance = std::abs(x - 8);
            // One step from the centre, red is 0.13816 / 0.98471, about 0.1403, and green twice
            // that. From distance 7 on the result is 0, and the test also guards the array index.
            const float weight = distance <= 6 ? static_cast<float>(weights[distance] / 0.9847073498) : 0.0f;
            // The image's alpha is 0 throughout, so the expected 1 is set by the pass and not
            // blurred.
            return Rgba{weight, 2 * weight, 0.0f, 1.0f};
        });
}

TEST_F(BloomTest, DownsampleAveragesFourNeighbours)
{
    const Image image = pattern(6, 5, 0.2f);
    const GLuint texture = upload(image);
    DownsampleFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader).failed);
    // Drawn at the texture's own size, each pixel averages its texel with the right, upper and
    // diagonal ones (clamped at the edges), in all four channels.
    expectPass(
        6, 5, [&] { pass.draw(texture); },
        [&](int x, int y) {
            Rgba sum{};
            // Pixel (5, 0) is in the last column, so x + 1 clamps back to 5 and the average is of
            // two texels, each counted twice.
            for (const Rgba& t : {image.at(x, y), image.at(x + 1, y), image.at(x, y + 1), image.at(x + 1, y + 1)}) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += 0.25f * t[c];
                }
            }
            return sum;
        });
}

TEST_F(BloomTest, AnInitFailureComesBackUnchanged)
{
    // An empty header is GLSL 1.10, which knows none of the passes' words.
    JustTextureFSQuad pass;
    const gl::helpers::ErrorResult result = pass.init("");
    EXPECT_TRUE(result.failed);
    // A backwards search limited to position 0 finds the text only if the message starts with it;
    // what the driver writes afterwards is left open.
    EXPECT_EQ(result.message.rfind("Error while compiling vertex shader:\n", 0), 0u) << result.message;
}

} // namespace BloomTests

} // namespace
