/*
 * Checks the rendering context against real GL: its values before and after init, the camera
 * uniform block, the turbulence texture and the release of its objects. Uploads are detected by
 * overwriting the uniform buffer with a pattern and looking whether it survives the next camera
 * call. The block's layout is checked twice, by reading its words back and by a shader that writes
 * them to float targets. Other tests raise a GL error beforehand to see which calls clear it, or
 * record the calls that reach the render state changer.
 */
#include "gpu33/v1.0/runtime/renderer/context.h"

#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"

#include "context_fixture.h"
#include "hashed_glsl.h"
#include "recording_changer.h"

#include "gl/helpers/material.h"
#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/log_capture.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace GPU33 {
namespace {

using gl::testing::glInteger;

// The seven values of setCamera.
struct Camera {
    glm::vec3 pos{0.0f};
    glm::vec3 dir{0.0f};
    glm::vec3 up{0.0f};
    glm::vec3 right{0.0f};
    glm::mat4 viewProj{0.0f};
    uint32_t windowSizeX = 0;
    uint32_t windowSizeY = 0;

    // Passes the window size even when only a vector differs, because setCamera takes all seven
    // values at once and decides by itself whether to upload.
    void setOn(Context& context) const { context.setCamera(pos, dir, up, right, viewProj, windowSizeX, windowSizeY); }
};

// Gives every component its own value, so that a swapped or shifted field shows up in a
// comparison.
Camera distinctCamera()
{
    Camera camera;
    camera.pos = {1, 2, 3};
    camera.dir = {4, 5, 6};
    camera.up = {7, 8, 9};
    camera.right = {10, 11, 12};
    for (int i = 0; i < 16; ++i) {
        // The first index of a glm matrix is the column, so the values rise in memory order: i =
        // 14 puts 114 into column 3, row 2.
        camera.viewProj[i / 4][i % 4] = 100.0f + static_cast<float>(i);
    }
    camera.windowSizeX = 640;
    camera.windowSizeY = 480;
    return camera;
}

class ContextTest : public gl::testing::GlTest {
protected:
    // Fills the context's uniform buffer with a byte pattern no upload writes.
    static void poison(Context& context)
    {
        const std::vector<uint8_t> bytes(sizeof(ContextBlock), 0xAB);
        glBindBuffer(GL_UNIFORM_BUFFER, Testing::contextBufferOf(context));
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(ContextBlock), bytes.data());
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    static bool poisoned(Context& context)
    {
        // 32 words are the 128 bytes of the block. A single word that differs makes this false, so
        // true means that nothing was written since poison().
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
    // The value 2 is neither of the two named APIs and must give an empty header.
    for (const Case& c : {Case{Context::OpenGL33Core, "#version 330 core"},
                          Case{Context::OpenGLES30, "#version 300 es"}, Case{static_cast<Context::Api>(2), ""}}) {
        SCOPED_TRACE(c.api);
        Context context;
        // The result of init is dropped because the header and the API have to be set whether or
        // not it succeeds, for example for OpenGL ES on a desktop context.
        EXPECT_EQ(context.versionHeader(), "");
        (void)context.init(c.api, false);
        EXPECT_EQ(context.versionHeader(), c.header);
        EXPECT_EQ(context.api(), c.api);
    }
}

TEST_F(ContextTest, ValuesBeforeAndAfterInit)
{
    Context context;
    EXPECT_EQ(context.vertexArray(), 0u);
    EXPECT_EQ(context.colorMultiplier(), 1.0f);
    EXPECT_FALSE(context.premultipliedAlpha());
    EXPECT_EQ(context.contextBlockBinding(), 0u);
    EXPECT_EQ(context.turbulenceTextureSize(), 64u);
    // The simulation reads the view direction before any camera is set: along +z, as the CPU
    // runtime's instance before its first geometry build.
    EXPECT_EQ(context.contextBlock().cameraDir, glm::vec3(0.0f, 0.0f, 1.0f));
    context.setColorMultiplier(0.25f);
    EXPECT_EQ(context.colorMultiplier(), 0.25f);
    // init returns an optional error text, so a false result means success.
    ASSERT_FALSE(context.init(Context::OpenGL33Core, true));
    EXPECT_TRUE(context.premultipliedAlpha());
    EXPECT_NE(context.vertexArray(), 0u);
    EXPECT_TRUE(glIsTexture(Testing::turbulenceTextureOf(context)));
    const GLuint buffer = Testing::contextBufferOf(context);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
    // Four rows of a vec3 and a scalar take 64 bytes and the 4x4 matrix takes another 64.
    EXPECT_EQ(size, 128);
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_USAGE, &size);
    EXPECT_EQ(size, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

TEST_F(ContextTest, MakesAndOwnsAChangerOnlyWithoutOne)
{
    {
        Context context;
        EXPECT_NE(dynamic_cast<GLRenderStateChanger*>(context.renderStateChanger()), nullptr);
    }
    bool destroyed = false;
    {
        Testing::RecordingChanger changer(&destroyed);
        {
            Context context(&changer);
            EXPECT_EQ(context.renderStateChanger(), &changer);
        }
        // The context has ended here while the changer is still in scope, so a set flag would mean
        // that the context deleted a changer it was only lent.
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST_F(ContextTest, SetCameraUploadsOnlyWhatChanged)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const Camera zeros;
    // The first call after init uploads, even with all values zero.
    poison(context);
    zeros.setOn(context);
    EXPECT_FALSE(poisoned(context));
    poison(context);
    zeros.setOn(context);
    EXPECT_TRUE(poisoned(context)) << "the same values uploaded again";

    // Any one value that changes uploads the whole block.
    Camera camera = zeros;
    // The buffer still holds the pattern from the skipped upload above, so no new poison() is
    // needed before this call.
    camera.windowSizeY = 1;
    camera.setOn(context);
    EXPECT_FALSE(poisoned(context));
    poison(context);
    // The bits differ from those of +0.0f but the values compare equal, so this fails if the
    // comparison is done on bytes instead of floats.
    camera.viewProj[3][2] = -0.0f; // equal to 0 as a float
    camera.setOn(context);
    EXPECT_TRUE(poisoned(context));
    // The pattern is still in place because the call before uploaded nothing, which makes this
    // upload visible.
    camera.viewProj[3][2] = 2.0f;
    camera.setOn(context);
    EXPECT_FALSE(poisoned(context));
}

TEST_F(ContextTest, ANaNUploadsEveryTime)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    Camera camera = distinctCamera();
    // NaN is unequal even to itself, so a comparison by value finds a change at each call although
    // the camera stays the same.
    camera.right.y = std::numeric_limits<float>::quiet_NaN();
    for (int call = 0; call < 3; ++call) {
        poison(context);
        camera.setOn(context);
        EXPECT_FALSE(poisoned(context)) << call;
    }
}

TEST_F(ContextTest, TheBlockHoldsEachValueAtItsOffset)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const Camera camera = distinctCamera();
    camera.setOn(context);
    const std::vector<uint32_t> words = gl::testing::readBufferWords(Testing::contextBufferOf(context), 32);
    auto floatAt = [&](size_t offset) {
        float value = 0;
        // Offsets are in bytes and the buffer was read as words, so offset 64 is words[16].
        // Copying the bits avoids reading an integer through a float pointer.
        std::memcpy(&value, &words[offset / 4], sizeof value);
        return value;
    };
    auto expectVec3 = [&](size_t offset, const glm::vec3& v) {
        EXPECT_EQ(floatAt(offset), v.x) << offset;
        EXPECT_EQ(floatAt(offset + 4), v.y) << offset;
        EXPECT_EQ(floatAt(offset + 8), v.z) << offset;
    };
    expectVec3(0, camera.pos);
    EXPECT_EQ(words[3], 0u);
    expectVec3(16, camera.up);
    // In std140 a vec3 is aligned to 16 bytes but fills only 12, and a scalar after it takes the
    // remaining four. The up vector at 16 thus leaves byte 28, word 7, for the window width.
    EXPECT_EQ(words[7], 640u);
    expectVec3(32, camera.dir);
    EXPECT_EQ(words[11], 480u);
    expectVec3(48, camera.right);
    EXPECT_EQ(words[15], 0u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(floatAt(64 + 4 * static_cast<size_t>(i)), 100.0f + static_cast<float>(i)) << i;
    }
}

TEST_F(ContextTest, ARenderProgramReadsTheCameraFromTheBlock)
{
    // The vertex shader packs the block into six flat vectors, which reach the fragment unblended.
    // Each vec3 is joined by a scalar, not always its neighbour in the block, and the first and
    // last columns stand for the matrix.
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
    // 32-bit float targets keep values such as 640 and 115 exact, where a normalized format would
    // clamp them to 1.
    const std::vector<gl::postprocess::FBO::ColorFormat> formats(6, {GL_RGBA, GL_RGBA32F});
    gl::postprocess::FBO target(1, 1, formats, GL_NEAREST, GL_FLOAT, false);
    target.bind();
    // With these factors the source replaces the target even if blending is still enabled.
    glBlendFunc(GL_ONE, GL_ZERO);
    // The buffer has to be at its binding point before the draw, and the material is given the
    // same index to connect its block to it.
    context.bindContextBlock();
    const glm::mat4 model(1.0f);
    material.bind(0, context.contextBlockBinding(), glm::value_ptr(model), 1.0f);
    glBindVertexArray(context.vertexArray());
    // A core profile draws only with a vertex array bound, even though this shader has no
    // attributes. One point at the origin covers the single pixel of the target.
    glDrawArrays(GL_POINTS, 0, 1);
    glBindVertexArray(0);
    material.unbind();
    material.material().unbind();

    // Follows the packing in the vertex shader, not the order of the block: the width sits beside
    // the position and the height beside the up vector.
    const glm::vec4 expected[6] = {
        glm::vec4(camera.pos, 640.0f), glm::vec4(camera.up, 480.0f), glm::vec4(camera.dir, 0.0f),
        glm::vec4(camera.right, 0.0f), camera.viewProj[0],           camera.viewProj[3]};
    for (int i = 0; i < 6; ++i) {
        const std::vector<float> pixel = gl::testing::readPixelsRGBA32F(target.framebuffer(), 1, 1, i);
        EXPECT_EQ(glm::vec4(pixel[0], pixel[1], pixel[2], pixel[3]), expected[i]) << "attachment " << i;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(ContextTest, InitAndAnUploadClearPendingErrorsFirst)
{
    Context context;
    // 0xFFFF is no capability, so this leaves GL_INVALID_ENUM pending for the next reader of
    // errors.
    glEnable(0xFFFF);
    EXPECT_NO_THROW(EXPECT_FALSE(context.init(Context::OpenGL33Core, false)));
    Camera camera = distinctCamera();
    glEnable(0xFFFF);
    EXPECT_NO_THROW(camera.setOn(context));
    // Without an upload setCamera reads no error: someone else's stays theirs.
    glEnable(0xFFFF);
    EXPECT_NO_THROW(camera.setOn(context));
    // The camera equals the one just uploaded, so the error is still pending. Reading it here also
    // clears it for whatever runs next.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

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

TEST_F(ContextTest, TheChangerSeesEveryTextureBindAndDraw)
{
    Testing::RecordingChanger changer;
    Context context(&changer);
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    // Keeps what init recorded before the list is cleared, so that the single texture bind below
    // can be compared on its own.
    const std::vector<std::string> calls = changer.calls;
    changer.calls.clear();
    const uint32_t texture = Testing::turbulenceTextureOf(context);
    const std::string bindTurbulence = "beforeBindTexture 1 " + std::to_string(texture);
    // The fixture queries and unbinds the texture with direct GL calls, which do not pass through
    // the changer and so are missing from this list.
    EXPECT_EQ(changer.calls, (std::vector<std::string>{"setActiveTexture 0", bindTurbulence, "setActiveTexture 4"}));

    // Building: the result texture, the octave texture, 64 noise draws, the result again, then 0.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), bindTurbulence);
    EXPECT_EQ(calls[calls.size() - 2], bindTurbulence);
    EXPECT_EQ(calls.back(), "beforeBindTexture 1 0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "beforeDraw"), 64);
    const std::string bindOctaves = calls[1];
    // One bind while the octave texture is made and one for each of the 64 noise draws give 65.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), bindOctaves), 65);
}

TEST_F(ContextTest, ReleaseGLTwiceIsHarmless)
{
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
    const GLuint vertexArray = context.vertexArray();
    // A vertex array exists as an object once it has been bound.
    glBindVertexArray(vertexArray);
    glBindVertexArray(0);
    ASSERT_TRUE(glIsVertexArray(vertexArray));
    const GLuint texture = Testing::turbulenceTextureOf(context);
    const GLuint buffer = Testing::contextBufferOf(context);
    // Finding the buffer's name left it bound to point 0, so it is taken off before the release.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    context.releaseGL();
    EXPECT_EQ(context.vertexArray(), 0u);
    EXPECT_FALSE(glIsVertexArray(vertexArray));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_NO_THROW(context.releaseGL());
}

TEST_F(ContextTest, NoGLErrorLeavesTheDestructor)
{
    // Capturing starts before the context exists and outlasts it, so messages from its destructor
    // are included.
    const gl::testing::LogCapture log;
    GLuint texture = 0;
    {
        Context context;
        ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
        texture = Testing::turbulenceTextureOf(context);
        // The error is pending when the scope ends: the destructor has to log it without throwing
        // and still delete the texture.
        glEnable(0xFFFF);
    }
    EXPECT_NE(log.text().find("GPU33::Context"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("GL_INVALID_ENUM"), std::string::npos) << log.text();
    EXPECT_FALSE(glIsTexture(texture));
}

} // namespace
} // namespace GPU33
