/*
 * Feeds a point value into the init input of a BlockParamVelocity and keeps two override flags in
 * step with that block. Creating only adds the blocks; writeToEmitter links them, and
 * readFromEmitter recomputes valid_ from the point, the block and the link. While valid_ is false
 * the flag setters refuse and nothing is written. Loading accepts four stored layouts, and the
 * oldest leave work behind that syncReflection and onReflectionDetached finish.
 */
#include "particle_layout_model/guide/values/velocity_start.h"

#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

// Written by save and compared in load, so a change to the stored fields needs a higher number and
// a branch for the layout it replaces.
constexpr uint32_t VelocityStartRevision = 3;
// The level of the start velocity's values, and that of the shapes older files stored bare.
constexpr int VelocityLevel = 5;
constexpr int LegacyShapeLevel = 4;

} // namespace

// Makes no point and no block: create adds them and syncReflection takes them from a source, so
// other methods check point_ before using it.
VelocityStart::VelocityStart(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
}

VelocityStart::VelocityStart(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    load(loader);
}

VelocityStart::~VelocityStart() = default;

std::unique_ptr<VelocityStart> VelocityStart::create(EmitterGuide& guide)
{
    auto start = std::make_unique<VelocityStart>(guide, SyncTag{});
    // Set by hand because readFromEmitter, which normally decides it, has not run on the new
    // object.
    start->valid_ = true;
    start->point_ = Point::create(guide, buildFactory(guide));
    start->createBlocks();
    return start;
}

// The three curves trace the same line as the path: at 0 they give (-100, 100, 0) and at 1 (100,
// 100, 0). Loading uses this factory too, so stored points get the same defaults as new ones.
std::unique_ptr<ValueFactory> VelocityStart::buildFactory(EmitterGuide& guide)
{
    return ValueFactory::make(guide, VelocityLevel, ValueKind::Sphere, glm::vec3(100.0f), sameRanges(-100.0f, 100.0f),
                              {linearCurve(-100.0f, 100.0f), linearCurve(100.0f, 100.0f), linearCurve(0.0f, 0.0f)},
                              linearPath({-100.0f, 100.0f}, {100.0f, 100.0f}));
}

// Reads must follow the order of save. Version 3 is the current layout; version 2 has the block id
// but an older point; version 1 lacks the id; version 0 also lacks the flags and ends with an
// optional pair of block ids.
void VelocityStart::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, VelocityStartRevision);
    loader.readBool(&valid_);
    loader.readUInt8(&type_);
    if (group.version >= 3) {
        Sl::loadUuid(loader, velocityBlockId_);
        point_ = std::make_unique<Point>(guide(), loader, buildFactory(guide()));
        loadRefl(loader, addVel_);
        loadRefl(loader, applyRot_);
        return;
    }
    if (group.version == 2) {
        Sl::loadUuid(loader, velocityBlockId_);
    }
    loadLegacyPoint(loader);
    if (group.version >= 1) {
        loadRefl(loader, addVel_);
        loadRefl(loader, applyRot_);
        return;
    }
    {
        Sl::LoaderGroup blocks(loader, 0);
        bool hasBlocks = false;
        loader.readBool(&hasBlocks);
        if (hasBlocks) {
            boost::uuids::uuid first{};
            boost::uuids::uuid second{};
            Sl::loadUuid(loader, first);
            Sl::loadUuid(loader, second);
            legacyBlocks_ = std::make_pair(first, second);
        }
    }
    // Version 0 stored no flags, so they are derived: addVel is true exactly when the pair of
    // block ids was present, and applyRot is true.
    addVel_ = Refl<bool>(legacyBlocks_.has_value());
    applyRot_ = Refl<bool>(true);
}

