// The GPU33 renderer's effects on Mesa, from the GL entry points up: the context, effect models,
// effect instances and their stepping, and emitter instances.
//
// Sections and their suites:
//   1. GL entry points            GlFunctions
//   2. The GPU33 context          ContextTest
//   3. Effect models              EffectModelTest
//   4. Effect instances           EffectInstTest
//   5. Stepping effect instances  EffectSteppingTest, EffectPresimulationSteps
//   6. Emitter instances          EmitterInstTest

#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/gl_functions.h"
#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "context_fixture.h"
#include "effect_test.h"
#include "hashed_glsl.h"
#include "pattern_source.h"
#include "recording_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/log_capture.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace GPU33 {
namespace {

// ---- GL entry points ----

namespace GlFunctionsTests {

// The GL test base supplies a current context; loading function pointers is not possible without
// one.
class GlFunctions : public gl::testing::GlTest {};

// This test also runs with Qt's EGL integration for xcb (see CMakeLists.txt).
TEST_F(GlFunctions, LoadUnderGlxAndEgl)
{
    EXPECT_TRUE(initGLFunctions());
    // Under GLEW these names stand for function pointers, so comparing them with null shows
    // whether loading reached them.
    EXPECT_NE(glGenVertexArrays, nullptr);
    EXPECT_NE(glTransformFeedbackVaryings, nullptr);
    // No current GLX context means that the test's context came from EGL.
    if (glXGetCurrentContext() == nullptr) {
        // Under EGL, GLEW reports the missing GLX display even though it loaded OpenGL.
        glewExperimental = GL_TRUE;
        // This pins the result that initGLFunctions() had to accept above: GLEW calls it an error
        // although the functions are loaded, so a plain comparison with GLEW_OK would refuse a
        // working context.
        EXPECT_EQ(glewInit(), static_cast<GLenum>(GLEW_ERROR_NO_GLX_DISPLAY));
        // Drains whatever the second GLEW initialisation left in the error queue, so that later
        // checks do not take it for an error of their own.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Leaves a trace in the test report of which of the two platforms the run covered.
        RecordProperty("context", "EGL");
    }
}

} // namespace GlFunctionsTests

// ---- The GPU33 context ----

namespace ContextTests {

using gl::testing::glInteger;

// The seven values of setCamera.
struct Camera {
    // Everything starts at zero, the matrix included. The upload test uses such a camera to show
    // that the first call uploads even when no value looks new.
    glm::vec3 pos{0.0f};
    glm::vec3 dir{0.0f};
    glm::vec3 up{0.0f};
    glm::vec3 right{0.0f};
    glm::mat4 viewProj{0.0f};
    uint32_t windowSizeX = 0;
    uint32_t windowSizeY = 0;

