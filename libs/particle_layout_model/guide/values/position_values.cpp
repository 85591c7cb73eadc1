/*
 * Two three-component position values for an emitter guide, one taking its output from the guide's
 * PositionStart and the other from a block shared through the guide. Both keep a valid flag that
 * readFromEmitter recomputes from what the guide currently holds, and syncReflection copies that
 * flag from a source value. The shared-block value also keeps a block id, obtained by createBlocks
 * and translated between guides on sync. Its createBlocks and removeBlocks calls must pair up,
 * since they acquire and release the shared block.
 */
#include "particle_layout_model/guide/values/position_shapes.h"

#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/position_start.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

// One revision number serves both values, on load as well as on save, so raising it for one format
// changes the other too.
constexpr uint32_t PositionValueRevision = 0;

} // namespace

ValueParticlePosition::ValueParticlePosition(EmitterGuide& guide, SyncTag)
    : ValuesBase(guide, Level)
{
}

ValueParticlePosition::ValueParticlePosition(EmitterGuide& guide, Sl::Loader& loader)
    : ValuesBase(guide, Level, loader)
{
    Sl::LoaderGroup group(loader, PositionValueRevision);
    loader.readBool(&valid_);
}

std::unique_ptr<ValueParticlePosition> ValueParticlePosition::create(EmitterGuide& guide)
{
    auto value = std::make_unique<ValueParticlePosition>(guide, SyncTag{});
    value->storeDimensions(3);
    value->valid_ = true;
    return value;
}

void ValueParticlePosition::readFromEmitter()
{
    valid_ = outputConnector().has_value();
}

// Nothing is cached: PositionStart is asked on every call, and a guide without one gives none,
// which readFromEmitter turns into an invalid value.
boost::optional<ConnectorRef> ValueParticlePosition::outputConnector() const
{
    const PositionStart* start = guide().positionStartConst();
    return start ? start->outputConnector() : boost::none;
}

void ValueParticlePosition::syncReflection(const Base& source)
{
    ValuesBase::syncReflection(source);
    valid_ = static_cast<const ValueParticlePosition&>(source).valid_;
}

void ValueParticlePosition::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PositionValueRevision);
    saver.writeBool(nullptr, valid_);
}

std::unique_ptr<Value::ValuesBase> ValueParticlePosition::createEmpty(
    EmitterGuide& guide, const boost::optional<ValueBinding>& /*binding*/) const
{
    return std::make_unique<ValueParticlePosition>(guide, SyncTag{});
}

ValueEmitterPosition::ValueEmitterPosition(EmitterGuide& guide, SyncTag)
    : ValuesBase(guide, Level)
{
}

ValueEmitterPosition::ValueEmitterPosition(EmitterGuide& guide, Sl::Loader& loader)
    : ValuesBase(guide, Level, loader)
{
    Sl::LoaderGroup group(loader, PositionValueRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, emitterPosBlockId_);
}

std::unique_ptr<ValueEmitterPosition> ValueEmitterPosition::create(EmitterGuide& guide)
{
    auto value = std::make_unique<ValueEmitterPosition>(guide, SyncTag{});
    value->storeDimensions(3);
    value->valid_ = true;
    value->createBlocks();
    return value;
}

void ValueEmitterPosition::createBlocks()
{
    emitterPosBlockId_ = guide().acquireEmitterPosBlock();
}

void ValueEmitterPosition::readFromEmitter()
{
    valid_ = findBlock(guide(), emitterPosBlockId_) != nullptr;
}

void ValueEmitterPosition::removeBlocks()
{
    // Whatever the valid flag: the guide counts the users of its shared block.
    guide().releaseEmitterPosBlock();
}

boost::optional<ConnectorRef> ValueEmitterPosition::outputConnector() const
{
    // The connector at index 0 is the output, and the count check keeps connectorRefAt(0) off a
    // block without connectors.
    const BlockGlobEmitterPos* block = findBlock<BlockGlobEmitterPos>(guide(), emitterPosBlockId_);
    if (!valid_ || !block || block->numConnectors() == 0) {
        return boost::none;
    }
    return block->connectorRefAt(0);
}

void ValueEmitterPosition::syncReflection(const Base& source)
{
    ValuesBase::syncReflection(source);
    const auto& other = static_cast<const ValueEmitterPosition&>(source);
    valid_ = other.valid_;
    // Block ids belong to one guide, so the source's id is mapped to its counterpart here; copied
    // as is, it would make findBlock search for another guide's id.
    emitterPosBlockId_ = guide().counterpartBlockId(other.guide(), other.emitterPosBlockId_);
}

void ValueEmitterPosition::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PositionValueRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, emitterPosBlockId_);
}

// The result has acquired no shared block yet; syncReflection can fill in its flag and id from a
// source.
std::unique_ptr<Value::ValuesBase> ValueEmitterPosition::createEmpty(
    EmitterGuide& guide, const boost::optional<ValueBinding>& /*binding*/) const
{
    return std::make_unique<ValueEmitterPosition>(guide, SyncTag{});
}

} // namespace Plm::Eg
