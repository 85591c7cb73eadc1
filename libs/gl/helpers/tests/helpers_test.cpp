// The GL helpers on a real context: errors and their checks, materials (shader programs) and the
// render target saved and restored around a scope.
//
// Sections and their suites:
//   1. GL errors and checks                    GlErrorText, GlCommandException, GlCheck, RunDroppingErrors
//   2. Materials                               MaterialTest
//   3. Saving and restoring the render target  SaveRestoreRenderTargetTest

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/helpers/save_restore_render_target.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/log_capture.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// ---- GL errors and checks ----

namespace GlCheckTests {

using gl::helpers::GLCommandException;

struct ErrorText {
    GLenum code;
    const char* text;
};

// Spelt as users have always seen them, "ignoredand" included.
const ErrorText ErrorTexts[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM. An unacceptable value is specified for an enumerated argument.The offending "
                      "command is ignoredand has no other side effect than to set the error flag."},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE. A numeric argument is out of range.The offending command is ignoredand has "
                       "no other side effect than to set the error flag."},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION. The specified operation is not allowed in the current state.The "
                           "offending command is ignoredand has no other side effect than to set the error flag."},
    {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW. An attempt has been made to perform an operation that would cause an "
                         "internal stack to underflow."},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY. There is not enough memory left to execute the command.The state of the GL "
                       "is undefined, except for the state of the error flags, after this error is recorded."},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION. The framebuffer object is not complete.The "
                                       "offending command is ignoredand has no other side effect than to set the "
                                       "error flag."},
};

// Looks in the test's own table, so that an altered text in glErrorText shows up as a difference.
// The result is empty for a code without an entry.
std::string textOf(GLenum code)
{
    for (const ErrorText& entry : ErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return {};
}

// The message of the GLCommandException that `check` throws, or "no throw".
std::string thrownBy(const std::function<void()>& check)
{
    // Only the GL exception is turned into text; another type passes through and fails the calling
    // test.
    try {
        check();
    } catch (const GLCommandException& e) {
        return e.what();
    }
    return "no throw";
}

std::string location(int line)
{
    return std::string(__FILE__) + " (" + std::to_string(line) + "): ";
}

TEST(GlErrorText, TheSevenErrors)
{
    for (const ErrorText& entry : ErrorTexts) {
        // The left side is a string_view, so this compares characters and not addresses.
        EXPECT_EQ(gl::helpers::glErrorText(entry.code), entry.text) << std::hex << entry.code;
    }
}

TEST(GlErrorText, NoTextForOtherCodes)
{
    // 0x507 is GL_CONTEXT_LOST.
    for (GLenum code : {GLenum(GL_NO_ERROR), GLenum(0x507), GLenum(0x4FF), GLenum(0x508), GLenum(0x1234)}) {
        // The empty text matters because the check throws exactly when the text is not empty.
        EXPECT_TRUE(gl::helpers::glErrorText(code).empty()) << std::hex << code;
    }
}

TEST(GlCommandException, CopiesItsMessage)
{
    const GLCommandException original("a (1): text");
    const GLCommandException copy = original;
    EXPECT_STREQ(copy.what(), "a (1): text");
    // Two C strings passed to EXPECT_NE are compared as pointers: equal text at different
    // addresses shows that the copy owns its message.
    EXPECT_NE(copy.what(), original.what());
}

class GlCheck : public gl::testing::GlTest {};

// Each error raised by a real call.
struct RaisedError {
    GLenum code;
    std::function<void()> raise;
};

GLint maxDebugGroupDepth()
{
    // The 0 remains if the query fails, and then the overflow entry would push nothing.
    GLint depth = 0;
    glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &depth);
    return depth;
}

const RaisedError RaisedErrors[] = {
    {GL_INVALID_ENUM, [] { glEnable(0xFFFF); }},
    {GL_INVALID_VALUE, [] { glViewport(0, 0, -1, 1); }},
    {GL_INVALID_OPERATION, [] { glBindVertexArray(0x7FFFFFFF); }},
    {GL_INVALID_FRAMEBUFFER_OPERATION,
     [] {
         GLuint framebuffer = 0;
         glGenFramebuffers(1, &framebuffer);
         // Binding the generated name is what creates the framebuffer object; with nothing
         // attached it is incomplete, and clearing it raises the error.
         glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
         glClear(GL_COLOR_BUFFER_BIT); // no attachment: incomplete
         // Unbinding and deleting are valid calls and leave the raised error in place for the
         // check.
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         glDeleteFramebuffers(1, &framebuffer);
     }},
    {GL_STACK_UNDERFLOW, [] { glPopDebugGroup(); }},
    {GL_STACK_OVERFLOW,
     [] {
         // The default group counts as one.
         const GLint depth = maxDebugGroupDepth();
         // Pushes once more than there is room for. With a limit of 64 the default group takes one
         // place, 63 pushes succeed and the 64th overflows.
         for (GLint i = 0; i < depth; ++i) {
             glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "group");
         }
         // Pops one group fewer than the loop above tried to push, since the last push failed. One
         // pop more would raise an underflow on top of the overflow.
         for (GLint i = 1; i < depth; ++i) {
             glPopDebugGroup();
         }
     }},
};

