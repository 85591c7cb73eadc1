/*
 * Checks MaterialUpdate by drawing points with its program and reading what the vertex stage
 * received, captured through transform feedback. A pass runs in a fixed order: bindTurbulence and
 * bindPassTextures set up textures and additive blending, then each emitter goes through bind, a
 * draw and finishEmitter, and finishPass turns blending off. The static calls take the changer as
 * an argument, while a material gets it when constructed; both write to the fixture's one log. A
 * last group of tests covers programs lacking the optional uniforms, blending into an image, and
 * build errors.
 */
#include "gpu33/v1.0/runtime/renderer/material_update.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "hashed_glsl.h"
#include "recording_changer.h"

#include "gl/helpers/material.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>

namespace GPU33 {
namespace {

using gl::testing::glInteger;

// An update stage that captures every value it was given: the step's values and what each
// sampler reads.
const char* const UpdateVertex = R"(#version 330 core
uniform float @uniDt;
uniform float @uniPrevDt;
uniform uint @uniRandomBase;
uniform float @uniSystemTime;
uniform uint @uniRenderHappened;
uniform uint @uniGeneratorsPaused;
uniform sampler3D @uniTurbulenceTexture;
uniform sampler2D @uniActivityImage;
uniform sampler2D @uniParticlesDataImage;
uniform sampler2D @uniPrevParticlesDataImage;
out vec4 @times;
out vec4 @samples;
flat out uvec4 @words;
void main()
{
    @times = vec4(@uniDt, @uniPrevDt, @uniSystemTime, 0.0);
    @samples = vec4(texelFetch(@uniTurbulenceTexture, ivec3(0), 0).r, texelFetch(@uniActivityImage, ivec2(0), 0).r,
                    texelFetch(@uniParticlesDataImage, ivec2(0), 0).r, texelFetch(@uniPrevParticlesDataImage, ivec2(0), 0).r);
    @words = uvec4(@uniRandomBase, @uniRenderHappened, @uniGeneratorsPaused, uint(gl_VertexID));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// An update stage with the two time deltas only.
const char* const PlainVertex = R"(#version 330 core
uniform float @uniDt;
uniform float @uniPrevDt;
out vec4 @times;
out vec4 @samples;
flat out uvec4 @words;
void main()
{
    @times = vec4(@uniDt, @uniPrevDt, 0.0, 0.0);
    @samples = vec4(0.0);
    @words = uvec4(0u, 0u, 0u, uint(gl_VertexID));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// Writes 1 to all four channels, so under additive blending a texel counts the points that hit it.
const char* const UpdateFragment = R"(#version 330 core
out vec4 color;
void main()
{
    color = vec4(1.0);
}
)";

// The order sets the layout of the capture: words 0 to 3 of a vertex are times, 4 to 7 samples, 8
// to 11 words. Reordering the list shifts every index the tests use.
std::vector<std::string> varyings()
{
    return {hashedName("times"), hashedName("samples"), hashedName("words")};
}

// Holds value in the red channel, as a 32-bit float so that it reads back exactly.
GLuint singleTexel(GLenum target, float value)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and a fetch would not return the texel.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const float texel[4] = {value, 0, 0, 0};
    if (target == GL_TEXTURE_3D) {
        glTexImage3D(target, 0, GL_RGBA32F, 1, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    } else {
        glTexImage2D(target, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    }
    // Left unbound, so a sampler can see the texture only if the material's own calls bind it.
    glBindTexture(target, 0);
    return texture;
}

class MaterialUpdateTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Three vertices of 12 words of 4 bytes, 144 bytes in all. runEmitter reads back the same
        // 36 words.
        buffer = gl::testing::makeCaptureBuffer(Vertices * 12 * 4);
        feedback = gl::testing::makeTransformFeedback(buffer);
        // No attributes are used, but a core profile refuses to draw without a vertex array bound.
        glGenVertexArrays(1, &vertexArray);
    }
    void TearDown() override
    {
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_BLEND);
        // Discard left on would swallow the clears and draws of a later test.
        glDisable(GL_RASTERIZER_DISCARD);
        glActiveTexture(GL_TEXTURE0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        GlTest::TearDown();
    }

    // One emitter's points, captured: (times, samples, words) per vertex.
    std::vector<uint32_t> runEmitter(MaterialUpdate& material, float prevDt, float dt, uint32_t randomBase,
                                     float systemTime, bool renderHappened, bool generatorsPaused)
    {
        // Only the captured vertices matter here, and discard stops the points before they reach a
        // framebuffer.
        glEnable(GL_RASTERIZER_DISCARD);
        glBindVertexArray(vertexArray);
        // bind and finishEmitter have to enclose the draw: nothing in this helper starts or ends
        // the capture itself.
        material.bind(feedback, prevDt, dt, randomBase, systemTime, renderHappened, generatorsPaused);
        glDrawArrays(GL_POINTS, 0, Vertices);
        material.finishEmitter();
        glBindVertexArray(0);
        glDisable(GL_RASTERIZER_DISCARD);
        return gl::testing::readBufferWords(buffer, Vertices * 12);
    }

    static float asFloat(uint32_t word)
    {
        float value = 0;
        // Copies the bits, since a cast would convert the number: the word 0x3F000000 has to come
        // out as 0.5.
        std::memcpy(&value, &word, sizeof value);
        return value;
    }

    static constexpr int Vertices = 3;
    Testing::RecordingChanger changer;
    GLuint buffer = 0;
    GLuint feedback = 0;
    GLuint vertexArray = 0;
};

TEST_F(MaterialUpdateTest, EveryValueAndSamplerReachesTheProgram)
{
    MaterialUpdate material(&changer);
    const gl::helpers::ErrorResult built = material.init(Testing::hashedGlsl(UpdateVertex), UpdateFragment, varyings());
    ASSERT_FALSE(built.failed) << built.message;
    EXPECT_EQ(material.material().geometryShader(), 0u);

    // Four different values, so a sampler that reads the wrong unit shows which texture it got.
    const GLuint turbulence = singleTexel(GL_TEXTURE_3D, 1000);
    const GLuint activity = singleTexel(GL_TEXTURE_2D, 100);
    const GLuint previous = singleTexel(GL_TEXTURE_2D, 1);
    const GLuint current = singleTexel(GL_TEXTURE_2D, 10);
    MaterialUpdate::bindTurbulence(changer, turbulence);
    // previous comes before current in the arguments, but current goes on unit 2 and previous on
    // unit 3.
    MaterialUpdate::bindPassTextures(changer, activity, previous, current);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE);
    // Unit 4 is left active, beyond the four in use, so a later texture bind does not replace one
    // of them.
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE4);

