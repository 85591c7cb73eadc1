/*
 * Checks against a live GL context that particle materials set the right program and blending, and
 * that building a material from shader sources fails with a message naming the step. Each test
 * first creates a GlFrame and asserts that it is valid, because the small GL helpers work on
 * whichever context is current. The shader sources between the tests are each broken in one way at
 * most, so that a failure can come from one step alone.
 */
#include "preview/render/material.h"
#include "preview/render/particle_materials.h"
#include "preview/testing/gl_frame.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <string>

namespace {

using Ple::Preview::MaterialException;
using Ple::Preview::Materials::Base;

// currentContext() is null when nothing is current, so call this only while a valid GlFrame
// exists.
QOpenGLFunctions* gl()
{
    return QOpenGLContext::currentContext()->functions();
}

GLint integer(GLenum name)
{
    GLint value = 0;
    gl()->glGetIntegerv(name, &value);
    return value;
}

TEST(ParticleMaterials, EachBindsItsProgramAndBlending)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    const Ple::Preview::ParticleMaterials& set = *frame.params().materials;
    struct Case {
        const char* name;
        // A reference into the frame's material set, so the cases must not outlive the frame.
        const Ple::Preview::Material& material;
        GLenum source;
        GLenum destination;
    };
    // Multiply takes nothing of the source itself and scales the destination by the source colour;
    // add keeps the destination whole.
    const Case cases[] = {
        {"normal", set.normal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"add", set.add, GL_SRC_ALPHA, GL_ONE},
        {"multiply", set.multiply, GL_ZERO, GL_SRC_COLOR},
        {"debug", set.debug, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"points", set.pointsDebug, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        // Resets to factors that no case expects. Debug and points expect the same pair, so
        // without this a points material that set no blending would still pass.
        gl()->glBlendFunc(GL_ONE, GL_ZERO);
        c.material.bind(frame.params(), glm::mat4(1.0f));
        // The program is read through Base. The cast is unchecked, so each material in this set
        // has to derive from Base.
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(static_cast<const Base&>(c.material).program()))
            << c.name;
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source)) << c.name;
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination)) << c.name;
        c.material.unbind();
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0) << c.name;
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source)) << c.name << ": unbind keeps the blending";
        EXPECT_EQ(frame.glError(), 0u) << c.name;
    }
    // Checked after the last unbind, so the setting outlasts the material that made it.
    EXPECT_TRUE(gl()->glIsEnabled(GL_PROGRAM_POINT_SIZE)) << "the points material leaves the point size on";
}

// The raw string starts with a line break; GLSL accepts white space before #version.
const char* const GoodVertex = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMVPMatrix;
void main() { gl_Position = uMVPMatrix * vec4(aPosition, 1.0); }
)";
const char* const GoodFragment = R"(
#version 330 core
out vec4 FragColor;
void main() { FragColor = vec4(1.0); }
)";
const char* const BrokenSource = R"(
#version 330 core
void main() { this is not glsl; }
)";
// Compiles and links, so the failure can come only from looking up the matrix.
const char* const NoMatrixVertex = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
// Has the matrix but no vertex input, so the lookup of the attribute is the step that fails.
const char* const NoPositionVertex = R"(
#version 330 core
uniform mat4 uMVPMatrix;
void main() { gl_Position = uMVPMatrix * vec4(1.0); }
)";
// Writes a vec4 where the fragment shader below reads a vec3 of the same name. Each compiles
// alone; only linking them can fail.
const char* const OutputVertex = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMVPMatrix;
out vec4 vColor;
void main() { vColor = vec4(1.0); gl_Position = uMVPMatrix * vec4(aPosition, 1.0); }
)";
const char* const MismatchedFragment = R"(
#version 330 core
in vec3 vColor;
out vec4 FragColor;
void main() { FragColor = vec4(vColor, 1.0); }
)";

TEST(Material, ReportsTheStepThatFailed)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    struct Case {
        const char* vertex;
        const char* fragment;
        std::string start;
        const char* end;
    };
    // Compile and link messages carry text that depends on the driver, so only their start is
    // compared, and for compile errors also the end, which is the source. Messages ending in a
    // full stop must match completely.
    const Case cases[] = {
        {BrokenSource, GoodFragment, "Error while compiling vertex shader.\n", BrokenSource},
        {GoodVertex, BrokenSource, "Error while compiling fragment shader.\n", BrokenSource},
        {OutputVertex, MismatchedFragment, "Error while linking shader.\n", nullptr},
        {NoMatrixVertex, GoodFragment, "Can't find uMVPMatrix uniform.", nullptr},
        {NoPositionVertex, GoodFragment, "Can't find aPosition attribute.", nullptr},
    };
    for (const Case& c : cases) {
        try {
            Base material(c.vertex, c.fragment, nullptr);
            ADD_FAILURE() << c.start << ": built";
        } catch (const MaterialException& e) {
            EXPECT_EQ(e.message.substr(0, c.start.size()), c.start);
            if (c.end) {
                const std::string end = std::string("\n") + c.end;
                // Stops before the subtraction below, which would wrap around for a message
                // shorter than the source.
                ASSERT_GE(e.message.size(), end.size());
                EXPECT_EQ(e.message.substr(e.message.size() - end.size()), end) << "the whole source ends the message";
            } else if (c.start.back() == '.') {
                EXPECT_EQ(e.message, c.start);
            }
        }
    }
    // Failed builds must leave no GL error behind for later drawing.
    EXPECT_EQ(frame.glError(), 0u);
}

// Unlike the other two stages, a geometry shader that does not compile raises no exception: its id
// stays 0 and the program is linked without it.
TEST(Material, AGeometryShaderThatFailsIsLeftOut)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    const Base material(GoodVertex, GoodFragment, BrokenSource);
    EXPECT_EQ(material.geometryShader(), 0u);
    EXPECT_NE(material.program(), 0u);
    material.bind(frame.params(), glm::mat4(1.0f));
    material.unbind();
    EXPECT_EQ(frame.glError(), 0u);
}

TEST(Material, ItsProgramGoesWithIt)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    GLuint program = 0;
    {
        const Base material(GoodVertex, GoodFragment, nullptr);
        // The id is copied out so that it can still be asked about once the material is gone. The
        // material is never bound here, as GL puts off deleting a program that is in use.
        program = material.program();
        EXPECT_TRUE(gl()->glIsProgram(program));
    }
    EXPECT_FALSE(gl()->glIsProgram(program));
}

} // namespace
