/*
 * Builds real GL programs from small GLSL texts and compares what Material reports with what GL
 * itself answers about stages, varyings, error texts, bound state and deleted names. The texts
 * Vertex, Fragment and Geometry compile and link together, so a test provokes a failure by
 * swapping in one bad text or varying name. The log helpers read the driver's own words, which
 * lets the tests compare whole messages without fixing any driver's wording. Tests build their own
 * Material, so no program is carried from one to another.
 */
#include "gl/helpers/material.h"

#include "gl/helpers/gl_check.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/log_capture.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using gl::helpers::Material;
using gl::testing::glInteger;

// Both outputs come from gl_VertexID alone, so a draw needs no vertex buffer. Vertex 2 gives word
// 7 and value 1.0.
const std::string Vertex = R"(#version 330 core
flat out uint word;
out float value;
void main()
{
    word = uint(gl_VertexID) * 3u + 1u;
    value = float(gl_VertexID) * 0.5;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// The uniform is declared but never read, so the linker can drop it; the test of uniform locations
// depends on that.
const std::string Fragment = R"(#version 330 core
uniform float unused;
out vec4 color;
void main()
{
    color = vec4(1.0);
}
)";

// Passes one point through. Of the three texts only this one contains max_vertices, which the link
// error test searches for.
const std::string Geometry = R"(#version 330 core
layout(points) in;
layout(points, max_vertices = 1) out;
void main()
{
    gl_Position = gl_in[0].gl_Position;
    EmitVertex();
    EndPrimitive();
}
)";

// The driver's info log of a shader or program without its last character, as the material
// reports it.
std::string shaderLog(GLuint shader)
{
    std::vector<char> log(1024);
    GLsizei length = 0;
    // The length GL writes leaves out the terminator, so it counts only the log's own characters.
    glGetShaderInfoLog(shader, 1024, &length, log.data());
    // An empty log has length 0, and without the check the -1 would turn into a huge unsigned
    // size.
    return std::string(log.data(), length > 0 ? length - 1 : 0);
}

std::string programLog(GLuint program)
{
    std::vector<char> log(1024);
    GLsizei length = 0;
    glGetProgramInfoLog(program, 1024, &length, log.data());
    return std::string(log.data(), length > 0 ? length - 1 : 0);
}

GLint programValue(GLuint program, GLenum value)
{
    // GL leaves the result alone when it rejects a query, so -1 stays and matches no expected
    // value.
    GLint result = -1;
    glGetProgramiv(program, value, &result);
    return result;
}

class MaterialTest : public gl::testing::GlTest {};

TEST_F(MaterialTest, BuildsVertexAndFragmentStages)
{
    Material material;
    EXPECT_EQ(material.program(), 0u);
    // The empty geometry text asks for no geometry stage, and the empty list for no captured
    // varyings.
    const gl::helpers::ErrorResult result = material.build(Vertex, "", Fragment, {});
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.message, "");
    EXPECT_NE(material.program(), 0u);
    EXPECT_NE(material.vertexShader(), 0u);
    EXPECT_EQ(material.geometryShader(), 0u);
    EXPECT_NE(material.fragmentShader(), 0u);
    // The count also shows that the shaders stay attached after linking.
    EXPECT_EQ(programValue(material.program(), GL_ATTACHED_SHADERS), 2);
    EXPECT_EQ(programValue(material.program(), GL_TRANSFORM_FEEDBACK_VARYINGS), 0);
}

TEST_F(MaterialTest, BuildsAGeometryStageForAText)
{
    Material material;
    EXPECT_FALSE(material.build(Vertex, Geometry, Fragment, {}).failed);
    EXPECT_NE(material.geometryShader(), 0u);
    EXPECT_EQ(programValue(material.program(), GL_ATTACHED_SHADERS), 3);
}

