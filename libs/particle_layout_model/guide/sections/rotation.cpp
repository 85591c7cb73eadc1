/*
 * Holds the rotation of particles as one exchangeable kind object: controlled, velocity faced or
 * velocity free. Emitter reads, writes and block removal are forwarded to the current kind, and
 * validity is taken from it. setType swaps the kind and keeps the state of the one left in a
 * cache, so that returning to it can restore its settings. When a velocity change leaves the guide
 * without a velocity source, onEvent falls back to the controlled kind.
 */
#include "particle_layout_model/guide/sections/rotation.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/rotation_velocity.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t RotationRevision = 2;
// The first stored revisions with the collapsed state and with the kind cache.
constexpr uint32_t CollapsedRevision = 1;
constexpr uint32_t CacheRevision = 2;

// Calls make with a null pointer of the kind class of the kind number (the controlled rotation
// for numbers outside the table).
template <typename Make>
std::unique_ptr<ReflectableBase> forKind(int32_t type, Make&& make)
{
    // The pointers only carry a type for the generic lambdas and are never dereferenced. A new
    // kind needs a case here, or its number would silently give the controlled rotation in
    // creating, restoring and loading alike.
    switch (type) {
    case Rotation::VelocityFacedType:
        return make(static_cast<RotationVelocityFaced*>(nullptr));
    case Rotation::VelocityFreeType:
        return make(static_cast<RotationVelocityFree*>(nullptr));
    default:
        return make(static_cast<RotationControlled*>(nullptr));
    }
}

} // namespace

Rotation::Rotation(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
}

Rotation::Rotation(EmitterGuide& guide)
    : ReflectableBase(guide)
    , valid_(true)
    , kind_(std::make_unique<RotationControlled>(guide))
{
}

Rotation::Rotation(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    Sl::LoaderGroup group(loader, RotationRevision);
    loader.readBool(&valid_);
    uint8_t type = 0;
    loader.readUInt8(&type);
    type_ = type;
    // The type has to be read first, as it picks the class that reads the following bytes.
    // Revision 0 ends after the kind, revision 1 adds the collapsed flag and revision 2 the cache.
    kind_ = loadKind(type_, loader);
    if (group.version >= CollapsedRevision) {
        loader.readBool(&collapsed_);
    }
    if (group.version >= CacheRevision) {
        kindCache_.load(loader);
    }
}

Rotation::~Rotation() = default;

std::unique_ptr<ReflectableBase> Rotation::createKind(int32_t type)
{
    return forKind(type, [this](auto* kind) -> std::unique_ptr<ReflectableBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return std::make_unique<Kind>(guide());
    });
}

std::unique_ptr<ReflectableBase> Rotation::restoreKind(int32_t type, Sl::Loader& loader)
{
    return forKind(type, [this, &loader](auto* kind) -> std::unique_ptr<ReflectableBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        // Serves setType, where the loader comes from the kind cache; loadKind is the counterpart
        // for a stored section body.
        return restoredKind<Kind>(loader, guide());
    });
}

std::unique_ptr<ReflectableBase> Rotation::loadKind(int32_t type, Sl::Loader& loader)
{
    return forKind(type, [this, &loader](auto* kind) -> std::unique_ptr<ReflectableBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return std::make_unique<Kind>(guide(), loader);
    });
}

bool Rotation::hasVelocitySource() const
{
    const PositionChange* change = guide().positionChangeConst();
    // A motion section alone is not enough: it must currently offer a velocity connector.
    return change && change->velocityConnector().has_value();
}

bool Rotation::setType(int32_t type)
{
    if (!valid_ || type == type_) {
        return false;
    }
    // Held until the return, so removing the old kind's blocks and building the new kind fall
    // under one update lock.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (kind_) {
        // The state is cached before removeBlocks, while the kind still has its blocks and parts.
        // The key is the old number, so type_ may only change afterwards.
        kindCache_.cacheKind(static_cast<uint32_t>(type_), *kind_);
        kind_->removeBlocks();
    }
    type_ = type;
    std::unique_ptr<ReflectableBase> next;
    // The callback fills next from the cached body. If the cache reports no restore, a default
    // kind is created instead, for example on the first switch to a type that was never cached.
    // The old kind object lives until next replaces it.
    const bool restored = kindCache_.restoreKind(static_cast<uint32_t>(type), guide(),
                                                 [&](Sl::Loader& loader) { next = restoreKind(type, loader); });
    if (!restored) {
        next = createKind(type);
    }
    kind_ = std::move(next);
    return true;
}

void Rotation::readFromEmitter()
{
    if (!kind_) {
        valid_ = false;
        return;
    }
    kind_->readFromEmitter();
    valid_ = kind_->isValid();
}

void Rotation::writeToEmitter()
{
    if (valid_ && kind_) {
        kind_->writeToEmitter();
    }
}

void Rotation::removeBlocks()
{
    if (kind_) {
        kind_->removeBlocks();
    }
}

boost::optional<ConnectorRef> Rotation::outputConnector() const
{
    return kind_ ? kind_->outputConnector() : boost::none;
}

void Rotation::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, RotationRevision);
    saver.writeBool(nullptr, valid_);
    // The number is stored in one byte, so kind numbers must stay within 0 to 255 to survive
    // saving and loading.
    saver.writeUInt8(nullptr, static_cast<uint8_t>(type_));
    kind_->save(saver);
    saver.writeBool(nullptr, collapsed_);
    kindCache_.save(saver);
}

void Rotation::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Rotation&>(source);
    valid_ = other.valid_;
    type_ = other.type_;
    syncPart(kind_, other.kind_.get(), guide());
    // Guards the cache against being synced from itself when the section is its own source.
    if (&other != this) {
        kindCache_.syncReflection(other.kindCache_);
    }
}

void Rotation::onEvent(const Event& event)
{
    if (!dynamic_cast<const EventVelocityChanged*>(&event)) {
        ReflectableBase::onEvent(event);
        return;
    }
    // The velocity kinds cannot stay without a velocity; the event itself stays with the section.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // An invalid section is left alone, as setType would refuse it anyway. setType takes a second
    // lock inside the one held here.
    if (!hasVelocitySource() && type_ != ControlledType && valid_) {
        setType(ControlledType);
    }
}

void Rotation::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, kind_);
}

std::unique_ptr<ReflectableBase> Rotation::createEmpty(EmitterGuide& guide) const
{
    // The copy has no kind until syncReflection brings one; until then the forwarding methods find
    // a null kind_ and do nothing or return none.
    return std::make_unique<Rotation>(guide, SyncTag{});
}

} // namespace Plm::Eg
