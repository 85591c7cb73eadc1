/*
 * Compiles the shader programs for particles and debug geometry and sets them up for drawing. Base
 * builds and owns the GL objects and applies matrix and blend factors; the subclasses choose
 * sources and factors and add their own uniforms. A material is either complete or its constructor
 * throws MaterialException. Callers bind before drawing and unbind afterwards, with a context
 * current for both.
 */
#include "preview/render/material.h"

#include "preview/render/render_params.h"

#include "utils/scope/scope_guard.h"

#include <glm/gtc/type_ptr.hpp>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstring>
#include <vector>

namespace Ple::Preview {

namespace {

// The explicit locations are the contract with the vertex arrays: a mesh must feed position at 0,
// colour at 1 and texture coordinates at 2.
const char* const ParticleVertexShader = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTexCoord0;
uniform mat4 uMVPMatrix;
out vec4 vColor;
out vec2 vTexCoord0;
void main()
{
    vColor = aColor;
    vTexCoord0 = aTexCoord0;
    gl_Position = uMVPMatrix * vec4(aPosition, 1.0);
}
)";

const char* const TexturedFragmentShader = R"(
#version 330 core
in vec4 vColor;
in vec2 vTexCoord0;
uniform sampler2D uTexture0;
out vec4 FragColor;
void main()
{
    FragColor = vColor * texture(uTexture0, vTexCoord0);
}
)";

// Opaque white where the particle is transparent: with its blending the picture stays as it was.
const char* const MultiplyFragmentShader = R"(
#version 330 core
in vec4 vColor;
in vec2 vTexCoord0;
uniform sampler2D uTexture0;
out vec4 FragColor;
void main()
{
    vec4 texel = texture(uTexture0, vTexCoord0);
    vec3 rgb = vColor.rgb * texel.rgb;
    float alpha = vColor.a * texel.a;
    FragColor = vec4(mix(vec3(1, 1, 1), rgb, alpha), 1);
}
)";

const char* const DebugVertexShader = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uMVPMatrix;
out vec4 vColor;
void main()
{
    vColor = aColor;
    gl_Position = uMVPMatrix * vec4(aPosition, 1.0);
}
)";

// The written gl_PointSize counts only while GL_PROGRAM_POINT_SIZE is enabled, which
// PointsDebug::bind takes care of.
const char* const PointsVertexShader = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uMVPMatrix;
uniform float uPointsSize;
out vec4 vColor;
void main()
{
    vColor = aColor;
    gl_Position = uMVPMatrix * vec4(aPosition, 1.0);
    gl_PointSize = uPointsSize;
}
)";

const char* const ColourFragmentShader = R"(
#version 330 core
in vec4 vColor;
out vec4 FragColor;
void main()
{
    FragColor = vColor;
}
)";

QOpenGLFunctions* currentFunctions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

// The info log of a shader or program up to its terminating zero; none when its length is 0.
template <class GetLength, class GetLog>
bool readInfoLog(GetLength getLength, GetLog getLog, std::string& log)
{
    GLint length = 0;
    getLength(GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return false;
    }
    // The extra zeroed char keeps the buffer terminated even if the driver writes nothing, so
    // reading it as a C string stays in bounds.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    getLog(length, buffer.data());
    log = buffer.data();
    return true;
}

// "Error while <step>." and the log, or "Unknown error while <step>." without one; then the
// source when given.
MaterialException buildError(const char* step, const std::string* log, const char* source)
{
    std::string message;
    if (log) {
        message = std::string("Error while ") + step + ".\n" + *log;
    } else {
        message = std::string("Unknown error while ") + step + ".";
    }
    if (source) {
        message += "\n";
        message += source;
    }
    return MaterialException{message};
}

} // namespace

namespace Materials {

BlendFunction alphaBlending()
{
    return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

// The destructor does not run when this constructor throws, so a scope guard frees the objects
// instead. It stays armed through the two location lookups, which can throw as well, and is
// dismissed only as the last step.
Base::Base(const char* vertexSource, const char* fragmentSource, const char* geometrySource, BlendFunction blending)
    : blending_(blending)
{
    QOpenGLFunctions* gl = currentFunctions();
    if (!gl) {
        throw MaterialException{"No current OpenGL context."};
    }
    // What was made so far goes when a step fails.
    auto cleanup = utils::onScopeExit([this] { release(); });
    program_ = gl->glCreateProgram();
    compileShader(GL_VERTEX_SHADER, vertexSource, "compiling vertex shader", vertexShader_);
    compileShader(GL_FRAGMENT_SHADER, fragmentSource, "compiling fragment shader", fragmentShader_);
    if (geometrySource) {
        // compileShader throws before it attaches, so a failed geometry shader is not part of the
        // program and linking goes on with the other two stages.
        try {
            compileShader(GL_GEOMETRY_SHADER, geometrySource, "compiling geometry shader", geometryShader_);
        } catch (const MaterialException&) {
            // The program works without it.
            gl->glDeleteShader(geometryShader_);
            geometryShader_ = 0;
        }
    }
    gl->glLinkProgram(program_);
    GLint linked = 0;
    gl->glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::string log;
        const bool hasLog = readInfoLog([&](GLenum name, GLint* value) { gl->glGetProgramiv(program_, name, value); },
            [&](GLint length, char* text) { gl->glGetProgramInfoLog(program_, length, nullptr, text); }, log);
        throw buildError("linking shader", hasLog ? &log : nullptr, nullptr);
    }
    aPosition_ = attributeLocation("aPosition");
    uMVPMatrix_ = uniformLocation("uMVPMatrix");
    cleanup.release();
}

Base::~Base()
{
    release();
}

// Writes the new name into the caller's member, then compiles and attaches it to program_, which
// must already exist. On failure it throws with the step, the driver's log if there is one, and
// the full source.
void Base::compileShader(uint32_t type, const char* source, const char* step, uint32_t& shader)
{
    QOpenGLFunctions* gl = currentFunctions();
    // Held by the material from here on, so that it goes with it also when its compile fails.
    shader = gl->glCreateShader(type);
    const GLint length = static_cast<GLint>(std::strlen(source));
    gl->glShaderSource(shader, 1, &source, &length);
    gl->glCompileShader(shader);
    GLint compiled = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        std::string log;
        const GLuint name = shader;
        const bool hasLog = readInfoLog([&](GLenum what, GLint* value) { gl->glGetShaderiv(name, what, value); },
            [&](GLint size, char* text) { gl->glGetShaderInfoLog(name, size, nullptr, text); }, log);
        throw buildError(step, hasLog ? &log : nullptr, source);
    }
    gl->glAttachShader(program_, shader);
}

