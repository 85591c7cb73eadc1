/*
 * Tests the full-screen quad at both ends of its pipeline. One test captures the vertex stage's
 * output by transform feedback, another draws into a float target and reads the uv back from each
 * pixel, and the last checks what a failed init leaves. Both drawing tests run with and without
 * the vertical flip.
 */
#include "gl/postprocess/full_screen_quad.h"

#include "gl/helpers/material.h"
#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>

namespace {

using gl::postprocess::FBO;
using gl::postprocess::FullScreenQuad;

using gl::testing::GlslHeader;

// Writes uv out as red and green, so a pixel read back tells which uv it was drawn with.
const char* const UvColour = R"(smooth in vec2 uv;
out vec4 color;
void main()
{
    color = vec4(uv, 0.0, 1.0);
}
)";

class FullScreenQuadTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
};

TEST_F(FullScreenQuadTest, VerticesMakeTwoTrianglesOverTheViewport)
{
    // (x, y) of vertices 0 to 5.
    const std::array<std::array<float, 2>, 6> corners = {{{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}};
    for (bool flipY : {false, true}) {
        SCOPED_TRACE(flipY);
        gl::helpers::Material capture;
        // Only the captured vertices matter here, so nothing is rasterised and no target is
        // needed.
        capture.setRasterizerDiscard(true);
        ASSERT_FALSE(capture
                         .build(FullScreenQuad::vertexText(GlslHeader, flipY), {},
                                FullScreenQuad::fragmentText(GlslHeader, UvColour), {"gl_Position", "uv"})
                         .failed);
        // Six vertices of six floats each, four for gl_Position and two for uv: 36 floats.
        const GLuint buffer = gl::testing::makeCaptureBuffer(6 * 6 * sizeof(float));
        const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
        GLuint vertexArray = 0;
        // The program is used without a FullScreenQuad, so the test supplies the vertex array that
        // a core profile needs for drawing.
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        // Points record each vertex once and in order, and the draw call has to use the same
        // primitive as the feedback.
        capture.bindTransformFeedback(feedback, GL_POINTS);
        glDrawArrays(GL_POINTS, 0, 6);
        capture.unbindTransformFeedback();
        glBindVertexArray(0);
        const std::vector<float> values = gl::testing::readBufferFloats(buffer, 6 * 6);
        for (size_t v = 0; v < 6; ++v) {
            const float x = corners[v][0];
            const float y = corners[v][1];
            // Vertex 4 starts at float 24. Its corner (0, 1) gives position (-1, 1, 0, 1), and uv
            // (0, 1), or (0, 0) when flipped.
            const float* vertex = &values[6 * v];
            EXPECT_EQ((std::array<float, 4>{vertex[0], vertex[1], vertex[2], vertex[3]}),
                      (std::array<float, 4>{-1 + 2 * x, -1 + 2 * y, 0, 1}))
                << v;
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
        FullScreenQuad quad;
        ASSERT_FALSE(quad.init(GlslHeader, UvColour, flipY).failed);
        EXPECT_NE(quad.vertexArray(), FullScreenQuad::NoVertexArray);
        FBO target(Size, Size, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
        target.bind();
        // No uv is negative, so a pixel that the quad missed would stand out.
        glClearColor(-1, -1, -1, -1);
        glClear(GL_COLOR_BUFFER_BIT);
        // draw binds only the vertex array, so the program has to be bound around it.
        quad.material().bind();
        quad.draw();
        quad.material().unbind();
        EXPECT_EQ(gl::testing::glInteger(GL_VERTEX_ARRAY_BINDING), 0);
        const std::vector<float> pixels = gl::testing::readPixelsRGBA32F(target.framebuffer(), Size, Size);
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                const float* pixel = &pixels[4 * (y * Size + x)];
                // Fragments are shaded at pixel centres: x = 1 gives 1.5 / 4 = 0.375. For y = 0, v
                // is 0.125, or 0.875 when flipped.
                const float u = (x + 0.5f) / Size;
                const float v = (y + 0.5f) / Size;
                EXPECT_FLOAT_EQ(pixel[0], u) << x << "," << y;
                EXPECT_FLOAT_EQ(pixel[1], flipY ? 1 - v : v) << x << "," << y;
            }
        }
    }
}

TEST_F(FullScreenQuadTest, AFailedInitReturnsTheBuildErrorAndMakesNoVertexArray)
{
    // The name `nothing` is not declared, so the vertex stage compiles and the fragment stage
    // fails.
    const char* broken = "out vec4 color;\nvoid main() { color = nothing; }\n";
    FullScreenQuad quad;
    const gl::helpers::ErrorResult result = quad.init(GlslHeader, broken, false);
    ASSERT_TRUE(result.failed);
    const std::string fragment = std::string(GlslHeader) + "\n\n" + broken;
    EXPECT_EQ(result.message.rfind("Error while compiling fragment shader:\n", 0), 0u) << result.message;
    // The message has to end with a blank line and the full fragment source; the 2 counts the two
    // newlines.
    EXPECT_EQ(result.message.substr(result.message.size() - fragment.size() - 2), "\n\n" + fragment);
    EXPECT_EQ(quad.vertexArray(), 0xFFFFFFFFu);
    // Destroying it deletes that name, which OpenGL ignores; the fixture sees no error left.
}

} // namespace