TEST_F(GlCheck, NoErrorPasses)
{
    EXPECT_NO_THROW(GL_CHECK());
    EXPECT_NO_THROW(gl::helpers::checkGLError("here: "));
}

TEST_F(GlCheck, ThrowsWithTheFileAndLineOfTheCheck)
{
    for (const RaisedError& error : RaisedErrors) {
        // Adds the error's text to a failure, which would otherwise not show the table entry it
        // came from.
        SCOPED_TRACE(textOf(error.code));
        error.raise();
        // Counts on the check standing on the very next line; a line put between them breaks the
        // expected message.
        const int line = __LINE__ + 1;
        const std::string message = thrownBy([] { GL_CHECK(); });
        EXPECT_EQ(message, location(line) + textOf(error.code));
        // Reading the flag resets it, so the next entry starts without an old error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GlCheck, ThrowsWithTheGivenLocation)
{
    glBindVertexArray(0x7FFFFFFF);
    // This form takes its location as plain text, so the file and line in it need not be those of
    // the call.
    EXPECT_EQ(thrownBy([] { gl::helpers::checkGLError("libs/gl/helpers/material.cpp (23): "); }),
              "libs/gl/helpers/material.cpp (23): " + textOf(GL_INVALID_OPERATION));
}

TEST_F(GlCheck, ReadsTheFirstErrorOnly)
{
    glEnable(0xFFFF);
    glViewport(0, 0, -1, 1);
    // The empty location leaves just the error text, and the error raised first is the one
    // expected.
    EXPECT_EQ(thrownBy([] { gl::helpers::checkGLError(""); }), textOf(GL_INVALID_ENUM));
    // Mesa keeps a single error flag; a driver that queues more reports the second one next.
    const GLenum next = glGetError();
    EXPECT_TRUE(next == GL_NO_ERROR || next == GL_INVALID_VALUE) << next;
}

TEST_F(GlCheck, ClearGLErrorsEmptiesTheQueue)
{
    glEnable(0xFFFF);
    glViewport(0, 0, -1, 1);
    // Has to read more than once where a driver queued both errors.
    gl::helpers::clearGLErrors();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NO_THROW(GL_CHECK());
}

TEST(RunDroppingErrors, LogsAndDropsWhatTheWorkThrows)
{
    // The capture has to exist before the work throws, or the line would be missed.
    const gl::testing::LogCapture log;
    // A hand-made exception stands for a failed check, which keeps this test free of a GL context.
    // Both the owner's name and the message must reach the log.
    gl::helpers::runDroppingErrors("Owner::~Owner", [] { throw GLCommandException("file (7): GL_INVALID_VALUE"); });
    EXPECT_NE(log.text().find("Owner::~Owner"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("file (7): GL_INVALID_VALUE"), std::string::npos) << log.text();

    bool ran = false;
    gl::helpers::runDroppingErrors("quiet", [&] { ran = true; });
    EXPECT_TRUE(ran);
    // The log still holds the lines of the first call, so the search is for the second owner's
    // name rather than for an empty log.
    EXPECT_EQ(log.text().find("quiet"), std::string::npos);
}

} // namespace GlCheckTests

// ---- Materials ----

namespace MaterialTests {

using gl::helpers::Material;
using gl::testing::glInteger;

// Computes its outputs from the vertex number alone, so drawing needs no vertex data. Vertex 4,
// for example, gives word 4 * 3 + 1 = 13 and value 2.0, which the capture test reads back.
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

// Declares a uniform that it never reads, so the linked program has no active uniform of that
// name. It reads neither output of the vertex stage, so those matter only to a capture.
const std::string Fragment = R"(#version 330 core
uniform float unused;
out vec4 color;
void main()
{
    color = vec4(1.0);
}
)";

// Passes one point through without forwarding word or value. Its text holds "max_vertices", which
// the link error test uses to tell whether this source got into a message.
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
    // The same size as the material's own buffer, so that a long log is cut at the same place and
    // the messages stay equal.
    std::vector<char> log(1024);
    GLsizei length = 0;
    glGetShaderInfoLog(shader, 1024, &length, log.data());
    // Drops the last character as the material does; the test on the length keeps an empty log
    // from giving a size of -1.
    return std::string(log.data(), length > 0 ? length - 1 : 0);
}

std::string programLog(GLuint program)
{
    std::vector<char> log(1024);
    GLsizei length = 0;
    glGetProgramInfoLog(program, 1024, &length, log.data());
    // The same cut as for a shader log, with the log taken from the program because link errors
    // are recorded there.
    return std::string(log.data(), length > 0 ? length - 1 : 0);
}

GLint programValue(GLuint program, GLenum value)
{
    // Starts at -1 so that a failed query is not mistaken for a real count of 0.
    GLint result = -1;
    glGetProgramiv(program, value, &result);
    return result;
}

class MaterialTest : public gl::testing::GlTest {};

TEST_F(MaterialTest, BuildsVertexAndFragmentStages)
{
    Material material;
    // The constructor makes no GL object; names appear only with build.
    EXPECT_EQ(material.program(), 0u);
    const gl::helpers::ErrorResult result = material.build(Vertex, "", Fragment, {});
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.message, "");
    EXPECT_NE(material.program(), 0u);
    EXPECT_NE(material.vertexShader(), 0u);
    // An empty geometry text skips that stage, so no shader is created and two are attached below.
    EXPECT_EQ(material.geometryShader(), 0u);
    EXPECT_NE(material.fragmentShader(), 0u);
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
    // The list names value before word, the reverse of their order in the shader, so the capture
    // layout can only come from the list.
    ASSERT_FALSE(material.build(Vertex, "", Fragment, {"value", "word"}).failed);
    EXPECT_EQ(programValue(material.program(), GL_TRANSFORM_FEEDBACK_VARYINGS), 2);
    EXPECT_EQ(programValue(material.program(), GL_TRANSFORM_FEEDBACK_BUFFER_MODE), GL_INTERLEAVED_ATTRIBS);
    char name[32] = {};
    GLsizei size = 0;
    GLenum type = 0;
    // Index 1 is the second captured varying, which is word by list order.
    glGetTransformFeedbackVarying(material.program(), 1, sizeof name, nullptr, &size, &type, name);
    EXPECT_STREQ(name, "word");

    // Set before binding, because bind reads the flag. The draw is only there to fill the buffer.
    material.setRasterizerDiscard(true);
    // Five vertices of 8 bytes, a 4-byte float and a 4-byte unsigned integer: 40 bytes.
    const GLuint buffer = gl::testing::makeCaptureBuffer(5 * 8);
    const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
    GLuint vertexArray = 0;
    // A core context draws only with a vertex array object bound, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    // The capture mode has to agree with the primitive type of the draw below; both are points.
    material.bindTransformFeedback(feedback, GL_POINTS);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.program()));
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), static_cast<GLint>(feedback));
    glDrawArrays(GL_POINTS, 0, 5);
    // Ends the capture before the buffer is read back.
    material.unbindTransformFeedback();
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    glBindVertexArray(0);

    // (value, word) per vertex.
    const std::vector<uint32_t> words = gl::testing::readBufferWords(buffer, 10);
    for (uint32_t v = 0; v < 5; ++v) {
        float value = 0;
        // The buffer is read as whole words, so the float's bits are copied over instead of
        // converting the number.
        std::memcpy(&value, &words[2 * v], sizeof value);
        // Exact comparison works because halves of small integers have an exact float form. For v
        // = 3, words[6] holds 1.5 and words[7] holds 10.
        EXPECT_EQ(value, 0.5f * static_cast<float>(v));
        EXPECT_EQ(words[2 * v + 1], v * 3 + 1);
    }
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);
}

