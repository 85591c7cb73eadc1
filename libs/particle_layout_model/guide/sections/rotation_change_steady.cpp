/*
 * Turns the angle by a loop of blocks: the owner's angle parameter goes into a move block, and an
 * updater writes the moved angle back to the same parameter. The speed is a value of this part,
 * bound to the move block's speed. The owner's angle block must exist before the blocks here are
 * made, because the updater is constructed from it. Reading checks the value, the blocks and both
 * links of the loop in turn, and writing restores the links of a valid part.
 */
#include "particle_layout_model/guide/sections/rotation_change_steady.h"

#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

using AngleParam = RotationControlled::AngleParam;

// Sets the defaults of the speed: a fixed 90 within -360 to 360, so a negative speed turns the
// other way.
std::unique_ptr<ValueFactory> makeSpeedFactory(EmitterGuide& guide, const RotationChangeSteady& owner)
{
    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, -90.0f));
    // This key carries two values, so the curve stays at -90 up to 0.5, jumps there and stays at
    // 90 until 1.
    curve.addKey(PlotKeyBroken(0.5f, -90.0f, 90.0f));
    curve.addKey(PlotKeySmooth(1.0f, 90.0f));
    auto factory = ValueFactory::make(guide, RotationControlledBase::ChangeLevel, ValueKind::Fixed, glm::vec3(90.0f),
                                      sameRanges(-360.0f, 360.0f), sameCurves(curve), straightPath());
    factory->setName("Rot. speed", true);
    const RotationChangeSteady* part = &owner;
    EmitterGuide* g = &guide;
    // The id is asked for at the time of the call, not copied: no move block exists yet when the
    // factory is made, and each rebuild gives it a new id. The captured plain pointers require the
    // part and the guide to outlive the factory.
    factory->setBinding([part] { return part->moveBlockId(); }, BlockFuncMove::SpeedKey,
                        [g, part]() -> std::unique_ptr<PropChangerBase> {
                            BlockFuncMove* move = findBlock<BlockFuncMove>(*g, part->moveBlockId());
                            PropBaseTyped<float>* speed = move ? move->speedProp<float>() : nullptr;
                            // Covers both a missing move block and one without a float speed;
                            // there is then nothing to change.
                            if (!speed) {
                                return nullptr;
                            }
                            return makePropChanger(*speed, [move](const boost::optional<float>& value) {
                                move->setSpeed(value);
                            });
                        });
    return factory;
}

} // namespace

RotationChangeSteady::RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner)
    : RotationChangeSteady(guide, owner, SyncTag{})
{
    valid_ = true;
    // Comes before the value, whose binding finds the move block through the id set here.
    createBlocks();
    value_ = std::make_unique<MultiValue>(guide, *factory_, 1);
}

RotationChangeSteady::RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner, SyncTag)
    : RotationControlledBase(guide)
    , owner_(&owner)
{
    // Made in the body and not by the caller, since the binding needs the address of this very
    // part.
    factory_ = makeSpeedFactory(guide, *this);
}

RotationChangeSteady::RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner, RestoreTag)
    : RotationChangeSteady(guide, owner, SyncTag{})
{
}

RotationChangeSteady::RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner, Sl::Loader& loader)
    : RotationControlledBase(guide)
    , owner_(&owner)
{
    factory_ = makeSpeedFactory(guide, *this);
    loadBody(loader);
}

RotationChangeSteady::~RotationChangeSteady() = default;

BlockParamUserUpdater* RotationChangeSteady::updaterBlock() const
{
    return findBlock<BlockParamUserUpdater>(guide(), updaterBlockId_);
}

BlockFuncMove* RotationChangeSteady::moveBlock() const
{
    return findBlock<BlockFuncMove>(guide(), moveBlockId_);
}

void RotationChangeSteady::createBlocks()
{
    if (const AngleParam* angle = findBlock<AngleParam>(guide(), owner_->angleBlockId())) {
        // Built from the parameter block itself, which is why the owner creates its angle block
        // before it makes or rebuilds this part.
        updaterBlockId_ = addBlock(guide(), std::make_unique<BlockParamUserUpdater>(*angle));
    } else {
        // Without the parameter there is nothing to update; the part reads as invalid.
        updaterBlockId_ = {};
    }
    auto move = BlockFuncMove::create(EnumConnectorType::Float);
    // The speed is supplied from outside the block, by the value bound to SpeedKey.
    move->setSpeedExternal(true);
    moveBlockId_ = addPlacedBlock(guide(), std::move(move));
}

