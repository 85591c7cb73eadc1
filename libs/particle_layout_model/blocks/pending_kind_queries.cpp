#include "particle_layout_model/blocks/kind_queries.h"

// The parameter-emitter and user-parameter-updater kinds are not part of the model yet, so no
// block can reach these; each definition moves next to its kind, forwarding to the kind's own
// accessor, when the kind is added.
namespace Plm {

boost::optional<boost::uuids::uuid> attachedEmitterId(const BlockParamEmitter&)
{
    return boost::none;
}

void detachEmitter(BlockParamEmitter&) {}

int attachedMaterialMode(const BlockParamEmitter&)
{
    return 0;
}

bool drawsBeforeParent(const BlockParamEmitter&)
{
    return true;
}

void rebuildAttachedInputs(BlockParamEmitter&) {}

boost::uuids::uuid updatedParamId(const BlockParamUserUpdater&)
{
    return {};
}

} // namespace Plm
