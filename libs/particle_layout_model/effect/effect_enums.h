#pragma once

#include "particle_layout_model/props/stored_enum_codes.h"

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

template <>
struct StoredEnumCodes<ParticlesSorting> : EnumCodes<ParticlesSorting::None, ParticlesSorting::DepthCorrect> {};
template <>
struct StoredEnumCodes<SystemSorting> : EnumCodes<SystemSorting::None, SystemSorting::PerEmitter> {};
template <>
struct StoredEnumCodes<SystemBlending> : EnumCodes<SystemBlending::Normal, SystemBlending::PerEmitter> {};

} // namespace Plm
