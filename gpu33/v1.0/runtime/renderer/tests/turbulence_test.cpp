// The context's turbulence texture, read back from Mesa and held against the noise program run on
// the CPU.
#include "gpu33/v1.0/runtime/renderer/context.h"

#include "context_fixture.h"
#include "noise_reference.h"
#include "recording_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/testing/gl_context.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace GPU33 {
namespace {

using Testing::turbulenceTexels;

// Edge of the cubic texture in texels, and so also its number of layers. With four bytes per texel
// a full readback is 64 * 64 * 64 * 4 = 1048576 bytes.
constexpr uint32_t Size = 64;

// Byte offset of a texel's first channel in a tightly packed readback, with x running fastest,
// then y, then z. For (1, 2, 3) it is 4 * ((3 * 64 + 2) * 64 + 1) = 49668; add 0 to 3 for the
// channel.
size_t texelIndex(uint32_t x, uint32_t y, uint32_t z)
{
    return 4 * ((static_cast<size_t>(z) * Size + y) * Size + x);
}

// Tests that only read the noise go through shared() and sharedTexels(), which are filled on first
// use and kept for the whole run. Tests that check init itself build their own Context, so they
// can't disturb the cached one.
class Turbulence : public gl::testing::GlTest {
protected:
    // One context for the tests that only read its texture: building it is the slow part.
    static Context& shared()
    {
        // Built once, on the first call, and never deleted, so no destructor makes GL calls while
        // the process exits.
        static Context* context = [] {
            auto* made = new Context;
            const std::optional<std::string> error = made->init(Context::OpenGL33Core, false);
            // The message is evaluated only when the expectation fails, which is when the optional
            // holds a value, so the dereference is valid.
            EXPECT_FALSE(error) << *error;
            return made;
        }();
        return *context;
    }
    static const std::vector<uint8_t>& sharedTexels()
    {
        static const std::vector<uint8_t> texels = turbulenceTexels(shared());
        return texels;
    }
};

TEST(TurbulenceOctaves, FirstValuesOfTheSeed)
{
    // Pins the CPU reference without any GL. If this fails, the texel comparison below says
    // nothing about the shader. Seven levels reach from edge 64 down to edge 1.
    const Testing::NoiseOctaves octaves = Testing::turbulenceOctaves();
    ASSERT_EQ(octaves.levels.size(), 7u);
    EXPECT_FLOAT_EQ(octaves.levels[0][0], 0.54264128f);
    EXPECT_FLOAT_EQ(octaves.levels[0][1], -0.40247774f);
    EXPECT_FLOAT_EQ(octaves.levels[0][2], -0.95849621f);
    EXPECT_EQ(octaves.edge(0), 64u);
    EXPECT_EQ(octaves.edge(6), 1u);
}

TEST_F(Turbulence, TexelsMatchTheNoiseProgramOnTheCpu)
{
    const std::vector<uint8_t>& texels = sharedTexels();
    // Has to be an ASSERT: the loops below index the vector without further bounds checks.
    ASSERT_EQ(texels.size(), Size * Size * Size * 4);
    const Testing::NoiseOctaves octaves = Testing::turbulenceOctaves();
    int compared = 0;
    float worst = 0;
    // A spread sample, with both z ends and the corners.
    for (uint32_t z = 0; z < Size; ++z) {
        for (uint32_t y = 0; y < Size; ++y) {
            for (uint32_t x = 0; x < Size; ++x) {
                const bool corner = (x == 0 || x == Size - 1) && (y == 0 || y == Size - 1);
                // Keeps about one texel in 61, plus the four x/y corners of each layer. For
                // example (4, 1, 4) gives 28 + 13 + 20 = 61 and is compared, while (5, 1, 4) gives
                // 68 and is skipped.
                if (!corner && (x * 7 + y * 13 + z * 5) % 61 != 0) {
                    continue;
                }
                const std::array<float, 4> expected = Testing::noiseTexel(octaves, x, y, z, Size, 1.0f, 0.7f);
                for (int c = 0; c < 4; ++c) {
                    const float actual = texels[texelIndex(x, y, z) + c] / 255.0f;
                    worst = std::max(worst, std::abs(actual - expected[c]));
                    // One 8-bit step of tolerance: rounding to a byte takes up to half of it,
                    // which leaves the rest for arithmetic differences between GPU and CPU.
                    EXPECT_NEAR(actual, expected[c], 1.0f / 255.0f) << x << "," << y << "," << z << " channel " << c;
                }
                ++compared;
            }
        }
    }
    // Guards the sampling rule itself: 262144 / 61 is about 4297, so a filter that skipped too
    // much would fail here instead of passing unnoticed.
    EXPECT_GT(compared, 4000);
    RecordProperty("worst difference", std::to_string(worst));
}

TEST_F(Turbulence, TheNoiseIsNotFlat)
{
    const std::vector<uint8_t>& texels = sharedTexels();
    const auto [low, high] = std::minmax_element(texels.begin(), texels.end());
    EXPECT_LT(*low, 60);
    EXPECT_GT(*high, 195);
}

TEST_F(Turbulence, LayersWrapInZ)
{
    const std::vector<uint8_t>& texels = sharedTexels();
    // Mean difference between two layers.
    auto difference = [&](uint32_t a, uint32_t b) {
        double sum = 0;
        for (uint32_t y = 0; y < Size; ++y) {
            for (uint32_t x = 0; x < Size; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // The bytes promote to int before the subtraction, so a negative difference
                    // survives until abs.
                    sum += std::abs(texels[texelIndex(x, y, a) + c] - texels[texelIndex(x, y, b) + c]);
                }
            }
        }
        return sum / (Size * Size * 4);
    };
    double neighbours = 0;
    // Visits the 63 inner pairs and leaves out the wrap from 63 to 0, which is the pair under
    // test.
    for (uint32_t z = 0; z + 1 < Size; ++z) {
        neighbours = std::max(neighbours, difference(z, z + 1));
    }
    // Layer 63 continues into layer 0 as smoothly as any two neighbours, and far layers differ more.
    EXPECT_LE(difference(Size - 1, 0), neighbours);
    // Without this, noise that hardly changed along z would pass the wrap check trivially.
    EXPECT_GT(difference(0, Size / 2), 3 * neighbours);
}

