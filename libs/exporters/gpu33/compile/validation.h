#pragma once

#include "particle_layout_model/export/export_error.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>

namespace Plm::GPU33 {

// The label of the GPU33 target's errors.
inline constexpr const char* Target = "GPU33";

// What the GPU33 target refuses. SortingOverride, AgeSortingWithAttached and BlendingPropagation
// refuse the emitter; the others refuse one block, which is then invalid.
enum class ValidationCode : int32_t {
    SortingOverride = 0,
    AgeSortingWithAttached = 1,
    DrawOrder = 2,
    BlendingPropagation = 3,
    GeneratorType = 4,
    // The strip constructor, which would draw nothing on the GPU.
    ConstructorType = 5,
    // glob_num_particles, which has no GLSL.
    ParticleCount = 6,
    // A quads texture name that would split the effect's texture list.
    TextureName = 7,
};

// The message of a code, beginning with "GPU33: "; any unknown code has one message of its own.
std::string validationMessage(int32_t code);

// A record of the target's own kind with the code's message and the ids given.
ExportError makeValidationError(ValidationCode code, const boost::optional<boost::uuids::uuid>& emitterId = boost::none,
                                const boost::optional<boost::uuids::uuid>& blockId = boost::none);

} // namespace Plm::GPU33
