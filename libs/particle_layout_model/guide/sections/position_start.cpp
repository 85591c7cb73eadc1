/*
 * Manages the place where particles start: a Point value linked into the init input of a position
 * parameter block, plus the flag for applying the emitter rotation. A section is either created
 * with a default point and a new block, loaded from a stored body, or made empty and filled by
 * syncReflection. readFromEmitter decides validity from the block's settings and its link to the
 * point, and writeToEmitter places and links the block again only while valid. Bodies of older
 * revisions are converted on load to the same Point form, so the other methods deal with one
 * representation.
 */
#include "particle_layout_model/guide/sections/position_start.h"

#include "particle_layout_model/blocks/param/block_param_position.h"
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

// loadBody branches on this number: the rotation flag is stored from revision 1 and the collapsed
// flag from revision 2, while up to revision 2 the modes 1 to 5 select a single-kind value body.
constexpr uint32_t PositionStartRevision = 3;
// The level of start positions.
constexpr int PositionLevel = 4;

} // namespace

PositionStart::PositionStart(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
}

PositionStart::PositionStart(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    loadBody(loader);
}

PositionStart::~PositionStart() = default;

std::unique_ptr<PositionStart> PositionStart::create(EmitterGuide& guide)
{
    // Starts from the blank section, so the flag, the point and the block are all set here. The
    // point is not linked to the block yet; writeToEmitter does that.
    auto section = std::make_unique<PositionStart>(guide, SyncTag{});
    section->valid_ = true;
    section->createPoint();
    auto block = BlockParamPosition::create();
    block->setName(std::string("Position"));
    block->setApplyRot(section->applyEmitterRotation_.effective());
    // readFromEmitter rejects a block whose init is not external, because the start value has to
    // arrive through the link from the point.
    block->setInitExternal(true);
    section->positionBlockId_ = addBlock(guide, std::move(block));
    return section;
}

std::unique_ptr<ValueFactory> PositionStart::makePointFactory(EmitterGuide& guide)
{
    // Creation, loading and conversion all get their factory here, so a point has the same
    // default, limits of -200 to 200 and curves whichever way it came about.
    return ValueFactory::make(guide, PositionLevel, ValueKind::Fixed, glm::vec3(0.0f), sameRanges(-200.0f, 200.0f),
                              sameCurves(linearCurve(-200.0f, 200.0f)), linearPath({-200.0f, 0.0f}, {200.0f, 0.0f}));
}

void PositionStart::createPoint()
{
    point_ = Point::create(guide(), makePointFactory(guide()));
}

BlockParamPosition* PositionStart::positionBlock() const
{
    return findBlock<BlockParamPosition>(guide(), positionBlockId_);
}

bool PositionStart::setApplyEmitterRotation(bool value)
{
    // The comparison uses the effective value, not the override. If the flag is already true
    // without an override, setting true returns false and creates none.
    if (!valid_ || value == applyEmitterRotation_.effective()) {
        return false;
    }
    const auto lock = guide().lockUpdates();
    applyEmitterRotation_.setOverride(value);
    if (BlockParamPosition* block = positionBlock()) {
        block->setApplyRot(value);
    }
    return true;
}

void PositionStart::discardApplyEmitterRotation()
{
    // The lock spans both resets, so the section and its block change within one update. Unlike
    // the setter, this does not ask for a valid section.
    const auto lock = guide().lockUpdates();
    applyEmitterRotation_.resetOverride();
    if (BlockParamPosition* block = positionBlock()) {
        block->setApplyRot(boost::none);
    }
}

void PositionStart::onReflectionDetached()
{
    if (point_) {
        point_->onReflectionDetached();
    }
}

void PositionStart::readFromEmitter()
{
    valid_ = false;
    if (point_) {
        // The point is read before the block is looked up, so its own state is refreshed even when
        // the block is missing.
        point_->readFromEmitter();
    }
    BlockParamPosition* block = positionBlock();
    if (!block) {
        return;
    }
    // Read before the checks below, so the flag follows the block even if the section then turns
    // out invalid.
    applyEmitterRotation_.readFrom(block->applyRotProp());
    if (!block->isInitExternal() || !point_ || !point_->isValid()) {
        return;
    }
    const auto output = point_->outputConnector();
    // Validity needs the point's output linked into the init input; a point and a block that both
    // exist but are not linked give false.
    valid_ = output && linkedInto(guide(), *output, block, BlockParamPosition::InitKey);
}

void PositionStart::writeToEmitter()
{
    if (!valid_ || !point_) {
        return;
    }
    // The point is written even when the position block is missing; in that case only the placing
    // and the link are skipped.
    point_->writeToEmitter();
    BlockParamPosition* block = positionBlock();
    if (!block) {
        return;
    }
    guide().placeParamBlock(positionBlockId_);
    if (const auto output = point_->outputConnector()) {
        linkInto(guide(), *output, block, BlockParamPosition::InitKey);
    }
}

