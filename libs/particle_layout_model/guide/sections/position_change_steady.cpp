/*
 * Implements steady particle motion as a chain of blocks: the start position and the start
 * velocity feed a move block, whose result goes into the updater block. The velocity object is
 * taken from the owning section, or read from a stored body, and handed back to the section when
 * the kind is removed. The updater and move blocks are held by id and looked up in the emitter on
 * use. readFromEmitter derives validity from the blocks and links it finds; writeToEmitter and
 * removeBlocks do nothing while the kind is invalid.
 */
#include "particle_layout_model/guide/sections/position_change_steady.h"

#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/values/velocity_start.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t SteadyRevision = 1;

} // namespace

PositionChangeSteady::PositionChangeSteady(EmitterGuide& guide, PositionChange& section)
    : PositionChangeSteady(guide, section, RestoreTag{})
{
    createBlocks();
}

// valid_ is already true although no updater or move block exists; both ids stay nil until
// createBlocks or loadAndRebuild fills them.
PositionChangeSteady::PositionChangeSteady(EmitterGuide& guide, PositionChange& section, RestoreTag)
    : PositionChangeBase(guide)
    , section_(&section)
    , valid_(true)
    , velocityStart_(section.takeVelocityStart())
{
}

PositionChangeSteady::PositionChangeSteady(EmitterGuide& guide, PositionChange& section, Sl::Loader& loader)
    : PositionChangeBase(guide)
    , section_(&section)
{
    loadBody(loader);
}

PositionChangeSteady::PositionChangeSteady(EmitterGuide& guide, PositionChange& section, SyncTag)
    : PositionChangeBase(guide)
    , section_(&section)
{
}

// Defaulted here because unique_ptr needs the complete VelocityStart to destroy it, and the header
// only forward-declares that class.
PositionChangeSteady::~PositionChangeSteady() = default;

BlockParamUserUpdater* PositionChangeSteady::updaterBlock() const
{
    return findBlock<BlockParamUserUpdater>(guide(), updaterBlockId_);
}

BlockFuncMove* PositionChangeSteady::moveBlock() const
{
    return findBlock<BlockFuncMove>(guide(), moveBlockId_);
}

void PositionChangeSteady::createBlocks()
{
    const PositionStart* start = guide().positionStartConst();
    const BlockParamPosition* position =
        start ? findBlock<BlockParamPosition>(guide(), start->positionBlockId()) : nullptr;
    if (position) {
        updaterBlockId_ = addBlock(guide(), std::make_unique<BlockParamUserUpdater>(*position));
    } else {
        // Without the position parameter there is nothing to update; the kind reads as invalid.
        updaterBlockId_ = {};
    }
    // The move block is made even when no position was found, and it gets no links yet:
    // writeToEmitter draws them. The Vec3 type and the external speed are the two settings
    // readFromEmitter demands, so changing either here would make the kind read as invalid.
    auto move = BlockFuncMove::create(EnumConnectorType::Vec3);
    move->setSpeedExternal(true);
    moveBlockId_ = addPlacedBlock(guide(), std::move(move));
}

void PositionChangeSteady::loadAndRebuild(Sl::Loader& loader)
{
    // The old blocks must go first: loadBody replaces velocityStart_ and destroys the object
    // through which they are removed here. The updater and move ids that loadBody reads last only
    // until createBlocks overwrites them.
    if (velocityStart_) {
        velocityStart_->removeBlocks();
    }
    loadBody(loader);
    velocityStart_->restoreBlocks();
    createBlocks();
}

void PositionChangeSteady::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, SteadyRevision);
    loader.readBool(&valid_);
    // Revision 0 holds an extra uuid between the flag and the updater id. It has to be consumed
    // here, or each later read would be shifted by one uuid; it is only acted on in
    // onReflectionDetached.
    if (group.version == 0) {
        boost::uuids::uuid legacy{};
        Sl::loadUuid(loader, legacy);
        legacyVelocityBlockId_ = legacy;
    }
    Sl::loadUuid(loader, updaterBlockId_);
    Sl::loadUuid(loader, moveBlockId_);
    velocityStart_ = std::make_unique<VelocityStart>(guide(), loader);
}

void PositionChangeSteady::onReflectionDetached()
{
    if (legacyVelocityBlockId_ && velocityStart_) {
        velocityStart_->recreateBlock(*legacyVelocityBlockId_);
    }
    // Forgotten once replaced: a second pass must not build another velocity block.
    legacyVelocityBlockId_.reset();
    if (velocityStart_) {
        velocityStart_->onReflectionDetached();
    }
}

