#pragma once

#include "particle_layout_model/graph/connector_ref.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>

namespace Plm {

class Block;
class BlockConstructQuads;
class BlockFunc;
class EmitterGuide;

namespace Eg {

// How guide objects reach the blocks they generated: by id, each look-up with the class it
// expects, so that a block the user replaced by one of another class reads as missing.

// The guide emitter's block with the id, or null.
Block* findBlock(const EmitterGuide& guide, const boost::uuids::uuid& id);
// The same when the block is of class T, else null.
template <typename T>
T* findBlock(const EmitterGuide& guide, const boost::uuids::uuid& id)
{
    return dynamic_cast<T*>(findBlock(guide, id));
}
// The guide's constructor block when it is there and is a quads constructor, else null.
BlockConstructQuads* quadsBlock(const EmitterGuide& guide);

// Adds the new block to the guide's emitter; returns its id.
boost::uuids::uuid addBlock(EmitterGuide& guide, std::unique_ptr<Block> block);
// The same for a function block, first given a random place in the scheme.
boost::uuids::uuid addPlacedBlock(EmitterGuide& guide, std::unique_ptr<BlockFunc> block);

// Removes the block with the id when the emitter holds one.
void removeBlock(EmitterGuide& guide, const boost::uuids::uuid& id);
// The same when the block is of class T.
template <typename T>
void removeBlock(EmitterGuide& guide, const boost::uuids::uuid& id)
{
    if (findBlock<T>(guide, id)) {
        removeBlock(guide, id);
    }
}

// Links output into the input of the block with the key, replacing what fed that input; nothing
// when the output, the block or its input is missing.
void linkInto(EmitterGuide& guide, const boost::optional<ConnectorRef>& output, const Block* block, int32_t inputKey);
// Whether that link is there; false when an end is missing.
bool linkedInto(const EmitterGuide& guide, const boost::optional<ConnectorRef>& output, const Block* block,
                int32_t inputKey);
// The output of the block with the key, or none without the block or the output.
boost::optional<ConnectorRef> outputOf(const Block* block, int32_t outputKey);

// Links output key outputKey of one block into input key inputKey of another, each found by id
// with its class; nothing when either is missing.
template <typename From, typename To>
void linkBlocks(EmitterGuide& guide, const boost::uuids::uuid& fromId, int32_t outputKey,
                const boost::uuids::uuid& toId, int32_t inputKey)
{
    linkInto(guide, outputOf(findBlock<From>(guide, fromId), outputKey), findBlock<To>(guide, toId), inputKey);
}
// Whether that link is there; false when either block is missing.
template <typename From, typename To>
bool blocksLinked(const EmitterGuide& guide, const boost::uuids::uuid& fromId, int32_t outputKey,
                  const boost::uuids::uuid& toId, int32_t inputKey)
{
    return linkedInto(guide, outputOf(findBlock<From>(guide, fromId), outputKey), findBlock<To>(guide, toId), inputKey);
}

} // namespace Eg
} // namespace Plm