void PositionStart::removeBlocks()
{
    if (!valid_) {
        return;
    }
    // The block goes before the point that feeds it. valid_ and the stored id are left unchanged,
    // and an invalid section removes nothing.
    guide().emitter().removeBlock(positionBlockId_);
    if (point_) {
        point_->removeBlocks();
    }
}

boost::optional<ConnectorRef> PositionStart::outputConnector() const
{
    if (const Block* block = findBlock(guide(), positionBlockId_)) {
        return block->findConnectorRef(BlockParamPosition::OutputKey);
    }
    return boost::none;
}

void PositionStart::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PositionStartRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, positionBlockId_);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(mode_));
    point_->save(saver);
    saveRefl(saver, "", applyEmitterRotation_);
    saver.writeBool(nullptr, collapsed_);
}

void PositionStart::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, PositionStartRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, positionBlockId_);
    uint8_t mode = 0;
    loader.readUInt8(&mode);
    mode_ = mode;
    // From revision 3 on the mode does not select the body format. For example, revision 2 with
    // mode 4 goes to convertOldValue, becomes a sphere and ends with mode_ 0, while revision 2
    // with mode 0 is read directly as a Point.
    if (group.version <= 2 && mode_ >= 1 && mode_ <= 5) {
        convertOldValue(loader, mode_);
    } else {
        point_ = std::make_unique<Point>(guide(), loader, makePointFactory(guide()));
    }
    if (group.version >= 1) {
        loadRefl(loader, applyEmitterRotation_);
    } else {
        // Revision 0 has no stored flag, so it is set to true, unlike the false of a blank
        // section.
        applyEmitterRotation_ = Refl<bool>(true);
    }
    collapsed_ = false;
    if (group.version >= 2) {
        loader.readBool(&collapsed_);
    }
}

void PositionStart::convertOldValue(Sl::Loader& loader, uint32_t oldMode)
{
    std::unique_ptr<Value::ValuesBase> shape;
    ValueKind kind = ValueKind::Fixed;
    switch (oldMode) {
    // Each shape constructor reads its data from the loader, so the case must match the stored
    // mode or the fields after it would be read from the wrong place. The caller only passes 1 to
    // 5, which leaves default to mean 5, the circle.
    case 1:
        shape = std::make_unique<PointFromPath>(guide(), PositionLevel, loader, StoredBare{});
        kind = ValueKind::PointFromPath;
        break;
    case 2:
        shape = std::make_unique<PointBetweenPaths>(guide(), PositionLevel, loader, StoredBare{});
        kind = ValueKind::PointBetweenPaths;
        break;
    case 3:
        shape = std::make_unique<Area>(guide(), PositionLevel, loader, StoredBare{});
        kind = ValueKind::Area;
        break;
    case 4:
        shape = std::make_unique<Sphere>(guide(), PositionLevel, loader, StoredBare{});
        kind = ValueKind::Sphere;
        break;
    default:
        shape = std::make_unique<ValueCircle>(guide(), PositionLevel, loader, StoredBare{});
        kind = ValueKind::Circle;
        break;
    }
    // The shape is wrapped step by step: a three-component value, a value list holding it, then a
    // Point owning that list. The factory is moved into the Point last because both earlier steps
    // still use it.
    auto factory = makePointFactory(guide());
    auto value = factory->createWithKindObject(3, kind, std::move(shape), true);
    auto values = std::make_unique<MultiValue>(guide(), *factory, std::move(value));
    point_ = std::make_unique<Point>(guide(), std::move(factory), std::move(values));
    mode_ = 0;
    convertedFromOldFormat_ = true;
}

void PositionStart::syncReflection(const Base& source)
{
    const auto& other = static_cast<const PositionStart&>(source);
    valid_ = other.valid_;
    positionBlockId_ = guide().counterpartBlockId(other.guide(), other.positionBlockId_);
    mode_ = other.mode_;
    // The conversion built its value locally, so its first entry takes the id of the source's
    // first entry before syncPart runs. The mark is cleared even if either list is missing or
    // empty, so this is tried once per conversion.
    if (convertedFromOldFormat_) {
        convertedFromOldFormat_ = false;
        MultiValue* own = point_ ? point_->values() : nullptr;
        const MultiValue* theirs = other.point_ ? other.point_->values() : nullptr;
        if (own && theirs && own->size() > 0 && theirs->size() > 0) {
            own->setIdAt(0, theirs->at(0).id);
        }
    }
    syncPart(point_, other.point_.get(), guide());
    applyEmitterRotation_.reflectFrom(other.applyEmitterRotation_);
}

void PositionStart::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, point_);
}

std::unique_ptr<ReflectableBase> PositionStart::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<PositionStart>(guide, SyncTag{});
}

} // namespace Plm::Eg
