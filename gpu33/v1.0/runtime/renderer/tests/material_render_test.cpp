/*
 * Checks MaterialRender against a live GL context. A test builds a program with init, calls bind,
 * then applies blend modes or sets uniforms, and ends the pass with unbind. Results are read back
 * in two ways: from GL itself (state and uniforms of the linked program) and from the call log of
 * the recording changer that the fixture shares with the material. The log catches what a state
 * query cannot, such as the order of calls or a call that sets a value already in place. Names
 * marked with @ in the shader sources are looked up through hashedName.
 */
#include "gpu33/v1.0/runtime/renderer/material_render.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "hashed_glsl.h"
#include "recording_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>

namespace GPU33 {
namespace {

using gl::testing::glInteger;

// A render stage that reads every uniform of the render pass.
const char* const RenderVertex = R"(#version 330 core
layout (std140) uniform @ContextBlock
{
    vec3 uniCameraPos;
};
uniform sampler2D @uniParticlesDataImage;
uniform uint @uniUpdateProcessDelay;
uniform mat4 @uniModelMatrix;
uniform float @uniSystemTime;
out vec4 tint;
void main()
{
    tint = texelFetch(@uniParticlesDataImage, ivec2(0), 0) + vec4(uniCameraPos, float(@uniUpdateProcessDelay))
           + @uniSystemTime;
    gl_Position = @uniModelMatrix * vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

// Every sampler and the multiplier feed the output colour. A linker may drop a uniform that
// nothing reads, and its location would then be -1. The array length 3 matches the default
// textureCount of init below.
const char* const RenderFragment = R"(#version 330 core
uniform sampler2D @uniTextures[3];
uniform float @uniColorMultiplier;
in vec4 tint;
out vec4 color;
void main()
{
    color = tint * @uniColorMultiplier + texture(@uniTextures[0], vec2(0.5)) + texture(@uniTextures[1], vec2(0.5)) +
            texture(@uniTextures[2], vec2(0.5));
}
)";

// A render stage that reads no camera and has no colour multiplier.
const char* const BareVertex = R"(#version 330 core
void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

// Has no @ names, so tests hand it to MaterialRender::init as it stands, without hashedGlsl.
const char* const BareFragment = R"(#version 330 core
out vec4 color;
void main()
{
    color = vec4(1.0);
}
)";

// Equal to its own transpose, so it cannot show a row and column mix-up. The bind test uses an
// asymmetric matrix for that.
const float IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The uniform helpers ask GL for the value in the linked program, not the material for what it
// believes it has sent, which is how tests tell an upload from a skipped one.
class MaterialRenderTest : public gl::testing::GlTest {
protected:
    // Puts back GL's initial values by hand, because a test that stops at a failed ASSERT never
    // reaches its own unbind. The base class teardown comes last.
    void TearDown() override
    {
        glUseProgram(0);
        glDisable(GL_BLEND);
        glDisable(GL_PROGRAM_POINT_SIZE);
        glCullFace(GL_BACK);
        glActiveTexture(GL_TEXTURE0);
        GlTest::TearDown();
    }

    // ASSERT needs a function returning void and leaves only this helper, so after a failed build
    // the test itself runs on with the failure recorded.
    void init(MaterialRender& material, Context::Api api, bool premultiplied, uint32_t textureCount = 3)
    {
        const gl::helpers::ErrorResult built = material.init(api, premultiplied, Testing::hashedGlsl(RenderVertex),
                                                             Testing::hashedGlsl(RenderFragment), textureCount);
        ASSERT_FALSE(built.failed) << built.message;
    }

    GLint uniformInt(MaterialRender& material, const std::string& name)
    {
        // Starts at -1, which is no texture unit: a query that writes nothing cannot pass for unit
        // 0.
        GLint value = -1;
        glGetUniformiv(material.material().program(), material.material().uniformLocation(name.c_str()), &value);
        return value;
    }

    GLuint uniformUInt(MaterialRender& material, const std::string& name)
    {
        GLuint value = 0;
        glGetUniformuiv(material.material().program(), material.material().uniformLocation(name.c_str()), &value);
        return value;
    }

    float uniformFloat(MaterialRender& material, const std::string& name)
    {
        float value = 0;
        glGetUniformfv(material.material().program(), material.material().uniformLocation(name.c_str()), &value);
        return value;
    }

    float colorMultiplier(MaterialRender& material) { return uniformFloat(material, hashedName("uniColorMultiplier")); }