    void setOn(Context& context) const { context.setCamera(pos, dir, up, right, viewProj, windowSizeX, windowSizeY); }
};

// No two of the values are equal, so a value read from the wrong offset cannot pass for the right
// one.
Camera distinctCamera()
{
    Camera camera;
    camera.pos = {1, 2, 3};
    camera.dir = {4, 5, 6};
    camera.up = {7, 8, 9};
    camera.right = {10, 11, 12};
    for (int i = 0; i < 16; ++i) {
        // The first index of a glm matrix is the column. Counting this way numbers the floats in
        // memory order: float i of the matrix holds 100 + i.
        camera.viewProj[i / 4][i % 4] = 100.0f + static_cast<float>(i);
    }
    camera.windowSizeX = 640;
    camera.windowSizeY = 480;
    return camera;
}

// An upload cannot be seen from outside, so the tests overwrite the uniform buffer with a pattern,
// call the context, and look whether the pattern survived.
class ContextTest : public gl::testing::GlTest {
protected:
    // Fills the context's uniform buffer with a byte pattern no upload writes.
    static void poison(Context& context)
    {
        // Goes around the context, straight into its buffer, so the context still believes that
        // its last upload is in place.
        const std::vector<uint8_t> bytes(sizeof(ContextBlock), 0xAB);
        glBindBuffer(GL_UNIFORM_BUFFER, Testing::contextBufferOf(context));
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(ContextBlock), bytes.data());
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    static bool poisoned(Context& context)
    {
        // 32 words are the whole block of 128 bytes. A single changed word makes the answer false,
        // so false means that something was uploaded, not that every word was.
        const std::vector<uint32_t> words = gl::testing::readBufferWords(Testing::contextBufferOf(context), 32);
        return std::all_of(words.begin(), words.end(), [](uint32_t word) { return word == 0xABABABABu; });
    }
};

TEST_F(ContextTest, VersionHeaderByApi)
{
    struct Case {
        Context::Api api;
        const char* header;
    };
    // The third case casts a number outside the two named values. It gets an empty header, but is
    // still reported back by api().
    for (const Case& c : {Case{Context::OpenGL33Core, "#version 330 core"},
                          Case{Context::OpenGLES30, "#version 300 es"}, Case{static_cast<Context::Api>(2), ""}}) {
        SCOPED_TRACE(c.api);
        Context context;
        // The header is empty until init() chooses one, so a shader text built before that would
        // lack its version line.
        EXPECT_EQ(context.versionHeader(), "");
        (void)context.init(c.api, false);
        EXPECT_EQ(context.versionHeader(), c.header);
        EXPECT_EQ(context.api(), c.api);
    }
}

TEST_F(ContextTest, ValuesBeforeAndAfterInit)
{
    // Checks which values are usable without GL objects, then which objects init() adds.
    Context context;
    EXPECT_EQ(context.vertexArray(), 0u);
    EXPECT_EQ(context.colorMultiplier(), 1.0f);
    EXPECT_FALSE(context.premultipliedAlpha());
    EXPECT_EQ(context.contextBlockBinding(), 0u);
    EXPECT_EQ(context.turbulenceTextureSize(), 64u);
    // The simulation reads the view direction before any camera is set: along +z, as the CPU
    // runtime's instance before its first geometry build.
    EXPECT_EQ(context.contextBlock().cameraDir, glm::vec3(0.0f, 0.0f, 1.0f));
    // The multiplier can be set before init(), since it needs no GL object.
    context.setColorMultiplier(0.25f);
    EXPECT_EQ(context.colorMultiplier(), 0.25f);
    // The second argument is the premultiplied alpha flag, which reads false until init() stores
    // it.
    ASSERT_FALSE(context.init(Context::OpenGL33Core, true));
    EXPECT_TRUE(context.premultipliedAlpha());
    EXPECT_NE(context.vertexArray(), 0u);
    EXPECT_TRUE(glIsTexture(Testing::turbulenceTextureOf(context)));
    const GLuint buffer = Testing::contextBufferOf(context);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
    // Four vec3 values, each filled up to 16 bytes by one more word, make 64 bytes, and the matrix
    // takes the other 64.
    EXPECT_EQ(size, 128);
    // The variable is used again, this time for the usage hint and not for a size.
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_USAGE, &size);
    EXPECT_EQ(size, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// A context without a changer makes its own; one that is handed a changer borrows it and must
// leave it alive.
TEST_F(ContextTest, MakesAndOwnsAChangerOnlyWithoutOne)
{
    {
        Context context;
        EXPECT_NE(dynamic_cast<GLRenderStateChanger*>(context.renderStateChanger()), nullptr);
    }
    bool destroyed = false;
    {
        // The changer sets the flag when it is destroyed. False after the inner scope shows that
        // the context did not delete it, and true at the end shows that the flag works at all.
        Testing::RecordingChanger changer(&destroyed);
        {
            Context context(&changer);
            EXPECT_EQ(context.renderStateChanger(), &changer);
        }
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

// setCamera compares the new values with the last ones and writes the buffer when one differs.
// Each step poisons the buffer, calls, and looks for the pattern.
TEST_F(ContextTest, SetCameraUploadsOnlyWhatChanged)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const Camera zeros;
    // The first call after init uploads, even with all values zero.
    poison(context);
    // A comparison alone would skip this call if the context also started from zeros, and the
    // buffer would keep undefined contents.
    zeros.setOn(context);
    EXPECT_FALSE(poisoned(context));
    poison(context);
    zeros.setOn(context);
    EXPECT_TRUE(poisoned(context)) << "the same values uploaded again";

    // Any one value that changes uploads the whole block.
    Camera camera = zeros;
    // The buffer still holds the pattern from the skipped call, so no new poisoning is needed. The
    // window height is setCamera's last argument, so the comparison has to reach the end.
    camera.windowSizeY = 1;
    camera.setOn(context);
    EXPECT_FALSE(poisoned(context));
    poison(context);
    // Negative zero has other bits than zero. A comparison by bytes would upload here; a
    // comparison by value does not.
    camera.viewProj[3][2] = -0.0f; // equal to 0 as a float
    camera.setOn(context);
    EXPECT_TRUE(poisoned(context));
    camera.viewProj[3][2] = 2.0f;
    camera.setOn(context);
    EXPECT_FALSE(poisoned(context));
}

// NaN compares unequal to everything, itself included, so a camera with one looks changed at every
// call. That costs an upload a frame but cannot leave old values in the buffer.
TEST_F(ContextTest, ANaNUploadsEveryTime)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    Camera camera = distinctCamera();
    camera.right.y = std::numeric_limits<float>::quiet_NaN();
    for (int call = 0; call < 3; ++call) {
        poison(context);
        camera.setOn(context);
        EXPECT_FALSE(poisoned(context)) << call;
    }
}

// Reads the block back word by word. The order in memory is position, up, direction, right,
// whereas setCamera takes the direction before up, so a mix-up of the two would show here.
TEST_F(ContextTest, TheBlockHoldsEachValueAtItsOffset)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const Camera camera = distinctCamera();
    camera.setOn(context);
    const std::vector<uint32_t> words = gl::testing::readBufferWords(Testing::contextBufferOf(context), 32);
    // Offsets are in bytes and the read-back is in words, hence the division by 4. memcpy takes
    // the bits over as a float without breaking the aliasing rules.
    auto floatAt = [&](size_t offset) {
        float value = 0;
        std::memcpy(&value, &words[offset / 4], sizeof value);
        return value;
    };
    auto expectVec3 = [&](size_t offset, const glm::vec3& v) {
        EXPECT_EQ(floatAt(offset), v.x) << offset;
        EXPECT_EQ(floatAt(offset + 4), v.y) << offset;
        EXPECT_EQ(floatAt(offset + 8), v.z) << offset;
    };
    expectVec3(0, camera.pos);
    // The word after the position is padding and is written as 0. The words after up and direction
    // carry the window size, and the one after right is padding again.
    EXPECT_EQ(words[3], 0u);
    expectVec3(16, camera.up);
    EXPECT_EQ(words[7], 640u);
    expectVec3(32, camera.dir);
    EXPECT_EQ(words[11], 480u);
    expectVec3(48, camera.right);
    EXPECT_EQ(words[15], 0u);
    // The matrix starts at byte 64, column by column: float 5 lies at byte 84 and holds 105.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(floatAt(64 + 4 * static_cast<size_t>(i)), 100.0f + static_cast<float>(i)) << i;
    }
}

// Checks the layout from the shader's side: one point copies the block's members into six float
// attachments, so the GPU's reading of std140 is compared with what the context wrote.
TEST_F(ContextTest, ARenderProgramReadsTheCameraFromTheBlock)
{
    // The @ is not legal GLSL, so the text has to pass through hashedGlsl before it can compile.
    // The block must declare its members in the order of the context's own block, padding words
    // included, or each later member shifts.
    const std::string vertex = Testing::hashedGlsl(R"(#version 330 core
layout (std140) uniform @ContextBlock
{
    vec3 uniCameraPos;
    float _u_n_u_s_e_d_;
    vec3 uniCameraUp;
    uint uniWindowSizeX;
    vec3 uniCameraDir;
    uint uniWindowSizeY;
    vec3 uniCameraRight;
    float _u_n_u_s_e_d_2;
    mat4 uniViewProjMatrix;
};
flat out vec4 values[6];
void main()
{
    values[0] = vec4(uniCameraPos, float(uniWindowSizeX));
    values[1] = vec4(uniCameraUp, float(uniWindowSizeY));
    values[2] = vec4(uniCameraDir, _u_n_u_s_e_d_);
    values[3] = vec4(uniCameraRight, _u_n_u_s_e_d_2);
    values[4] = uniViewProjMatrix[0];
    values[5] = uniViewProjMatrix[3];
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)");
    // The inputs are flat, so the values of the single vertex arrive without interpolation. Each
    // goes to an attachment of its own.
    const std::string fragment = R"(#version 330 core
flat in vec4 values[6];
layout(location = 0) out vec4 out0;
layout(location = 1) out vec4 out1;
layout(location = 2) out vec4 out2;
layout(location = 3) out vec4 out3;
layout(location = 4) out vec4 out4;
layout(location = 5) out vec4 out5;
void main()
{
    out0 = values[0];
    out1 = values[1];
    out2 = values[2];
    out3 = values[3];
    out4 = values[4];
    out5 = values[5];
}
)";
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const Camera camera = distinctCamera();
    camera.setOn(context);

    MaterialRender material(context.renderStateChanger());
    const gl::helpers::ErrorResult built = material.init(Context::OpenGL33Core, false, vertex, fragment, 0);
    ASSERT_FALSE(built.failed) << built.message;
    // 32-bit float attachments keep the values exactly, which allows comparing for equality below;
    // 8-bit ones would clamp 640 to 1.
    const std::vector<gl::postprocess::FBO::ColorFormat> formats(6, {GL_RGBA, GL_RGBA32F});
    gl::postprocess::FBO target(1, 1, formats, GL_NEAREST, GL_FLOAT, false);
    target.bind();
    // Source times one plus target times zero: even with blending enabled the output replaces what
    // is in the target.
    glBlendFunc(GL_ONE, GL_ZERO);
    // The program reads the block through a binding point, so the buffer has to be bound there
    // before the draw.
    context.bindContextBlock();
    const glm::mat4 model(1.0f);
    material.bind(0, context.contextBlockBinding(), glm::value_ptr(model), 1.0f);
    // The core profile refuses to draw without a vertex array bound, even when the program reads
    // no attributes. The context's own serves for that.
    glBindVertexArray(context.vertexArray());
    glDrawArrays(GL_POINTS, 0, 1);
    glBindVertexArray(0);
    material.unbind();
    material.material().unbind();

    // The last component of each row is the scalar the shader packs beside the vector. The matrix
    // is sampled at its first and last column, which covers both ends of it.
    const glm::vec4 expected[6] = {
        glm::vec4(camera.pos, 640.0f), glm::vec4(camera.up, 480.0f), glm::vec4(camera.dir, 0.0f),
        glm::vec4(camera.right, 0.0f), camera.viewProj[0],           camera.viewProj[3]};
    for (int i = 0; i < 6; ++i) {
        const std::vector<float> pixel = gl::testing::readPixelsRGBA32F(target.framebuffer(), 1, 1, i);
        EXPECT_EQ(glm::vec4(pixel[0], pixel[1], pixel[2], pixel[3]), expected[i]) << "attachment " << i;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// An unknown enum given to glEnable leaves GL_INVALID_ENUM pending, like an error from foreign
// code. Calls that check for errors have to empty the queue first, or they would blame themselves
// for it.
TEST_F(ContextTest, InitAndAnUploadClearPendingErrorsFirst)
{
    Context context;
    glEnable(0xFFFF);
    EXPECT_NO_THROW(EXPECT_FALSE(context.init(Context::OpenGL33Core, false)));
    Camera camera = distinctCamera();
    glEnable(0xFFFF);
    EXPECT_NO_THROW(camera.setOn(context));
    // Without an upload setCamera reads no error: someone else's stays theirs.
    glEnable(0xFFFF);
    // The camera is the same as in the call before, so nothing is uploaded and the error queue is
    // left alone; the next line finds the error still there.
    EXPECT_NO_THROW(camera.setOn(context));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

// The block belongs at binding index 0, the number contextBlockBinding() reports. The pending
// error must neither stop the bind nor be thrown as if the bind had caused it.
TEST_F(ContextTest, BindContextBlockBindsTheBufferAfterClearingErrors)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    glEnable(0xFFFF);
    EXPECT_NO_THROW(context.bindContextBlock());
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
    EXPECT_NE(buffer, 0);
    EXPECT_TRUE(glIsBuffer(static_cast<GLuint>(buffer)));
}

// The changer lets a host follow the GL state, so each texture bind and draw has to be announced
// to it, including those made while the context builds its noise texture.
TEST_F(ContextTest, TheChangerSeesEveryTextureBindAndDraw)
{
    Testing::RecordingChanger changer;
    Context context(&changer);
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    // Copied before the log is cleared: the copy covers init(), and the live log then covers just
    // the next lookup.
    const std::vector<std::string> calls = changer.calls;
    changer.calls.clear();
    // Asking for the texture's name goes through a bind in the context, which is what the three
    // logged calls below come from. They show that unit 4 is left active afterwards.
    const uint32_t texture = Testing::turbulenceTextureOf(context);
    const std::string bindTurbulence = "beforeBindTexture 1 " + std::to_string(texture);
    EXPECT_EQ(changer.calls, (std::vector<std::string>{"setActiveTexture 0", bindTurbulence, "setActiveTexture 4"}));

    // Building: the result texture, the octave texture, 64 noise draws, the result again, then 0.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), bindTurbulence);
    EXPECT_EQ(calls[calls.size() - 2], bindTurbulence);
    EXPECT_EQ(calls.back(), "beforeBindTexture 1 0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "beforeDraw"), 64);
    const std::string bindOctaves = calls[1];
    // The octave texture is bound once more than there are draws: 65 binds to 64 draws, the first
    // of them being the second call of the log.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), bindOctaves), 65);
}

// Owners may release early and the destructor releases again, so the second call must find names
// of 0 and do nothing.
TEST_F(ContextTest, ReleaseGLTwiceIsHarmless)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const GLuint vertexArray = context.vertexArray();
    // A vertex array exists as an object once it has been bound.
    glBindVertexArray(vertexArray);
    glBindVertexArray(0);
    ASSERT_TRUE(glIsVertexArray(vertexArray));
    // The names are fetched while the context still has them; after the release it has none to
    // give.
    const GLuint texture = Testing::turbulenceTextureOf(context);
    const GLuint buffer = Testing::contextBufferOf(context);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    context.releaseGL();
    EXPECT_EQ(context.vertexArray(), 0u);
    EXPECT_FALSE(glIsVertexArray(vertexArray));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_NO_THROW(context.releaseGL());
}

// A destructor that throws ends the program, so an error found there is logged instead. The
// capture starts before the context's scope, as the message is written at its end.
TEST_F(ContextTest, NoGLErrorLeavesTheDestructor)
{
    const gl::testing::LogCapture log;
    GLuint texture = 0;
    {
        Context context;
        ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
        texture = Testing::turbulenceTextureOf(context);
        glEnable(0xFFFF);
    }
    EXPECT_NE(log.text().find("GPU33::Context"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("GL_INVALID_ENUM"), std::string::npos) << log.text();
    // The pending error must not cut the clean-up short: the texture is gone all the same.
    EXPECT_FALSE(glIsTexture(texture));
}

} // namespace ContextTests

// ---- Effect models ----

namespace EffectModelTests {

using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;

// Where this line stands depends on the stage that failed. It leads the message for emitter,
// render and number errors, closes it for the layer programs, and is absent for the image limit
// and the texture glue.
const std::string CreateError = "Error while creating EffectModel.\n";

// Both overloads go through the source text, so a description is written and parsed as a real
// effect would be. The second turns a description into text and hands it to the first.
class EffectModelTest : public Testing::EffectTest {
protected:
    static EffectModel::Created create(const std::string& text)
    {
        std::shared_ptr<EffectSource> source = EffectSource::fromText(text);
        EXPECT_TRUE(source) << text;
        return EffectModel::create(gpuContext(), source);
    }
    static EffectModel::Created create(const EffectDesc& desc, const Testing::PatternOptions& options = {},
                                       const std::vector<std::string>& textures = {})
    {
        // The body has to be made from the same description as the text around it, since it holds
        // the programs for those emitters.
        return create(Testing::effectSourceText(desc, textures, Testing::patternBody(desc, options)));
    }
};

TEST_F(EffectModelTest, ParticleDataImageOf16384TexelsIsTheLimit)
{
    struct Case {
        int32_t width;
        int32_t height;
        bool made;
    };
    // Width and height are tested on their own: one texel past the limit in either is refused. The
    // first case stands on the limit and must build.
    for (const Case c : {Case{16384, 3, true}, Case{16385, 3, false}, Case{16, 16385, false}}) {
        EffectDesc desc = Testing::patternDesc();
        desc.particleDataWidth = c.width;
        desc.particleDataHeight = c.height;
        // A broken program shows that nothing is built before the limit is checked.
        const EffectModel::Created created = create(desc, {.brokenEmitter = c.made ? -1 : 0});
        EXPECT_EQ(created.model != nullptr, c.made) << c.width << " x " << c.height << ": " << created.error;
        if (!c.made) {
            // This message comes without the usual leading line, so it is compared as a whole.
            EXPECT_EQ(created.error, "Particles data texture limit exceeded. Make less particles in the effect.");
        }
    }
}

// An emitter's offset is the number of slots before it. One with capacity 0 takes none, so the
// emitter after it starts at the same slot, 100.
TEST_F(EffectModelTest, EmittersStartAfterTheCapacitiesBeforeThem)
{
    FixtureEffect effect;
    effect.emitters.assign(3, FixtureEmitter{});
    effect.emitters[0].capacity = 100;
    effect.emitters[1].capacity = 0;
    effect.emitters[2].capacity = 50;
    const std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->emitterOffsets(), (std::vector<uint32_t>{0, 100, 100}));
    EXPECT_EQ(model->totalCapacity(), 150u);
    ASSERT_EQ(model->emitterCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model->emitter(i).index(), static_cast<int32_t>(i));
        // Each emitter points back to its model, so it must refer to the object that was returned
        // and not to a temporary.
        EXPECT_EQ(model->emitter(i).model(), model.get());
        EXPECT_EQ(model->emitter(i).feedbackStride(), 24u) << "position, age, flags and probe";
    }
}

// The record's size follows from its parts: velocity in words 0 to 2, time in word 3, then the
// properties in their order. Tint takes 4 to 6 and Size takes 7, which makes 8 words.
TEST_F(EffectModelTest, StateRecordHoldsMotionThenProperties)
{
    EffectDesc desc = Testing::patternDesc();
    desc.particleDataWidth = 32;
    EffectDesc::Emitter& e = desc.emitters[0];
    e.velocityOffset = 0;
    e.timeOffset = 3;
    e.properties = {{"Tint", 3, {1, 2, 3, 0}}, {"Size", 1, {4, 0, 0, 0}}};
    const EffectModel::Created created = create(desc);
    ASSERT_TRUE(created.model) << created.error;
    EXPECT_EQ(created.model->emitter(0).stateSize(), 8u);
    EXPECT_EQ(created.model->emitter(0).propertyOffsets(), (std::vector<uint32_t>{4, 7}));
}

// The pattern's emitter with the given record, carrying a copy of itself (rows from 2) that has the
// given properties.
EffectDesc carrierAndAttached(std::vector<EffectDesc::ParticleAttribute> attributes,
                              std::vector<EffectDesc::EmitterProperty> childProperties)
{
    // The child is a separate copy, taken after the parent has its record but before it is changed
    // further. The copy also stays valid when push_back moves the emitters in memory.
    EffectDesc desc = Testing::patternDesc();
    desc.emitters[0].attributes = std::move(attributes);
    desc.emitters[0].attachedEmitters = {1};
    EffectDesc::Emitter child = desc.emitters[0];
    child.firstDataRow = 2;
    // An attached emitter is no root: its state lives in each particle of its parent, not in the
    // global rows.
    child.isRoot = false;
    child.attachedEmitters = {};
    // Gives the child's state one word for the travelled distance, ahead of its properties. With a
    // two-component Tint that makes a state of 3 words.
    child.traveledDistOffset = 0;
    child.properties = std::move(childProperties);
    desc.emitters.push_back(child);
    return desc;
}

// A parent's particle carries the state of each emitter attached to it. Here 3 words of Pos, 1 of
// travelled distance and 2 of Tint make 24 bytes.
TEST_F(EffectModelTest, AttachedEmittersAddTheirStatesToTheRecord)
{
    const EffectDesc desc = carrierAndAttached({{"Pos", 3}}, {{"Tint", 2, {0.5f, 0.25f, 0, 0}}});
    const EffectModel::Created created = create(desc);
    ASSERT_TRUE(created.model) << created.error;

    const EffectModel::Emitter& parent = created.model->emitter(0);
    EXPECT_EQ(parent.feedbackStride(), 24u);
    // The program captures the varyings in this order, under their hashed names.
    const GLuint program = parent.updateMaterial()->material().program();
    // The names carry the place of the child in the parent's list, Att0. The order is also the
    // order in the buffer, so a swap would put values into the wrong words.
    const std::vector<std::pair<std::string, GLenum>> expected = {
        {hashedName("vsoutPos"), GL_FLOAT_VEC3},
        {hashedName("vsoutAtt0EmitterTraveledDist"), GL_FLOAT},
        {hashedName("vsoutAtt0Tint"), GL_FLOAT_VEC2}};
    GLint count = 0;
    glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    ASSERT_EQ(count, 3);
    for (GLuint i = 0; i < 3; ++i) {
        char name[64] = {};
        GLsizei size = 0;
        GLenum type = 0;
        // Asks the linked program itself, so the check covers what the driver will capture and not
        // just what was requested.
        glGetTransformFeedbackVarying(program, i, sizeof name, nullptr, &size, &type, name);
        EXPECT_EQ(name, expected[i].first) << i;
        EXPECT_EQ(type, expected[i].second) << i;
    }
    // The child's own particles hold Pos alone, 3 words or 12 bytes. Its state of 3 words is
    // counted in the parent's record instead.
    EXPECT_EQ(created.model->emitter(1).feedbackStride(), 12u);
    EXPECT_EQ(created.model->emitter(1).stateSize(), 3u);
}

// Programs are built on demand: any texture brings the render program, and the sorting mode
// chooses between a depth layers program (1 and 4), an age layers program (5 and 6) and neither.
TEST_F(EffectModelTest, ProgramsFollowTexturesAndSorting)
{
    struct Case {
        std::vector<std::string> textures;
        uint32_t sortingMode;
        bool render;
        bool depthLayers;
        bool ageLayers;
    };
    // The first case has sorting mode 1 but no texture. Nothing is drawn, so nothing needs sorting
    // and the layers program is left out too.
    const Case cases[] = {
        {{}, 1, false, false, false},       {{"a.png"}, 0, true, false, false},
        {{"a.png"}, 1, true, true, false},  {{"a.png", "b.png"}, 4, true, true, false},
        {{"a.png"}, 5, true, false, true},  {{"a.png"}, 6, true, false, true},
        {{"a.png"}, 2, true, false, false}, {{"a.png"}, 3, true, false, false},
    };
    for (const Case& c : cases) {
        FixtureEffect effect;
        effect.textures = c.textures;
        effect.sortingMode = c.sortingMode;
        const std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
        ASSERT_TRUE(model);
        EXPECT_EQ(model->renderMaterial() != nullptr, c.render) << c.sortingMode;
        EXPECT_EQ(model->depthLayersMaterial() != nullptr, c.depthLayers) << c.sortingMode;
        EXPECT_EQ(model->ageLayersMaterial() != nullptr, c.ageLayers) << c.sortingMode;
    }
}

// The step's value also encodes how stepping works: -1 stands for a variable step, a positive rate
// for its reciprocal, and 0 or any other negative rate tried here for an infinite step, which is
// never reached.
TEST_F(EffectModelTest, FixedTimeStepComesFromTheRate)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const std::pair<int32_t, float> cases[] = {{-1, -1.0f},   {30, 1.0f / 30.0f}, {60, 1.0f / 60.0f},
                                               {0, infinity}, {-2, infinity},     {-30, infinity}};
    for (const auto& [rate, step] : cases) {
        FixtureEffect effect;
        effect.fixedUpdateRate = rate;
        const std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
        ASSERT_TRUE(model);
        EXPECT_EQ(model->fixedTimeStep(), step) << rate;
    }
}

// A model that fails half-way must say where it failed and delete the programs it had already
// built. Each case breaks one program and compares the set of live programs before and after.
TEST_F(EffectModelTest, AFailedProgramNamesItsPlaceAndLeavesNoProgram)
{
    EffectDesc desc = Testing::patternDesc();
    // A second emitter lets emitter 0 compile before emitter 1 fails, so there is a finished
    // program to clean up.
    desc.emitters.push_back(desc.emitters[0]);
    desc.emitters[1].firstDataRow = 2;
    desc.emitters[1].isRoot = false;
    const std::vector<std::string> texture = {"a.png"};
    struct Case {
        const char* what;
        Testing::PatternOptions options;
        uint32_t sortingMode;
        // Gets the error and the source text, because one of the messages quotes the whole source.
        std::function<void(const std::string&, const std::string&)> check;
    };
    const Case cases[] = {
        {"update of emitter 1",
         {.brokenEmitter = 1},
         0,
         [](const std::string& error, const std::string&) {
             // Searching backwards from position 0 can match at the start only, so this tests for
             // a prefix. The compiler's own log follows it and differs between drivers.
             EXPECT_EQ(error.rfind(CreateError
                                       + "Error while initing emitter model.\nError while initing update "
                                         "material.\nError while compiling vertex shader:",
                                   0),
                       0u)
                 << error;
         }},
        {"depth layers",
         {.brokenLayers = true},
         1,
         [](const std::string& error, const std::string&) {
             // For the layer programs the compiler's log comes first and the fixed lines close the
             // message, so the end is compared.
             EXPECT_TRUE(error.ends_with("\nError while initing depth material." + CreateError)) << error;
         }},
        {"age layers",
         {.brokenLayers = true},
         5,
         [](const std::string& error, const std::string&) {
             EXPECT_TRUE(error.ends_with("\nError while initing age layers material." + CreateError)) << error;
         }},
        {"render",
         {.brokenRender = true},
         0,
         [](const std::string& error, const std::string&) {
             EXPECT_EQ(error.rfind(CreateError + "Error while compiling vertex shader:", 0), 0u) << error;
             EXPECT_TRUE(error.ends_with("\nError while initing render material.")) << error;
         }},
        {"texture glue",
         {.withMarker = false},
         0,
         [](const std::string& error, const std::string& text) {
             // Without the marker there is no place to insert the texture mapping, so this fails
             // before a compiler sees the text.
             EXPECT_EQ(error, "Cannot insert texture mapping info for shader: \n" + text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desc.sortingMode = c.sortingMode;
        desc.maxSortingAge = c.sortingMode == 5 ? 1.0f : 0.0f;
        const std::set<uint32_t> before = Testing::livePrograms();
        const std::string text = Testing::effectSourceText(desc, texture, Testing::patternBody(desc, c.options));
        const EffectModel::Created created = create(text);
        EXPECT_FALSE(created.model);
        c.check(created.error, text);
        // Comparing sets of names, and not their number, also notices a foreign program that was
        // deleted by mistake.
        EXPECT_EQ(Testing::livePrograms(), before);
    }
}

// A carrier whose source declares the copy of its record at birth captures the copy after the
// record, word for word, under the names the exporter gives it; its attached emitter keeps its own.
TEST_F(EffectModelTest, ACarrierCapturesTheBirthCopyItsSourceDeclares)
{
    // A parameter whose name starts with a digit is written with a leading '_'.
    EffectDesc desc = carrierAndAttached({{"flags", 1}, {"_1Pos", 3}}, {{"_2Tint", 2, {0.5f, 0.25f, 0, 0}}});
    const std::vector<std::pair<std::string, GLenum>> record = {{"vsoutflags", GL_FLOAT},
                                                                {"vsout_1Pos", GL_FLOAT_VEC3},
                                                                {"vsoutAtt0EmitterTraveledDist", GL_FLOAT},
                                                                {"vsoutAtt0_2Tint", GL_FLOAT_VEC2}};
    // The prefix ends in an underscore unless the name brings one: flags becomes Birth_flags,
    // while _1Pos becomes Birth_1Pos and not Birth__1Pos. For the attached emitter's values the
    // underscore goes before Att0.
    const std::vector<std::pair<std::string, GLenum>> copy = {{"vsoutBirth_flags", GL_FLOAT},
                                                              {"vsoutBirth_1Pos", GL_FLOAT_VEC3},
                                                              {"vsoutBirth_Att0EmitterTraveledDist", GL_FLOAT},
                                                              {"vsoutBirth_Att0_2Tint", GL_FLOAT_VEC2}};
    // Runs both ways, as the copy depends on the source declaring it: without the declaration the
    // record stays at its plain size.
    for (const bool declared : {false, true}) {
        SCOPED_TRACE(declared ? "with the copy" : "without it");
        const std::string text =
            Testing::effectSourceText(desc, {}, Testing::patternBody(desc, {.birthCopy = declared}));
        const EffectModel::Created created = create(text);
        ASSERT_TRUE(created.model) << created.error;
        std::vector<std::pair<std::string, GLenum>> expected = record;
        if (declared) {
            // The copy follows the whole record, so the offsets of the record's own words do not
            // move when the copy is added.
            expected.insert(expected.end(), copy.begin(), copy.end());
        }
        const EffectModel::Emitter& parent = created.model->emitter(0);
        // The record has 1 + 3 + 1 + 2 = 7 words, or 28 bytes, and the copy doubles it to 56.
        EXPECT_EQ(parent.feedbackStride(), declared ? 56u : 28u);
        const GLuint program = parent.updateMaterial()->material().program();
        GLint count = 0;
        glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
        ASSERT_EQ(count, static_cast<GLint>(expected.size()));
        for (GLuint i = 0; i < expected.size(); ++i) {
            char name[64] = {};
            GLsizei size = 0;
            GLenum type = 0;
            glGetTransformFeedbackVarying(program, i, sizeof name, nullptr, &size, &type, name);
            EXPECT_EQ(name, hashedName(expected[i].first)) << expected[i].first;
            EXPECT_EQ(type, expected[i].second) << expected[i].first;
        }
        // The attached emitter carries nothing itself, so it gets no copy: flags and Pos make 4
        // words in both runs.
        EXPECT_EQ(created.model->emitter(1).feedbackStride(), 16u);
    }
}

// Each case changes one number of a description the reader accepts, and the model has to refuse it
// with a message of its own before compiling or allocating.
TEST_F(EffectModelTest, NumbersThatDoNotFitAreRefusedBeforeAnythingIsBuilt)
{
    struct Case {
        const char* what;
        std::function<void(EffectDesc&)> change;
        std::string error;
        // The source declares the carriers' copies of their records at birth.
        bool birthCopy = false;
    };
    const Case cases[] = {
        {"a record of no words", [](EffectDesc& d) { d.emitters[0].attributes.clear(); },
         "The emitter at index 0 writes no particle data."},
        // 16 bytes a record fit 200 million slots in a buffer, not with the copy.
        {"a carrier's records with their copies past 4 GiB",
         [](EffectDesc& d) {
             // 200 million records of 16 bytes are 3.2 billion bytes, below the 4,294,967,296 that
             // 32 bits can count. With the copy they are 6.4 billion. The birthCopy flag of this
             // case makes that difference.
             d.emitters[0].attributes = {{"flags", 1}, {"Pos", 3}};
             d.emitters[0].attachedEmitters = {1};
             d.emitters[0].capacity = 200'000'000;
             EffectDesc::Emitter& child = d.emitters.emplace_back();
             child.firstDataRow = 2;
             child.capacity = 1;
             child.attributes = {{"flags", 1}};
             d.particleDataHeight = 4;
         },
         "The emitter at index 0 has more particle data than a buffer can hold.", true},
        {"a buffer past 4 GiB",
         [](EffectDesc& d) {
             // 300 million records of the pattern's 16 bytes are 4.8 billion bytes, past the limit
             // without any copy.
             d.emitters[0].capacity = 300'000'000;
             d.particleDataHeight = 4;
         },
         "The emitter at index 0 has more particle data than a buffer can hold."},
        {"no room for the rotation",
         [](EffectDesc& d) {
             // With a rotation the effect's own state takes 8 words: 3 for the position, 4 for the
             // rotation and 1 for the state word.
             d.particleDataWidth = 4;
             d.globalStateRotation = true;
         },
         "The particle data image has no room for the effect's state."},
        {"no global rows",
         [](EffectDesc& d) {
             // Particle rows that start at row 0 leave no row in front of them for the global
             // state.
             d.emitters[0].firstDataRow = 0;
             d.emitters[0].stateOffset = 0;
         },
         "The particle data image has no room for the effect's state."},
        {"a negative vertex count", [](EffectDesc& d) { d.emitters[0].verticesPerParticle = -6; },
         "The emitter at index 0 has a negative particle capacity or vertex count."},
        {"no activity image", [](EffectDesc& d) { d.activityImageWidth = 0; },
         "The activity image must be 1 to 16384 texels wide and high."},
        {"a huge activity image", [](EffectDesc& d) { d.activityImageHeight = 16385; },
         "The activity image must be 1 to 16384 texels wide and high."},
        // A sorted draw numbers slot and vertex in one 32-bit index entry, 8 bits the vertex.
        {"sorted slots past 24 bits",
         [](EffectDesc& d) {
             d.sortingMode = 1;
             // One slot more than 24 bits can number: 16777217 against 16777216.
             d.emitters[0].capacity = (1 << 24) + 1;
         },
         "The effect has more particle slots than a sorted draw can number (16777216)."},
        {"sorted vertices past 8 bits",
         [](EffectDesc& d) {
             d.sortingMode = 5;
             // Point sprites draw one vertex a particle whatever the count says, so the limit of
             // 256 vertices matters for quads.
             d.pointSprites = false;
             d.emitters[0].verticesPerParticle = 257;
         },
         "The emitter at index 0 has more vertices per particle than a sorted draw can number (256)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectDesc desc = Testing::patternDesc();
        c.change(desc);
        // A broken program shows that nothing is built before the numbers are checked.
        const std::string text = Testing::effectSourceText(
            desc, {}, Testing::patternBody(desc, {.brokenEmitter = 0, .birthCopy = c.birthCopy}));
        std::shared_ptr<EffectSource> source = EffectSource::fromText(text);
        // The reader must accept the text, otherwise the case would show a parse error and not the
        // model's own check.
        ASSERT_TRUE(source) << "the reader takes it";
        const EffectModel::Created created = EffectModel::create(gpuContext(), source);
        EXPECT_FALSE(created.model);
        EXPECT_EQ(created.error, CreateError + c.error);
    }
}

// The number of records needed to cover the rows, rounded up so that the buffer never ends inside
// a row. 4 rows of 100 words at 6 words a record are 66.7 records, so 67.
TEST_F(EffectModelTest, ParticleSlotsAreWholeRecordsRoundedUp)
{
    struct Case {
        uint32_t rows;
        uint32_t width;
        uint32_t words;
        uint32_t slots;
    };
    // Zero rows and zero words both give 0; the latter also avoids a division by zero. The last
    // three products lie above 2^24, where a float no longer holds every integer, so the division
    // has to be done in integers.
    const Case cases[] = {
        {4, 100, 4, 100},
        {4, 100, 6, 67},
        {1, 7, 3, 3},
        {0, 100, 4, 0},
        {3, 100, 0, 0},
        {16384, 16384, 16, 16777216},
        // Single precision gives 268402688, 89467560 and 53673984: the buffer would end before the rows.
        {16383, 16383, 1, 268402689},
        {16383, 16383, 3, 89467563},
        {16383, 16381, 5, 53673985},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(particleSlots(c.rows, c.width, c.words), c.slots) << c.rows << " x " << c.width << " / " << c.words;
    }
}

// Deleting a name twice is dangerous in GL: the name may belong to a newer program by then. So a
// release sets the names to 0, and a second release and the destructor find nothing left.
TEST_F(EffectModelTest, ReleaseDeletesEveryProgramOnce)
{
    const std::set<uint32_t> before = Testing::livePrograms();
    FixtureEffect effect;
    effect.emitters = {FixtureEmitter{}, FixtureEmitter{}};
    effect.sortingMode = 1;
    std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
    ASSERT_TRUE(model);
    EXPECT_EQ(Testing::livePrograms().size(), before.size() + 4) << "two update, one depth layer, one render";
    model->releaseGL();
    EXPECT_EQ(Testing::livePrograms(), before);
    // The material object survives the release and reports program 0, so code that still holds it
    // can tell that it is empty.
    EXPECT_EQ(model->renderMaterial()->material().program(), 0u);
    model->releaseGL();
    model.reset();
    EXPECT_EQ(Testing::livePrograms(), before);
}

} // namespace EffectModelTests

// ---- Effect instances ----

namespace EffectInstTests {

using Testing::asFloat;
using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;
using Testing::Identity;
using Testing::NoPosition;
using Testing::NoRotation;
using Testing::Particle;

using EffectInstTest = Testing::EffectTest;

// GL 3.3 answers questions about a texture through a bind point, so the helper binds it, asks, and
// leaves 0 bound.
GLint textureLevelParameter(uint32_t texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint textureParameter(uint32_t texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint bufferSize(uint32_t buffer)
{
    GLint size = 0;
    // A buffer may be bound to any target regardless of its use, so feedback buffers can be
    // measured through the array target.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

// The second emitter differs in capacity and speed, so a mix-up of the two shows in sizes and in
// the Speed property.
FixtureEffect twoEmitters()
{
    FixtureEffect effect;
    effect.emitters.assign(2, FixtureEmitter{});
    effect.emitters[1].capacity = 40;
    effect.emitters[1].speed = 2.0f;
    return effect;
}

// An instance keeps two data images and two activity images, one read while the other is written.
// Both of a pair must have the same format and size, since they swap roles each step.
TEST_F(EffectInstTest, ImagesAndTargetsAreMadeForTheDescription)
{
    const EffectFixture fixture(twoEmitters());
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    const EffectDesc& desc = fixture.desc();
    for (uint32_t image : {effect->latestDataImage(), effect->previousDataImage()}) {
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_INTERNAL_FORMAT), GL_R32UI);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_WIDTH), desc.particleDataWidth);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_HEIGHT), desc.particleDataHeight);
        // Integer textures cannot be filtered: with a linear filter they count as incomplete and
        // would not deliver their texels.
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    }
    // Reading and drawing the same image in one pass is undefined in GL, so the two must be
    // different objects.
    EXPECT_NE(effect->latestDataImage(), effect->previousDataImage());
    for (uint32_t image : {effect->latestActivityImage(), effect->previousActivityImage()}) {
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB10_A2);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_WIDTH), desc.activityImageWidth);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_HEIGHT), desc.activityImageHeight);
    }
    EXPECT_NE(effect->latestActivityImage(), effect->previousActivityImage());
    ASSERT_EQ(effect->emitterCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(effect->firstDataRow(i), static_cast<uint32_t>(desc.emitters[i].firstDataRow));
        EXPECT_EQ(effect->emitter(i).index(), i);
    }
    // This target counts samples, which makes each live particle drawn as a point add to the
    // result.
    EXPECT_EQ(effect->queryTarget(), static_cast<uint32_t>(GL_SAMPLES_PASSED));
    EXPECT_EQ(effect->colorMultiplier(), 1.0f);
}

