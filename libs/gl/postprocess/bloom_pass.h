#pragma once

#include "gl/helpers/error_result.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace gl::postprocess {
class FullScreenQuad;
}

// What the bloom passes share: building with their uniform lookups, and drawing with textures.
namespace gl::postprocess::bloom {

// A texture and the sampler uniform that reads it.
struct SamplerUnit {
    uint32_t texture;
    int32_t location;
};

// "const mediump float <name> = <value as %f>;\n", whatever the locale.
std::string floatConstant(const char* name, float value);

// Builds the pass (uv unflipped unless asked) and, on success, looks each uniform up into its field.
helpers::ErrorResult initPass(FullScreenQuad& quad, const char* versionHeader, const std::string& fragmentText,
                              bool flipY, std::initializer_list<std::pair<int32_t*, const char*>> locations);

// Clears pending GL errors, binds the program, binds texture k to unit k with its sampler, sets
// the pass's other uniforms, draws and unbinds the program.
void drawPass(FullScreenQuad& quad, std::span<const SamplerUnit> units, const std::function<void()>& setUniforms = {});

} // namespace gl::postprocess::bloom
