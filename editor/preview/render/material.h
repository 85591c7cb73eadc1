#pragma once

#include "preview/render/gl_functions.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <string>

namespace Ple::Preview {

struct RenderParams;

// A failure to build a material: the driver's message with what was being built. Not a
// std::exception: the view catches it on its own and shows the text.
struct MaterialException {
    std::string message;
};

// One shader program of the preview with the GL state it needs while drawing. The vertex arrays
// of what is drawn hold which attribute arrays are on; a material never switches them (in a core
// context there is no vertex array to switch them in while it binds).
class Material {
public:
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Makes the program current with the frame's matrices and the model matrix, and sets its blending.
    virtual void bind(const RenderParams& params, const glm::mat4& model) const = 0;
    virtual void unbind() const = 0;

protected:
    Material() = default;
    ~Material() = default;
};

namespace Materials {

// The blend factors (GL enums) a material sets when it is bound.
struct BlendFunction {
    uint32_t source;
    uint32_t destination;
};

// Source alpha blending: what is drawn covers what is there by its alpha.
BlendFunction alphaBlending();

// A linked program with its position input and its matrix. Deletes its program and shaders when
// destroyed while a context that shares them is current.
class Base : public Material {
public:
    // Compiles and links the sources (no geometry shader when null; one that fails to compile is
    // left out); MaterialException on the first failure.
    Base(const char* vertexSource, const char* fragmentSource, const char* geometrySource,
         BlendFunction blending = alphaBlending());
    ~Base();

    void bind(const RenderParams& params, const glm::mat4& model) const override;
    void unbind() const override;

    uint32_t program() const { return program_; }
    uint32_t geometryShader() const { return geometryShader_; }

protected:
    // The location of the program's attribute or uniform; MaterialException "Can't find <name>
    // attribute." (or uniform) when the program has none.
    int32_t attributeLocation(const char* name) const;
    int32_t uniformLocation(const char* name) const;

private:
    // Creates the shader into `shader`, compiles it and attaches it to the program.
    void compileShader(uint32_t type, const char* source, const char* step, uint32_t& shader);
    void release();

    GlShareGroup group_;
    BlendFunction blending_;
    uint32_t program_ = 0;
    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t geometryShader_ = 0;
    int32_t aPosition_ = -1;
    int32_t uMVPMatrix_ = -1;
};

// The particle program: colour and one texture coordinate besides the position, texture unit 0.
class BaseParticles : public Base {
public:
    BaseParticles(const char* fragmentSource, BlendFunction blending);

    void bind(const RenderParams& params, const glm::mat4& model) const override;

private:
    int32_t uTexture0_ = -1;
};

// Particles over the picture: source alpha blending.
class Normal : public BaseParticles {
public:
    Normal();
};

// Particles that add light: the colour times its alpha is added.
class Add : public BaseParticles {
public:
    Add();
};

// Particles that darken: the picture is multiplied by the particle's colour; transparent parts
// leave it as it is.
class Multiply : public BaseParticles {
public:
    Multiply();
};

// Coloured debug lines.
class Debug : public Base {
public:
    Debug();
};

// Coloured debug points of a fixed size in pixels.
class PointsDebug : public Base {
public:
    explicit PointsDebug(float pointsSize);
    void bind(const RenderParams& params, const glm::mat4& model) const override;

private:
    float pointsSize_;
    int32_t uPointsSize_ = -1;
};

} // namespace Materials

} // namespace Ple::Preview