void PositionChangeSteady::readFromEmitter()
{
    // Starts as invalid, and only the last statement can raise the flag, so each early return
    // leaves the kind invalid.
    valid_ = false;
    if (!velocityStart_) {
        return;
    }
    // The velocity is read first because its validity and its output are tested right after.
    velocityStart_->readFromEmitter();
    const auto velocity = velocityStart_->outputConnector();
    if (!velocityStart_->isValid() || !velocity) {
        return;
    }
    const BlockParamUserUpdater* updater = updaterBlock();
    const BlockFuncMove* move = moveBlock();
    const auto position = startPosition();
    if (!position || !updater || !move) {
        return;
    }
    if (move->type() != EnumConnectorType::Vec3 || !move->isSpeedExternal()) {
        return;
    }
    // The whole chain must be linked. With position and velocity linked into the move block but
    // its output not linked to the updater, the kind is invalid and writeToEmitter will skip it.
    valid_ = linkedInto(guide(), position, move, BlockFuncMove::InputKey) &&
        linkedInto(guide(), velocity, move, BlockFuncMove::SpeedKey) &&
        guide().emitter().findLinkIndexBetween(*move, BlockFuncMove::OutputKey, *updater,
                                               BlockParamUserUpdater::InputKey);
}

void PositionChangeSteady::writeToEmitter()
{
    if (!valid_ || !velocityStart_) {
        return;
    }
    velocityStart_->writeToEmitter();
    const BlockParamUserUpdater* updater = updaterBlock();
    if (updater) {
        guide().placeParamBlock(updaterBlockId_);
    }
    const BlockFuncMove* move = moveBlock();
    // A missing move block ends the write with the velocity written and the updater placed, but no
    // links drawn here. A missing updater costs only the final link.
    if (!move) {
        return;
    }
    linkInto(guide(), startPosition(), move, BlockFuncMove::InputKey);
    linkInto(guide(), velocityStart_->outputConnector(), move, BlockFuncMove::SpeedKey);
    if (updater) {
        guide().emitter().connectBlocks(*move, BlockFuncMove::OutputKey, *updater, BlockParamUserUpdater::InputKey);
    }
}

void PositionChangeSteady::removeBlocks()
{
    if (!valid_) {
        return;
    }
    // Ownership moves to the section, where the next kind can take the velocity. velocityStart_ is
    // null afterwards, so a later readFromEmitter on this object gives invalid.
    if (velocityStart_) {
        section_->keepVelocityStart(std::move(velocityStart_));
    }
    removeBlock<BlockParamUserUpdater>(guide(), updaterBlockId_);
    removeBlock<BlockFuncMove>(guide(), moveBlockId_);
}

boost::optional<ConnectorRef> PositionChangeSteady::outputConnector() const
{
    return startPosition();
}

boost::optional<ConnectorRef> PositionChangeSteady::velocityConnector() const
{
    return velocityStart_ ? velocityStart_->outputConnector() : boost::none;
}

void PositionChangeSteady::save(Sl::Saver& saver) const
{
    // The field order must match loadBody. A changed layout needs a higher SteadyRevision and a
    // branch on the version there.
    Sl::SaverGroup group(saver, SteadyRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, updaterBlockId_);
    Sl::saveUuid(nullptr, saver, moveBlockId_);
    velocityStart_->save(saver);
}

void PositionChangeSteady::syncReflection(const Base& source)
{
    const auto& other = static_cast<const PositionChangeSteady&>(source);
    valid_ = other.valid_;
    // Block ids belong to one guide, so the source's ids are translated to their counterparts.
    // From an invalid source only the flag and the velocity are synced, and this object's ids stay
    // as they were.
    if (valid_) {
        updaterBlockId_ = guide().counterpartBlockId(other.guide(), other.updaterBlockId_);
        moveBlockId_ = guide().counterpartBlockId(other.guide(), other.moveBlockId_);
    }
    syncPart(velocityStart_, other.velocityStart_.get(), guide());
}

void PositionChangeSteady::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, velocityStart_);
}

void PositionChangeSteady::clearBlockIds()
{
    // Only the ids are forgotten: no block is removed from the emitter, and the velocity part is
    // not touched.
    updaterBlockId_ = {};
    moveBlockId_ = {};
}

std::unique_ptr<PositionChangeBase> PositionChangeSteady::createEmpty(EmitterGuide& guide,
                                                                     PositionChange& section) const
{
    // SyncTag keeps the new object from taking the section's kept velocity; it stays without one
    // until syncReflection supplies it.
    return std::make_unique<PositionChangeSteady>(guide, section, SyncTag{});
}

} // namespace Plm::Eg
