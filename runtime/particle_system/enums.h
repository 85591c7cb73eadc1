#pragma once

#include <cstdint>

namespace Ps {

// Enumerations of the runtime that effect descriptions and the model carry as 32-bit values.

// Blending mode of a material.
enum class EnumMaterial : uint32_t { Normal = 0, Add = 1, Multiply = 2 };

// Fixed: the same random sequence at every start; Random: a new one each time.
enum class EnumSystemSeedType : uint32_t { Fixed = 0, Random = 1 };

// Faced: a camera-facing quad turned by an angle in degrees; Free: oriented by a quaternion.
enum class EnumConstructorQuadsRotationOp : uint32_t { Faced = 0, Free = 1 };

// WholeTexture: the texture on every quad; Grid: one cell of a grid of frames per particle.
enum class EnumConstructorQuadsTexOp : uint32_t { WholeTexture = 0, Grid = 1 };

} // namespace Ps
