/*
 * Holds one generation kind behind a type number and passes reading, writing, removal and the
 * output connector on to it. Creating, restoring and loading a kind share one switch from number
 * to class, so the three cannot disagree about a number. A change of type goes through the kind
 * cache, which is also saved and synchronised with the section. A section made with SyncTag has no
 * kind until syncReflection gives it one.
 */
#include "particle_layout_model/guide/sections/generation.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

// Revision 1 added the collapsed flag and revision 2 the kind cache; both are read at the end, so
// older data simply stops earlier.
constexpr uint32_t SectionRevision = 2;

// Calls make with a null pointer of the kind class of the type number.
template <typename Make>
std::unique_ptr<GenerationBase> forKind(int32_t type, Make&& make)
{
    // The null pointers carry a type and are not dereferenced: the generic lambdas below take Kind
    // from the pointer's static type. A new kind needs a case here, or its number falls to the
    // periodic default.
    switch (type) {
    case Generation::Distance:
        return make(static_cast<GenerationDistance*>(nullptr));
    case Generation::ApproxRate:
        return make(static_cast<GenerationApproxRate*>(nullptr));
    case Generation::ApproxDistance:
        return make(static_cast<GenerationApproxDistance*>(nullptr));
    case Generation::EvenPeriodic:
        return make(static_cast<GenerationEvenPeriodic*>(nullptr));
    case Generation::ApproxManual:
        return make(static_cast<GenerationApproxManual*>(nullptr));
    default:
        return make(static_cast<GenerationPeriodic*>(nullptr));
    }
}

} // namespace

std::unique_ptr<GenerationBase> Generation::createKind(EmitterGuide& guide, int32_t type)
{
    return forKind(type, [&guide](auto* kind) -> std::unique_ptr<GenerationBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return std::make_unique<Kind>(guide);
    });
}

std::unique_ptr<GenerationBase> Generation::restoreKind(EmitterGuide& guide, int32_t type, Sl::Loader& loader)
{
    return forKind(type, [&guide, &loader](auto* kind) -> std::unique_ptr<GenerationBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return restoredKind<Kind>(loader, guide);
    });
}

std::unique_ptr<GenerationBase> Generation::loadKind(EmitterGuide& guide, int32_t type, Sl::Loader& loader)
{
    return forKind(type, [&guide, &loader](auto* kind) -> std::unique_ptr<GenerationBase> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return std::make_unique<Kind>(guide, loader);
    });
}

Generation::Generation(EmitterGuide& guide)
    : Base(guide)
    , valid_(true)
    , current_(createKind(guide, Periodic))
{
}

Generation::Generation(EmitterGuide& guide, SyncTag)
    : Base(guide)
{
}

Generation::Generation(EmitterGuide& guide, Sl::Loader& loader)
    : Base(guide)
{
    Sl::LoaderGroup group(loader, SectionRevision);
    loader.readBool(&valid_);
    uint8_t type = 0;
    loader.readUInt8(&type);
    type_ = type;
    // The type has to be read first, since it picks the class that reads the body. An unknown
    // number, say 5, loads a periodic body while type_ stays 5.
    current_ = loadKind(guide, type_, loader);
    if (group.version >= 1) {
        loader.readBool(&collapsed_);
    }
    if (group.version >= 2) {
        kindCache_.load(loader);
    }
}

Generation::~Generation() = default;

bool Generation::setType(int32_t type)
{
    if (type == type_) {
        return false;
    }
    EmitterGuide& g = guide();
    // The old and new numbers are passed by value, so the last callback can store the new type_
    // without disturbing them. The other two callbacks rebuild the kind from a cached body or make
    // a new one.
    switchCachedKind(
        g, kindCache_, current_, static_cast<uint32_t>(type_), static_cast<uint32_t>(type),
        [&g, type](Sl::Loader& loader) { return restoreKind(g, type, loader); },
        [&g, type] { return createKind(g, type); }, [this, type](uint32_t) { type_ = type; });
    return true;
}

void Generation::readFromEmitter()
{
    if (!current_) {
        valid_ = false;
        return;
    }
    // The kind refreshes its own state first; the section then copies the resulting validity,
    // which decides whether writeToEmitter does anything.
    current_->readFromEmitter();
    valid_ = current_->isValid();
}

void Generation::writeToEmitter()
{
    if (valid_ && current_) {
        current_->writeToEmitter();
    }
}

void Generation::removeBlocks()
{
    // Not tied to valid_, so the blocks of a section that failed its last read can still be
    // removed.
    if (current_) {
        current_->removeBlocks();
    }
}

boost::optional<ConnectorRef> Generation::outputConnector() const
{
    return current_ ? current_->outputConnector() : boost::none;
}

void Generation::save(Sl::Saver& saver) const
{
    // The order must match the loading constructor: validity, type, kind body, collapsed flag,
    // cache.
    Sl::SaverGroup group(saver, SectionRevision);
    saver.writeBool(nullptr, valid_);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(type_));
    current_->save(saver);
    saver.writeBool(nullptr, collapsed_);
    kindCache_.save(saver);
}

void Generation::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Generation&>(source);
    valid_ = other.valid_;
    type_ = other.type_;
    // The empty part is created by the source's kind, so its class fits the copied type_, but it
    // belongs to this section's guide.
    syncPart(current_, other.current_.get(),
             [this](const GenerationBase& from) { return from.createEmpty(guide()); });
    if (&other != this) {
        kindCache_.syncReflection(other.kindCache_);
    }
}

void Generation::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, current_);
}

} // namespace Plm::Eg
