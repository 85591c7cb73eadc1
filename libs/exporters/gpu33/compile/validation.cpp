/*
 * Turns the GPU33 target's refusal and note codes into the records and texts a user reads, and
 * tells which notes a kind of block carries. A refusal goes through makeValidationError and a note
 * through makeNote; each fills an ExportError and takes its text from the matching message
 * function. kindNotes only looks up codes by a block's saved name, so its caller still has to make
 * a record of each code. Nothing here keeps state between calls.
 */
#include "exporters/gpu33/compile/validation.h"

namespace Plm::GPU33 {

std::string validationMessage(int32_t code)
{
    // The enum has a fixed underlying type, so casting any int32_t is well defined. A number
    // outside the list, such as 8 or -1, matches no case and falls through to the last return.
    switch (static_cast<ValidationCode>(code)) {
    case ValidationCode::SortingOverride:
        return "GPU33: Per-emitter sorting override is not supported. Use system-level sorting instead.";
    case ValidationCode::AgeSortingWithAttached:
        return "GPU33: Age-based sorting is not supported with attached emitters. Remove attached emitters or use "
               "'None' or 'Depth correct' sorting.";
    case ValidationCode::DrawOrder:
        return "GPU33: Draw order is not supported. Attached emitters always render after parent.";
    case ValidationCode::BlendingPropagation:
        return "GPU33: Disabling blending propagation to attached emitters is not supported. Propagation must be "
               "enabled for GPU33.";
    case ValidationCode::GeneratorType:
        return "GPU33: This generator type is not supported. Use 'Approx Rate' or 'Approx Distance' generators "
               "instead.";
    case ValidationCode::ConstructorType:
        return "GPU33: This constructor type is not supported.";
    case ValidationCode::ParticleCount:
        return "GPU33: The particle count block is not supported.";
    case ValidationCode::TextureName:
        return "GPU33: Texture names may not contain ';' or line breaks.";
    }
    return "GPU33: Unknown validation error.";
}

std::string noteMessage(NoteCode code)
{
    // There is no default case, so a compiler that checks enum switches can point out a new code
    // that was given no text.
    switch (code) {
    case NoteCode::Turbulence:
        return "GPU33: Noise comes from a turbulence texture of GPU33's own: its values differ from the preview's, "
               "in the same range.";
    case NoteCode::DrawnValues:
        return "GPU33: Values drawn at random are drawn GPU33's own way: they spread as in the preview, but differ "
               "value by value.";
    case NoteCode::DrawnShots:
        return "GPU33: A share of the slots that is no whole number of particles is rounded by a draw of GPU33's own: "
               "a step may start one particle more or less than in the preview.";
    case NoteCode::BirthTime:
        return "GPU33: A particle started within a step reads the time of its own birth; in the preview it reads the "
               "step's start.";
    case NoteCode::MoveWithoutTime:
        return "GPU33: On a move without time the particles start at the move's end; in the preview at random points "
               "along the move (as many on both).";
    case NoteCode::CarrierSlot:
        return "GPU33: A particle whose attached emitters have ended frees its slot one step later than in the "
               "preview.";
    case NoteCode::Precision:
        return "GPU33: GLSL computes sin, cos, atan and normalize to no set precision (a few millionths from the "
               "preview's) and may turn values below the float range to 0.";
    // This note and Regrouping depend on what one formula holds, not on the kind of block, so
    // kindNotes has no row for them; formulaNotes finds them.
    case NoteCode::FloatRange:
        return "GPU33: The formula's constants can take values out of the float range (about 1e-38 to 3e38): GLSL "
               "may turn a value below it to 0, and may multiply the constants together first, so the result can "
               "differ from the preview's.";
    case NoteCode::Regrouping:
        return "GPU33: GLSL may add the formula's constants first, or cancel a term it adds and takes away, where "
               "the preview rounds each step in the order written: the result can differ from the preview's.";
    case NoteCode::PathPlace:
        return "GPU33: The place along the path is found as a sample's index and a fraction in an order of GPU33's "
               "own: places and directions may differ from the preview's by a few float steps, more along the "
               "path's shortest steps.";
    // The length limit comes from squaring: a component of 1e-20 squares to 1e-40, below the
    // range's 1e-38, so the sum under the root can become 0.
    case NoteCode::FlushedSubnormals:
        return "GPU33: GLSL may turn a value below the float range (about 1e-38) to 0 before the block computes "
               "with it, where the preview computes with the value: a vector shorter than about 1e-19 has no "
               "length, and a result that turns on such a value can differ from the preview's.";
    }
    return "GPU33: Runs otherwise than the preview.";
}

ExportError makeNote(NoteCode code, const boost::uuids::uuid& emitterId, const boost::uuids::uuid& blockId)
{
    // Kind and target are the same as in makeValidationError and the numbers overlap: code 0 is
    // Turbulence here and SortingOverride there. Those three fields alone do not tell a note from
    // a refusal, so code that handles both must keep track of which it holds.
    ExportError note;
    note.kind = ExportErrorKind::TargetOwn;
    note.code = static_cast<int32_t>(code);
    note.target = Target;
    note.message = noteMessage(code);
    // A note has both ids, as it concerns one block; a refusal may lack either.
    note.emitterId = emitterId;
    note.blockId = blockId;
    return note;
}

std::vector<NoteCode> kindNotes(std::string_view kind)
{
    struct KindNote {
        std::string_view kind;
        NoteCode code;
    };
    // One row per pair of kind and note, so a kind with several notes has several rows. The names
    // must equal the saved ones exactly, case included: a misspelt row matches nothing and its
    // note is lost without an error.
    static constexpr KindNote Notes[] = {
        {"func_noise", NoteCode::Turbulence},
        {"func_random", NoteCode::DrawnValues},
        {"func_random_vec", NoteCode::DrawnValues},
        {"func_area", NoteCode::DrawnValues},
        {"gen_approx_rate", NoteCode::DrawnShots},
        {"gen_approx_rate", NoteCode::BirthTime},
        {"gen_approx_manual", NoteCode::DrawnShots},
        {"gen_approx_manual", NoteCode::BirthTime},
        {"gen_approx_distance", NoteCode::DrawnShots},
        {"gen_approx_distance", NoteCode::BirthTime},
        {"gen_approx_distance", NoteCode::MoveWithoutTime},
        {"param_emitter", NoteCode::CarrierSlot},
        {"func_transform", NoteCode::Precision},
        {"func_transform3", NoteCode::Precision},
        {"func_rot2vec", NoteCode::Precision},
        {"func_vec2rot", NoteCode::Precision},
        {"func_axis_from_rotation", NoteCode::Precision},
        {"func_rotation_axis", NoteCode::Precision},
        {"func_rotation_axis", NoteCode::FlushedSubnormals},
        {"func_rotation_from_axes", NoteCode::Precision},
        {"func_direction_vec3", NoteCode::Precision},
        {"func_direction_vec3", NoteCode::FlushedSubnormals},
        {"func_direction_vec2", NoteCode::Precision},
        {"func_direction_vec2", NoteCode::FlushedSubnormals},
        {"func_path", NoteCode::Precision},
        {"func_path", NoteCode::PathPlace},
    };
    std::vector<NoteCode> codes;
    // The scan goes on after a match to collect the kind's other rows, in table order:
    // "gen_approx_distance" yields DrawnShots, BirthTime, MoveWithoutTime. A kind without a row
    // yields an empty list.
    for (const KindNote& note : Notes) {
        if (note.kind == kind) {
            codes.push_back(note.code);
        }
    }
    return codes;
}

ExportError makeValidationError(ValidationCode code, const boost::optional<boost::uuids::uuid>& emitterId,
                                const boost::optional<boost::uuids::uuid>& blockId)
{
    ExportError error;
    error.kind = ExportErrorKind::TargetOwn;
    error.code = static_cast<int32_t>(code);
    error.target = Target;
    // Reads the number back from the record, so code has to be set before this.
    error.message = validationMessage(error.code);
    // Left at their defaults, both ids are none; a refusal of a whole emitter can give the first
    // and leave out the block.
    error.emitterId = emitterId;
    error.blockId = blockId;
    return error;
}

} // namespace Plm::GPU33