// Checks the global rows word by word: position, an optional rotation, the state word, then a
// record for each root emitter. A restart writes the same rows into both images.
TEST_F(EffectInstTest, GlobalStateHoldsTheEffectAndItsRootEmitters)
{
    for (const bool rotation : {false, true}) {
        SCOPED_TRACE(rotation ? "with rotation" : "without rotation");
        FixtureEffect plan = twoEmitters();
        plan.globalStateRotation = rotation;
        plan.emitters[0].extraProperties = {{"Tint", 3, {0.25f, 0.5f, 0.75f, 0}}};
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const glm::quat turn = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1));
        effect->restart(glm::vec3(1, 2, 3), turn, glm::vec3(4, 5, 6));

        // The rotation's four words push the state word from 3 to 7.
        const uint32_t stateWord = rotation ? 7 : 3;
        // The next step reads one image and writes the other, so stale values in either would come
        // back a frame later.
        for (const std::vector<uint32_t>& words : {latestWords(*effect), previousWords(*effect)}) {
            EXPECT_EQ(asFloat(words[0]), 1.0f);
            EXPECT_EQ(asFloat(words[1]), 2.0f);
            EXPECT_EQ(asFloat(words[2]), 3.0f);
            if (rotation) {
                EXPECT_EQ(asFloat(words[3]), turn.x);
                EXPECT_EQ(asFloat(words[4]), turn.y);
                EXPECT_EQ(asFloat(words[5]), turn.z);
                EXPECT_EQ(asFloat(words[6]), turn.w);
            }
            EXPECT_EQ(words[stateWord], 2u) << "alive";
            for (size_t i = 0; i < 2; ++i) {
                // The record runs velocity (3 words), travelled distance, time, then the
                // properties, of which Speed comes first. Distance and time start at 0 with a
                // restart.
                const auto state = static_cast<size_t>(fixture.desc().emitters[i].stateOffset);
                EXPECT_EQ(asFloat(words[state]), 4.0f) << "velocity";
                EXPECT_EQ(asFloat(words[state + 1]), 5.0f);
                EXPECT_EQ(asFloat(words[state + 2]), 6.0f);
                EXPECT_EQ(asFloat(words[state + 3]), 0.0f) << "traveled";
                EXPECT_EQ(asFloat(words[state + 4]), 0.0f) << "time";
                EXPECT_EQ(asFloat(words[state + 5]), plan.emitters[i].speed) << "Speed";
            }
            // Tint belongs to emitter 0 alone and follows its Speed, so it starts at word 6 of
            // that record.
            const auto tint = static_cast<size_t>(fixture.desc().emitters[0].stateOffset) + 6;
            EXPECT_EQ(asFloat(words[tint]), 0.25f);
            EXPECT_EQ(asFloat(words[tint + 2]), 0.75f);
            // Everything after the state records is zero, up to the first particle row.
            const auto end = static_cast<size_t>(fixture.desc().emitters[1].stateOffset) + 6;
            const auto firstParticle = static_cast<size_t>(fixture.desc().emitters[0].firstDataRow)
                                       * static_cast<size_t>(fixture.desc().particleDataWidth);
            EXPECT_TRUE(std::all_of(words.begin() + static_cast<ptrdiff_t>(end),
                                    words.begin() + static_cast<ptrdiff_t>(firstParticle),
                                    [](uint32_t word) { return word == 0; }));
        }
        const std::vector<uint32_t> words = latestWords(*effect);
        // The instance keeps these words in memory too, and that copy must match the start of the
        // image.
        EXPECT_TRUE(std::equal(effect->globalState().begin(), effect->globalState().end(), words.begin()));
    }
}

