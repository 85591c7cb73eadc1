/*
 * Draws single layers of a noise volume with NoiseQuad into a small float target and checks the
 * pixels read back. A test first uploads an octave texture into the fixture's octaves_, then
 * renderLayer builds a quad, draws one layer through the recording changer and returns the floats.
 * Constant octaves give sums that can be worked out by hand; random ones are compared with the CPU
 * reference noiseTexel. The other tests look at the calls the changer saw and at an init that
 * fails.
 */
#include "gpu33/v1.0/runtime/renderer/noise_quad.h"

#include "noise_reference.h"
#include "recording_changer.h"

#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace GPU33 {
namespace {

constexpr uint32_t ResultSize = 8;

class NoiseQuadTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // octaves_ may be 0 or a name the test has already deleted; glDeleteTextures ignores both.
        glDeleteTextures(1, &octaves_);
        GlTest::TearDown();
    }

    // An RGBA32F octave texture with every level of `octaves`.
    void uploadOctaves(const Testing::NoiseOctaves& octaves)
    {
        // Overwrites octaves_, so a test that uploads twice must delete the first texture itself
        // or its name is lost.
        glGenTextures(1, &octaves_);
        glBindTexture(GL_TEXTURE_3D, octaves_);
        // With a mipmapped filter the texture is complete only if its levels run down to edge 1,
        // as both octave builders make them.
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (size_t level = 0; level < octaves.levels.size(); ++level) {
            const auto edge = static_cast<GLsizei>(octaves.edge(level));
            glTexImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), GL_RGBA32F, edge, edge, edge, 0, GL_RGBA, GL_FLOAT,
                         octaves.levels[level].data());
        }
        glBindTexture(GL_TEXTURE_3D, 0);
    }

    // Layer `layer` of a ResultSize^3 result as floats, bottom row first.
    std::vector<float> renderLayer(float startAmplitude, float amplitudeMultiplier, uint32_t layer)
    {
        NoiseQuad quad;
        const gl::helpers::ErrorResult built = quad.init("#version 330 core");
        // The ASSERT macros need a function that returns void, so a failed build is reported here
        // and the draw still goes ahead.
        EXPECT_FALSE(built.failed) << built.message;
        gl::postprocess::FBO target(ResultSize, ResultSize, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
        target.bind();
        // The target is not cleared first, so blending would mix its old contents into the values
        // read back.
        glDisable(GL_BLEND);
        quad.render(changer, octaves_, ResultSize, startAmplitude, amplitudeMultiplier, layer);
        return gl::testing::readPixelsRGBA32F(target.framebuffer(), ResultSize, ResultSize);
    }

    void expectEverywhere(const std::vector<float>& pixels, float value)
    {
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Stops at the first wrong float, so a bad layer gives one failure instead of one for
            // each component.
            ASSERT_NEAR(pixels[i], value, 1e-5f) << i;
        }
    }

    Testing::RecordingChanger changer;
    GLuint octaves_ = 0;
};

TEST_F(NoiseQuadTest, OctavesFollowTheEdgeOfTheTexture)
{
    // With every value 1 and no falloff each octave adds its amplitude: six octaves for an edge
    // of 64, five for 32.
    struct Case {
        uint32_t edge;
        int octaves;
    };
    for (const Case& c : {Case{64, 6}, Case{32, 5}}) {
        SCOPED_TRACE(c.edge);
        uploadOctaves(Testing::constantOctaves(c.edge, 1.0f));
        // For edge 64 the sum is 6 * 0.1 = 0.6, written as 0.6 * 0.5 + 0.5 = 0.8; for edge 32 it
        // is 0.75. The small amplitude keeps both sums below the clamp at 1.
        expectEverywhere(renderLayer(0.1f, 1.0f, 3), 0.5f + 0.05f * static_cast<float>(c.octaves));
        glDeleteTextures(1, &octaves_);
    }
}

TEST_F(NoiseQuadTest, TheSumClampsToOneAndZeroGivesAHalf)
{
    // 1 + 0.7 + ... + 0.16807 = 2.94: clamped.
    uploadOctaves(Testing::constantOctaves(64, 1.0f));
    expectEverywhere(renderLayer(1.0f, 0.7f, 0), 1.0f);
    glDeleteTextures(1, &octaves_);
    uploadOctaves(Testing::constantOctaves(64, 0.0f));
    expectEverywhere(renderLayer(1.0f, 0.7f, 5), 0.5f);
}

TEST_F(NoiseQuadTest, ALayerOfRandomOctavesMatchesTheCpu)
{
    const Testing::NoiseOctaves octaves = Testing::turbulenceOctaves();
    uploadOctaves(octaves);
    for (uint32_t layer : {0u, 5u, ResultSize - 1}) {
        SCOPED_TRACE(layer);
        const std::vector<float> pixels = renderLayer(0.8f, 0.6f, layer);
        for (uint32_t y = 0; y < ResultSize; ++y) {
            for (uint32_t x = 0; x < ResultSize; ++x) {
                const std::array<float, 4> expected = Testing::noiseTexel(octaves, x, y, layer, ResultSize, 0.8f, 0.6f);
                for (int c = 0; c < 4; ++c) {
                    // Row 0 is the bottom row on both sides. Component 1 of pixel (3, 2) is float
                    // 4 * (2 * 8 + 3) + 1 = 77.
                    EXPECT_NEAR(pixels[4 * (y * ResultSize + x) + c], expected[c], 1e-4f) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(NoiseQuadTest, RenderTellsTheChangerOfItsBindAndDraw)
{
    uploadOctaves(Testing::constantOctaves(4, 0.0f));
    renderLayer(1.0f, 0.5f, 0);
    // The whole log is compared, so an extra state change in render fails the test as much as a
    // missing one or a different order.
    EXPECT_EQ(changer.calls,
              (std::vector<std::string>{"setActiveTexture 0", "beforeBindTexture 1 " + std::to_string(octaves_),
                                        "beforeDraw"}));
    EXPECT_EQ(gl::testing::glInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(NoiseQuadTest, AFailedInitComesBackUnchanged)
{
    NoiseQuad quad;
    const gl::helpers::ErrorResult result = quad.init("#version 110");
    ASSERT_TRUE(result.failed);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // driver's own log free to vary.
    EXPECT_EQ(result.message.rfind("Error while compiling vertex shader:\n", 0), 0u) << result.message;
    EXPECT_EQ(quad.vertexArray(), gl::postprocess::FullScreenQuad::NoVertexArray);
}

} // namespace
} // namespace GPU33