TEST_F(MaterialTest, CapturesVaryingsInterleavedInListOrder)
{
    Material material;
    // The list reverses the order in which the shader declares its outputs, so a capture in
    // declaration order would fail here.
    ASSERT_FALSE(material.build(Vertex, "", Fragment, {"value", "word"}).failed);
    EXPECT_EQ(programValue(material.program(), GL_TRANSFORM_FEEDBACK_VARYINGS), 2);
    EXPECT_EQ(programValue(material.program(), GL_TRANSFORM_FEEDBACK_BUFFER_MODE), GL_INTERLEAVED_ATTRIBS);
    char name[32] = {};
    GLsizei size = 0;
    GLenum type = 0;
    glGetTransformFeedbackVarying(material.program(), 1, sizeof name, nullptr, &size, &type, name);
    EXPECT_STREQ(name, "word");

    // Only the captured values matter, so the points need not be rasterized.
    material.setRasterizerDiscard(true);
    // Five vertices of 8 bytes each: a 4-byte float and a 4-byte unsigned integer.
    const GLuint buffer = gl::testing::makeCaptureBuffer(5 * 8);
    const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
    GLuint vertexArray = 0;
    // A core context refuses to draw without a bound vertex array, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    // The capture mode has to match the mode of the draw call below, or GL rejects the draw.
    material.bindTransformFeedback(feedback, GL_POINTS);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.program()));
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), static_cast<GLint>(feedback));
    glDrawArrays(GL_POINTS, 0, 5);
    material.unbindTransformFeedback();
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    glBindVertexArray(0);

    // (value, word) per vertex.
    const std::vector<uint32_t> words = gl::testing::readBufferWords(buffer, 10);
    for (uint32_t v = 0; v < 5; ++v) {
        float value = 0;
        // The buffer was read as raw 32-bit words. Copying the bytes keeps the float's bits, where
        // a cast would convert the integer's value.
        std::memcpy(&value, &words[2 * v], sizeof value);
        // Multiples of one half are exact in a float, so plain equality holds. For v = 3, words[6]
        // holds 1.5 and words[7] holds 10.
        EXPECT_EQ(value, 0.5f * static_cast<float>(v));
        EXPECT_EQ(words[2 * v + 1], v * 3 + 1);
    }
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);
}

TEST_F(MaterialTest, AVertexErrorLeavesTheFragmentStageUntouched)
{
    // The missing semicolon after vec4(1.0) is a syntax error, so the stage already fails to
    // compile.
    const std::string broken = "#version 330 core\nvoid main() { gl_Position = vec4(1.0) }\n";
    Material material;
    const gl::helpers::ErrorResult result = material.build(broken, "", Fragment, {});
    ASSERT_TRUE(result.failed);
    // The material keeps the failed shader, so its log can still be read after build has returned.
    const std::string log = shaderLog(material.vertexShader());
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(result.message, "Error while compiling vertex shader:\n" + log + "\n\n" + broken);
    // The program is created even though the vertex stage fails, while the zero below shows that
    // build stopped before making a fragment shader.
    EXPECT_NE(material.program(), 0u);
    EXPECT_EQ(material.fragmentShader(), 0u);
}

TEST_F(MaterialTest, GeometryAndFragmentErrorsNameTheirStage)
{
    // Calling an undeclared function is a compile error in either kind of stage, so one text
    // serves both cases.
    const std::string broken = "#version 330 core\nvoid main() { undefined(); }\n";
    struct Case {
        std::string geometry;
        std::string fragment;
        const char* kind;
    };
    // Each case breaks one stage and keeps the others valid or absent, so the message can only
    // come from the stage in kind.
    for (const Case& c : {Case{broken, Fragment, "geometry"}, Case{"", broken, "fragment"}}) {
        SCOPED_TRACE(c.kind);
        Material material;
        const gl::helpers::ErrorResult result = material.build(Vertex, c.geometry, c.fragment, {});
        ASSERT_TRUE(result.failed);
        const GLuint shader = c.geometry.empty() ? material.fragmentShader() : material.geometryShader();
        EXPECT_EQ(result.message,
                  std::string("Error while compiling ") + c.kind + " shader:\n" + shaderLog(shader) + "\n\n" + broken);
    }
}