// NoPosition and NoRotation mean that nothing is reported, not that the value is zero. A restart
// with them goes on from the last position, rotation and velocity.
TEST_F(EffectInstTest, RestartKeepsValuesNotReported)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    EXPECT_EQ(effect->velocity(), glm::vec3(0.0f)) << "nothing reported yet";
    const glm::quat turn = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    effect->restart(glm::vec3(1, 2, 3), turn, glm::vec3(4, 5, 6));
    effect->restart(NoPosition, NoRotation, NoPosition);
    EXPECT_EQ(effect->position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(effect->rotation(), turn);
    EXPECT_EQ(effect->velocity(), glm::vec3(4, 5, 6));
    EXPECT_EQ(effect->systemTime(), 0.0f);

    // A jump moves the effect without a velocity from the distance covered, so particles are not
    // flung along the jump.
    effect->resetPosition(glm::vec3(7, 8, 9), NoRotation);
    EXPECT_EQ(effect->position(), glm::vec3(7, 8, 9));
    EXPECT_EQ(effect->rotation(), turn);
    EXPECT_EQ(effect->velocity(), glm::vec3(4, 5, 6)) << "a jump is no motion";
}

// Four frames at 30 births a second bear 4 particles. After the restart both images and the
// activity counts have to be empty, or the old particles would return with the next swap.
TEST_F(EffectInstTest, RestartClearsTheParticles)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int frame = 0; frame < 4; ++frame) {
        update(*effect, 1.0f / 30.0f);
    }
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 4u);
    effect->restart(NoPosition, NoRotation, NoPosition);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 0u);
    EXPECT_EQ(fixture.liveParticles(previousWords(*effect)), 0u);
    EXPECT_EQ(effect->systemTime(), 0.0f);
    EXPECT_EQ(effect->traveledDistance(), 0.0f);
    const std::vector<uint32_t> activity = Testing::readActivityCounts(
        effect->latestActivityImage(), static_cast<uint32_t>(fixture.desc().activityImageWidth),
        static_cast<uint32_t>(fixture.desc().activityImageHeight));
    EXPECT_TRUE(std::all_of(activity.begin(), activity.end(), [](uint32_t count) { return count == 0; }));
}

