/*
 * Turns particles by their velocity: a rotation-from-axes block takes the position change's
 * velocity as one axis and a fixed vector as the other, and its output feeds the free rotation
 * input of the quads block. The shared base finds the block by its stored id, links it, checks the
 * links and removes it, while the faced and free kinds decide which input takes the velocity and
 * how the block is set up. Creating blocks makes no links; writeToEmitter adds them, and
 * readFromEmitter decides anew whether the section is valid by comparing the emitter with the
 * stored settings.
 */
#include "particle_layout_model/guide/sections/rotation_velocity.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/position_change.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <array>

namespace Plm::Eg {

namespace {

// Written as the version of both kinds' groups. Version 0 stored the axis as a plain value; from
// ReflRevision on it is stored as a Refl, so the loaders branch on the version they read.
constexpr uint32_t VelocityRevision = 1;
constexpr uint32_t ReflRevision = 1;

using AxesType = BlockFuncRotationFromAxes::EnumType;

// The faced kind's fixed first axis. readFromEmitter compares it exactly, so a block holding
// another vector makes the section invalid.
constexpr glm::vec3 FacedFirstAxis{0.0f, 0.0f, 1.0f};
// "Z + X" and "Z + Y": the faced kind's block types for the particle's X and Y axis.
constexpr uint8_t FacedTypeX = 4;
constexpr uint8_t FacedTypeY = 5;

// The soft axis of each axis pair.
const std::array<glm::vec3, 6> SoftAxes{glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f),
                                        glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f),
                                        glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f)};

// Maps a value outside 0 to 5 to pair 0, so the result can index SoftAxes: 5 stays 5, while 6 and
// -1 become 0.
int32_t pairOf(int32_t axes)
{
    return axes >= 0 && axes <= 5 ? axes : 0;
}

// Gives none both when the guide has no position change and when that change offers no velocity
// connector; readFromEmitter treats the two alike, as not valid.
boost::optional<ConnectorRef> velocityOf(const EmitterGuide& guide)
{
    const PositionChange* change = guide.positionChangeConst();
    return change ? change->velocityConnector() : boost::none;
}

void setQuadsFree(const EmitterGuide& guide)
{
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setRotationType(Ps::EnumConstructorQuadsRotationOp::Free);
    }
}

} // namespace

// ---- shared ----

RotationVelocityBase::RotationVelocityBase(EmitterGuide& guide)
    : ReflectableBase(guide)
{
}

BlockFuncRotationFromAxes* RotationVelocityBase::axesBlock() const
{
    return findBlock<BlockFuncRotationFromAxes>(guide(), axesBlockId_);
}

// The quads are switched to free rotation because the block's output goes to their FreeRotationKey
// input. createBlock is virtual, so the derived constructors call this from their own bodies,
// where their override is already in place.
void RotationVelocityBase::createBlocks()
{
    setQuadsFree(guide());
    createBlock();
}

// The body comes first because createBlock builds from the loaded settings. It also replaces the
// block id just read with that of the new block.
void RotationVelocityBase::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    createBlocks();
}

// True only if both links exist, velocity into the kind's own input and block output into the
// quads. Without a quads block it is false.
bool RotationVelocityBase::linksHold(const BlockFuncRotationFromAxes& block) const
{
    const BlockConstructQuads* quads = quadsBlock(guide());
    return quads && linkedInto(guide(), velocityOf(guide()), &block, velocityKey()) &&
        linkedInto(guide(), block.findConnectorRef(BlockFuncRotationFromAxes::OutputKey), quads,
                   BlockConstructQuads::FreeRotationKey);
}

void RotationVelocityBase::writeToEmitter()
{
    if (!valid_) {
        return;
    }
    const BlockFuncRotationFromAxes* block = axesBlock();
    if (!block) {
        return;
    }
    linkInto(guide(), velocityOf(guide()), block, velocityKey());
    linkInto(guide(), block->findConnectorRef(BlockFuncRotationFromAxes::OutputKey), quadsBlock(guide()),
             BlockConstructQuads::FreeRotationKey);
}

// Takes away only the axes block; the quads keep their free rotation type.
void RotationVelocityBase::removeBlocks()
{
    removeBlock<BlockFuncRotationFromAxes>(guide(), axesBlockId_);
}

boost::optional<ConnectorRef> RotationVelocityBase::outputConnector() const
{
    const BlockFuncRotationFromAxes* block = axesBlock();
    return block ? block->findConnectorRef(BlockFuncRotationFromAxes::OutputKey) : boost::none;
}