    Testing::RecordingChanger changer;
};

TEST_F(MaterialRenderTest, BindSetsUnitsUniformsAndState)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    GLuint data = 0;
    glGenTextures(1, &data);
    // Culling mode and depth test start out opposite to what bind should leave, so the checks
    // below see a real change.
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    // Column-major: scale 2, 3, 4 on the diagonal and translation 5, 6, 7 in the last column. A
    // transposed upload would move the translation and fail the comparison.
    const float model[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    // The 2 is the uniform buffer binding point for the camera block, checked below through
    // GL_UNIFORM_BLOCK_BINDING.
    material.bind(data, 2, model, 0.5f);

    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.material().program()));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    // The changer's setCullFace 0 shows as GL_FRONT_AND_BACK and setCullFace 1 as GL_BACK. It is
    // the mode that is compared here, not the GL_CULL_FACE switch.
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    // Texture i on unit i, the particle data image on unit 3.
    const std::string textures = hashedName("uniTextures");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uniformInt(material, textures + "[" + std::to_string(i) + "]"), i);
    }
    EXPECT_EQ(uniformInt(material, hashedName("uniParticlesDataImage")), 3);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(data));
    GLint binding = -1;
    const GLuint block = glGetUniformBlockIndex(material.material().program(), hashedName("ContextBlock").c_str());
    glGetActiveUniformBlockiv(material.material().program(), block, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 2);
    std::array<float, 16> matrix{};
    glGetUniformfv(material.material().program(),
                   material.material().uniformLocation(hashedName("uniModelMatrix").c_str()), matrix.data());
    EXPECT_TRUE(std::equal(matrix.begin(), matrix.end(), model));
    // The order matters too: the four state changes come first, then the unit is selected before
    // the texture is announced and bound on it.
    EXPECT_EQ(changer.calls,
              (std::vector<std::string>{"setDepthTest 0", "setCullFace 0", "setProgramPointSize 1", "setBlend 1",
                                        "setActiveTexture 3", "beforeBindTexture 0 " + std::to_string(data)}));

    // Emptied so that the next comparison holds the calls of unbind alone.
    changer.calls.clear();
    material.unbind();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    // The depth test was on before bind and stays off after unbind, and the program stays current
    // as well. Code that draws next has to set both for itself.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.material().program()));
    EXPECT_EQ(changer.calls, (std::vector<std::string>{"setBlend 0", "setCullFace 1", "setProgramPointSize 0"}));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &data);
}

TEST_F(MaterialRenderTest, WithoutTexturesTheDataImageTakesUnitZero)
{
    MaterialRender material(&changer);
    // The data image takes the unit after the last texture, so its unit equals textureCount: 3 in
    // the test above, 0 here, although the shader still declares three samplers.
    init(material, Context::OpenGL33Core, false, 0);
    material.bind(0, 0, IdentityMatrix, 1.0f);
    EXPECT_EQ(uniformInt(material, hashedName("uniParticlesDataImage")), 0);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // The sampler array is left as the linker made it.
    EXPECT_EQ(uniformInt(material, hashedName("uniTextures") + "[1]"), 0);
    material.unbind();
}

TEST_F(MaterialRenderTest, OnEsProgramPointSizeIsLeftAlone)
{
    MaterialRender material(&changer);
    // Only the api argument says ES. OpenGL ES has no GL_PROGRAM_POINT_SIZE switch, since
    // gl_PointSize applies there without one, so the material must not touch it.
    init(material, Context::OpenGLES30, false);
    // Both starting states are tried, because a write of the value already set would go unnoticed
    // with one of them.
    for (bool enabled : {false, true}) {
        enabled ? glEnable(GL_PROGRAM_POINT_SIZE) : glDisable(GL_PROGRAM_POINT_SIZE);
        material.bind(0, 0, IdentityMatrix, 1.0f);
        EXPECT_EQ(glIsEnabled(GL_PROGRAM_POINT_SIZE), enabled ? GL_TRUE : GL_FALSE);
        material.unbind();
        EXPECT_EQ(glIsEnabled(GL_PROGRAM_POINT_SIZE), enabled ? GL_TRUE : GL_FALSE);
    }
    for (const std::string& call : changer.calls) {
        EXPECT_EQ(call.find("setProgramPointSize"), std::string::npos) << call;
    }
}

TEST_F(MaterialRenderTest, BlendFunctionPerRun)
{
    struct Case {
        bool premultiplied;
        void (MaterialRender::*apply)();
        GLenum source;
        GLenum destination;
    };
    // Premultiplied colour changes the source factor of normal and add from GL_SRC_ALPHA to
    // GL_ONE, as alpha is already in the colour. Multiply uses the same factors either way.
    const Case cases[] = {
        {false, &MaterialRender::applyBlendNormal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {false, &MaterialRender::applyBlendAdd, GL_SRC_ALPHA, GL_ONE},
        {false, &MaterialRender::applyBlendMultiply, GL_ZERO, GL_SRC_COLOR},
        {true, &MaterialRender::applyBlendNormal, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {true, &MaterialRender::applyBlendAdd, GL_ONE, GL_ONE},
        {true, &MaterialRender::applyBlendMultiply, GL_ZERO, GL_SRC_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.premultiplied << " " << c.source << " " << c.destination);
        MaterialRender material(&changer);
        init(material, Context::OpenGL33Core, c.premultiplied);
        material.bind(0, 0, IdentityMatrix, 1.0f);
        // A factor pair that no case expects, so a blend function left over from the previous case
        // cannot satisfy the checks.
        glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_COLOR);
        (material.*c.apply)();
        EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source));
        EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination));
        material.unbind();
    }
}