TEST_F(MaterialTest, AVertexErrorLeavesTheFragmentStageUntouched)
{
    // The semicolon after vec4(1.0) is left out, so the compiler rejects the source.
    const std::string broken = "#version 330 core\nvoid main() { gl_Position = vec4(1.0) }\n";
    Material material;
    const gl::helpers::ErrorResult result = material.build(broken, "", Fragment, {});
    ASSERT_TRUE(result.failed);
    // The failed shader stays in the material, which lets the test fetch the driver's log itself
    // and needs no fixed wording for it.
    const std::string log = shaderLog(material.vertexShader());
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(result.message, "Error while compiling vertex shader:\n" + log + "\n\n" + broken);
    // The program is created before the first stage is compiled, so it exists although the build
    // failed.
    EXPECT_NE(material.program(), 0u);
    // The build returned at the vertex stage and never created this shader.
    EXPECT_EQ(material.fragmentShader(), 0u);
}

TEST_F(MaterialTest, GeometryAndFragmentErrorsNameTheirStage)
{
    // Calls a function that is declared nowhere, an error in either stage.
    const std::string broken = "#version 330 core\nvoid main() { undefined(); }\n";
    struct Case {
        std::string geometry;
        std::string fragment;
        const char* kind;
    };
    // The first case fails at the geometry stage before the valid fragment source is reached. The
    // second has an empty geometry text, so that stage is skipped and the fragment stage fails.
    for (const Case& c : {Case{broken, Fragment, "geometry"}, Case{"", broken, "fragment"}}) {
        SCOPED_TRACE(c.kind);
        Material material;
        const gl::helpers::ErrorResult result = material.build(Vertex, c.geometry, c.fragment, {});
        ASSERT_TRUE(result.failed);
        // Picks the shader that failed, as its log is part of the expected message.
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
    // A valid geometry source is passed on purpose: without it, its absence from the message would
    // prove nothing.
    const gl::helpers::ErrorResult result = material.build(Vertex, Geometry, fragment, {});
    ASSERT_TRUE(result.failed);
    EXPECT_EQ(result.message, "Error while linking shader program:\n" + programLog(material.program())
                                  + "\n\nVertex shader : \n" + Vertex + "\n\nFragment shader : \n" + fragment);
    // Among the three sources only the geometry text contains this word.
    EXPECT_EQ(result.message.find("max_vertices"), std::string::npos);
}

TEST_F(MaterialTest, AnUnknownVaryingFailsTheLink)
{
    Material material;
    // All stages compile and naming the varying raises no GL error; the missing output is noticed
    // when the program links.
    const gl::helpers::ErrorResult result = material.build(Vertex, "", Fragment, {"nowhere"});
    ASSERT_TRUE(result.failed);
    // rfind with position 0 tests for a prefix, as the driver's log behind it differs between
    // drivers.
    EXPECT_EQ(result.message.rfind("Error while linking shader program:\n", 0), 0u) << result.message;
}

TEST_F(MaterialTest, BindTurnsRasterizerDiscardOnOnlyWhenSet)
{
    Material material;
    ASSERT_FALSE(material.build(Vertex, "", Fragment, {}).failed);
    // One material goes through both settings, so the second round also shows that the flag can be
    // changed between an unbind and the next bind.
    for (bool discard : {false, true}) {
        material.setRasterizerDiscard(discard);
        material.bind();
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.program()));
        EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), discard ? GL_TRUE : GL_FALSE);
        material.unbind();
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
        // Must be off after both rounds: discard is state of the context, not of the program, and
        // would swallow later draws.
        EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), GL_FALSE);
    }
}

