/*
 * Keeps one motion kind object chosen by number and forwards connector, read, write and value
 * requests to it. Making, loading and restoring a kind share one number-to-class dispatch, so the
 * three paths agree on which class a number means. A switch caches and dismantles the old kind
 * before the next one is restored or created. In between, the start velocity passes from kind to
 * kind through the section, which removes it when the next kind leaves it unclaimed.
 */
#include "particle_layout_model/guide/sections/position_change.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_change_none.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/values/velocity_start.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"

#include <type_traits>
#include <utility>

namespace Plm::Eg {

namespace {

constexpr uint32_t PositionChangeRevision = 2;

// Calls make with a null pointer of the kind class of the kind number (None for numbers outside
// 0 to 3).
template <typename Make>
std::unique_ptr<PositionChangeBase> forKind(int32_t type, Make&& make)
{
    // The null pointers are never read; they only carry the class into the generic lambda, which
    // recovers it with remove_pointer_t. A number such as 7 falls to the none kind.
    switch (type) {
    case PositionChange::Path:
        return make(static_cast<PositionChangePath*>(nullptr));
    case PositionChange::Steady:
        return make(static_cast<PositionChangeSteady*>(nullptr));
    case PositionChange::Forces:
        return make(static_cast<PositionChangeForces*>(nullptr));
    default:
        return make(static_cast<PositionChangeNone*>(nullptr));
    }
}

// A kind object of class Kind made from args; the moving kinds also take the section, which keeps
// their start velocity between kinds.
template <typename Kind, typename... Args>
std::unique_ptr<Kind> makeKind(EmitterGuide& guide, PositionChange& section, Args&&... args)
{
    // The choice is made at compile time from the constructors of Kind: one that accepts the
    // section after the guide gets it, otherwise the section is left out.
    if constexpr (std::is_constructible_v<Kind, EmitterGuide&, PositionChange&, Args&&...>) {
        return std::make_unique<Kind>(guide, section, std::forward<Args>(args)...);
    } else {
        return std::make_unique<Kind>(guide, std::forward<Args>(args)...);
    }
}

} // namespace

PositionChange::PositionChange(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
}

PositionChange::PositionChange(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    // Fields come in the order in which save writes them. A revision 0 group ends after the kind,
    // revision 1 adds the collapsed flag and revision 2 the kind cache, so a new field belongs at
    // the end with a higher revision.
    Sl::LoaderGroup group(loader, PositionChangeRevision);
    loader.readBool(&valid_);
    uint8_t type = 0;
    loader.readUInt8(&type);
    type_ = type;
    kind_ = loadKind(type_, loader);
    collapsed_ = false;
    if (group.version >= 1) {
        loader.readBool(&collapsed_);
    }
    if (group.version >= 2) {
        kindCache_.load(loader);
    }
}

PositionChange::~PositionChange() = default;

std::unique_ptr<PositionChange> PositionChange::create(EmitterGuide& guide)
{
    auto section = std::make_unique<PositionChange>(guide, SyncTag{});
    section->valid_ = true;
    section->type_ = Steady;
    section->kind_ = section->createKind(Steady);
    return section;
}

bool PositionChange::isKindAvailable(int32_t /*type*/)
{
    // Every kind is built; a number outside 0 to 3 makes a none kind.
    return true;
}

std::unique_ptr<PositionChangeBase> PositionChange::createKind(int32_t type)
{
    return forKind(type, [this](auto* kind) -> std::unique_ptr<PositionChangeBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return makeKind<Kind>(guide(), *this);
    });
}

std::unique_ptr<PositionChangeBase> PositionChange::loadKind(int32_t type, Sl::Loader& loader)
{
    return forKind(type, [this, &loader](auto* kind) -> std::unique_ptr<PositionChangeBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return makeKind<Kind>(guide(), *this, loader);
    });
}

std::unique_ptr<PositionChangeBase> PositionChange::restoreKind(int32_t type, Sl::Loader& loader)
{
    // The object is held as its concrete class until loadAndRebuild has run, and only then
    // converted to the base pointer.
    return forKind(type, [this, &loader](auto* kind) -> std::unique_ptr<PositionChangeBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        std::unique_ptr<Kind> restored = makeKind<Kind>(guide(), *this, RestoreTag{});
        restored->loadAndRebuild(loader);
        return restored;
    });
}