// Types 1 to 3 stored a bare shape, which is wrapped from the inside out into a value, a
// MultiValue and a Point, the structure used now. Any other type already stored a whole Point.
void VelocityStart::loadLegacyPoint(Sl::Loader& loader)
{
    std::unique_ptr<Value::ValuesBase> shape;
    ValueKind kind = ValueKind::Fixed;
    switch (type_) {
    case 1:
        shape = std::make_unique<PointFromPath>(guide(), LegacyShapeLevel, loader, StoredBare{});
        kind = ValueKind::PointFromPath;
        break;
    case 2:
        shape = std::make_unique<Sphere>(guide(), LegacyShapeLevel, loader, StoredBare{});
        kind = ValueKind::Sphere;
        break;
    case 3:
        shape = std::make_unique<ValueCircle>(guide(), LegacyShapeLevel, loader, StoredBare{});
        kind = ValueKind::Circle;
        break;
    default:
        point_ = std::make_unique<Point>(guide(), loader, buildFactory(guide()));
        return;
    }
    auto factory = buildFactory(guide());
    auto value = factory->createWithKindObject(3, kind, std::move(shape), true);
    // MultiValue takes the factory by reference, so it must be built before the next line moves
    // the factory into the point.
    auto values = std::make_unique<MultiValue>(guide(), *factory, std::move(value));
    point_ = std::make_unique<Point>(guide(), std::move(factory), std::move(values));
    // The element was put together here, not read with an id, so the next syncReflection gives it
    // the id of the source's first element.
    legacyElementPending_ = true;
}

// Looks the block up by id on each call, so no pointer outlives a removed block; callers handle
// null.
BlockParamVelocity* VelocityStart::velocityBlock() const
{
    return findBlock<BlockParamVelocity>(guide(), velocityBlockId_);
}

// Returns false and records nothing when the object is invalid or the value is already effective:
// setting true over an effective true adds no override. The lock spans both the flag and the
// block, so no update runs between the two changes.
template <typename Setter>
bool VelocityStart::setFlag(Refl<bool>& flag, bool value, Setter setter)
{
    if (!valid_ || value == flag.effective()) {
        return false;
    }
    auto lock = guide().lockUpdates();
    flag.setOverride(value);
    if (BlockParamVelocity* block = velocityBlock()) {
        (block->*setter)(value);
    }
    return true;
}

// The block is given none instead of a value, and valid_ is not consulted, so an override can be
// dropped even from an invalid object.
template <typename Setter>
void VelocityStart::resetFlag(Refl<bool>& flag, Setter setter)
{
    auto lock = guide().lockUpdates();
    flag.resetOverride();
    if (BlockParamVelocity* block = velocityBlock()) {
        (block->*setter)(boost::none);
    }
}

bool VelocityStart::setAddVel(bool value)
{
    return setFlag(addVel_, value, &BlockParamVelocity::setAddVel);
}

bool VelocityStart::setApplyRot(bool value)
{
    return setFlag(applyRot_, value, &BlockParamVelocity::setApplyRot);
}

void VelocityStart::resetAddVel()
{
    resetFlag(addVel_, &BlockParamVelocity::setAddVel);
}

void VelocityStart::resetApplyRot()
{
    resetFlag(applyRot_, &BlockParamVelocity::setApplyRot);
}

void VelocityStart::createBlocks()
{
    auto block = BlockParamVelocity::create();
    block->setName(std::string("Velocity"));
    // Effective values are used, so overrides carry over to a block that is built again.
    block->setAddVel(addVel_.effective());
    block->setApplyRot(applyRot_.effective());
    block->setInitExternal(true);
    // The new id overwrites the old one without removing the old block; recreateBlock takes care
    // of that when a block is replaced.
    velocityBlockId_ = addBlock(guide(), std::move(block));
}

void VelocityStart::recreateBlock(const boost::uuids::uuid& oldId)
{
    // Removal comes first because oldId is a reference: if it refers to velocityBlockId_,
    // createBlocks would change it to the new block's id.
    guide().emitter().removeBlock(oldId);
    createBlocks();
}

// Only adds the blocks; the link between point and velocity block returns with the next
// writeToEmitter.
void VelocityStart::restoreBlocks()
{
    createBlocks();
    if (point_ && point_->values()) {
        point_->values()->createBlocks();
    }
}