TEST_F(MaterialTest, ALinkErrorNamesBothStagesButNotTheGeometry)
{
    // A fragment stage without main compiles but does not link.
    const std::string fragment = "#version 330 core\nout vec4 color;\nvoid paint() { color = vec4(1.0); }\n";
    Material material;
    const gl::helpers::ErrorResult result = material.build(Vertex, Geometry, fragment, {});
    ASSERT_TRUE(result.failed);
    // Both logs come from the same program object, which the material keeps after the failed link.
    EXPECT_EQ(result.message, "Error while linking shader program:\n" + programLog(material.program())
                                  + "\n\nVertex shader : \n" + Vertex + "\n\nFragment shader : \n" + fragment);
    EXPECT_EQ(result.message.find("max_vertices"), std::string::npos);
}

TEST_F(MaterialTest, AnUnknownVaryingFailsTheLink)
{
    Material material;
    // Varying names are resolved when the program links, so both stages compile and the failure
    // appears only then.
    const gl::helpers::ErrorResult result = material.build(Vertex, "", Fragment, {"nowhere"});
    ASSERT_TRUE(result.failed);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The driver's words after it are left open.
    EXPECT_EQ(result.message.rfind("Error while linking shader program:\n", 0), 0u) << result.message;
}

TEST_F(MaterialTest, BindTurnsRasterizerDiscardOnOnlyWhenSet)
{
    Material material;
    ASSERT_FALSE(material.build(Vertex, "", Fragment, {}).failed);
    // Runs without discard first, so the off state is checked before anything has turned it on.
    for (bool discard : {false, true}) {
        material.setRasterizerDiscard(discard);
        material.bind();
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.program()));
        EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), discard ? GL_TRUE : GL_FALSE);
        // Discard belongs to the context, not to the program. If unbind left it on, later draws
        // with other programs would produce no pixels.
        material.unbind();
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
        EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), GL_FALSE);
    }
}

TEST_F(MaterialTest, UniformLocationOfARemovedUniformIsMinusOne)
{
    Material material;
    ASSERT_FALSE(material.build(Vertex, "", Fragment, {}).failed);
    // The first name is declared but dropped by the linker, the second appears in no shader; GL
    // answers -1 for both.
    EXPECT_EQ(material.uniformLocation("unused"), -1);
    EXPECT_EQ(material.uniformLocation("nothing"), -1);
}

TEST_F(MaterialTest, ReleaseTwiceDeletesOnce)
{
    Material material;
    ASSERT_FALSE(material.build(Vertex, Geometry, Fragment, {}).failed);
    // The names are copied first because release sets the material's own to zero.
    const GLuint program = material.program();
    const GLuint shaders[] = {material.vertexShader(), material.geometryShader(), material.fragmentShader()};
    material.release();
    EXPECT_EQ(material.program(), 0u);
    EXPECT_EQ(material.vertexShader(), 0u);
    EXPECT_EQ(material.geometryShader(), 0u);
    EXPECT_EQ(material.fragmentShader(), 0u);
    EXPECT_FALSE(glIsProgram(program));
    // GL keeps a deleted shader alive while it is attached to a program, so this also shows that
    // no attachment is left.
    for (GLuint shader : shaders) {
        EXPECT_FALSE(glIsShader(shader));
    }
    EXPECT_NO_THROW(material.release());
}

TEST_F(MaterialTest, TheDestructorLogsAGLErrorAndStillDeletesTheRest)
{
    // Declared outside the inner scope so that it is still capturing when the material's
    // destructor runs.
    const gl::testing::LogCapture log;
    GLuint vertexShader = 0;
    {
        Material material;
        ASSERT_FALSE(material.build(Vertex, "", Fragment, {}).failed);
        vertexShader = material.vertexShader();
        // Deleted behind the material's back: deleting it again is an error.
        glDeleteProgram(material.program());
    }
    // The error has to be looked for in the log, since the destructor lets no exception out.
    EXPECT_NE(log.text().find("GL_INVALID_VALUE"), std::string::npos) << log.text();
    EXPECT_FALSE(glIsShader(vertexShader));
}

TEST_F(MaterialTest, AGLErrorWhileCreatingTheProgramThrows)
{
    // Leaves a GL error pending before build starts. Build reports it by throwing, unlike compile
    // and link errors, which come back in the result.
    glEnable(0xFFFF);
    Material material;
    EXPECT_THROW(material.build(Vertex, "", Fragment, {}), gl::helpers::GLCommandException);
}

} // namespace
