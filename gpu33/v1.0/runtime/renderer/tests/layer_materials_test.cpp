// The depth and age layer passes with shaders that do what the exporter's layer sections do:
// two particle slots per vertex, one captured word of two 16-bit keys.
#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "hashed_glsl.h"
#include "recording_changer.h"

#include "gl/helpers/material.h"
#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace GPU33 {
namespace {

using gl::testing::glInteger;

// Particle slot s is texel column s of the data image: (x, y, z, alive) in row 0.
const char* const DepthVertex = R"(#version 330 core
uniform sampler2D @uniParticlesDataImage;
uniform sampler2D @uniMinMaxBuf;
uniform vec3 @uniCameraDir;
uniform uint @uniMaxNumParticles;
flat out uint @vsoutDepthLayer;
out vec2 range;

uint layerOf(uint slot, vec2 previous, inout vec2 extent)
{
    vec4 particle = texelFetch(@uniParticlesDataImage, ivec2(int(slot), 0), 0);
    if (particle.w < 0.5) {
        return 1024u;
    }
    float distance = dot(particle.xyz, @uniCameraDir);
    extent = vec2(max(extent.x, -distance), max(extent.y, distance));
    float lowest = -previous.x;
    return uint(floor(clamp((distance - lowest) / (previous.y - lowest), 0.0, 1.0) * 1023.0));
}

void main()
{
    vec2 previous = texelFetch(@uniMinMaxBuf, ivec2(0), 0).rg;
    vec2 extent = vec2(-3.4e38);
    uint first = uint(gl_VertexID) * 2u;
    uint low = layerOf(first, previous, extent);
    uint high = first + 1u < @uniMaxNumParticles ? layerOf(first + 1u, previous, extent) : 0u;
    @vsoutDepthLayer = low | (high << 16);
    range = extent;
    bool live = extent.y > -3.0e38;
    gl_Position = live ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(2.0, 2.0, 0.0, 1.0);
}
)";

// Passes on the extent of a vertex's two slots as (largest negated distance, largest distance).
// With GL_MAX blending all points merge into one texel, whose red is minus the nearest distance
// and whose green is the farthest one.
const char* const RangeFragment = R"(#version 330 core
in vec2 range;
out vec4 color;
void main()
{
    color = vec4(range, 0.0, 0.0);
}
)";

// Slot s: row 0 holds (emitter index, alive); the age sits in the row of its emitter's
// lifetime displacement.
const char* const AgeVertex = R"(#version 330 core
uniform sampler2D @uniParticlesDataImage;
uniform float @uniMaxAge;
uniform uint @uniMaxNumParticles;
uniform uint @uniLifetimeDisps[2];
flat out uint @vsoutDepthLayer;

uint layerOf(uint slot)
{
    vec4 head = texelFetch(@uniParticlesDataImage, ivec2(int(slot), 0), 0);
    if (head.y < 0.5) {
        return 1024u;
    }
    uint row = @uniLifetimeDisps[int(head.x)];
    float age = texelFetch(@uniParticlesDataImage, ivec2(int(slot), int(row)), 0).x;
    return uint(floor(clamp(age / @uniMaxAge, 0.0, 1.0) * 1023.0));
}

void main()
{
    uint first = uint(gl_VertexID) * 2u;
    uint high = first + 1u < @uniMaxNumParticles ? layerOf(first + 1u) : 0u;
    @vsoutDepthLayer = layerOf(first) | (high << 16);
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// Paints red wherever a point gets as far as the fragment stage, which makes an unwanted draw
// visible in the framebuffer.
const char* const RedFragment = R"(#version 330 core
out vec4 color;
void main()
{
    color = vec4(1.0, 0.0, 0.0, 1.0);
}
)";

// The captured words of ceil(slots / 2) vertices, read as the 16-bit keys of the slots.
std::vector<uint16_t> keysOf(const std::vector<uint32_t>& words, uint32_t slots)
{
    std::vector<uint16_t> keys(slots);
    // The even slot sits in the low half of a word, so on a little-endian host the bytes are
    // already in slot order. An odd count leaves out the last high half: 5 slots take 10 of the 12
    // bytes in 3 words.
    std::memcpy(keys.data(), words.data(), slots * sizeof(uint16_t));
    return keys;
}