    // prevDt comes before dt here, while the shader stores dt first: word 0 is 0.5 and word 1 is
    // 0.25. 0xDEADBEEF has more significant bits than a float holds, so it survives only as an
    // unsigned integer.
    const std::vector<uint32_t> words = runEmitter(material, 0.25f, 0.5f, 0xDEADBEEF, 7.5f, true, false);
    for (uint32_t v = 0; v < Vertices; ++v) {
        const uint32_t* vertex = &words[12 * v];
        EXPECT_EQ(asFloat(vertex[0]), 0.5f);
        EXPECT_EQ(asFloat(vertex[1]), 0.25f);
        EXPECT_EQ(asFloat(vertex[2]), 7.5f);
        EXPECT_EQ(asFloat(vertex[4]), 1000.0f) << "turbulence on unit 0";
        EXPECT_EQ(asFloat(vertex[5]), 100.0f) << "activity on unit 1";
        EXPECT_EQ(asFloat(vertex[6]), 10.0f) << "current data on unit 2";
        EXPECT_EQ(asFloat(vertex[7]), 1.0f) << "previous data on unit 3";
        EXPECT_EQ(vertex[8], 0xDEADBEEFu);
        EXPECT_EQ(vertex[9], 1u);
        EXPECT_EQ(vertex[10], 0u);
        // gl_VertexID proves that each of the three vertices landed in its own 12-word slot.
        EXPECT_EQ(vertex[11], v);
    }
    // The program stays bound after the emitter; blending goes with the pass.
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.material().program()));
    // finishEmitter has put the default transform feedback object back.
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    MaterialUpdate::finishPass(changer);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    const std::string bind = "beforeBindTexture ";
    // The first number after beforeBindTexture is 1 for the 3D texture and 0 for the 2D ones.
    // bindTurbulence also returns to unit 4 when done, which is why that unit appears twice.
    EXPECT_EQ(changer.calls, (std::vector<std::string>{"setActiveTexture 0", bind + "1 " + std::to_string(turbulence),
                                                       "setActiveTexture 4", "setActiveTexture 1",
                                                       bind + "0 " + std::to_string(activity), "setActiveTexture 2",
                                                       bind + "0 " + std::to_string(current), "setActiveTexture 3",
                                                       bind + "0 " + std::to_string(previous), "setActiveTexture 4",
                                                       "setBlend 1", "setBlendMode 0", "setBlend 0"}));

    for (GLuint texture : {turbulence, activity, previous, current}) {
        glDeleteTextures(1, &texture);
    }
}