TEST_F(MaterialRenderTest, TheColourMultiplierFollowsTheRuns)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, 0.5f);
    // Uniforms are 0 after linking. bind only takes note of the 0.5, and the first applyBlend call
    // writes it.
    EXPECT_EQ(colorMultiplier(material), 0.0f) << "bind uploads nothing";
    material.applyBlendAdd();
    EXPECT_EQ(colorMultiplier(material), 0.5f);
    material.applyBlendMultiply();
    // Multiply runs send -1 in place of the value given to bind, so going back to add has to write
    // 0.5 again.
    EXPECT_EQ(colorMultiplier(material), -1.0f);
    material.applyBlendAdd();
    EXPECT_EQ(colorMultiplier(material), 0.5f);

    // Runs of one value write the uniform once: a value set behind the material's back stays.
    const GLint location = material.material().uniformLocation(hashedName("uniColorMultiplier").c_str());
    // Goes to the material's program because bind left it current. The last value the material
    // wrote was 0.5, and normal wants 0.5 too, so neither call below writes and the 9 survives the
    // change from add to normal.
    glUniform1f(location, 9.0f);
    material.applyBlendNormal();
    material.applyBlendNormal();
    EXPECT_EQ(colorMultiplier(material), 9.0f);
    // 0.75 differs from the 0.5 last written, so the next applyBlendNormal uploads it over the 9.
    material.bind(0, 0, IdentityMatrix, 0.75f);
    material.applyBlendNormal();
    EXPECT_EQ(colorMultiplier(material), 0.75f);
    material.unbind();
}

TEST_F(MaterialRenderTest, MinusOneHundredFirstIsNotUploaded)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, -100.0f);
    material.applyBlendNormal();
    // The uniform still has its value from linking, 0. As the first multiplier of a fresh
    // material, -100 is treated as nothing to write.
    EXPECT_EQ(colorMultiplier(material), 0.0f);
    material.unbind();
}

TEST_F(MaterialRenderTest, UpdateProcessDelay)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, 1.0f);
    // Called between bind and unbind, while the material's program is the current one.
    material.setUpdateProcessDelay(17);
    EXPECT_EQ(uniformUInt(material, hashedName("uniUpdateProcessDelay")), 17u);
    material.unbind();
}

TEST_F(MaterialRenderTest, SystemTime)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, 1.0f);
    material.setSystemTime(2.5f);
    EXPECT_EQ(uniformFloat(material, hashedName("uniSystemTime")), 2.5f);
    material.unbind();
}

TEST_F(MaterialRenderTest, AProgramWithoutCameraOrMultiplierStillBlends)
{
    // Without "ContextBlock" there is no block to bind (binding index -1 would be an error), and
    // without "uniColorMultiplier" nothing is written.
    MaterialRender material(&changer);
    ASSERT_FALSE(material.init(Context::OpenGL33Core, false, BareVertex, BareFragment, 0).failed);
    EXPECT_NO_THROW(material.bind(0, 0, IdentityMatrix, 0.5f));
    EXPECT_NO_THROW(material.applyBlendAdd());
    EXPECT_NO_THROW(material.applyBlendMultiply());
    EXPECT_NO_THROW(material.setUpdateProcessDelay(3));
    EXPECT_NO_THROW(material.setSystemTime(3.0f));
    // The multiply call came last, and its destination factor is in place although there was no
    // multiplier uniform to write.
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_SRC_COLOR);
    material.unbind();
}

TEST_F(MaterialRenderTest, ReleaseGLDropsTheProgram)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    // Kept beforehand, since program() gives 0 once the material has been released.
    const GLuint program = material.material().program();
    material.releaseGL();
    EXPECT_EQ(material.material().program(), 0u);
    // GL keeps a deleted program alive for as long as it is current, so this also shows that it is
    // no longer in use.
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(MaterialRenderTest, AttribLocation)
{
    MaterialRender material(&changer);
    // corner feeds gl_Position and so stays an active attribute. The linker picks its location,
    // hence the check for 0 or more and not for a fixed number.
    const char* vertex = "#version 330 core\nin vec4 corner;\nvoid main() { gl_Position = corner; }\n";
    ASSERT_FALSE(material.init(Context::OpenGL33Core, false, vertex, BareFragment, 0).failed);
    EXPECT_GE(material.attribLocation("corner"), 0);
    EXPECT_EQ(material.attribLocation("nothing"), -1);
}

} // namespace
} // namespace GPU33