void RotationChangeSteady::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    rebuildBlocks();
}

void RotationChangeSteady::rebuildBlocks()
{
    // Renews moveBlockId_ before the value makes its blocks, so that the binding leads to the new
    // move block and not to the stored id.
    createBlocks();
    if (value_) {
        value_->createBlocks();
    }
}

void RotationChangeSteady::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, ChangeRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, updaterBlockId_);
    Sl::loadUuid(loader, moveBlockId_);
    // The group's version tells whether the value was stored with the value list or in the earlier
    // form.
    value_ = loadMultiValue(*factory_, loader, group.version >= FirstWithValueList);
}

void RotationChangeSteady::readFromEmitter()
{
    // Every early return below leaves the part invalid; only the last statement can set the flag.
    valid_ = false;
    if (!value_) {
        return;
    }
    value_->readFromEmitter();
    if (!value_->isValid()) {
        return;
    }
    const boost::optional<ConnectorRef> angle = owner_->angleOutput();
    const BlockParamUserUpdater* updater = updaterBlock();
    const BlockFuncMove* move = moveBlock();
    // The move block must work on floats like the angle; one of another vector size makes the part
    // invalid.
    if (!angle || !updater || !move || move->type() != EnumConnectorType::Float) {
        return;
    }
    // Both halves of the loop are required: the angle into the move block, and the moved result
    // into the updater.
    valid_ = linkedInto(guide(), angle, move, BlockFuncMove::InputKey) &&
        guide().emitter().findLinkIndexBetween(*move, BlockFuncMove::OutputKey, *updater,
                                                BlockParamUserUpdater::InputKey);
}

void RotationChangeSteady::writeToEmitter()
{
    if (!valid_ || !value_) {
        return;
    }
    value_->writeToEmitter();
    // The updater was added without being placed, unlike the move block, so it gets its place
    // here.
    guide().placeParamBlock(updaterBlockId_);
    const BlockFuncMove* move = moveBlock();
    linkInto(guide(), owner_->angleOutput(), move, BlockFuncMove::InputKey);
    const BlockParamUserUpdater* updater = updaterBlock();
    // connectBlocks takes references, so both blocks must have been found.
    if (move && updater) {
        guide().emitter().connectBlocks(*move, BlockFuncMove::OutputKey, *updater, BlockParamUserUpdater::InputKey);
    }
}

void RotationChangeSteady::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
    // The angle parameter stays, as it belongs to the owner, which removes it in its own
    // removeBlocks.
    removeBlock<BlockParamUserUpdater>(guide(), updaterBlockId_);
    removeBlock<BlockFuncMove>(guide(), moveBlockId_);
}

boost::optional<ConnectorRef> RotationChangeSteady::outputConnector() const
{
    return owner_->angleOutput();
}

void RotationChangeSteady::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, ChangeRevision);
    // loadBody reads in this same order: the flag, the updater id, the move id and the value.
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, updaterBlockId_);
    Sl::saveUuid(nullptr, saver, moveBlockId_);
    value_->save(saver);
}

void RotationChangeSteady::syncReflection(const Base& source)
{
    const auto& other = static_cast<const RotationChangeSteady&>(source);
    valid_ = other.valid_;
    syncPart(value_, other.value_.get(), *factory_);
    // The ids are mapped only for a valid source, while the value above is synced in either case.
    if (valid_) {
        updaterBlockId_ = guide().counterpartBlockId(other.guide(), other.updaterBlockId_);
        moveBlockId_ = guide().counterpartBlockId(other.guide(), other.moveBlockId_);
    }
}

void RotationChangeSteady::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_);
}

void RotationChangeSteady::clearBlockIds()
{
    // Forgets the ids without touching the blocks; the value does the same for its own.
    updaterBlockId_ = {};
    moveBlockId_ = {};
    if (value_) {
        value_->clearBlockIds();
    }
}

std::unique_ptr<RotationControlledBase> RotationChangeSteady::createEmpty(EmitterGuide& guide,
                                                                         RotationControlled& owner) const
{
    return std::make_unique<RotationChangeSteady>(guide, owner, SyncTag{});
}

} // namespace Plm::Eg
