#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

namespace Ps {

// Affine map of the unit texture square into the texture in use:
// T(s, t) = s * u + t * v + offset.
struct TextureTransform {
    glm::vec2 u{1.0f, 0.0f};
    glm::vec2 v{0.0f, 1.0f};
    glm::vec2 offset{0.0f, 0.0f};

    glm::vec2 apply(float s, float t) const { return u * s + v * t + offset; }
};

// A material (blending) and up to 8 textures; indices into the system's tables.
struct RenderStyle {
    static constexpr uint32_t maxTextures = 8;

    uint16_t materialIndex = 0;
    uint8_t textureCount = 0;
    uint16_t textureIndices[maxTextures] = {};
};

// A range of triangles of one mesh drawn with one render style.
struct RenderCall {
    uint32_t meshIndex;
    uint32_t renderStyle;
    uint32_t firstTriangle;
    uint32_t triangleCount;
};

// Debug drawing of one kind (wireframe or points) with its colour (bytes r, g, b, a in memory).
struct DebugDraw {
    bool enabled = false;
    uint32_t colour = 0;
};

// How the host wants one emitter drawn, by emitter index.
struct EmitterRenderSettings {
    bool enabled = true;
    DebugDraw wireframe;
    DebugDraw points;
};

// Blending passed down from an ancestor emitter during a geometry build.
struct InheritedStyle {
    bool set = false;
    uint32_t materialIndex = 0;
};

} // namespace Ps