// A presimulation cuts its time into steps of 1 / rate. Time it does not simulate is not dropped
// but kept in the accumulator for the first update.
TEST_F(EffectInstTest, PresimulationRunsFixedStepsBeforeTheFirstFrame)
{
    struct Case {
        float time;
        float rate;
        uint32_t steps;
        // A negative value means that the rest depends on rounding, so the test checks its range
        // and not an exact number.
        float carried;
    };
    // A rate of 0 gives an infinite step, a negative rate no step either. In single precision
    // 0.5 s at 10 per second leaves 0.099999994 s after four steps, a hair below the fifth.
    const Case cases[] = {{0.0f, 30.0f, 0, 0.0f},
                          {2.0f, 30.0f, 60, -1.0f},
                          {2.0f, 0.0f, 0, 2.0f},
                          {2.0f, -30.0f, 0, 2.0f},
                          {0.5f, 10.0f, 4, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " s at " << c.rate);
        FixtureEffect plan;
        plan.presimTime = c.time;
        plan.presimRate = c.rate;
        // 100 slots leave room for the 60 births of the longest case, 2 s at 30 a second, so the
        // number of live particles shows how much time was simulated.
        plan.emitters[0].capacity = 100;
        plan.emitters[0].rate = 30.0f;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const float step = 1.0f / c.rate;
        // With no steps the step may be infinite or negative, so the system time is divided by 1
        // instead; it should be 0 anyway.
        EXPECT_EQ(std::lround(effect->systemTime() / (c.steps == 0 ? 1.0f : step)), c.steps);
        if (c.carried >= 0) {
            EXPECT_EQ(effect->timeAccumulator(), c.carried);
        } else {
            EXPECT_GE(effect->timeAccumulator(), 0.0f);
            EXPECT_LT(effect->timeAccumulator(), step);
        }
        // The presimulation does not move the effect, so no velocity may remain from it.
        EXPECT_EQ(effect->velocity(), glm::vec3(0.0f));
        EXPECT_EQ(fixture.liveParticles(latestWords(*effect)),
                  static_cast<uint32_t>(std::lround(effect->systemTime() * 30.0f)));
        EXPECT_EQ(settledParticleCount(*effect), fixture.liveParticles(latestWords(*effect)));
    }
}

// With a fixed seed the random numbers start over at each restart, so two runs agree bit for bit.
// Without one they must differ.
TEST_F(EffectInstTest, AFixedSeedRepeatsEveryRestart)
{
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed seed" : "random seed");
        FixtureEffect plan;
        plan.hasFixedSeed = fixed;
        plan.fixedSeed = 1234;
        // Jitter is what brings the random numbers into the positions; without it both kinds of
        // seed could give equal images.
        plan.emitters[0].jitter = 1.0f;
        plan.emitters[0].speed = 0.5f;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        std::vector<std::vector<uint32_t>> runs;
        for (int run = 0; run < 2; ++run) {
            effect->restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
            for (int frame = 0; frame < 5; ++frame) {
                update(*effect, 1.0f / 30.0f);
            }
            runs.push_back(latestWords(*effect));
        }
        EXPECT_EQ(fixture.liveParticles(runs[0]), 5u);
        // One line covers both cases: the runs are equal exactly when the seed is fixed.
        EXPECT_EQ(runs[0] == runs[1], fixed);
    }
}

// A property is set by name on each root emitter that has one of that name and size. The third
// emitter is attached to the first and has a Speed too, but must stay out of it.
TEST_F(EffectInstTest, PropertiesChangeForEveryRootEmitterThatHasThem)
{
    FixtureEffect plan = twoEmitters();
    plan.emitters.push_back(FixtureEmitter{});
    plan.emitters[0].attached = {2};
    plan.emitters[2].isRoot = false;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // Every root emitter's time word moves with each step.
    std::set<size_t> timeWords;
    for (size_t i = 0; i < 2; ++i) {
        timeWords.insert(static_cast<size_t>(fixture.desc().emitters[i].stateOffset) + 4);
    }
    // Takes the words by value, so the caller's vector keeps its time words. Blanking them leaves
    // changes that come from properties.
    const auto withoutTime = [&timeWords](std::vector<uint32_t> words) {
        for (size_t word : timeWords) {
            words[word] = 0;
        }
        return words;
    };
    const std::vector<uint32_t> before = withoutTime(effect->globalState());

    // Speed has one component, so a pair does not match it. Neither this call nor the unknown name
    // may change a word or raise an error.
    effect->setProperty("Speed", glm::vec2(5.0f, 5.0f));
    effect->setProperty("Missing", 5.0f);
    update(*effect, 0.1f);
    EXPECT_EQ(withoutTime(effect->globalState()), before) << "no property of that name and size";

    effect->setProperty("Speed", 3.0f);
    update(*effect, 0.1f);
    const std::vector<uint32_t> after = withoutTime(effect->globalState());
    const std::vector<uint32_t> words = latestWords(*effect);
    size_t changed = 0;
    // Compares every word and not just the two expected ones, so a write to a wrong place is
    // noticed as well. Each word that differs must hold the new speed, in memory and in the image.
    for (size_t word = 0; word < after.size(); ++word) {
        if (after[word] == before[word]) {
            continue;
        }
        ++changed;
        EXPECT_EQ(asFloat(after[word]), 3.0f) << word;
        EXPECT_EQ(words[word], after[word]) << "uploaded";
    }
    // The attached emitter keeps its state in its parent's particles: nothing of the global rows.
    EXPECT_EQ(changed, 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(asFloat(after[static_cast<size_t>(fixture.desc().emitters[i].stateOffset) + 5]), 3.0f);
    }
    // The particles move at the new speed: one step of 0.1 s at 3 units per second.
    const Particle first = fixture.particle(words, 0, 0);
    ASSERT_TRUE(first.alive());
    EXPECT_FLOAT_EQ(first.position.x, 0.3f);
}

// Each step reads one data image and writes the other, so the latest one changes with each update,
// and a frame has to draw from the one just written.
TEST_F(EffectInstTest, DataImagesAlternateAndTheLatestIsDrawn)
{
    Testing::RecordingChanger changer;
    auto context = std::make_shared<Context>(&changer);
    ASSERT_FALSE(context->init(Context::OpenGL33Core, false));
    const EffectFixture fixture{FixtureEffect{}};
    EffectModel::Created created = EffectModel::create(context, fixture.source());
    ASSERT_TRUE(created.model) << created.error;
    // Built directly from a context of its own, since the recording changer has to be given to the
    // context when it is made.
    EffectInst effect(created.model);
    effect.restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
    std::vector<uint32_t> latest;
    for (int frame = 0; frame < 3; ++frame) {
        context->bindTurbulenceTexture();
        effect.update(0.05f, NoPosition, NoRotation);
        latest.push_back(effect.latestDataImage());
        EXPECT_NE(effect.latestDataImage(), effect.previousDataImage());
        // The step's own binds are dropped here; otherwise the bind looked for below could come
        // from the update and not from the drawing.
        changer.calls.clear();
        context->bindContextBlock();
        effect.setTransform(glm::mat4(1.0f));
        effect.render();
        EXPECT_NE(std::find(changer.calls.begin(), changer.calls.end(),
                            "beforeBindTexture 0 " + std::to_string(effect.latestDataImage())),
                  changer.calls.end());
    }
    EXPECT_NE(latest[0], latest[1]);
    // With two images the third step is back at the first.
    EXPECT_EQ(latest[0], latest[2]);
    // Released from the instance down to the context, so that each object goes while the one it
    // was built from is still there.
    effect.releaseGL();
    created.model->releaseGL();
    context->releaseGL();
}

// An instance does nothing until it has been restarted, and draws nothing until it has a
// transform, so calls in the wrong order pass quietly.
TEST_F(EffectInstTest, NothingHappensBeforeRestartOrBeforeATransform)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::shared_ptr<EffectModel> model = makeModel(fixture.source());
    ASSERT_TRUE(model);
    // Made by hand because startEffect() would already restart it.
    EffectInst effect(model);
    update(effect, 0.5f);
    EXPECT_EQ(effect.systemTime(), 0.0f);
    EXPECT_EQ(effect.particleCount(), 0u);

    effect.restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
    update(effect, 0.5f);
    EXPECT_EQ(effect.systemTime(), 0.5f);
    // A draw would have to bind the effect's program first, so an unchanged program shows that
    // nothing was drawn.
    const GLint program = gl::testing::glInteger(GL_CURRENT_PROGRAM);
    effect.render();
    EXPECT_EQ(gl::testing::glInteger(GL_CURRENT_PROGRAM), program) << "no render program bound";
}