// On a velocity change, cuts the links at the quads' free rotation input but keeps the block and
// valid_, so a later writeToEmitter can link again. A readFromEmitter before that finds the link
// gone and clears valid_.
void RotationVelocityBase::onEvent(const Event& event)
{
    if (!valid_ || !dynamic_cast<const EventVelocityChanged*>(&event)) {
        return;
    }
    const BlockConstructQuads* quads = quadsBlock(guide());
    const boost::optional<ConnectorRef> rotation =
        quads ? quads->findConnectorRef(BlockConstructQuads::FreeRotationKey) : boost::none;
    if (rotation) {
        guide().emitter().removeLinksAt(*rotation);
    }
}

// ---- faced ----

RotationVelocityFaced::RotationVelocityFaced(EmitterGuide& guide, SyncTag)
    : RotationVelocityBase(guide)
{
}

RotationVelocityFaced::RotationVelocityFaced(EmitterGuide& guide, RestoreTag)
    : RotationVelocityFaced(guide, SyncTag{})
{
}

RotationVelocityFaced::RotationVelocityFaced(EmitterGuide& guide)
    : RotationVelocityBase(guide)
{
    createBlocks();
}

// Creates no block: the stored id is expected to name one already in the emitter.
RotationVelocityFaced::RotationVelocityFaced(EmitterGuide& guide, Sl::Loader& loader)
    : RotationVelocityBase(guide)
{
    loadBody(loader);
}

int32_t RotationVelocityFaced::velocityKey() const
{
    return BlockFuncRotationFromAxes::SecondAxisKey;
}

// Axis 1 gives type 5, "Z + Y"; any other value gives type 4, "Z + X".
uint8_t RotationVelocityFaced::blockType() const
{
    return velocityAxis_.effective() == 1 ? FacedTypeY : FacedTypeX;
}

void RotationVelocityFaced::createBlock()
{
    auto block = std::make_unique<BlockFuncRotationFromAxes>();
    block->setFirstAxisExternal(false);
    block->setFirstAxis(FacedFirstAxis);
    block->setSecondAxisExternal(true);
    // Ownership moves to the emitter here, so the block is looked up again by its id before its
    // type is set.
    axesBlockId_ = addBlock(guide(), std::move(block));
    if (BlockFuncRotationFromAxes* added = axesBlock()) {
        added->setType(static_cast<AxesType>(blockType()));
    }
}

// The override must be set before the block is touched, since blockType() derives the type from
// it.
bool RotationVelocityFaced::setVelocityAxis(uint8_t axis)
{
    if (!valid_ || axis == velocityAxis_.effective()) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    velocityAxis_.setOverride(axis);
    if (BlockFuncRotationFromAxes* block = axesBlock()) {
        block->setType(static_cast<AxesType>(blockType()));
    }
    return true;
}

// Starts from false, so every early return leaves the section invalid. The velocity axis is not
// taken from the block: a type that disagrees with it counts as a mismatch.
void RotationVelocityFaced::readFromEmitter()
{
    valid_ = false;
    const BlockFuncRotationFromAxes* block = axesBlock();
    if (!velocityOf(guide()) || !block) {
        return;
    }
    if (block->isFirstAxisExternal() || !block->isSecondAxisExternal()) {
        return;
    }
    if (static_cast<uint8_t>(block->type()) != blockType() || block->firstAxis() != FacedFirstAxis) {
        return;
    }
    valid_ = linksHold(*block);
}

// The order of reads must match save(): flag, axis, block id.
void RotationVelocityFaced::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, VelocityRevision);
    loader.readBool(&valid_);
    if (group.version >= ReflRevision) {
        loadRefl(loader, velocityAxis_);
    } else {
        uint8_t axis = 0;
        loader.readUInt8(&axis);
        velocityAxis_ = Refl<unsigned char>(axis);
    }
    Sl::loadUuid(loader, axesBlockId_);
}

void RotationVelocityFaced::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, VelocityRevision);
    saver.writeBool(nullptr, valid_);
    saveRefl(saver, nullptr, velocityAxis_);
    Sl::saveUuid(nullptr, saver, axesBlockId_);
}

// The source must be of the same kind, as the cast is unchecked. Block ids differ between guides,
// so the id is translated to this guide's counterpart, and only for a valid source; otherwise the
// present id stays.
void RotationVelocityFaced::syncReflection(const Base& source)
{
    const auto& other = static_cast<const RotationVelocityFaced&>(source);
    valid_ = other.valid_;
    if (valid_) {
        axesBlockId_ = guide().counterpartBlockId(other.guide(), other.axesBlockId_);
    }
    velocityAxis_.reflectFrom(other.velocityAxis_);
}

std::unique_ptr<ReflectableBase> RotationVelocityFaced::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<RotationVelocityFaced>(guide, SyncTag{});
}

// ---- free ----

