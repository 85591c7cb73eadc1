/*
 * Evaluates formula texts on the GPU and hands their values back as floats. Each formula becomes a
 * branch of a generated vertex shader, picked by the vertex number, so a formula's index in the
 * list is also its vertex and its place in the capture buffer. Values travel widened to four
 * floats and are cut back to their type's own length after the read. The same input set has to
 * supply both the uniform declarations and the values set before the draw.
 */
#include "differential/tests/formulas/mesa_runner.h"

#include "exporters/gpu33/library/library_texts.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/testing/readback.h"

#include "utils/scope/scope_guard.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace PathsTest {

namespace {

using FormulaTest::Type;

const char* glslType(Type type)
{
    switch (type) {
    case Type::Float: return "float";
    case Type::Vec2: return "vec2";
    case Type::Vec3: return "vec3";
    case Type::Quat: break;
    }
    return "vec4";
}

// How many of the four captured floats belong to the value; the rest is the padding asVec4 added.
// It has to agree with asVec4 for each type.
size_t componentCount(Type type)
{
    switch (type) {
    case Type::Float: return 1;
    case Type::Vec2: return 2;
    case Type::Vec3: return 3;
    case Type::Quat: break;
    }
    return 4;
}

// The value as the four components the program captures.
std::string asVec4(const std::string& code, Type type)
{
    switch (type) {
    case Type::Float: return "vec4(" + code + ", 0.0, 0.0, 0.0)";
    case Type::Vec2: return "vec4(" + code + ", 0.0, 0.0)";
    case Type::Vec3: return "vec4(" + code + ", 0.0)";
    // A Quat already fills the four components, so its code passes through unchanged.
    case Type::Quat: break;
    }
    return code;
}

std::string vertexProgram(const std::vector<std::pair<std::string, Type>>& formulas, FormulaTest::InputSet set)
{
    using Plm::GPU33::LibraryText;
    // GLSL wants the version line first and functions declared before their use, so the library
    // texts precede main.
    std::string text = "#version 330 core\n" + Plm::GPU33::libraryText(LibraryText::RandomTauss88)
                       + Plm::GPU33::libraryText(LibraryText::Math);
    for (const FormulaTest::InputValue& input : FormulaTest::inputValues(set)) {
        text += std::string("uniform ") + glslType(input.type) + " " + input.name + ";\n";
    }
    // One flat test per formula: the driver nests the cases of a switch, and llvmpipe bounds how
    // deep control flow nests.
    text += "out vec4 result;\nvoid main()\n{\n    result = vec4(0.0);\n";
    for (size_t i = 0; i < formulas.size(); ++i) {
        // For example, a Vec2 formula "p" at index 2 becomes: if (gl_VertexID == 2) { result =
        // vec4(p, 0.0, 0.0); }.
        text += "    if (gl_VertexID == " + std::to_string(i)
                + ") {\n        result = " + asVec4(formulas[i].first, formulas[i].second) + ";\n    }\n";
    }
    return text + "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
}

void setUniform(const gl::helpers::Material& material, const FormulaTest::InputValue& input)
{
    // The linker may drop a uniform that is declared but not used, and its location is then -1.
    const GLint location = material.uniformLocation(input.name);
    if (location < 0) {
        return; // no formula reads it
    }
    const float* v = input.value.data();
    switch (input.type) {
    case Type::Float: glUniform1f(location, v[0]); break;
    case Type::Vec2: glUniform2f(location, v[0], v[1]); break;
    case Type::Vec3: glUniform3f(location, v[0], v[1], v[2]); break;
    case Type::Quat: glUniform4f(location, v[0], v[1], v[2], v[3]); break;
    }
    GL_CHECK();
}

} // namespace

std::vector<std::vector<float>> runOnMesa(const std::vector<std::pair<std::string, Type>>& formulas,
                                          FormulaTest::InputSet set)
{
    const std::string fragment = "#version 330 core\nout vec4 color;\nvoid main()\n{\n    color = vec4(1.0);\n}\n";
    gl::helpers::Material material;
    const gl::helpers::ErrorResult built = material.build(vertexProgram(formulas, set), "", fragment, {"result"});
    if (built.failed) {
        ADD_FAILURE() << built.message;
        // One empty vector per formula, so the result still has an entry for each index.
        return std::vector<std::vector<float>>(formulas.size());
    }
    material.setRasterizerDiscard(true);
    // glUniform calls act on the program in use, so binding comes before the inputs are set.
    material.bind();
    for (const FormulaTest::InputValue& input : FormulaTest::inputValues(set)) {
        setUniform(material, input);
    }
    GLuint buffer = gl::testing::makeCaptureBuffer(formulas.size() * 4 * sizeof(float));
    GLuint feedback = gl::testing::makeTransformFeedback(buffer);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    // Runs on leaving the function, before the material, declared earlier, is destroyed.
    const auto release = utils::onScopeExit([&] {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
    });
    glBindVertexArray(vertexArray);
    material.bindTransformFeedback(feedback, GL_POINTS);
    // Vertices count from 0, matching the indices in the shader's tests.
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(formulas.size()));
    GL_CHECK();
    material.unbindTransformFeedback();
    const std::vector<float> captured = gl::testing::readBufferFloats(buffer, formulas.size() * 4);

    std::vector<std::vector<float>> values;
    for (size_t i = 0; i < formulas.size(); ++i) {
        // Formula 3 starts at float 12; if it is a Vec3, floats 12 to 14 are kept and 15 is
        // dropped.
        const auto first = captured.begin() + static_cast<ptrdiff_t>(4 * i);
        values.emplace_back(first, first + static_cast<ptrdiff_t>(componentCount(formulas[i].second)));
    }
    return values;
}

} // namespace PathsTest