// Runs from the constructor's guard and from the destructor. Each handle is zeroed once deleted,
// so a repeated call does nothing. A shader still attached is only marked by glDeleteShader and
// disappears with the program deleted after it.
void Base::release()
{
    QOpenGLFunctions* gl = currentFunctions();
    if (!gl || !group_.isCurrent()) {
        return;
    }
    for (uint32_t* shader : {&vertexShader_, &fragmentShader_, &geometryShader_}) {
        if (*shader) {
            gl->glDeleteShader(*shader);
            *shader = 0;
        }
    }
    if (program_) {
        gl->glDeleteProgram(program_);
        program_ = 0;
    }
}

// Throws instead of returning -1. Linkers drop inputs that do not affect the output, so a name
// that is declared but unused in the shader fails here too.
int32_t Base::attributeLocation(const char* name) const
{
    const GLint location = currentFunctions()->glGetAttribLocation(program_, name);
    if (location < 0) {
        throw MaterialException{std::string("Can't find ") + name + " attribute."};
    }
    return location;
}

int32_t Base::uniformLocation(const char* name) const
{
    const GLint location = currentFunctions()->glGetUniformLocation(program_, name);
    if (location < 0) {
        throw MaterialException{std::string("Can't find ") + name + " uniform."};
    }
    return location;
}

void Base::bind(const RenderParams& params, const glm::mat4& model) const
{
    QOpenGLFunctions* gl = currentFunctions();
    gl->glUseProgram(program_);
    // Applied from right to left: model, then view, then projection. Both pointers in params are
    // dereferenced unchecked and must be set.
    const glm::mat4 mvp = (*params.projection * *params.view) * model;
    gl->glUniformMatrix4fv(uMVPMatrix_, 1, GL_FALSE, glm::value_ptr(mvp));
    // Sets the factors only; they matter while GL_BLEND is enabled, which is left to the caller.
    // unbind() does not restore them.
    gl->glBlendFunc(blending_.source, blending_.destination);
}

void Base::unbind() const
{
    currentFunctions()->glUseProgram(0);
}

BaseParticles::BaseParticles(const char* fragmentSource, BlendFunction blending)
    : Base(ParticleVertexShader, fragmentSource, nullptr, blending)
{
    // The location is discarded; the call is there to throw if the linked shader lacks the input.
    // Base is complete by now, so its destructor cleans up.
    attributeLocation("aColor");
    attributeLocation("aTexCoord0");
    uTexture0_ = uniformLocation("uTexture0");
}

void BaseParticles::bind(const RenderParams& params, const glm::mat4& model) const
{
    Base::bind(params, model);
    QOpenGLFunctions* gl = currentFunctions();
    // Uniforms go to the program in use, hence after Base::bind. The sampler reads unit 0, which
    // is left active so that a texture the caller binds next lands there.
    gl->glUniform1i(uTexture0_, 0);
    gl->glActiveTexture(GL_TEXTURE0);
}

Normal::Normal()
    : BaseParticles(TexturedFragmentShader, alphaBlending())
{
}

// Adds the alpha-weighted colour to what is there and never darkens: colour 0.6 at alpha 0.5 over
// 0.5 gives 0.3 + 0.5 = 0.8.
Add::Add()
    : BaseParticles(TexturedFragmentShader, {GL_SRC_ALPHA, GL_ONE})
{
}

// The result is shader output times destination. For a colour of 0.4 at alpha 0.5 the shader mixes
// 1 and 0.4 to 0.7, so a destination of 0.8 becomes 0.56; at alpha 0 the factor is 1.
Multiply::Multiply()
    : BaseParticles(MultiplyFragmentShader, {GL_ZERO, GL_SRC_COLOR})
{
}

Debug::Debug()
    : Base(DebugVertexShader, ColourFragmentShader, nullptr)
{
    attributeLocation("aColor");
}

PointsDebug::PointsDebug(float pointsSize)
    : Base(PointsVertexShader, ColourFragmentShader, nullptr)
    , pointsSize_(pointsSize)
{
    attributeLocation("aColor");
    uPointsSize_ = uniformLocation("uPointsSize");
}

void PointsDebug::bind(const RenderParams& params, const glm::mat4& model) const
{
    Base::bind(params, model);
    QOpenGLFunctions* gl = currentFunctions();
    // Stays on after unbind.
    gl->glEnable(GL_PROGRAM_POINT_SIZE);
    // Set on every bind, after Base::bind has made this program the current one.
    gl->glUniform1f(uPointsSize_, pointsSize_);
}

} // namespace Materials

} // namespace Ple::Preview