// Counts the live objects around an instance's life. Four textures and two framebuffers appear,
// one framebuffer for each pair of a data and an activity image.
TEST_F(EffectInstTest, ReleaseDeletesEveryObjectOnce)
{
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const EffectFixture fixture(twoEmitters());
    std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    const uint32_t buffer = effect->emitterFeedbackBuffer(1);
    EXPECT_EQ(gl::testing::liveTextures().size(), textures.size() + 4) << "two data images, two activity images";
    EXPECT_EQ(gl::testing::liveFramebuffers().size(), framebuffers.size() + 2);
    EXPECT_TRUE(glIsBuffer(buffer));
    effect->releaseGL();
    EXPECT_EQ(gl::testing::liveTextures(), textures);
    EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_EQ(effect->latestDataImage(), 0u);
    // The second release and the destructor after it work on names of 0. If they deleted the old
    // names again, they could hit objects made in the meantime.
    effect->releaseGL();
    effect.reset();
    EXPECT_EQ(gl::testing::liveTextures(), textures);
}

// A feedback buffer is filled by record but copied to the image by row, so it must be large enough
// for both: the whole rows, and a 24-byte record for each particle of the capacity.
TEST_F(EffectInstTest, FeedbackBuffersHoldEveryWordOfTheirRows)
{
    const EffectFixture fixture(twoEmitters());
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (uint32_t i = 0; i < 2; ++i) {
        const EffectInst::EmitterInst& emitter = effect->emitter(i);
        // Widened to 64 bits before multiplying, so that the product is right for images of any
        // size.
        const uint64_t rowWords = static_cast<uint64_t>(emitter.rowCount()) * effect->particleDataWidth();
        EXPECT_EQ(static_cast<uint32_t>(bufferSize(emitter.feedbackBuffer())), emitter.bufferSize());
        EXPECT_GE(emitter.bufferSize(), rowWords * 4);
        EXPECT_GE(emitter.bufferSize(), static_cast<uint32_t>(fixture.desc().emitters[i].capacity) * 24u);
    }
}

} // namespace EffectInstTests

// ---- Stepping effect instances ----

namespace EffectSteppingTests {

using Testing::asFloat;
using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;
using Testing::NoPosition;
using Testing::NoRotation;
using Testing::Particle;

using EffectSteppingTest = Testing::EffectTest;

// 30 births a second, so the number of live particles follows the simulated time and can be
// checked against it.
FixtureEffect fixedRate(int32_t rate)
{
    FixtureEffect effect;
    effect.fixedUpdateRate = rate;
    effect.emitters[0].capacity = 100;
    effect.emitters[0].rate = 30.0f;
    return effect;
}

// Steps simulated so far: the system time in whole steps.
long stepsOf(const EffectInst& effect, float step)
{
    // The system time is a sum of rounded steps and not an exact multiple, so it is rounded to the
    // nearest whole step.
    return std::lround(effect.systemTime() / step);
}

// Frame time gathers until it holds a whole step; what is left is carried to the next frame. The
// expected counts are those of single precision, which is not always what exact arithmetic gives.
TEST_F(EffectSteppingTest, FixedStepsRunWhenAWholeStepHasGathered)
{
    struct Case {
        int32_t rate;
        std::vector<float> frames;
        long steps;
    };
    // Three frames of 0.01 s stay below 1/30 s, and the fourth brings 0.04 and runs one step. 0.1
    // s runs 2 steps and 1 s runs 29, since the rest comes out a hair below a step, while 1 s at
    // 60 does reach 60.
    const Case cases[] = {
        {30, {0.01f}, 0},
        {30, {0.01f, 0.01f}, 0},
        {30, {0.01f, 0.01f, 0.01f}, 0},
        {30, {0.01f, 0.01f, 0.01f, 0.01f}, 1},
        {30, {0.1f}, 2},
        {30, {1.0f}, 29},
        {60, {1.0f}, 60},
        {60, {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames.size() << " frames of " << c.frames[0] << " s at " << c.rate);
        const EffectFixture fixture(fixedRate(c.rate));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const float step = 1.0f / static_cast<float>(c.rate);
        // The time the loop leaves, in single precision as it computes it.
        float carried = 0.0f;
        for (const float dt : c.frames) {
            update(*effect, dt);
            const float total = dt + carried;
            float sum = 0.0f;
            if (total >= step) {
                do {
                    sum += step;
                } while (total - sum >= step);
            }
            carried = total - sum;
            EXPECT_EQ(effect->timeAccumulator(), carried);
        }
        EXPECT_EQ(stepsOf(*effect, step), c.steps);
        EXPECT_LT(effect->timeAccumulator(), step);
        EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), std::lround(effect->systemTime() * 30.0f))
            << "30 births a second";
    }
}

// Shows how much is carried when the last step is just missed: after 0.1 s nearly a whole step
// remains, so the following frame runs it. A restart begins again from an empty accumulator.
TEST_F(EffectSteppingTest, SinglePrecisionCarriesAHairBelowAStep)
{
    const EffectFixture fixture(fixedRate(30));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    EXPECT_NEAR(effect->timeAccumulator(), 0.0333333f, 1e-7f);
    EXPECT_LT(effect->timeAccumulator(), 1.0f / 30.0f);
    effect->restart(NoPosition, NoRotation, NoPosition);
    update(*effect, 1.0f);
    EXPECT_NEAR(effect->timeAccumulator(), 0.0333329f, 1e-6f);
    effect->restart(NoPosition, NoRotation, NoPosition);
    for (int frame = 0; frame < 4; ++frame) {
        update(*effect, 0.01f);
    }
    EXPECT_NEAR(effect->timeAccumulator(), 0.0066667f, 1e-6f);
}

// The number of steps in one update is capped, so an absurd time or rate cannot hang a frame. Time
// beyond the cap is dropped, not carried, as it would otherwise hit the cap again in each later
// frame.
TEST_F(EffectSteppingTest, OneUpdateRunsBoundedStepsAndSkipsTheTimeOfTheOthers)
{
    // Against these times a single-precision sum of the steps stops growing long before it gets
    // there: each once ran for ever.
    struct Case {
        const char* name;
        float presimTime;
        float presimRate;
        int32_t fixedRate;
        float frame;
        // Time multiplied by rate: 40 s at a million a second are 4e7 steps, 1e7 s at 30 are 3e8,
        // and 1e6 s at 1000 are 1e9.
        double neededSteps;
    };
    const Case cases[] = {
        {"presimulation of 40 s at 1,000,000 a second", 40.0f, 1e6f, -1, 0.0f, 4e7},
        {"presimulation of 1e7 s at 30 a second", 1e7f, 30.0f, -1, 0.0f, 3e8},
        {"frame of 1e6 s at 1000 a second", 0.0f, 0.0f, 1000, 1e6f, 1e9},
    };
    constexpr uint32_t Bound = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureEffect plan = fixedRate(c.fixedRate);
        plan.presimTime = c.presimTime;
        plan.presimRate = c.presimRate;
        const EffectFixture fixture(plan);
        // Made by hand and not with startEffect(), because the restart already runs the
        // presimulation and the cap has to be in place before it.
        EffectInst effect(makeModel(fixture.source()));
        EXPECT_EQ(effect.maxStepsPerUpdate(), EffectInst::DefaultMaxStepsPerUpdate);
        effect.setMaxStepsPerUpdate(Bound);
        effect.restart(glm::vec3(0.0f), Testing::Identity, NoPosition);
        // Decides which call is capped: the restart through its presimulation, or the one long
        // frame after it.
        const bool presimulation = c.presimTime > 0.0f;
        if (!presimulation) {
            EXPECT_FALSE(effect.lastBoundedUpdate());
            update(effect, c.frame);
        }
        // The two kinds of stepping take their step from different rates, and the checks below
        // measure with the one that was capped.
        const float step = presimulation ? 1.0f / c.presimRate : 1.0f / static_cast<float>(c.fixedRate);
        EXPECT_EQ(stepsOf(effect, step), static_cast<long>(Bound));
        ASSERT_TRUE(effect.lastBoundedUpdate());
        // The needed steps are worked out from single-precision values, so they are compared to
        // one part in a million.
        EXPECT_NEAR(static_cast<double>(effect.lastBoundedUpdate()->neededSteps), c.neededSteps, c.neededSteps * 1e-6);
        EXPECT_EQ(effect.lastBoundedUpdate()->presimulation, presimulation);
        EXPECT_GE(effect.timeAccumulator(), 0.0f);
        EXPECT_LT(effect.timeAccumulator(), step) << "the skipped time is gone";
        EXPECT_EQ(settledParticleCount(effect), fixture.liveParticles(latestWords(effect)));

        // The next frame runs as usual.
        const float before = effect.systemTime();
        // A usual frame after a capped one: at the fixed rate of 1000 it holds 33 steps, which is
        // below the cap of 40, so its time is simulated.
        update(effect, 1.0f / 30.0f);
        EXPECT_GT(effect.systemTime(), before);
        EXPECT_LT(effect.timeAccumulator(), c.fixedRate > 0 ? step : 1.0f);
    }
}

// The presimulation's steps as the CPU runtime counts them for an effect of the same description,
// to refuse what it refuses: its loader's cases.
TEST(EffectPresimulationSteps, AreCountedAsTheCpuRuntimeCountsThem)
{
    struct Case {
        float time;
        float rate;
        int32_t fixedRate;
        uint64_t steps;
    };
    // Stands for a count too large to express, so the result saturates here and does not wrap
    // around to a small number.
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    const float infinity = std::numeric_limits<float>::infinity();
    // 1 s at 4 a second counts 3 steps and leaves 0.25 s to the first update. At a fixed rate of
    // 30 that rest takes 7.5 steps, counted as 8. A time or rate that is not finite, or a rate of
    // 0 or less, counts none.
    const Case cases[] = {
        {0.0f, 60.0f, -1, 0},
        {1.0f, 4.0f, -1, 3},
        {600.0f, 60.0f, -1, 35999},
        {601.0f, 60.0f, -1, 36059},
        {1e30f, 60.0f, -1, huge},
        {1e3f, 1e6f, -1, 1000000000},
        {1e30f, 1e-30f, -1, 0},
        {1.0f, infinity, -1, 0},
        {infinity, 60.0f, -1, 0},
        {std::nanf(""), 60.0f, -1, 0},
        {1.0f, 0.0f, -1, 0},
        {1.0f, -4.0f, -1, 0},
        // At a fixed rate the first update simulates what the presimulation leaves, in steps of
        // that rate; a rate that never steps adds none.
        {1.0f, 4.0f, 30, 3 + 8},
        {1.0f, 0.5f, 30, 30},
        {782560.0f, 1e-38f, 30, 23476800},
        {1.0f, 0.0f, 30, 0},
        {1.0f, 4.0f, 0, 3},
        {3e22f, 7.0f, 1000000000, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " s at " << c.rate << ", fixed rate " << c.fixedRate);
        EffectDesc desc;
        desc.presimTime = c.time;
        desc.presimRate = c.rate;
        desc.fixedUpdateRate = c.fixedRate;
        const uint64_t steps = EffectInst::presimulationSteps(desc);
        // Large counts come from single-precision times and rates, so they are compared to one
        // part in a million. The saturated value and the smaller counts must match exactly.
        if (c.steps > 1000000 && c.steps != huge) {
            EXPECT_NEAR(static_cast<double>(steps), static_cast<double>(c.steps), static_cast<double>(c.steps) * 1e-6);
        } else {
            EXPECT_EQ(steps, c.steps);
        }
    }
}