RotationVelocityFree::RotationVelocityFree(EmitterGuide& guide, SyncTag)
    : RotationVelocityBase(guide)
{
}

RotationVelocityFree::RotationVelocityFree(EmitterGuide& guide, RestoreTag)
    : RotationVelocityFree(guide, SyncTag{})
{
}

RotationVelocityFree::RotationVelocityFree(EmitterGuide& guide)
    : RotationVelocityBase(guide)
{
    createBlocks();
}

RotationVelocityFree::RotationVelocityFree(EmitterGuide& guide, Sl::Loader& loader)
    : RotationVelocityBase(guide)
{
    loadBody(loader);
}

// The reverse of the faced kind: the velocity is the first axis and the soft axis is the fixed
// second one.
int32_t RotationVelocityFree::velocityKey() const
{
    return BlockFuncRotationFromAxes::FirstAxisKey;
}

void RotationVelocityFree::createBlock()
{
    auto block = std::make_unique<BlockFuncRotationFromAxes>();
    block->setFirstAxisExternal(true);
    block->setSecondAxisExternal(false);
    axesBlockId_ = addBlock(guide(), std::move(block));
    applyAxes();
}

// Sets the block type and resets the soft axis to the pair's own. Pair 4, "Z + X", gets (1, 0, 0)
// and pair 5, "Z + Y", gets (0, 1, 0), so the soft axis matches the second letter.
void RotationVelocityFree::applyAxes()
{
    BlockFuncRotationFromAxes* block = axesBlock();
    if (!block) {
        return;
    }
    const int32_t pair = pairOf(axes_);
    block->setType(static_cast<AxesType>(pair));
    softAxis_.setOverride(SoftAxes[static_cast<size_t>(pair)]);
    block->setSecondAxis(SoftAxes[static_cast<size_t>(pair)]);
}

// Changing the pair also replaces a soft axis set earlier through setSoftAxis, so set the pair
// first.
bool RotationVelocityFree::setAxes(int32_t axes)
{
    if (!valid_ || axes == axes_) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    axes_ = axes;
    applyAxes();
    return true;
}

bool RotationVelocityFree::setSoftAxis(const glm::vec3& axis)
{
    if (!valid_ || axis == softAxis_.effective()) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    softAxis_.setOverride(axis);
    if (BlockFuncRotationFromAxes* block = axesBlock()) {
        block->setSecondAxis(axis);
    }
    return true;
}

// Drops the override and clears the block's own second axis. Unlike the setters, it works on an
// invalid section too.
void RotationVelocityFree::discardSoftAxis()
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    softAxis_.resetOverride();
    if (BlockFuncRotationFromAxes* block = axesBlock()) {
        block->setSecondAxis(boost::none);
    }
}

void RotationVelocityFree::readFromEmitter()
{
    valid_ = false;
    BlockFuncRotationFromAxes* block = axesBlock();
    if (block) {
        // Done ahead of the checks, so the soft axis follows the block even when the section turns
        // out invalid.
        softAxis_.readFrom(block->secondAxisProp());
    }
    if (!velocityOf(guide()) || !block) {
        return;
    }
    if (!block->isFirstAxisExternal() || block->isSecondAxisExternal()) {
        return;
    }
    if (pairOf(static_cast<int32_t>(block->type())) != axes_) {
        return;
    }
    valid_ = linksHold(*block);
}

// Here the block id precedes the soft axis, unlike in the faced body, where it comes last. save()
// writes the same order.
void RotationVelocityFree::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, VelocityRevision);
    loader.readBool(&valid_);
    uint8_t axes = 0;
    loader.readUInt8(&axes);
    axes_ = axes;
    Sl::loadUuid(loader, axesBlockId_);
    if (group.version >= ReflRevision) {
        loadRefl(loader, softAxis_);
    } else {
        glm::vec3 axis(0.0f);
        Sl::loadVec3(loader, axis);
        softAxis_ = Refl<glm::vec3>(axis);
    }
}

void RotationVelocityFree::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, VelocityRevision);
    saver.writeBool(nullptr, valid_);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(axes_));
    Sl::saveUuid(nullptr, saver, axesBlockId_);
    saveRefl(saver, nullptr, softAxis_);
}

void RotationVelocityFree::syncReflection(const Base& source)
{
    const auto& other = static_cast<const RotationVelocityFree&>(source);
    valid_ = other.valid_;
    axes_ = other.axes_;
    if (valid_) {
        axesBlockId_ = guide().counterpartBlockId(other.guide(), other.axesBlockId_);
    }
    softAxis_.reflectFrom(other.softAxis_);
}

std::unique_ptr<ReflectableBase> RotationVelocityFree::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<RotationVelocityFree>(guide, SyncTag{});
}

} // namespace Plm::Eg
