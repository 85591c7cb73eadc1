/*
 * Passes the start position through unchanged as the output of a motion kind that creates no
 * blocks. One flag is its whole own state: it is read from a stored body, worked out again from
 * the emitter or copied from a source object, and it decides whether the start position's
 * connector is handed out.
 */
#include "particle_layout_model/guide/sections/position_change_none.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t NoneRevision = 0;

} // namespace

PositionChangeNone::PositionChangeNone(EmitterGuide& guide)
    : PositionChangeBase(guide)
{
}

PositionChangeNone::PositionChangeNone(EmitterGuide& guide, RestoreTag)
    : PositionChangeBase(guide)
{
}

PositionChangeNone::PositionChangeNone(EmitterGuide& guide, Sl::Loader& loader)
    : PositionChangeBase(guide)
{
    loadBody(loader);
}

void PositionChangeNone::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
}

void PositionChangeNone::loadBody(Sl::Loader& loader)
{
    // The group holds one bool and nothing else; save writes the same layout, so the two must
    // change together.
    Sl::LoaderGroup group(loader, NoneRevision);
    loader.readBool(&valid_);
}

void PositionChangeNone::readFromEmitter()
{
    valid_ = startPosition().has_value();
}

boost::optional<ConnectorRef> PositionChangeNone::outputConnector() const
{
    return valid_ ? startPosition() : boost::none;
}

void PositionChangeNone::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, NoneRevision);
    saver.writeBool(nullptr, valid_);
}

void PositionChangeNone::syncReflection(const Base& source)
{
    // The cast is unchecked, so the source must be of this same kind.
    valid_ = static_cast<const PositionChangeNone&>(source).valid_;
}

std::unique_ptr<PositionChangeBase> PositionChangeNone::createEmpty(EmitterGuide& guide,
                                                                   PositionChange& /*section*/) const
{
    return std::make_unique<PositionChangeNone>(guide);
}

} // namespace Plm::Eg
