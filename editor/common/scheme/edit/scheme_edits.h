#pragma once

#include "particle_layout_model/graph/connector_ref.h"

#include <boost/uuid/uuid.hpp>

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

namespace Plm {
class Emitter;
}

namespace Ple {

class Emitter;

namespace Es {

// The edits of the scheme that a gesture and a key make alike, each one function that both call:
// the move of function blocks, of a row's layout anchor, and the link taken off an input. None of
// them commits: the gesture or the key makes the edit one undo step when it ends. A parameter
// block is reordered by Emitter::moveParam, which both call too.

// A function block and the model position a move starts from.
struct PlacedBlock {
    boost::uuids::uuid id;
    glm::vec2 start;
};

// The function blocks of the ids, each with its position now; blocks of other kinds are left out.
std::vector<PlacedBlock> placedFunctionBlocks(const Plm::Emitter& model, const std::vector<boost::uuids::uuid>& ids);
// Puts each block at its start plus the offset and the scene's items with them; false, with
// nothing moved, when one of the blocks is no longer a function block of the scene's emitter.
bool moveFunctionBlocks(Emitter& scene, const std::vector<PlacedBlock>& blocks, const glm::vec2& offset);

// The layout anchor of the globals row (the generator and the globals), the parameters column or
// the constructs row (the positioner, the terminators and the constructors).
enum class SchemeAnchor { Globals, Params, Constructs };

// The row or column whose anchor places the block; none for a function block, which has a place
// of its own, and for an id the emitter lacks.
std::optional<SchemeAnchor> rowOf(const Plm::Emitter& model, const boost::uuids::uuid& id);
// Where the anchor puts its row: the emitter's displacement of it.
glm::vec2 anchorDisplacement(const Plm::Emitter& model, SchemeAnchor anchor);
// Sets the displacement of the anchor's row and lays the scene out; nothing without a model.
void moveAnchor(Emitter& scene, SchemeAnchor anchor, const glm::vec2& displacement);

// Takes the emitter's own link at the input off; false when it has none there.
bool unlinkInput(Plm::Emitter& model, const Plm::ConnectorRef& input);

} // namespace Es
} // namespace Ple
