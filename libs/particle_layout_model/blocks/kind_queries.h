#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

namespace Plm {

class BlockParamEmitter;
class BlockParamUserUpdater;

// What the emitter, the effect and the compilers ask of the parameter-emitter and updater kinds,
// without including them; each is defined next to its kind.

// The effective id of the emitter that a parameter-emitter block attaches, or none.
boost::optional<boost::uuids::uuid> attachedEmitterId(const BlockParamEmitter& block);
// Gives the block an override that attaches no emitter, and rebuilds its inputs.
void detachEmitter(BlockParamEmitter& block);
// Rebuilds the block's inputs from the attached emitter's global parameters.
void rebuildAttachedInputs(BlockParamEmitter& block);
// The effective attached-material mode of a parameter-emitter block (1: the attached emitter's
// blending must match).
int attachedMaterialMode(const BlockParamEmitter& block);
// Whether the attached emitter is drawn before its parent (effective "draw_order" 0).
bool drawsBeforeParent(const BlockParamEmitter& block);
// The id of the user parameter that an updater block updates.
boost::uuids::uuid updatedParamId(const BlockParamUserUpdater& updater);

} // namespace Plm
