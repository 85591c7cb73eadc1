#pragma once

#include "gpu33/v1.0/runtime/renderer/context.h"

#include "gl/testing/gl_test.h"

#include <cstdint>
#include <vector>

namespace GPU33::Testing {

// The name of a context's turbulence texture, found by binding it.
uint32_t turbulenceTextureOf(Context& context);
// The name of a context's uniform buffer, found by binding it.
uint32_t contextBufferOf(Context& context);

// The 64^3 turbulence texture of a context as RGBA8, x fastest, then y, then z.
std::vector<uint8_t> turbulenceTexels(Context& context);

} // namespace GPU33::Testing
