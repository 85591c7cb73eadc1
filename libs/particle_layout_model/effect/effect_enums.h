#pragma once

#include <cstdint>

namespace Plm {

// Particle sorting of an emitter: "None", "Older first", "Younger first", "Depth correct".
enum class ParticlesSorting : int32_t {
    None = 0,
    OlderFirst = 1,
    YoungerFirst = 2,
    DepthCorrect = 3,
};

// Sorting of the whole effect: "None", "Depth correct", "Per emitter" (each emitter's own).
enum class SystemSorting : int32_t {
    None = 0,
    DepthCorrect = 1,
    PerEmitter = 2,
};

// Blending of the whole effect: "Normal", "Add", "Multiply", "Per emitter" (each emitter's own
// material).
enum class SystemBlending : int32_t {
    Normal = 0,
    Add = 1,
    Multiply = 2,
    PerEmitter = 3,
};

} // namespace Plm
