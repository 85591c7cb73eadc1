#pragma once

// Shared by the position shapes, the start point and velocity and the position sections.

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "utils/curves/path.h"
#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"

#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <memory>

namespace Plm::Eg {

// The value kind codes of the position shapes.
namespace ShapeKind {
constexpr int PointFromPath = 11;
constexpr int Sphere = 12;
constexpr int Circle = 13;
constexpr int Area = 14;
constexpr int PointBetweenPaths = 15;
constexpr int ParticlePosition = 16;
constexpr int EmitterPosition = 17;
} // namespace ShapeKind

// The guide emitter's block with the id when it is of class T, else null.
template <typename T>
T* findGuideBlock(const EmitterGuide& guide, const boost::uuids::uuid& id)
{
    return dynamic_cast<T*>(guide.emitter().findBlock(id));
}

// Removes the block with the id when the emitter holds one of class T.
template <typename T>
void removeGuideBlock(const EmitterGuide& guide, const boost::uuids::uuid& id)
{
    if (findGuideBlock<T>(guide, id)) {
        guide.emitter().removeBlock(id);
    }
}

// Places the new function block in the scheme, adds it to the guide's emitter and returns its id.
template <typename T>
boost::uuids::uuid addPlacedBlock(EmitterGuide& guide, std::unique_ptr<T> block)
{
    guide.applyLayoutDisp(*block);
    const boost::uuids::uuid id = block->id();
    guide.emitter().addBlock(std::move(block));
    return id;
}

// Adds the new block to the guide's emitter without placing it and returns its id.
template <typename T>
boost::uuids::uuid addBlock(EmitterGuide& guide, std::unique_ptr<T> block)
{
    const boost::uuids::uuid id = block->id();
    guide.emitter().addBlock(std::move(block));
    return id;
}

// Links output key outputKey of one block into input key inputKey of another when both exist
// with their classes.
template <typename From, typename To>
void connectGuideBlocks(const EmitterGuide& guide, const boost::uuids::uuid& fromId, int32_t outputKey,
                        const boost::uuids::uuid& toId, int32_t inputKey)
{
    const From* from = findGuideBlock<From>(guide, fromId);
    const To* to = findGuideBlock<To>(guide, toId);
    if (from && to) {
        guide.emitter().connectBlocks(*from, outputKey, *to, inputKey);
    }
}

// Whether both blocks exist with their classes and the link between the two keys is there.
template <typename From, typename To>
bool guideBlocksLinked(const EmitterGuide& guide, const boost::uuids::uuid& fromId, int32_t outputKey,
                       const boost::uuids::uuid& toId, int32_t inputKey)
{
    const From* from = findGuideBlock<From>(guide, fromId);
    const To* to = findGuideBlock<To>(guide, toId);
    return from && to && guide.emitter().findLinkIndexBetween(*from, outputKey, *to, inputKey).has_value();
}

// Links output into input key inputKey of the block, when the block exists.
inline void linkInto(const EmitterGuide& guide, const ConnectorRef& output, const Block* block, int32_t inputKey)
{
    if (block) {
        guide.emitter().addLink({output, block->connectorRefByKey(inputKey)});
    }
}

// Whether the link from output into input key inputKey of the block exists.
inline bool linkedInto(const EmitterGuide& guide, const ConnectorRef& output, const Block* block, int32_t inputKey)
{
    return block && guide.emitter().findLinkIndexByEnds(output, *block, inputKey).has_value();
}

} // namespace Plm::Eg