TEST_F(MaterialTest, UniformLocationOfARemovedUniformIsMinusOne)
{
    Material material;
    ASSERT_FALSE(material.build(Vertex, "", Fragment, {}).failed);
    // The first name is declared in the fragment source but not used, the second is not declared
    // at all; both give -1 and neither raises an error.
    EXPECT_EQ(material.uniformLocation("unused"), -1);
    EXPECT_EQ(material.uniformLocation("nothing"), -1);
}

TEST_F(MaterialTest, ReleaseTwiceDeletesOnce)
{
    Material material;
    ASSERT_FALSE(material.build(Vertex, Geometry, Fragment, {}).failed);
    // The names are copied because release sets the members to 0, and the checks below ask OpenGL
    // about the old ones.
    const GLuint program = material.program();
    const GLuint shaders[] = {material.vertexShader(), material.geometryShader(), material.fragmentShader()};
    material.release();
    EXPECT_EQ(material.program(), 0u);
    EXPECT_EQ(material.vertexShader(), 0u);
    EXPECT_EQ(material.geometryShader(), 0u);
    EXPECT_EQ(material.fragmentShader(), 0u);
    EXPECT_FALSE(glIsProgram(program));
    for (GLuint shader : shaders) {
        // A shader still attached to a program would only be marked for deletion and still count
        // as a shader. It is gone here because release deletes the program first.
        EXPECT_FALSE(glIsShader(shader));
    }
    // With all names at 0 the second call makes no GL call and so has nothing to check.
    EXPECT_NO_THROW(material.release());
}