void VelocityStart::onReflectionDetached()
{
    if (point_) {
        point_->onReflectionDetached();
    }
    // Only version 0 data fills this pair. The guide releases its emitter direction block, the
    // second block is removed by id, and clearing the pair makes this happen once.
    if (legacyBlocks_) {
        guide().releaseEmitterDirBlock();
        guide().emitter().removeBlock(legacyBlocks_->second);
        legacyBlocks_.reset();
    }
}

void VelocityStart::readFromEmitter()
{
    // Starts from false, so every early return below leaves the object invalid; only a complete
    // chain from the point into the init input sets it to true.
    valid_ = false;
    if (!point_) {
        return;
    }
    point_->readFromEmitter();
    if (!point_->isValid()) {
        return;
    }
    BlockParamVelocity* block = velocityBlock();
    if (!block) {
        return;
    }
    // The flags are read before the link is checked, so they match the block even when the object
    // turns out invalid.
    addVel_.readFrom(block->addVelProp());
    applyRot_.readFrom(block->applyRotProp());
    const auto output = point_->outputConnector();
    valid_ = output && linkedInto(guide(), *output, block, BlockParamVelocity::InitKey);
}

void VelocityStart::writeToEmitter()
{
    if (!valid_ || !point_) {
        return;
    }
    // The point is written first, and only then is its output connector asked for and linked.
    // Without an output the velocity block is placed but not linked.
    point_->writeToEmitter();
    BlockParamVelocity* block = velocityBlock();
    if (!block) {
        return;
    }
    guide().placeParamBlock(velocityBlockId_);
    if (const auto output = point_->outputConnector()) {
        linkInto(guide(), *output, block, BlockParamVelocity::InitKey);
    }
}

void VelocityStart::removeBlocks()
{
    if (point_) {
        point_->removeBlocks();
    }
    if (velocityBlock()) {
        guide().emitter().removeBlock(velocityBlockId_);
    }
}

// The result is the velocity block's output, not the point's, since the point only feeds that
// block.
boost::optional<ConnectorRef> VelocityStart::outputConnector() const
{
    if (const BlockParamVelocity* block = velocityBlock()) {
        return block->findConnectorRef(BlockParamVelocity::OutputKey);
    }
    return boost::none;
}

void VelocityStart::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, VelocityStartRevision);
    saver.writeBool("valid", valid_);
    saver.writeUInt8("type", type_);
    Sl::saveUuid(nullptr, saver, velocityBlockId_);
    // Needs a point, so an object made by createEmpty has to be synced from a source that has one
    // before it is saved.
    point_->save(saver);
    saveRefl(saver, "", addVel_);
    saveRefl(saver, "", applyRot_);
}

void VelocityStart::syncReflection(const Base& source)
{
    // The cast is unchecked, so the source must be a VelocityStart.
    const auto& other = static_cast<const VelocityStart&>(source);
    valid_ = other.valid_;
    type_ = other.type_;
    if (valid_) {
        // Block ids differ between guides, so the source's id is translated to this guide's
        // counterpart. For an invalid source the present id is kept.
        velocityBlockId_ = guide().counterpartBlockId(other.guide(), other.velocityBlockId_);
    }
    if (legacyElementPending_) {
        MultiValue* own = point_ ? point_->values() : nullptr;
        const MultiValue* theirs = other.point_ ? other.point_->values() : nullptr;
        if (own && theirs && own->size() > 0 && theirs->size() > 0) {
            // Must come before syncPart, so that both first elements carry the same id when the
            // points are synced. The flag is cleared even if either side has no elements.
            own->setIdAt(0, theirs->at(0).id);
        }
        legacyElementPending_ = false;
    }
    syncPart(point_, other.point_.get(), guide());
    addVel_.reflectFrom(other.addVel_);
    applyRot_.reflectFrom(other.applyRot_);
}

void VelocityStart::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, point_);
}

void VelocityStart::clearBlockIds()
{
    // Forgets the id only; the block itself stays in the emitter.
    velocityBlockId_ = {};
}

std::unique_ptr<ReflectableBase> VelocityStart::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<VelocityStart>(guide, SyncTag{});
}

} // namespace Plm::Eg
