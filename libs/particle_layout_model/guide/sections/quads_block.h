#pragma once

namespace Plm {

class BlockConstructQuads;
class EmitterGuide;

namespace Eg {

// The guide's constructor block when it is in the emitter and is a quads constructor, else null.
BlockConstructQuads* quadsBlock(const EmitterGuide& guide);

} // namespace Eg
} // namespace Plm