TEST_F(MaterialUpdateTest, FlagsAreZeroOrOne)
{
    MaterialUpdate material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(UpdateVertex), UpdateFragment, varyings()).failed);
    // The reverse of the flags in the test above, so swapping the two uniforms would fail in both.
    const std::vector<uint32_t> words = runEmitter(material, 0, 0, 0, 0, false, true);
    EXPECT_EQ(words[9], 0u);
    EXPECT_EQ(words[10], 1u);
}

TEST_F(MaterialUpdateTest, AProgramWithoutTheOptionalUniformsBinds)
{
    MaterialUpdate material(&changer);
    // PlainVertex still writes all three outputs, since linking fails if a captured varying does
    // not exist.
    ASSERT_FALSE(material.init(Testing::hashedGlsl(PlainVertex), UpdateFragment, varyings()).failed);
    const std::vector<uint32_t> words = runEmitter(material, 0.125f, 2.0f, 9, 3.0f, true, true);
    EXPECT_EQ(asFloat(words[0]), 2.0f);
    EXPECT_EQ(asFloat(words[1]), 0.125f);
}

TEST_F(MaterialUpdateTest, PointsAddUpInTheActivityImage)
{
    MaterialUpdate material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(PlainVertex), UpdateFragment, varyings()).failed);
    GLuint framebuffer = 0;
    GLuint image = 0;
    glGenTextures(1, &image);
    glBindTexture(GL_TEXTURE_2D, image);
    // Null data leaves the contents undefined, so the clear below is what gives the sum its zero
    // to start from.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image, 0);
    glViewport(0, 0, 1, 1);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // PlainVertex samples nothing, so no textures are needed. The call is made for the additive
    // blending it turns on.
    MaterialUpdate::bindPassTextures(changer, 0, 0, 0);
    glBindVertexArray(vertexArray);
    material.bind(feedback, 0, 0, 0, 0, false, false);
    // Discard is off this time, so the points are rasterized. All of them sit at the centre of a 1
    // by 1 viewport and hit the same texel.
    glDrawArrays(GL_POINTS, 0, Vertices);
    material.finishEmitter();
    MaterialUpdate::finishPass(changer);
    // Three points add 1 each, giving 3 in every channel. Without blending the last point would
    // leave 1.
    EXPECT_EQ(gl::testing::readPixelsRGBA32F(framebuffer, 1, 1),
              (std::vector<float>{Vertices, Vertices, Vertices, Vertices}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &image);
}

TEST_F(MaterialUpdateTest, ABuildFailureIsPrefixed)
{
    MaterialUpdate material(&changer);
    const gl::helpers::ErrorResult result = material.init("#version 330 core\nvoid main() { x; }\n", UpdateFragment,
                                                          {});
    ASSERT_TRUE(result.failed);
    // rfind with position 0 tests for a prefix. The compiler's own log follows it and differs
    // between drivers.
    EXPECT_EQ(result.message.rfind("Error while initing update material.\nError while compiling vertex shader:\n", 0),
              0u)
        << result.message;
}

} // namespace
} // namespace GPU33