TEST_F(MaterialTest, TheDestructorLogsAGLErrorAndStillDeletesTheRest)
{
    const gl::testing::LogCapture log;
    // Declared outside the block so that the name can be checked after the material is destroyed.
    GLuint vertexShader = 0;
    {
        Material material;
        ASSERT_FALSE(material.build(Vertex, "", Fragment, {}).failed);
        vertexShader = material.vertexShader();
        // Deleted behind the material's back: deleting it again is an error.
        glDeleteProgram(material.program());
    }
    // The material deletes a program name that no longer exists, which raises this error inside
    // the destructor, where it is logged.
    EXPECT_NE(log.text().find("GL_INVALID_VALUE"), std::string::npos) << log.text();
    // The error ended the first release right after the program. The program's name was already 0,
    // so the destructor's second round went on to the shaders.
    EXPECT_FALSE(glIsShader(vertexShader));
}

TEST_F(MaterialTest, AGLErrorWhileCreatingTheProgramThrows)
{
    // Leaves an error waiting before the build. The check after glCreateProgram is the first to
    // read the flag, so it throws for this older error.
    glEnable(0xFFFF);
    Material material;
    EXPECT_THROW(material.build(Vertex, "", Fragment, {}), gl::helpers::GLCommandException);
}

} // namespace MaterialTests

// ---- Saving and restoring the render target ----

namespace SaveRestoreRenderTargetTests {

using gl::helpers::SaveRestoreRenderTarget;
using gl::testing::glInteger;

// Gives each test two framebuffers: the first is bound with a viewport of its own as the target to
// be saved, the second is what changeTarget switches to. Tests that destroy or rebind them must
// leave the array fit for TearDown to delete.
class SaveRestoreRenderTargetTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the framebuffer calls of this
        // class lie in between.
        GlTest::SetUp();
        glGenFramebuffers(2, framebuffers.data());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        // Four different numbers, none of them equal to its counterpart in changeTarget, so a
        // swapped or forgotten component is noticed.
        glViewport(1, 2, 30, 40);
    }
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A name of 0 is ignored by OpenGL, which the last test relies on.
        glDeleteFramebuffers(2, framebuffers.data());
        GlTest::TearDown();
    }

    // Another target, as the work inside the scope makes it.
    void changeTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glViewport(0, 0, 5, 6);
    }

    void expectSavedTarget()
    {
        EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[0]));
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        // The outer parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 30, 40}));
    }

    std::array<GLuint, 2> framebuffers{};
};

TEST_F(SaveRestoreRenderTargetTest, RestoresWhenTheScopeEnds)
{
    {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this line
        // and restore before the target changes.
        const SaveRestoreRenderTarget saved;
        changeTarget();
    }
    expectSavedTarget();
}

TEST_F(SaveRestoreRenderTargetTest, RestoresWhenAnExceptionLeavesTheScope)
{
    // The block's local object is destroyed while the exception travels out, so the target is back
    // before the expectation below. GL_CHECK has already consumed the enum error, so the checks
    // made while restoring do not find it.
    EXPECT_THROW(
        {
            const SaveRestoreRenderTarget saved;
            changeTarget();
            glEnable(0xFFFF);
            GL_CHECK();
        },
        gl::helpers::GLCommandException);
    expectSavedTarget();
}

TEST_F(SaveRestoreRenderTargetTest, SaveAndRestoreOnDemand)
{
    // Not const here, unlike in the other tests, because save and restore are called on it
    // directly.
    SaveRestoreRenderTarget saved;
    changeTarget();
    // Replaces what the constructor saved: from here on the object remembers the second
    // framebuffer and its viewport.
    saved.save();
    // Moves away from the saved binding, so that restore has something to put back.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    saved.restore();
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[1]));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glViewport(1, 2, 30, 40);
}

TEST_F(SaveRestoreRenderTargetTest, AnErrorWhileRestoringIsLoggedAndTheViewportStillComesBack)
{
    const gl::testing::LogCapture log;
    {
        const SaveRestoreRenderTarget saved;
        changeTarget();
        // The saved framebuffer goes away: binding its name fails in a core context.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Deletes just the first framebuffer, whose name the saved object still holds.
        glDeleteFramebuffers(1, &framebuffers[0]);
    }
    EXPECT_NE(log.text().find("GL_INVALID_OPERATION"), std::string::npos) << log.text();
    // The owner's name given to runDroppingErrors must stand in the log with the error.
    EXPECT_NE(log.text().find("SaveRestoreRenderTarget"), std::string::npos) << log.text();
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // The framebuffer half failed first, yet the viewport went from 0, 0, 5, 6 back to the saved
    // one, as the two halves run separately.
    EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 30, 40}));
    // The framebuffer is already deleted; with 0 in its place TearDown skips it instead of passing
    // the old name again.
    framebuffers[0] = 0;
}

} // namespace SaveRestoreRenderTargetTests

} // namespace
