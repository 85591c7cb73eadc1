#pragma once

#include "particle_layout_model/graph/connector_ref.h"

#include <cstdint>

namespace Plm {

class Block;
class Emitter;

namespace Eg {

// Links output into the block's input with the key, replacing what fed that input; nothing when
// the block has no such input.
void linkInto(Emitter& emitter, const ConnectorRef& output, const Block& input, int32_t key);
// Whether the link from output into the block's input with the key exists.
bool isLinkedInto(const Emitter& emitter, const ConnectorRef& output, const Block& input, int32_t key);
// Removes the block when the emitter holds it.
void removeBlockIfPresent(Emitter& emitter, const boost::uuids::uuid& id);

} // namespace Eg
} // namespace Plm