boost::optional<ConnectorRef> PositionChange::positionConnector() const
{
    return kind_ ? kind_->outputConnector() : boost::none;
}

boost::optional<ConnectorRef> PositionChange::velocityConnector() const
{
    return kind_ ? kind_->velocityConnector() : boost::none;
}

bool PositionChange::hasVelocity() const
{
    return kind_ && kind_->hasVelocity();
}

bool PositionChange::setType(int32_t type)
{
    if (!valid_ || type == type_ || !isKindAvailable(type)) {
        return false;
    }
    // Held until the method returns, so removing the old blocks, building the new ones and the
    // event all fall under the same lock.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (kind_) {
        // Caching must come before removeBlocks: a forces kind moves its start velocity out there,
        // and its save needs that object.
        kindCache_.cacheKind(static_cast<uint32_t>(type_), *kind_);
        // A moving kind hands its start velocity to the section here, for the next kind to take.
        kind_->removeBlocks();
    }
    std::unique_ptr<PositionChangeBase> next;
    // The callback fills next during the call. When nothing is restored for this number, a fresh
    // kind is created instead.
    const bool restored = kindCache_.restoreKind(static_cast<uint32_t>(type), guide(), [&](Sl::Loader& loader) {
        next = restoreKind(type, loader);
    });
    if (!restored) {
        next = createKind(type);
    }
    // Number and object change together, after the next kind is complete; the old kind object
    // lives until the assignment below.
    type_ = type;
    kind_ = std::move(next);
    // Still set only if the next kind did not take it. Its blocks are then removed before the
    // object goes, as nothing else here would remove them later.
    if (keptVelocityStart_) {
        keptVelocityStart_->removeBlocks();
        keptVelocityStart_.reset();
    }
    guide().sendEvent(EventVelocityChanged{});
    return true;
}

void PositionChange::keepVelocityStart(std::unique_ptr<VelocityStart> velocityStart)
{
    keptVelocityStart_ = std::move(velocityStart);
}

std::unique_ptr<VelocityStart> PositionChange::takeVelocityStart()
{
    // Moving out leaves the member null, so a second call in a row returns a new start velocity
    // instead of the same one.
    if (keptVelocityStart_) {
        return std::move(keptVelocityStart_);
    }
    return VelocityStart::create(guide());
}

void PositionChange::onReflectionDetached()
{
    if (kind_) {
        kind_->onReflectionDetached();
    }
}

void PositionChange::readFromEmitter()
{
    // Without a kind the section is invalid; otherwise its validity is whatever the kind finds in
    // the emitter.
    if (!kind_) {
        valid_ = false;
        return;
    }
    kind_->readFromEmitter();
    valid_ = kind_->isValid();
}

void PositionChange::writeToEmitter()
{
    if (valid_ && kind_) {
        kind_->writeToEmitter();
    }
}

boost::optional<ConnectorRef> PositionChange::outputConnector() const
{
    return velocityConnector();
}

void PositionChange::save(Sl::Saver& saver) const
{
    // The order must match the loading constructor. The kind numbers 0 to 3 fit the single byte,
    // and a kept start velocity is not stored.
    Sl::SaverGroup group(saver, PositionChangeRevision);
    saver.writeBool("valid", valid_);
    saver.writeUInt8("type", static_cast<uint8_t>(type_));
    kind_->save(saver);
    saver.writeBool(nullptr, collapsed_);
    kindCache_.save(saver);
}

void PositionChange::syncReflection(const Base& source)
{
    const auto& other = static_cast<const PositionChange&>(source);
    valid_ = other.valid_;
    type_ = other.type_;
    // The lambda supplies an empty kind of the source's class, bound to this guide and section,
    // when the part has to be made. The collapsed flag and the kept start velocity are not copied.
    syncPart(kind_, other.kind_.get(),
             [this](const PositionChangeBase& from) { return from.createEmpty(guide(), *this); });
    if (&other != this) {
        kindCache_.syncReflection(other.kindCache_);
    }
}

void PositionChange::collectValues(std::vector<Value*>& values) const
{
    if (kind_) {
        kind_->collectValues(values);
    }
}

void PositionChange::forEachPart(const PartVisitor& visit) const
{
    // Visits the kept start velocity too, although collectValues leaves it out.
    visitParts(visit, kind_, keptVelocityStart_);
}

std::unique_ptr<ReflectableBase> PositionChange::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<PositionChange>(guide, SyncTag{});
}

} // namespace Plm::Eg
