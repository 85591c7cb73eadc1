/*
 * Builds, uses and deletes one OpenGL shader program. Building creates the program first, compiles
 * and attaches one stage after another, names the captured varyings and links last; the first
 * failing step ends it with a message. Object names go into the members as soon as they exist, so
 * releasing also cleans up after a build that stopped halfway. Binding and unbinding are mirror
 * images, and the transform feedback pair wraps them.
 */
#include "gl/helpers/material.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

#include <utility>

namespace gl::helpers {

namespace {

// The info log buffer: at most one character less than this.
constexpr GLsizei InfoLogSize = 1024;

// The driver's log without its last character (the line feed that ends it); empty when the driver
// has none.
template <class GetLog>
std::string infoLog(GLuint object, GetLog getLog)
{
    char log[InfoLogSize] = {};
    GLsizei length = 0;
    getLog(object, InfoLogSize, &length, log);
    // The length leaves out the terminating null. A log of "ab" and a line feed has length 3 and
    // gives "ab"; length 1 is a line feed alone and counts as no log.
    if (length <= 1) {
        return {};
    }
    return std::string(log, static_cast<size_t>(length - 1));
}

// Deletes one object when it exists and forgets it before the check, so that a throwing check
// never leaves a deleted name behind.
template <class Delete>
void deleteObject(uint32_t& name, Delete deleteName)
{
    if (name != 0) {
        deleteName(std::exchange(name, 0));
        GL_CHECK();
    }
}

} // namespace

Material::Material() = default;

Material::~Material()
{
    // Each release deletes at least one more object before a check can throw, so this ends.
    while (hasObjects()) {
        // An error thrown after one deletion skips the deletions behind it, so the loop calls
        // again for the rest. Derived parts are already gone in this destructor, hence the class's
        // own release by name.
        runDroppingErrors("gl::helpers::Material", [this] { Material::release(); });
    }
}

bool Material::hasObjects() const
{
    return program_ != 0 || vertexShader_ != 0 || geometryShader_ != 0 || fragmentShader_ != 0;
}

// Stores the new shader in the caller's member before compiling, so that a failed stage is still
// owned and its log can be read later. A shader is attached only after it compiled, and the
// program must already exist by then.
ErrorResult Material::compileStage(uint32_t& shader, uint32_t type, const char* kind, const std::string& source)
{
    shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        return ErrorResult::failure(std::string("Error while compiling ") + kind + " shader:\n"
                                    + infoLog(shader, glGetShaderInfoLog) + "\n\n" + source);
    }
    glAttachShader(program_, shader);
    return ErrorResult::success();
}

ErrorResult Material::build(std::string vertexSource, std::string geometrySource, std::string fragmentSource,
                            const std::vector<std::string>& varyings)
{
    program_ = glCreateProgram();
    GL_CHECK();
    if (ErrorResult result = compileStage(vertexShader_, GL_VERTEX_SHADER, "vertex", vertexSource); result.failed) {
        return result;
    }
    if (!geometrySource.empty()) {
        if (ErrorResult result = compileStage(geometryShader_, GL_GEOMETRY_SHADER, "geometry", geometrySource);
            result.failed) {
            return result;
        }
    }
    if (ErrorResult result = compileStage(fragmentShader_, GL_FRAGMENT_SHADER, "fragment", fragmentSource);
        result.failed) {
        return result;
    }
    if (!varyings.empty()) {
        // Pointers into the caller's strings, which outlive the call below.
        std::vector<const GLchar*> names;
        names.reserve(varyings.size());
        for (const std::string& name : varyings) {
            names.push_back(name.c_str());
        }
        // Varyings take effect at the next link, so they have to be named before glLinkProgram.
        glTransformFeedbackVaryings(program_, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
        GL_CHECK();
    }
    glLinkProgram(program_);
    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == 0) {
        return ErrorResult::failure("Error while linking shader program:\n" + infoLog(program_, glGetProgramInfoLog)
                                    + "\n\nVertex shader : \n" + vertexSource + "\n\nFragment shader : \n"
                                    + fragmentSource);
    }
    return ErrorResult::success();
}

void Material::bind()
{
    glUseProgram(program_);
    GL_CHECK();
    if (rasterizerDiscard_) {
        glEnable(GL_RASTERIZER_DISCARD);
        GL_CHECK();
    }
}

void Material::unbind()
{
    // The flag must have the same value here as in bind; otherwise discard would stay on for later
    // draws.
    if (rasterizerDiscard_) {
        glDisable(GL_RASTERIZER_DISCARD);
        GL_CHECK();
    }
    glUseProgram(0);
    GL_CHECK();
}

void Material::release()
{
    // The program goes first: OpenGL keeps an attached shader alive until it is detached, and
    // deleting the program detaches its shaders.
    deleteObject(program_, [](GLuint name) { glDeleteProgram(name); });
    deleteObject(vertexShader_, [](GLuint name) { glDeleteShader(name); });
    deleteObject(geometryShader_, [](GLuint name) { glDeleteShader(name); });
    deleteObject(fragmentShader_, [](GLuint name) { glDeleteShader(name); });
}

void Material::bindTransformFeedback(uint32_t transformFeedback, uint32_t primitiveMode)
{
    // Capture takes its varyings from the program in use, so the program is bound before the
    // capture begins.
    bind();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, transformFeedback);
    GL_CHECK();
    glBeginTransformFeedback(primitiveMode);
    GL_CHECK();
}

void Material::unbindTransformFeedback()
{
    // OpenGL refuses to change the program or the transform feedback object during an active
    // capture, so the capture ends before both are unbound.
    glEndTransformFeedback();
    GL_CHECK();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    GL_CHECK();
    unbind();
}

int32_t Material::uniformLocation(const char* name) const
{
    return glGetUniformLocation(program_, name);
}

} // namespace gl::helpers
