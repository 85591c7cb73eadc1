/*
 * Tests the GL check against a real context and the error texts without one. A table of expected
 * texts serves both the direct lookup tests and the tests that compare whole exception messages. A
 * second table pairs error codes with calls that raise them, and one test runs through it,
 * expecting the right message and an error flag that is clear again. The last test needs no GL
 * error: it throws the exception by hand and looks at the log.
 */
#include "gl/helpers/gl_check.h"

#include "gl/testing/gl_test.h"
#include "gl/testing/log_capture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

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

// The expected text comes from the table above and not from glErrorText, so that the message tests
// do not compare the code with itself. A code without an entry gives an empty string.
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
    // An exception of another type is not caught here and fails the test that called.
    try {
        check();
    } catch (const GLCommandException& e) {
        return e.what();
    }
    return "no throw";
}

std::string location(int line)
{
    // Has to match the format that checkGLError builds, and fits only checks written in this file
    // because __FILE__ is taken here.
    return std::string(__FILE__) + " (" + std::to_string(line) + "): ";
}

TEST(GlErrorText, TheSevenErrors)
{
    for (const ErrorText& entry : ErrorTexts) {
        EXPECT_EQ(gl::helpers::glErrorText(entry.code), entry.text) << std::hex << entry.code;
    }
}

TEST(GlErrorText, NoTextForOtherCodes)
{
    // 0x507 is GL_CONTEXT_LOST.
    for (GLenum code : {GLenum(GL_NO_ERROR), GLenum(0x507), GLenum(0x4FF), GLenum(0x508), GLenum(0x1234)}) {
        EXPECT_TRUE(gl::helpers::glErrorText(code).empty()) << std::hex << code;
    }
}

TEST(GlCommandException, CopiesItsMessage)
{
    const GLCommandException original("a (1): text");
    const GLCommandException copy = original;
    EXPECT_STREQ(copy.what(), "a (1): text");
    // EXPECT_NE compares the two pointers, not the characters: the copy must hold its own string,
    // so that it outlives the original.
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
    // Stays 0 if the query fails.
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
         glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
         glClear(GL_COLOR_BUFFER_BIT); // no attachment: incomplete
         // Valid calls do not reset the error flag, so the error of glClear is still there after
         // this cleaning up.
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         glDeleteFramebuffers(1, &framebuffer);
     }},
    {GL_STACK_UNDERFLOW, [] { glPopDebugGroup(); }},
    {GL_STACK_OVERFLOW,
     [] {
         // The default group counts as one.
         const GLint depth = maxDebugGroupDepth();
         // One push more than fits. With a limit of 64, the default group leaves room for 63, and
         // the 64th push raises the overflow.
         for (GLint i = 0; i < depth; ++i) {
             glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "group");
         }
         // Starts at 1 because the failed push added nothing: with a limit of 64 this pops the 63
         // groups that were pushed and leaves the stack as it was.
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
        // Names the error in a failure message, as the loop runs the same expectations for all
        // entries.
        SCOPED_TRACE(textOf(error.code));
        error.raise();
        // The check must stay on the line right after this one, because its line number is part of
        // the expected message.
        const int line = __LINE__ + 1;
        const std::string message = thrownBy([] { GL_CHECK(); });
        EXPECT_EQ(message, location(line) + textOf(error.code));
        // The check has consumed the error; one left over would be taken for the next entry's
        // error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GlCheck, ThrowsWithTheGivenLocation)
{
    glBindVertexArray(0x7FFFFFFF);
    // The location is used as given, with no file or line of the caller added.
    EXPECT_EQ(thrownBy([] { gl::helpers::checkGLError("libs/gl/helpers/material.cpp (23): "); }),
              "libs/gl/helpers/material.cpp (23): " + textOf(GL_INVALID_OPERATION));
}

TEST_F(GlCheck, ReadsTheFirstErrorOnly)
{
    glEnable(0xFFFF);
    glViewport(0, 0, -1, 1);
    // With an empty location the message is the error text alone. The enum error was raised first,
    // so it is the one reported.
    EXPECT_EQ(thrownBy([] { gl::helpers::checkGLError(""); }), textOf(GL_INVALID_ENUM));
    // Mesa keeps a single error flag; a driver that queues more reports the second one next.
    const GLenum next = glGetError();
    EXPECT_TRUE(next == GL_NO_ERROR || next == GL_INVALID_VALUE) << next;
}

TEST_F(GlCheck, ClearGLErrorsEmptiesTheQueue)
{
    glEnable(0xFFFF);
    glViewport(0, 0, -1, 1);
    // Two errors were raised, so a single read would not be enough on a driver that queues both.
    gl::helpers::clearGLErrors();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NO_THROW(GL_CHECK());
}

TEST(RunDroppingErrors, LogsAndDropsWhatTheWorkThrows)
{
    // Created before the work runs, so that the line it logs is captured.
    const gl::testing::LogCapture log;
    // The exception is made by hand, so this test needs no GL context. Reaching the next line
    // shows that nothing left the function.
    gl::helpers::runDroppingErrors("Owner::~Owner", [] { throw GLCommandException("file (7): GL_INVALID_VALUE"); });
    EXPECT_NE(log.text().find("Owner::~Owner"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("file (7): GL_INVALID_VALUE"), std::string::npos) << log.text();

    bool ran = false;
    gl::helpers::runDroppingErrors("quiet", [&] { ran = true; });
    EXPECT_TRUE(ran);
    // Work that does not throw leaves no line with its owner's name.
    EXPECT_EQ(log.text().find("quiet"), std::string::npos);
}

} // namespace
