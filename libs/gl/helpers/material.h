#pragma once

#include "gl/helpers/error_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gl::helpers {

// One shader program with its shader objects. It owns them: `release` deletes them, and so does
// the destructor. Construction makes no GL object.
class Material {
public:
    Material();

    // Creates, compiles and links the program: a vertex stage, a geometry stage only when its text
    // is not empty, a fragment stage, and the varyings captured interleaved by transform feedback
    // when the list is not empty. Compile and link failures come back as the result, with the
    // driver's log and the sources; GL errors of creating the program and naming the varyings
    // throw GLCommandException. Objects made before a failure stay in the material.
    virtual ErrorResult build(std::string vertexSource, std::string geometrySource, std::string fragmentSource,
                              const std::vector<std::string>& varyings);
    // Releases the GL objects; a GL error found there is logged, never thrown.
    virtual ~Material();
    // Uses the program, with rasterizer discard on when it is set.
    virtual void bind();
    // Turns rasterizer discard off when it is set, then uses no program.
    virtual void unbind();
    // Deletes the program and the shaders that exist; each name is 0 afterwards.
    virtual void release();

    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Binds the program and the transform feedback object and begins capturing primitives of the
    // mode (a GL enum).
    void bindTransformFeedback(uint32_t transformFeedback, uint32_t primitiveMode);
    // Ends the capture, unbinds the transform feedback object and the program.
    void unbindTransformFeedback();

    // The location of an active uniform; -1 when the program has none of that name.
    int32_t uniformLocation(const char* name) const;

    // Whether `bind` turns rasterizer discard on, for programs that only capture.
    void setRasterizerDiscard(bool discard) { rasterizerDiscard_ = discard; }

    uint32_t program() const { return program_; }
    uint32_t vertexShader() const { return vertexShader_; }
    uint32_t geometryShader() const { return geometryShader_; }
    uint32_t fragmentShader() const { return fragmentShader_; }

private:
    ErrorResult compileStage(uint32_t& shader, uint32_t type, const char* kind, const std::string& source);
    bool hasObjects() const;

    uint32_t vertexShader_ = 0;
    uint32_t geometryShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t program_ = 0;
    bool rasterizerDiscard_ = false;
};

} // namespace gl::helpers
