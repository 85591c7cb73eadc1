#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>

namespace GPU33 {

// The CPU copy of the std140 uniform block "ContextBlock" that every render program reads: the
// camera and the window.
struct ContextBlock {
    glm::vec3 cameraPos{0.0f};
    float unused = 0.0f;
    glm::vec3 cameraUp{0.0f};
    uint32_t windowSizeX = 0;
    // Along +z until a camera is set, as the CPU runtime's instance looks before its first
    // geometry build.
    glm::vec3 cameraDir{0.0f, 0.0f, 1.0f};
    uint32_t windowSizeY = 0;
    glm::vec3 cameraRight{0.0f};
    float unused2 = 0.0f;
    glm::mat4 viewProjMatrix{0.0f};
};

static_assert(sizeof(ContextBlock) == 128);
static_assert(offsetof(ContextBlock, cameraUp) == 16);
static_assert(offsetof(ContextBlock, windowSizeX) == 28);
static_assert(offsetof(ContextBlock, cameraDir) == 32);
static_assert(offsetof(ContextBlock, windowSizeY) == 44);
static_assert(offsetof(ContextBlock, cameraRight) == 48);
static_assert(offsetof(ContextBlock, viewProjMatrix) == 64);

} // namespace GPU33