TEST_F(Turbulence, TheTextureIsSampledRepeatingAndLinear)
{
    const GLuint texture = Testing::turbulenceTextureOf(shared());
    glBindTexture(GL_TEXTURE_3D, texture);
    GLint value = 0;
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glGetTexParameteriv(GL_TEXTURE_3D, wrap, &value);
        EXPECT_EQ(value, GL_REPEAT);
    }
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
        glGetTexParameteriv(GL_TEXTURE_3D, filter, &value);
        EXPECT_EQ(value, GL_LINEAR);
    }
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_RGBA8);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &value);
    EXPECT_EQ(value, 64);
    glBindTexture(GL_TEXTURE_3D, 0);
}

TEST_F(Turbulence, TheSameInAnotherContext)
{
    // Fetched before the second GL context exists, so that the shared Context is built in the
    // fixture's own one.
    const std::vector<uint8_t>& first = sharedTexels();
    {
        gl::testing::GlContext other;
        ASSERT_TRUE(other.isValid()) << other.error();
        Context context;
        ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
        EXPECT_TRUE(turbulenceTexels(context) == first);
    }
    // Later code in this process expects the fixture's GL context to be current again.
    ASSERT_TRUE(context().makeCurrent());
}

TEST_F(Turbulence, TheEsProgramGivesTheSameTexture)
{
    // Mesa's desktop contexts also take "#version 300 es" shaders.
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGLES30, false));
    const std::vector<uint8_t> texels = turbulenceTexels(context);
    const std::vector<uint8_t>& core = sharedTexels();
    ASSERT_EQ(texels.size(), core.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        // The two programs are compiled separately and may round differently, so one step is
        // allowed. ASSERT stops at the first mismatch instead of reporting up to a million.
        ASSERT_LE(std::abs(texels[i] - core[i]), 1) << i;
    }
}

TEST_F(Turbulence, TheCallersTargetAndStateComeBack)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(7, 8, 9, 10);
    // State that would spoil the noise if it stayed on.
    glEnable(GL_BLEND);
    // Each setting would damage the drawing in its own way: additive blending sums with what the
    // target holds, the scissor leaves one pixel, and culling both faces drops every triangle.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);

    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));

    EXPECT_EQ(gl::testing::glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{7, 8, 9, 10}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);

    // Compared only after the state is reset, because sharedTexels() may build the shared Context
    // right here when this test runs alone.
    EXPECT_TRUE(turbulenceTexels(context) == sharedTexels());
}

TEST_F(Turbulence, AFailedProgramLeavesOnlyThePartlyBuiltTexture)
{
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    glViewport(1, 2, 3, 4);
    Context context;
    // An unknown api leaves the header empty, which no noise program compiles with.
    const std::optional<std::string> error = context.init(static_cast<Context::Api>(2), false);
    ASSERT_TRUE(error);
    EXPECT_EQ(context.versionHeader(), "");
    // rfind with position 0 is a prefix test; the text after the prefix is left unchecked.
    EXPECT_EQ(error->rfind("Error while compiling vertex shader:\n", 0), 0u) << *error;
    EXPECT_EQ(gl::testing::glInteger(GL_FRAMEBUFFER_BINDING), 0);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 3, 4}));
    EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
    std::set<uint32_t> after = gl::testing::liveTextures();
    // The context still owns this one texture after the failure. With it taken out, the live set
    // must equal the one from before init.
    after.erase(Testing::turbulenceTextureOf(context));
    EXPECT_EQ(after, textures);
}

TEST_F(Turbulence, AGLErrorWhileBuildingFreesTheTemporariesAndRestoresTheTarget)
{
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    glViewport(1, 2, 3, 4);
    glEnable(GL_BLEND);
    Testing::RecordingChanger changer;
    int binds = 0;
    // The second texture bind is the octave texture's: an error there fails its check.
    changer.onBindTexture = [&] {
        if (++binds == 2) {
            // An invalid enum changes no state but raises a GL error, which stays pending until
            // the next error check reads it.
            glEnable(0xFFFF);
        }
    };
    // Declared outside the block because the name is needed after the context is destroyed.
    uint32_t turbulence = 0;
    {
        Context context(&changer);
        EXPECT_THROW(context.init(Context::OpenGL33Core, false), gl::helpers::GLCommandException);
        changer.onBindTexture = {};
        turbulence = Testing::turbulenceTextureOf(context);
        EXPECT_NE(turbulence, 0u);
        EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
        std::set<uint32_t> after = gl::testing::liveTextures();
        after.erase(turbulence);
        EXPECT_EQ(after, textures);
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 3, 4}));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    // The context releases what it kept.
    EXPECT_FALSE(glIsTexture(turbulence));
    glDisable(GL_BLEND);
}

} // namespace
} // namespace GPU33