// Holds what a layer pass needs besides its material: a buffer to capture the keys, a transform
// feedback object that writes to it, and a vertex array. The vertex array has no attributes, since
// the shaders work from gl_VertexID, but a core profile does not draw without one bound.
class LayerMaterialsTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        buffer = gl::testing::makeCaptureBuffer(64);
        feedback = gl::testing::makeTransformFeedback(buffer);
        glGenVertexArrays(1, &vertexArray);
    }
    void TearDown() override
    {
        // Tests leave their framebuffer bound, so the bindings go back to zero before the objects
        // are deleted. The base class comes last because these calls still need the context.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        for (GLuint texture : textures) {
            glDeleteTextures(1, &texture);
        }
        GlTest::TearDown();
    }

    // Makes a float texture from four values per texel and keeps its name for TearDown(). It is
    // unbound again so that a pass sees it only if the material binds it.
    GLuint texture(int width, int height, const std::vector<float>& texels)
    {
        textures.push_back(gl::testing::makeTextureRGBA32F(width, height, texels));
        glBindTexture(GL_TEXTURE_2D, 0);
        return textures.back();
    }

    // Draws the pass's points between bind and unbind; the words captured.
    std::vector<uint32_t> draw(uint32_t slots, const std::function<void()>& bind, const std::function<void()>& unbind)
    {
        glBindVertexArray(vertexArray);
        bind();
        // One point covers two slots, rounded up: 5 slots give (5 + 1) / 2 = 3 points, the last of
        // them with a single slot.
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>((slots + 1) / 2));
        unbind();
        glBindVertexArray(0);
        // Reads a fixed 16 words whatever the slot count. Words past the points just drawn do not
        // come from this draw.
        return gl::testing::readBufferWords(buffer, 16);
    }

    Testing::RecordingChanger changer;
    GLuint buffer = 0;
    GLuint feedback = 0;
    GLuint vertexArray = 0;
    std::vector<GLuint> textures;
};

TEST_F(LayerMaterialsTest, DepthKeysAndTheRangeTexel)
{
    CalcDepthLayersMaterial material(&changer);
    const gl::helpers::ErrorResult built = material.init(Testing::hashedGlsl(DepthVertex),
                                                         Testing::hashedGlsl(RangeFragment));
    ASSERT_FALSE(built.failed) << built.message;

    // Five slots (an odd count): distances 2, 5, none, 8, 1 along z.
    const GLuint particles = texture(5, 1, {0, 0, 2, 1, 0, 0, 5, 1, 0, 0, 9, 0, 0, 0, 8, 1, 0, 0, 1, 1});
    // Last frame's range: 0 to 10.
    const GLuint previousRange = texture(1, 1, {0, 10, 0, 0});
    // A float target keeps negative values and values above 1, which a normalized format would
    // clamp.
    gl::postprocess::FBO range(1, 1, {{GL_RG, GL_RG32F}}, GL_NEAREST, GL_FLOAT, false);
    range.bind();
    // The clear value has to lie below every possible result of the maximum. With a clear to 0,
    // the -1 expected in red would be lost.
    const float lowest = std::numeric_limits<float>::lowest();
    glClearColor(lowest, lowest, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const float cameraDir[3] = {0, 0, 1};
    // Starts from an equation that is neither GL_MAX nor the default, so bind() and unbind() each
    // have to set their own.
    glBlendEquation(GL_FUNC_SUBTRACT);

    const std::vector<uint32_t> words = draw(
        5,
        [&] {
            // The camera looks along z, so a slot's distance is simply its z value.
            material.bind(feedback, particles, previousRange, cameraDir, 5);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_MAX);
        },
        [&] { material.unbind(); });

    // A key is floor(distance / 10 * 1023) over last frame's range: 2 gives 204, 5 gives 511, 8
    // gives 818 and 1 gives 102. The dead slot gets 1024, one above the highest live key of 1023.
    EXPECT_EQ(keysOf(words, 5), (std::vector<uint16_t>{204, 511, 1024, 818, 102}));
    EXPECT_EQ(words[2] >> 16, 0u) << "no slot 5";
    // The texel holds the range of this draw, not the one the keys were scaled with. The dead
    // slot's 9 must not count, or green would be 9 instead of 8.
    const std::vector<float> texel = gl::testing::readPixelsRGBA32F(range.framebuffer(), 1, 1);
    EXPECT_EQ(texel[0], -1.0f) << "minus the nearest distance";
    EXPECT_EQ(texel[1], 8.0f) << "the farthest distance";

    // After unbind: no blending, the equation back to adding, no capture, no program.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    // The list is complete: bind() announces the particle image on unit 0 and the previous range
    // on unit 1, each after selecting its unit, and unbind() makes no call on the changer.
    EXPECT_EQ(changer.calls,
              (std::vector<std::string>{"setActiveTexture 0", "beforeBindTexture 0 " + std::to_string(particles),
                                        "setActiveTexture 1", "beforeBindTexture 0 " + std::to_string(previousRange)}));
}

