#pragma once

#include "particle_layout_model/export/export_error.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What the GPU33 target runs otherwise than the preview by design: each a note on the blocks it
// concerns, which stay valid.
enum class NoteCode : int32_t {
    // Noise from GPU33's own turbulence texture.
    Turbulence = 0,
    // Values drawn at random, each simulation its own way.
    DrawnValues = 1,
    // The approximate generators' whole counts, rounded by draws of GPU33's own.
    DrawnShots = 2,
    // A particle an approximate generator starts within a step reads the time of its birth.
    BirthTime = 3,
    // The approximate distance generator's particles on a move without time.
    MoveWithoutTime = 4,
    // A carrier whose attached emitters have ended frees its slot a step later.
    CarrierSlot = 5,
    // sin, cos, atan and normalize computed to GLSL's precision, subnormal values flushed.
    Precision = 6,
    // A formula whose constants can take values out of the float range or below it.
    FloatRange = 7,
    // A formula whose sum the compiler may regroup: constants added first, a term taken away cancelled.
    Regrouping = 8,
    // The place along a path, found as a sample's index and a fraction in an order of GPU33's own.
    PathPlace = 9,
    // A value below the float range flushed to zero before the block computes with it, where the
    // result turns on it (a vector whose squares fall below the range has no length).
    FlushedSubnormals = 10,
};

// The message of a code, beginning with "GPU33: "; any unknown code has one message of its own.
std::string validationMessage(int32_t code);
// The same for a note.
std::string noteMessage(NoteCode code);
// A note of the target with the code's message and the ids given.
ExportError makeNote(NoteCode code, const boost::uuids::uuid& emitterId, const boost::uuids::uuid& blockId);
// The notes on every block of the kind (its saved name); an expression block's formula has notes of
// its own (formulaNotes).
std::vector<NoteCode> kindNotes(std::string_view kind);

// A record of the target's own kind with the code's message and the ids given.
ExportError makeValidationError(ValidationCode code, const boost::optional<boost::uuids::uuid>& emitterId = boost::none,
                                const boost::optional<boost::uuids::uuid>& blockId = boost::none);

} // namespace Plm::GPU33
