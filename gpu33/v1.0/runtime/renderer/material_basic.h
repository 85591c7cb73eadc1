#pragma once

#include "gl/helpers/error_result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gl::helpers {
class Material;
}

namespace GPU33 {

// The shader program of a GPU33 pass. The GLSL comes minified, so uniforms, blocks and attributes
// are looked up under their hashed names (GPU33::hashedName).
class MaterialBasic {
public:
    MaterialBasic();
    // Deletes the program object, which releases its GL objects.
    virtual ~MaterialBasic();
    // Releases the program's GL objects.
    virtual void releaseGL();

    MaterialBasic(const MaterialBasic&) = delete;
    MaterialBasic& operator=(const MaterialBasic&) = delete;

    // Builds the program (geometry stage only for a non-empty text, varyings captured interleaved
    // when given); a build failure comes back with the program's message.
    gl::helpers::ErrorResult build(std::string vertexSource, std::string geometrySource, std::string fragmentSource,
                                   const std::vector<std::string>& varyings);
    // The location of a vertex attribute; -1 when the program has none of that name.
    int32_t attribLocation(const char* name) const;

    gl::helpers::Material& material() { return *program_; }
    const gl::helpers::Material& material() const { return *program_; }

protected:
    // The location of a uniform under its hashed name; -1 when the program lacks it.
    int32_t hashedUniformLocation(const std::string& name) const;

private:
    std::unique_ptr<gl::helpers::Material> program_;
};

} // namespace GPU33
