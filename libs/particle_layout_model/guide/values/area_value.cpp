/*
 * Produces positions from a painted mask through a chain of three blocks: a random block feeds the
 * area block, whose point goes through a 2-to-3 conversion that gives the output. The blocks are
 * held by id and looked up in the guide on each use. The mask is mirrored in area_, and
 * areaRevision_ remembers the block revision it was taken at. Blocks are added by create, but the
 * links between them are made in writeToEmitter.
 */
#include "particle_layout_model/guide/values/position_shapes.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t AreaRevision = 1;

} // namespace

Area::Area(EmitterGuide& guide, int level, SyncTag)
    : ValuesBase(guide, level)
{
}

Area::Area(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
{
    loadBody(loader);
}

// This layout has no component count to read, so 3 is passed to the base and the loader goes
// straight to the body.
Area::Area(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare)
    : ValuesBase(guide, level, 3)
{
    loadBody(loader);
}

Area::~Area() = default;

std::unique_ptr<Area> Area::create(EmitterGuide& guide, int level)
{
    // The tagged constructor leaves the object empty, so the count and validity are set here.
    // Without valid_, writeToEmitter would return before linking the new blocks.
    auto shape = std::make_unique<Area>(guide, level, SyncTag{});
    shape->storeDimensions(3);
    shape->valid_ = true;
    shape->createBlocks();
    return shape;
}

void Area::createBlocks()
{
    randomBlockId_ = addPlacedBlock(guide(), BlockFuncRandom::create());
    auto areaBlock = BlockFuncArea::create();
    // The block keeps its own default mask; the guide only mirrors what is painted on it.
    area_ = Refl<Plm::Area>(areaBlock->area());
    // The move empties areaBlock, so the mask has to be copied before this line. No revision is
    // recorded here, which makes the first readFromEmitter copy the mask again.
    areaBlockId_ = addPlacedBlock(guide(), std::move(areaBlock));
    convBlockId_ = addPlacedBlock(guide(), BlockFuncConv2to3::create());
}

void Area::resetOverride()
{
    const auto lock = guide().lockUpdates();
    area_.resetOverride();
    if (BlockFuncArea* block = findBlock<BlockFuncArea>(guide(), areaBlockId_)) {
        block->setArea(boost::none);
        // The revision is taken after setArea, so the next readFromEmitter does not take this
        // change for a new one and copy the mask again.
        areaRevision_ = block->revision();
    }
}

void Area::readFromEmitter()
{
    valid_ = false;
    if (BlockFuncArea* block = findBlock<BlockFuncArea>(guide(), areaBlockId_)) {
        // A mask can be large: it is copied only when the block changed since it was last taken.
        if (!areaRevision_ || *areaRevision_ != block->revision()) {
            area_.readFrom(block->areaProp());
            areaRevision_ = block->revision();
        }
    }
    // The shape is valid when the conversion block exists and both links of the chain are in
    // place. The mask above is mirrored even if this check then fails.
    valid_ = findBlock<BlockFuncConv2to3>(guide(), convBlockId_) &&
        blocksLinked<BlockFuncRandom, BlockFuncArea>(guide(), randomBlockId_, BlockFuncRandom::OutputKey, areaBlockId_,
                                                     BlockFuncArea::InputKey) &&
        blocksLinked<BlockFuncArea, BlockFuncConv2to3>(guide(), areaBlockId_, BlockFuncArea::PointKey, convBlockId_,
                                                       BlockFuncConv2to3::InputKey);
}

void Area::writeToEmitter()
{
    // An invalid shape is left alone, so a chain found broken by readFromEmitter is not linked
    // again here.
    if (!valid_) {
        return;
    }
    linkBlocks<BlockFuncRandom, BlockFuncArea>(guide(), randomBlockId_, BlockFuncRandom::OutputKey, areaBlockId_,
                                               BlockFuncArea::InputKey);
    linkBlocks<BlockFuncArea, BlockFuncConv2to3>(guide(), areaBlockId_, BlockFuncArea::PointKey, convBlockId_,
                                                 BlockFuncConv2to3::InputKey);
}

void Area::removeBlocks()
{
    // For an invalid shape no block is removed. The ids and valid_ are not reset by the removal.
    if (!valid_) {
        return;
    }
    removeBlock<BlockFuncRandom>(guide(), randomBlockId_);
    removeBlock<BlockFuncArea>(guide(), areaBlockId_);
    removeBlock<BlockFuncConv2to3>(guide(), convBlockId_);
}

boost::optional<ConnectorRef> Area::outputConnector() const
{
    const BlockFuncConv2to3* block = findBlock<BlockFuncConv2to3>(guide(), convBlockId_);
    if (!valid_ || !block) {
        return boost::none;
    }
    return block->findConnectorRef(BlockFuncConv2to3::OutputKey);
}

void Area::syncReflection(const Base& source)
{
    ValuesBase::syncReflection(source);
    const auto& other = static_cast<const Area&>(source);
    valid_ = other.valid_;
    if (valid_) {
        // The source's ids name blocks of its own guide, so each is translated to the matching
        // block of this guide.
        randomBlockId_ = guide().counterpartBlockId(other.guide(), other.randomBlockId_);
        areaBlockId_ = guide().counterpartBlockId(other.guide(), other.areaBlockId_);
        convBlockId_ = guide().counterpartBlockId(other.guide(), other.convBlockId_);
    }
    area_.reflectFrom(other.area_);
    // The revision comes from this guide's block, not from the source, because readFromEmitter
    // compares it with this guide's block.
    if (const BlockFuncArea* block = findBlock<BlockFuncArea>(guide(), areaBlockId_)) {
        areaRevision_ = block->revision();
    }
}

// The order of the fields must stay the same as in loadBody, which reads them without names.
void Area::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, AreaRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, randomBlockId_);
    Sl::saveUuid(nullptr, saver, areaBlockId_);
    Sl::saveUuid(nullptr, saver, convBlockId_);
    Sl::saveOptionalUuid(nullptr, saver, areaRevision_);
    saveRefl(saver, "", area_);
}

void Area::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, AreaRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, randomBlockId_);
    Sl::loadUuid(loader, areaBlockId_);
    Sl::loadUuid(loader, convBlockId_);
    // Revision 1 added the block revision and the mask. A body of revision 0 ends after the three
    // ids, so reading on would run past it.
    if (group.version >= 1) {
        areaRevision_ = Sl::loadOptionalUuid(loader);
        loadRefl(loader, area_);
        return;
    }
    // The mask was not stored: it is taken from the block.
    if (const BlockFuncArea* block = findBlock<BlockFuncArea>(guide(), areaBlockId_)) {
        area_ = Refl<Plm::Area>(block->area());
        areaRevision_ = block->revision();
    }
}

std::unique_ptr<Value::ValuesBase> Area::createEmpty(EmitterGuide& guide,
                                                     const boost::optional<ValueBinding>& /*binding*/) const
{
    return std::make_unique<Area>(guide, level(), SyncTag{});
}

} // namespace Plm::Eg