TEST_F(LayerMaterialsTest, AgeKeysNeverReachTheFramebuffer)
{
    CalcAgeLayersMaterial material(&changer);
    const gl::helpers::ErrorResult built = material.init(Testing::hashedGlsl(AgeVertex),
                                                         Testing::hashedGlsl(RedFragment), 2);
    ASSERT_FALSE(built.failed) << built.message;

    // Slots of emitters 0, 1, (dead), 1; emitter 0 keeps its age in row 1, emitter 1 in row 2.
    const GLuint particles = texture(4, 3, {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,   // row 0
                                            1, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0,   // row 1
                                            9, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0}); // row 2
    // The host's framebuffer, which the pass must leave as it is.
    gl::postprocess::FBO host(1, 1, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
    host.bind();
    // The framebuffer starts out all zero, so a single red fragment would show.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Turned on here so that bind() has something to turn off.
    glEnable(GL_DEPTH_TEST);

    const std::vector<uint32_t> words = draw(
        4,
        [&] {
            // The displacements send emitter 0 to row 1 and emitter 1 to row 2. The cells that
            // must not be read hold 9, so a wrong row would give the key 920.
            material.bind(feedback, particles, 10.0f, 4, {1, 2});
            EXPECT_TRUE(glIsEnabled(GL_RASTERIZER_DISCARD));
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        },
        [&] { material.unbind(); });

    // Ages 1, 2, -, 5 of 10 seconds.
    EXPECT_EQ(keysOf(words, 4), (std::vector<uint16_t>{102, 204, 1024, 511}));
    // Transform feedback captures before rasterization, so the discard suppresses the drawing but
    // not the keys.
    EXPECT_EQ(gl::testing::readPixelsRGBA32F(host.framebuffer(), 1, 1), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);

    // The same program without discard would have drawn there.
    material.material().setRasterizerDiscard(false);
    draw(
        4,
        [&] {
            material.bind(feedback, particles, 10.0f, 4, {1, 2});
        },
        [&] { material.unbind(); });
    // This control run shows that the zeros above came from the discard and not from a point that
    // would have missed the pixel.
    EXPECT_EQ(gl::testing::readPixelsRGBA32F(host.framebuffer(), 1, 1), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(LayerMaterialsTest, AgeDisplacementsUploadTheCommonPrefix)
{
    CalcAgeLayersMaterial material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(AgeVertex), Testing::hashedGlsl(RedFragment), 2).failed);
    // The one slot is dead, so its key does not matter here. The draws just take the material
    // through bind().
    const GLuint particles = texture(1, 1, {0, 0, 0, 0});
    const std::string disps = hashedName("uniLifetimeDisps");
    auto uploaded = [&](int i) {
        // A failed query leaves the variable untouched, so 99 would show up as a mismatch.
        GLuint value = 99;
        // Each array element is looked up by its own hashed name with an index, and the value is
        // read from the program itself, so no draw has to be in progress.
        glGetUniformuiv(material.material().program(),
                        material.material().uniformLocation((disps + "[" + std::to_string(i) + "]").c_str()), &value);
        return value;
    };
    draw(
        1,
        [&] {
            material.bind(feedback, particles, 1.0f, 1, {4, 5, 6});
        },
        [&] { material.unbind(); });
    // The array was built for 2 entries, so of {4, 5, 6} the first two are uploaded and the 6 is
    // dropped.
    EXPECT_EQ(uploaded(0), 4u);
    EXPECT_EQ(uploaded(1), 5u);
    draw(
        1, [&] { material.bind(feedback, particles, 1.0f, 1, {7}); }, [&] { material.unbind(); });
    EXPECT_EQ(uploaded(0), 7u);
    // A shorter list leaves the rest alone. Uniform values stay with the program, so the 5 from
    // the earlier bind is still there.
    EXPECT_EQ(uploaded(1), 5u);
}

TEST_F(LayerMaterialsTest, ReleaseGLAndTheDestructor)
{
    // Declared outside the blocks so that the name can still be queried once the material is gone.
    GLuint program = 0;
    {
        CalcDepthLayersMaterial material(&changer);
        ASSERT_FALSE(material.init(Testing::hashedGlsl(DepthVertex), Testing::hashedGlsl(RangeFragment)).failed);
        program = material.material().program();
        // The program is not in use, so deleting it takes effect at once and glIsProgram can
        // confirm it.
        material.releaseGL();
        EXPECT_FALSE(glIsProgram(program));
        EXPECT_NO_THROW(material.releaseGL());
    }
    {
        CalcAgeLayersMaterial material(&changer);
        ASSERT_FALSE(material.init(Testing::hashedGlsl(AgeVertex), Testing::hashedGlsl(RedFragment), 2).failed);
        // There is no releaseGL() call in this block, so the destructor alone has to delete the
        // program.
        program = material.material().program();
    }
    EXPECT_FALSE(glIsProgram(program));
}

// Every material's own sentence around the program's message.
TEST_F(LayerMaterialsTest, BuildFailuresCarryTheMaterialsSentence)
{
    // A vertex stage without the captured output: linking fails.
    const std::string noCapture = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment = RedFragment;
    // One way to fail per material. Each init builds its material as a temporary that is destroyed
    // before the message is examined, and the two texts are what the message must start and end
    // with.
    struct Case {
        const char* name;
        std::function<gl::helpers::ErrorResult()> init;
        const char* prefix;
        const char* suffix;
    };
    // The update sentence stands before the program's message, the other three after it. The
    // render case has a stray token in its vertex shader, so it fails at compiling, while the
    // others compile and fail at linking.
    const Case cases[] = {
        {"update", [&] { return MaterialUpdate(&changer).init(noCapture, fragment, {hashedName("vsoutDepthLayer")}); },
         "Error while initing update material.\nError while linking shader program:\n", ""},
        {"render",
         [&] {
             return MaterialRender(&changer).init(Context::OpenGL33Core, false, "#version 330 core\nx", fragment, 0);
         },
         "Error while compiling vertex shader:\n", "\nError while initing render material."},
        {"depth", [&] { return CalcDepthLayersMaterial(&changer).init(noCapture, fragment); },
         "Error while linking shader program:\n", "\nError while initing depth material."},
        {"age", [&] { return CalcAgeLayersMaterial(&changer).init(noCapture, fragment, 1); },
         "Error while linking shader program:\n", "\nError while initing age layers material."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gl::helpers::ErrorResult result = c.init();
        ASSERT_TRUE(result.failed);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The driver's log in between varies and is not compared.
        EXPECT_EQ(result.message.rfind(c.prefix, 0), 0u) << result.message;
        const std::string suffix = c.suffix;
        // Without this guard the unsigned subtraction below would wrap around for a message
        // shorter than the suffix.
        ASSERT_GE(result.message.size(), suffix.size());
        EXPECT_EQ(result.message.substr(result.message.size() - suffix.size()), suffix);
        // An empty suffix matches any message, so the update case is held to something firmer: its
        // message ends with the fragment shader's source.
        if (suffix.empty()) {
            EXPECT_EQ(result.message.substr(result.message.size() - fragment.size()), fragment);
        }
    }
}

} // namespace
} // namespace GPU33