// A deferred presimulation run in parts leaves what the presimulation at once leaves: the same
// time, carried rest, particles (a fixed seed) and skipped steps. Updates wait for it.
TEST_F(EffectSteppingTest, ADeferredPresimulationRunInPartsLeavesWhatOneAtOnceLeaves)
{
    struct Case {
        float time;
        float rate;
        int32_t fixedRate;
        uint32_t bound;
    };
    // 2 s at 30 runs 60 steps in single precision, 0.5 s at 10 four; 40 s at a million a second
    // runs the bound's steps.
    const Case cases[] = {{2.0f, 30.0f, -1, 36000}, {0.5f, 10.0f, 30, 36000}, {40.0f, 1e6f, -1, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " s at " << c.rate);
        FixtureEffect plan = fixedRate(c.fixedRate);
        plan.presimTime = c.time;
        plan.presimRate = c.rate;
        plan.hasFixedSeed = true;
        plan.fixedSeed = 77;
        // Jitter draws random numbers, so the two images agree only if both ways use them in the
        // same order.
        plan.emitters[0].jitter = 1.0f;
        plan.emitters[0].speed = 0.5f;
        const EffectFixture fixture(plan);
        EffectInst atOnce(makeModel(fixture.source()));
        atOnce.setMaxStepsPerUpdate(c.bound);
        atOnce.restart(glm::vec3(1.0f, 2.0f, 0.0f), Testing::Identity, glm::vec3(0.0f));
        EXPECT_EQ(atOnce.presimulationStepsLeft(), 0u);

        EffectInst deferred(makeModel(fixture.source()));
        deferred.setMaxStepsPerUpdate(c.bound);
        deferred.restart(glm::vec3(1.0f, 2.0f, 0.0f), Testing::Identity, glm::vec3(0.0f),
                         EffectInst::Presimulation::Deferred);
        // The cap counts here too: 40 s at a million a second leaves 25 steps to run and not 40
        // million.
        const uint32_t steps = deferred.presimulationStepsLeft();
        EXPECT_EQ(static_cast<long>(steps), stepsOf(atOnce, 1.0f / c.rate));
        EXPECT_EQ(deferred.systemTime(), 0.0f);
        // This frame's time is lost and not saved up: at the end both accumulators are equal.
        update(deferred, 0.25f);
        EXPECT_EQ(deferred.systemTime(), 0.0f) << "an update waits for the presimulation";
        int parts = 0;
        // The second condition ends the loop if the number of steps left does not fall, so such a
        // failure does not hang the test.
        while (deferred.presimulationStepsLeft() > 0 && parts < 1000) {
            deferred.presimulate(7);
            ++parts;
        }
        // Rounded up: 60 steps take 9 parts of 7, 25 take 4 and 4 take 1. The last part may be
        // shorter.
        EXPECT_EQ(parts, static_cast<int>((steps + 6) / 7));
        EXPECT_EQ(deferred.systemTime(), atOnce.systemTime());
        EXPECT_EQ(deferred.timeAccumulator(), atOnce.timeAccumulator());
        EXPECT_EQ(deferred.velocity(), atOnce.velocity());
        // The whole image is compared, global rows included, so equal counts with differing
        // positions would still fail.
        EXPECT_EQ(latestWords(deferred), latestWords(atOnce));
        EXPECT_EQ(settledParticleCount(deferred), settledParticleCount(atOnce));
        ASSERT_EQ(deferred.lastBoundedUpdate().has_value(), atOnce.lastBoundedUpdate().has_value());
        if (atOnce.lastBoundedUpdate()) {
            EXPECT_EQ(deferred.lastBoundedUpdate()->neededSteps, atOnce.lastBoundedUpdate()->neededSteps);
            EXPECT_TRUE(deferred.lastBoundedUpdate()->presimulation);
        }
        // Then both run alike.
        update(deferred, 0.1f);
        update(atOnce, 0.1f);
        EXPECT_EQ(deferred.systemTime(), atOnce.systemTime());
        EXPECT_EQ(latestWords(deferred), latestWords(atOnce));
    }
}

// Reaching the cap exactly is not exceeding it. A cap of 10 is taken by the presimulation's 9
// steps and then, counted anew, by the frame's 10.
TEST_F(EffectSteppingTest, UpdatesWithinTheBoundSkipNothing)
{
    // Exactly as many steps as the bound allows, and a presimulation within it.
    FixtureEffect plan = fixedRate(30);
    plan.presimTime = 1.0f;
    plan.presimRate = 10.0f;
    const EffectFixture fixture(plan);
    EffectInst effect(makeModel(fixture.source()));
    effect.setMaxStepsPerUpdate(10);
    effect.restart(glm::vec3(0.0f), Testing::Identity, NoPosition);
    // The presimulation carries a hair below 0.1 s: three steps of this rate.
    update(effect, 7.5f / 30.0f);
    EXPECT_FALSE(effect.lastBoundedUpdate());
    EXPECT_NEAR(effect.systemTime(), 0.9f + 10.0f / 30.0f, 1e-5f);

    // A frame time that is not a number is no time; a bound of 0 is one step.
    update(effect, std::nanf(""));
    EXPECT_NEAR(effect.systemTime(), 0.9f + 10.0f / 30.0f, 1e-5f);
    EXPECT_FALSE(std::isnan(effect.timeAccumulator()));
    effect.setMaxStepsPerUpdate(0);
    // With a cap of 0 the effect would stand still for ever, so the setter raises it to 1.
    EXPECT_EQ(effect.maxStepsPerUpdate(), 1u);
}

// These rates give an infinite step. The time still gathers, 0.5 + 0.75 = 1.25, but never reaches
// a whole step, so nothing is simulated.
TEST_F(EffectSteppingTest, RatesWithoutAStepNeverStep)
{
    for (const int32_t rate : {0, -2, -1000}) {
        SCOPED_TRACE(rate);
        const EffectFixture fixture(fixedRate(rate));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        update(*effect, 0.5f);
        update(*effect, 0.75f);
        EXPECT_EQ(effect->systemTime(), 0.0f);
        EXPECT_EQ(effect->timeAccumulator(), 1.25f);
    }
}

// The effect moves 7 units in 7/60 s, while a step is 2/60 s. Three steps fit and 1/60 s is
// carried. Each step places the effect in proportion, so a fast effect leaves an even trail and
// not a clump at the end.
TEST_F(EffectSteppingTest, FixedStepsSpreadTheMotionOverTheFrame)
{
    FixtureEffect plan = fixedRate(30);
    plan.emitters[0].capacity = 16;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 7.0f / 60.0f, glm::vec3(7, 0, 0), Testing::Identity);

    // Each step bears one particle where the effect is at that step: 2/7, 4/7 and 6/7 of the way.
    const std::vector<uint32_t> words = latestWords(*effect);
    EXPECT_EQ(fixture.liveParticles(words), 3u);
    const float expected[] = {2.0f, 4.0f, 6.0f};
    // The particles have no speed of their own in this plan, so each still lies where it was born,
    // and its slot gives the order of birth.
    for (uint32_t slot = 0; slot < 3; ++slot) {
        const Particle p = fixture.particle(words, 0, slot);
        EXPECT_TRUE(p.alive());
        EXPECT_NEAR(p.position.x, expected[slot], 1e-5f) << slot;
    }
    EXPECT_NEAR(effect->timeAccumulator(), 1.0f / 60.0f, 1e-6f);
    // Position, velocity and travelled distance cover the whole frame, although the steps reach
    // only 6/7 of it.
    EXPECT_EQ(effect->position(), glm::vec3(7, 0, 0));
    EXPECT_NEAR(effect->velocity().x, 60.0f, 1e-3f) << "7 units in 7/60 s";
    EXPECT_FLOAT_EQ(effect->traveledDistance(), 7.0f);
}

// With a variable step the frame is the step, and nothing is carried. Moving by (3, 4) in 0.5 s is
// a distance of 5 and a velocity of (6, 8).
TEST_F(EffectSteppingTest, AVariableStepMeasuresTheMotion)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.5f, glm::vec3(3, 4, 0), Testing::Identity);
    EXPECT_EQ(effect->velocity(), glm::vec3(6, 8, 0));
    EXPECT_EQ(effect->traveledDistance(), 5.0f);
    EXPECT_EQ(effect->position(), glm::vec3(3, 4, 0));
    EXPECT_EQ(effect->timeAccumulator(), 0.0f);

    // The step's values reach the root emitter's state record.
    const std::vector<uint32_t> words = latestWords(*effect);
    const auto state = static_cast<size_t>(fixture.desc().emitters[0].stateOffset);
    EXPECT_EQ(asFloat(words[state]), 6.0f);
    EXPECT_EQ(asFloat(words[state + 1]), 8.0f);
    EXPECT_EQ(asFloat(words[state + 3]), 5.0f) << "traveled";
    EXPECT_EQ(asFloat(words[state + 4]), 0.5f) << "time";
    EXPECT_EQ(fixture.particle(words, 0, 0).position, glm::vec3(3, 4, 0)) << "born where the effect is";

    // A frame without a position means that the effect stood still: the velocity drops to 0 at
    // once, and distance and position stay.
    update(*effect, 0.25f);
    EXPECT_EQ(effect->velocity(), glm::vec3(0.0f)) << "no position reported";
    EXPECT_EQ(effect->traveledDistance(), 5.0f);
    EXPECT_EQ(effect->position(), glm::vec3(3, 4, 0));
}

// Every frame runs a variable step, as on the CPU runtime: a short one as any other, and one of no
// time (also for a time that is not a finite number of at least 0) applies the queued property
// changes, takes the move without a velocity from it, and leaves the clocks.
TEST_F(EffectSteppingTest, EveryFrameRunsAVariableStep)
{
    struct Case {
        float dt;
        float time;
        float velocityX;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // One unit in 0.00005 s is a velocity of 20000. For the last case 1 / 1e-40 exceeds the range
    // of a float and becomes infinite, so the velocity is 0, and the time is too small to change
    // 0.016.
    const Case cases[] = {
        {0.00005f, 0.01605f, 20000.0f},
        {0.0f, 0.016f, 0.0f},
        {-0.0f, 0.016f, 0.0f},
        {-0.25f, 0.016f, 0.0f},
        {std::nanf(""), 0.016f, 0.0f},
        {infinity, 0.016f, 0.0f},
        {-infinity, 0.016f, 0.0f},
        {1e-40f, 0.016f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a frame of " << c.dt << " s");
        const EffectFixture fixture{FixtureEffect{}};
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const auto state = static_cast<size_t>(fixture.desc().emitters[0].stateOffset);
        // An ordinary frame first, so that the clock has a value the next frame could spoil.
        update(*effect, 0.016f);
        effect->setProperty("Speed", 4.0f);
        update(*effect, c.dt, glm::vec3(1, 0, 0), Testing::Identity);
        EXPECT_FLOAT_EQ(effect->systemTime(), c.time);
        EXPECT_EQ(asFloat(effect->globalState()[state + 5]), 4.0f) << "the property change is applied";
        EXPECT_EQ(effect->position(), glm::vec3(1, 0, 0));
        EXPECT_NEAR(effect->velocity().x, c.velocityX, 0.01f) << "1e-40 s: a velocity that is not finite is none";
        EXPECT_EQ(effect->velocity().y, 0.0f);
        // The distance counts even when no time passes, since the effect did move.
        EXPECT_EQ(effect->traveledDistance(), 1.0f);
        // The step reached the emitter's record: its velocity and distance.
        const std::vector<uint32_t> words = latestWords(*effect);
        EXPECT_NEAR(asFloat(words[state]), c.velocityX, 0.01f);
        EXPECT_EQ(asFloat(words[state + 3]), 1.0f) << "traveled";
        EXPECT_FLOAT_EQ(asFloat(words[state + 4]), c.time) << "time";
    }
}

// A change is spread over the frame's fixed steps, as the position is, but ends on the requested
// value although the last step stops short of the frame's end.
TEST_F(EffectSteppingTest, PropertyChangesSpreadOverFixedStepsAndLandOnTheTarget)
{
    FixtureEffect plan = fixedRate(30);
    plan.emitters[0].extraProperties = {{"Spin", 4, {0, 0, 0, 1}}, {"Tint", 3, {0, 0, 0, 0}}};
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    const auto state = static_cast<size_t>(fixture.desc().emitters[0].stateOffset);
    const float half = std::sqrt(0.5f);
    // A quarter turn about z as a quaternion: the sine and cosine of 45 degrees are both the
    // square root of 0.5.
    effect->setProperty("Spin", std::array<float, 4>{0, 0, half, half});
    effect->setProperty("Tint", glm::vec3(1, 2, 3));
    effect->setProperty("Speed", 3.0f);
    update(*effect, 0.1f);
    // The record's properties from word 5 on: Speed, then the four of Spin, then the three of
    // Tint.
    const std::vector<float> expected = {3, 0, 0, half, half, 1, 2, 3};
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(asFloat(effect->globalState()[state + 5 + k]), expected[k], 1e-6f) << k;
    }
    // Two steps of 1/30 s, at 1/3 and 2/3 of the frame: the speed is 1 in the first, in which the
    // first particle is born, and 2 in the second, in which it moves 2/30.
    const Particle first = fixture.particle(latestWords(*effect), 0, 0);
    EXPECT_NEAR(first.position.x, 2.0f / 30.0f, 1e-5f);
}

// The probe word shows the order. Emitter e copies the age of the next emitter's first particle,
// so it sees this step's age only if that emitter was updated before it.
TEST_F(EffectSteppingTest, EmittersUpdateFromTheLastToTheFirst)
{
    FixtureEffect plan;
    plan.emitters.assign(3, FixtureEmitter{});
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int frame = 0; frame < 5; ++frame) {
        update(*effect, 0.1f);
    }
    // Each emitter's pass read slot 0 of the next emitter as that emitter had just written it.
    const std::vector<uint32_t> words = latestWords(*effect);
    for (size_t e = 0; e < 2; ++e) {
        const Particle particle = fixture.particle(words, e, 0);
        const Particle next = fixture.particle(words, e + 1, 0);
        // Born in the first of five frames at age 0, the particle is 0.4 s old after the fifth. In
        // the opposite order the probe would be a step behind and hold 0.3.
        EXPECT_FLOAT_EQ(next.age, 0.4f);
        EXPECT_EQ(particle.probe, next.age) << e;
    }
}

