/*
 * Produces a random point between two 2D paths with six emitter blocks. One random block drives
 * the position on both paths, a lerp block mixes the two path points by a second random block, and
 * a converter turns the result into three components. The object keeps block ids, not pointers,
 * and looks the blocks up on each use. Creating the blocks and linking them are separate steps:
 * createBlocks adds them, writeToEmitter links them. readFromEmitter sets the validity flag by
 * checking those same links, and writing, removing and the output connector depend on that flag.
 */
#include "particle_layout_model/guide/values/position_shapes.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/value_defaults.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

// Revision 0 stored each path bare; revision 1 stores it in reflected form, so that an override is
// kept apart from its source.
constexpr uint32_t PointBetweenPathsRevision = 1;

using Lerp2 = BlockFuncLerp<glm::vec2>;

// A reflected path in the form of the older bodies: the source straight in the body.
Refl<Path<glm::vec2>> loadBarePath(Sl::Loader& loader)
{
    Path<glm::vec2> path;
    loadPath(loader, path);
    return Refl<Path<glm::vec2>>(std::move(path));
}

} // namespace

PointBetweenPaths::PointBetweenPaths(EmitterGuide& guide, int level, SyncTag)
    : ValuesBase(guide, level)
{
}

// The base constructor reads its part from the loader first, so loadBody has to follow it.
PointBetweenPaths::PointBetweenPaths(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
{
    loadBody(loader);
}

// Here the component count is not in the stream: 3 is passed to the base, and the loader is still
// at the start of the body when loadBody runs.
PointBetweenPaths::PointBetweenPaths(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare)
    : ValuesBase(guide, level, 3)
{
    loadBody(loader);
}

PointBetweenPaths::~PointBetweenPaths() = default;

std::unique_ptr<PointBetweenPaths> PointBetweenPaths::create(EmitterGuide& guide, int level)
{
    auto shape = std::make_unique<PointBetweenPaths>(guide, level, SyncTag{});
    shape->storeDimensions(3);
    shape->valid_ = true;
    shape->firstPath_ = Refl<Path<glm::vec2>>(linearPath({-200.0f, 100.0f}, {-200.0f, -100.0f}));
    shape->secondPath_ = Refl<Path<glm::vec2>>(linearPath({200.0f, 100.0f}, {200.0f, -100.0f}));
    shape->createBlocks();
    return shape;
}

// Adds the six blocks without any link between them and overwrites the stored ids. Blocks from an
// earlier call must be removed beforehand, because their ids are lost here.
void PointBetweenPaths::createBlocks()
{
    EmitterGuide& g = guide();
    firstRandomId_ = addPlacedBlock(g, BlockFuncRandom::create());
    secondRandomId_ = addPlacedBlock(g, BlockFuncRandom::create());
    auto firstPath = BlockFuncPath::create();
    // The block receives the effective path, so an override in the guide reaches the emitter too.
    firstPath->setPath(firstPath_.effective());
    firstPathBlockId_ = addPlacedBlock(g, std::move(firstPath));
    auto secondPath = BlockFuncPath::create();
    secondPath->setPath(secondPath_.effective());
    secondPathBlockId_ = addPlacedBlock(g, std::move(secondPath));
    auto lerp = Lerp2::create();
    // Both ends of the lerp come in through links from the path blocks, not from values set on the
    // lerp itself.
    lerp->fromProp().setExternal(true);
    lerp->toProp().setExternal(true);
    lerpBlockId_ = addPlacedBlock(g, std::move(lerp));
    convBlockId_ = addPlacedBlock(g, BlockFuncConv2to3::create());
}

// The lock lives until the function returns, so the guide's path and the block's path change under
// the same lock. If the block is gone, only the guide's side is reset.
void PointBetweenPaths::resetPathOverride(Refl<Path<glm::vec2>>& path, const boost::uuids::uuid& blockId)
{
    const auto lock = guide().lockUpdates();
    path.resetOverride();
    if (BlockFuncPath* block = findBlock<BlockFuncPath>(guide(), blockId)) {
        block->setPath(boost::none);
    }
}

void PointBetweenPaths::resetFirstOverride()
{
    resetPathOverride(firstPath_, firstPathBlockId_);
}

void PointBetweenPaths::resetSecondOverride()
{
    resetPathOverride(secondPath_, secondPathBlockId_);
}

void PointBetweenPaths::readFromEmitter()
{
    valid_ = false;
    // The paths are taken over before the links are checked, so they follow their blocks even when
    // the chain turns out to be broken.
    if (BlockFuncPath* block = findBlock<BlockFuncPath>(guide(), firstPathBlockId_)) {
        firstPath_.readFrom(block->pathProp());
    }
    if (BlockFuncPath* block = findBlock<BlockFuncPath>(guide(), secondPathBlockId_)) {
        secondPath_.readFrom(block->pathProp());
    }
    const EmitterGuide& g = guide();
    // All six links must be there; one missing link or block makes the shape invalid. The list
    // must match the links made in writeToEmitter, or a chain just written would be read back as
    // invalid.
    valid_ = blocksLinked<BlockFuncRandom, BlockFuncPath>(g, firstRandomId_, BlockFuncRandom::OutputKey,
                                                          firstPathBlockId_, BlockFuncPath::PositionKey) &&
        blocksLinked<BlockFuncRandom, BlockFuncPath>(g, firstRandomId_, BlockFuncRandom::OutputKey, secondPathBlockId_,
                                                     BlockFuncPath::PositionKey) &&
        blocksLinked<BlockFuncPath, Lerp2>(g, firstPathBlockId_, BlockFuncPath::PointKey, lerpBlockId_,
                                           Lerp2::FromKey) &&
        blocksLinked<BlockFuncPath, Lerp2>(g, secondPathBlockId_, BlockFuncPath::PointKey, lerpBlockId_,
                                           Lerp2::ToKey) &&
        blocksLinked<BlockFuncRandom, Lerp2>(g, secondRandomId_, BlockFuncRandom::OutputKey, lerpBlockId_,
                                             Lerp2::InterpKey) &&
        blocksLinked<Lerp2, BlockFuncConv2to3>(g, lerpBlockId_, Lerp2::OutputKey, convBlockId_,
                                               BlockFuncConv2to3::InputKey);
}

void PointBetweenPaths::writeToEmitter()
{
    // After a read that found the chain changed, nothing is linked, so the emitter keeps the links
    // it has.
    if (!valid_) {
        return;
    }
    EmitterGuide& g = guide();
    // The same random output goes into both paths, which keeps the two points at the same
    // fraction. The second random block only moves the result along the segment between them.
    linkBlocks<BlockFuncRandom, BlockFuncPath>(g, firstRandomId_, BlockFuncRandom::OutputKey, firstPathBlockId_,
                                               BlockFuncPath::PositionKey);
    linkBlocks<BlockFuncRandom, BlockFuncPath>(g, firstRandomId_, BlockFuncRandom::OutputKey, secondPathBlockId_,
                                               BlockFuncPath::PositionKey);
    linkBlocks<BlockFuncPath, Lerp2>(g, firstPathBlockId_, BlockFuncPath::PointKey, lerpBlockId_, Lerp2::FromKey);
    linkBlocks<BlockFuncPath, Lerp2>(g, secondPathBlockId_, BlockFuncPath::PointKey, lerpBlockId_, Lerp2::ToKey);
    linkBlocks<BlockFuncRandom, Lerp2>(g, secondRandomId_, BlockFuncRandom::OutputKey, lerpBlockId_, Lerp2::InterpKey);
    linkBlocks<Lerp2, BlockFuncConv2to3>(g, lerpBlockId_, Lerp2::OutputKey, convBlockId_, BlockFuncConv2to3::InputKey);
}

void PointBetweenPaths::removeBlocks()
{
    // An invalid shape leaves its blocks in the emitter. The ids are not cleared after removal, so
    // later lookups have to cope with absent blocks.
    if (!valid_) {
        return;
    }
    EmitterGuide& g = guide();
    removeBlock<BlockFuncRandom>(g, firstRandomId_);
    removeBlock<BlockFuncRandom>(g, secondRandomId_);
    removeBlock<BlockFuncPath>(g, firstPathBlockId_);
    removeBlock<BlockFuncPath>(g, secondPathBlockId_);
    removeBlock<Lerp2>(g, lerpBlockId_);
    removeBlock<BlockFuncConv2to3>(g, convBlockId_);
}

// The converter's output stands for the whole shape and is given out only while the chain is valid
// and the converter exists.
boost::optional<ConnectorRef> PointBetweenPaths::outputConnector() const
{
    const BlockFuncConv2to3* block = findBlock<BlockFuncConv2to3>(guide(), convBlockId_);
    if (!valid_ || !block) {
        return boost::none;
    }
    return block->findConnectorRef(BlockFuncConv2to3::OutputKey);
}

void PointBetweenPaths::syncReflection(const Base& source)
{
    ValuesBase::syncReflection(source);
    const auto& other = static_cast<const PointBetweenPaths&>(source);
    valid_ = other.valid_;
    // The source's ids belong to the other guide's emitter, so each is translated to its
    // counterpart here. For an invalid source the old ids stay.
    if (valid_) {
        const EmitterGuide& theirs = other.guide();
        firstRandomId_ = guide().counterpartBlockId(theirs, other.firstRandomId_);
        secondRandomId_ = guide().counterpartBlockId(theirs, other.secondRandomId_);
        firstPathBlockId_ = guide().counterpartBlockId(theirs, other.firstPathBlockId_);
        secondPathBlockId_ = guide().counterpartBlockId(theirs, other.secondPathBlockId_);
        lerpBlockId_ = guide().counterpartBlockId(theirs, other.lerpBlockId_);
        convBlockId_ = guide().counterpartBlockId(theirs, other.convBlockId_);
    }
    // The paths are reflected whether or not the source is valid.
    firstPath_.reflectFrom(other.firstPath_);
    secondPath_.reflectFrom(other.secondPath_);
}

void PointBetweenPaths::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PointBetweenPathsRevision);
    saver.writeBool(nullptr, valid_);
    // The order of the ids is part of the stored format and must stay the same as in loadBody.
    for (const boost::uuids::uuid* id : {&firstRandomId_, &secondRandomId_, &firstPathBlockId_, &secondPathBlockId_,
                                         &lerpBlockId_, &convBlockId_}) {
        Sl::saveUuid(nullptr, saver, *id);
    }
    saveRefl(saver, "", firstPath_);
    saveRefl(saver, "", secondPath_);
}

void PointBetweenPaths::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, PointBetweenPathsRevision);
    loader.readBool(&valid_);
    for (boost::uuids::uuid* id : {&firstRandomId_, &secondRandomId_, &firstPathBlockId_, &secondPathBlockId_,
                                   &lerpBlockId_, &convBlockId_}) {
        Sl::loadUuid(loader, *id);
    }
    // The ids are laid out alike in both revisions; only the form of the paths differs.
    if (group.version >= 1) {
        loadRefl(loader, firstPath_);
        loadRefl(loader, secondPath_);
    } else {
        firstPath_ = loadBarePath(loader);
        secondPath_ = loadBarePath(loader);
    }
}

std::unique_ptr<Value::ValuesBase> PointBetweenPaths::createEmpty(
    EmitterGuide& guide, const boost::optional<ValueBinding>& /*binding*/) const
{
    // The level is carried over and the binding is not used. Ids and paths come later, through
    // syncReflection.
    return std::make_unique<PointBetweenPaths>(guide, level(), SyncTag{});
}

} // namespace Plm::Eg