// Three counts have to agree: the records read back, the GPU's query, and the activity image
// summed by chunk.
TEST_F(EffectSteppingTest, CountsAreTheLiveRecordsInRequestOrder)
{
    FixtureEffect plan;
    plan.emitters.assign(2, FixtureEmitter{});
    plan.emitters[0].capacity = 200;
    plan.emitters[0].rate = 100.0f;
    // Particles of the first emitter die after half a second, so slots become free and are used
    // again. The count must follow the living and not the births, which are 120 by then.
    plan.emitters[0].lifetime = 0.5f;
    plan.emitters[1].capacity = 50;
    plan.emitters[1].rate = 20.0f;
    plan.chunkSlots = 16;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int frame = 0; frame < 12; ++frame) {
        update(*effect, 0.1f);
    }
    const std::vector<uint32_t> words = latestWords(*effect);
    const uint32_t live = fixture.liveParticles(words);
    EXPECT_EQ(fixture.liveParticles(words, 0), 50u) << "100 a second living half a second";
    EXPECT_EQ(fixture.liveParticles(words, 1), 24u);
    EXPECT_EQ(settledParticleCount(*effect), live);

    // The activity image counts the live particles of every chunk of 16 slots.
    const EffectDesc& desc = fixture.desc();
    const std::vector<uint32_t> activity = Testing::readActivityCounts(effect->latestActivityImage(),
                                                                       static_cast<uint32_t>(desc.activityImageWidth),
                                                                       static_cast<uint32_t>(desc.activityImageHeight));
    // Builds the expected activity image from the records: one texel for each 16 slots, emitter
    // after emitter.
    std::vector<uint32_t> expected(activity.size(), 0);
    uint32_t base = 0;
    for (size_t e = 0; e < 2; ++e) {
        for (uint32_t slot = 0; slot < static_cast<uint32_t>(desc.emitters[e].capacity); ++slot) {
            expected[base + slot / 16] += fixture.particle(words, e, slot).alive() ? 1 : 0;
        }
        // Chunks are not shared between emitters, so the count is rounded up. 200 slots take 13
        // chunks, and the second emitter starts at texel 13 and takes 4 for its 50.
        base += (static_cast<uint32_t>(desc.emitters[e].capacity) + 15) / 16;
    }
    EXPECT_EQ(activity, expected);

    // Paused, the effect keeps its count, and time stands still.
    effect->pause();
    const float time = effect->systemTime();
    update(*effect, 0.1f);
    EXPECT_EQ(effect->particleCount(), live);
    EXPECT_EQ(effect->systemTime(), time);
    effect->resume();
}

// Pausing the generators stops births while living particles go on. The births missed meanwhile
// are not made up for: after resuming there are 6 particles and not 9.
TEST_F(EffectSteppingTest, PausedGeneratorsBearNoParticles)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 3u);
    effect->pauseGenerators();
    EXPECT_TRUE(effect->generatorsPaused());
    update(*effect, 0.1f);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 3u);
    effect->resumeGenerators();
    update(*effect, 0.1f);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 6u);
}

} // namespace EffectSteppingTests

// ---- Emitter instances ----

namespace EmitterInstTests {

using Testing::asFloat;
using Testing::Identity;
using Testing::patternWord;

// Uses a fixed word pattern in place of moving particles. Each word can be computed from emitter,
// slot and position in the record, so a misplaced copy is noticed at once.
class EmitterInstTest : public Testing::EffectTest {
protected:
    // Emitter 0: 100 slots of 4 words in rows 10-13 of a 100-word-wide image, capacity 80. Emitter 1:
    // rows 14-19, which hold 150 slots, capacity 200.
    static EffectDesc twoEmitters()
    {
        EffectDesc desc = Testing::patternDesc();
        desc.particleDataWidth = 100;
        desc.particleDataHeight = 20;
        // A reference into the vector, which push_back may move, so it is not used after the
        // second emitter has been added.
        EffectDesc::Emitter& first = desc.emitters[0];
        first.firstDataRow = 10;
        first.capacity = 80;
        // Two properties share the name Size but differ in size, for the lookup test. Together the
        // three take 1 + 3 + 2 = 6 words.
        first.properties = {{"Size", 1, {1, 0, 0, 0}}, {"Tint", 3, {0, 0, 0, 0}}, {"Size", 2, {0, 0, 0, 0}}};
        EffectDesc::Emitter second = first;
        second.firstDataRow = 14;
        second.capacity = 200;
        // The first record starts at word 4 and has 6 words, so the second begins at 10.
        second.stateOffset = 10;
        second.properties = {};
        desc.emitters.push_back(second);
        return desc;
    }

    static std::unique_ptr<EffectInst> start(const EffectDesc& desc)
    {
        const std::shared_ptr<EffectModel> model = makeModel(
            EffectSource::fromText(Testing::effectSourceText(desc, {}, Testing::patternBody(desc))));
        if (!model) {
            // An assertion of GoogleTest returns without a value, which a function with a result
            // cannot do. An exception ends the test instead.
            throw std::runtime_error("no model");
        }
        auto effect = std::make_unique<EffectInst>(model);
        effect->restart(glm::vec3(1, 2, 3), Identity, glm::vec3(0.0f));
        return effect;
    }
};

// One emitter has more slots in its rows than particles, the other more particles than slots, so
// each of the two lower bounds decides once.
TEST_F(EmitterInstTest, BuffersHoldTheLargerOfSlotsAndCapacity)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    EXPECT_EQ(effect->emitter(0).bufferSize(), 1600u) << "100 slots of 16 bytes";
    EXPECT_EQ(effect->emitter(0).rowCount(), 4u);
    EXPECT_EQ(effect->emitter(1).bufferSize(), 3200u) << "200 records of 16 bytes, more than 150 slots";
    EXPECT_EQ(effect->emitter(1).rowCount(), 6u);
}

// Draws the pattern once and checks the image region by region, so a copy that is a row too long
// or starts too early overwrites something that is checked.
TEST_F(EmitterInstTest, EachEmitterDrawsItsCapacityAndCopiesExactlyItsRows)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    update(*effect, 0.1f);
    const std::vector<uint32_t> words = latestWords(*effect);
    // Takes a row and a word within it; the image is 100 words wide.
    const auto word = [&words](uint32_t row, uint32_t index) { return words[row * 100 + index]; };

    // The global rows: position, the state word, zeros.
    EXPECT_EQ(asFloat(word(0, 0)), 1.0f);
    EXPECT_EQ(asFloat(word(0, 2)), 3.0f);
    // 2 is the state word's value for a living effect.
    EXPECT_EQ(word(0, 3), 2u);
    EXPECT_EQ(asFloat(word(0, 4)), 1.0f) << "Size";
    for (uint32_t row = 1; row < 10; ++row) {
        EXPECT_EQ(word(row, 0), 0u) << row;
    }
    // Rows 10-13: emitter 0's records, slot k at word 4k; rows 14-19: emitter 1's.
    for (uint32_t slot = 0; slot < 80; ++slot) {
        for (uint32_t w = 0; w < 4; ++w) {
            ASSERT_EQ(asFloat(words[1000 + slot * 4 + w]), patternWord(0, slot, w)) << slot << " " << w;
        }
    }
    // The second emitter draws 200 records but its rows have room for 150. Those beyond must not
    // spill past its last row.
    for (uint32_t slot = 0; slot < 150; ++slot) {
        for (uint32_t w = 0; w < 4; ++w) {
            ASSERT_EQ(asFloat(words[1400 + slot * 4 + w]), patternWord(1, slot, w)) << slot << " " << w;
        }
    }
    // The feedback buffers hold the records the copies put into the rows.
    const std::vector<uint32_t> buffer = gl::testing::readBufferWords(effect->emitterFeedbackBuffer(0), 400);
    // 80 records of 4 words are 320 words. The buffer holds 400, and the words after the capacity
    // are written by no particle.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 320, words.begin() + 1000));
    // Every point of a pass lands in the one activity texel: the counts are the capacities.
    EXPECT_EQ(settledParticleCount(*effect), 280u);
}

// Offsets count words from the first property: Size at 0, Tint at 1, the second Size at 4. The
// later entry hides the earlier one, so a lookup gives offset 4 and two components.
TEST_F(EmitterInstTest, PropertiesAreFoundByNameTheLaterOfTwoWins)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    const EffectInst::EmitterInst& emitter = effect->emitter(0);
    ASSERT_TRUE(emitter.findProperty("Tint"));
    EXPECT_EQ(emitter.findProperty("Tint")->offset, 1u);
    EXPECT_EQ(emitter.findProperty("Tint")->count, 3u);
    ASSERT_TRUE(emitter.findProperty("Size"));
    EXPECT_EQ(emitter.findProperty("Size")->offset, 4u);
    EXPECT_EQ(emitter.findProperty("Size")->count, 2u);
    // Names are compared with their case, and an emitter without properties finds nothing.
    EXPECT_FALSE(emitter.findProperty("size"));
    EXPECT_FALSE(effect->emitter(1).findProperty("Tint"));
}

// The emitter is released on its own while the effect still holds it. The effect's destructor
// comes to it again later, so the name has to be 0 by then.
TEST_F(EmitterInstTest, ReleaseDeletesItsObjectsOnce)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    EffectInst::EmitterInst& emitter = effect->emitter(1);
    const uint32_t buffer = emitter.feedbackBuffer();
    EXPECT_TRUE(glIsBuffer(buffer));
    emitter.releaseGL();
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_EQ(emitter.feedbackBuffer(), 0u);
    emitter.releaseGL();
}

} // namespace EmitterInstTests

} // namespace
} // namespace GPU33
