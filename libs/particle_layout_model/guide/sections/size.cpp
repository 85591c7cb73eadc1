/*
 * Builds a particle's size as a chain in the emitter graph: a starting value, a change over it,
 * then the size input of the guide's quads block. The change finds its input by asking the section
 * for the value's output, and the section finds the final result by asking the change. Reading
 * follows that chain and ends in one validity flag, and writing does nothing while the flag is
 * false. The size type decides the component count, the quads' mode and the input key together,
 * and these three have to stay in step.
 */
#include "particle_layout_model/guide/sections/size.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/size_change.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

// Save stamps the body with this revision, and loading compares the stored one with the constants
// below: a body of revision 2 has a value list and a collapsed state but no change cache.
constexpr uint32_t BodyRevision = 3;
// The first stored revisions with the collapsed state, the value list and the change cache.
constexpr uint32_t CollapsedRevision = 1;
constexpr uint32_t MultiValueRevision = 2;
constexpr uint32_t CacheRevision = 3;

BlockConstructQuads::EnumSizeType quadsSizeType(int32_t sizeType)
{
    return sizeType != Size::Quad ? BlockConstructQuads::EnumSizeType::Rect : BlockConstructQuads::EnumSizeType::Quad;
}

// Calls make with a null pointer of the change class of the change type (none for every type but
// the multiplier).
template <typename Make>
std::unique_ptr<SizeChangeBase> forChange(int32_t type, Make&& make)
{
    if (type == Size::MultiplierType) {
        return make(static_cast<SizeChangeGraph*>(nullptr));
    }
    return make(static_cast<ChangeNone*>(nullptr));
}

} // namespace

// The section starts valid although nothing is linked yet: writeToEmitter makes the link into the
// quads only for a valid section, and readFromEmitter would find no link before that.
Size::Size(EmitterGuide& guide)
    : ReflectableBase(guide)
    , valid_(true)
    , factory_(createFactory(guide))
{
    value_ = std::make_unique<MultiValue>(guide, *factory_, dimensionsForType());
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setSizeType(quadsSizeType(sizeType_));
        quads->setSizeExternal(true);
        quads->setRectSizeExternal(true);
    }
    changePart_ = createChange(changeType_);
}

Size::Size(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
    , factory_(createFactory(guide))
{
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    uint8_t sizeType = 0;
    loader.readUInt8(&sizeType);
    sizeType_ = sizeType;
    value_ = loadMultiValue(*factory_, loader, group.version >= MultiValueRevision);
    // The change type picks the class whose constructor reads the bytes that follow, so it has to
    // be read first; a stored value other than 1 gives a ChangeNone.
    uint8_t changeType = 0;
    loader.readUInt8(&changeType);
    changeType_ = changeType;
    changePart_ = loadChange(changeType_, loader);
    if (group.version >= CollapsedRevision) {
        loader.readBool(&collapsed_);
    }
    if (group.version >= CacheRevision) {
        changeCache_.load(loader);
    }
}

Size::Size(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
    , factory_(createFactory(guide))
{
}

// Defined here because the header only forward-declares the parts, and unique_ptr needs their
// complete types to delete them.
Size::~Size() = default;

std::unique_ptr<ValueFactory> Size::createFactory(EmitterGuide& guide)
{
    auto factory = ValueFactory::make(guide, 6, ValueKind::Fixed, glm::vec3(30.0f), sameRanges(10.0f, 30.0f),
                                      sameCurves(linearCurve(10.0f, 30.0f)), straightPath());
    factory->setName("Size", true);
    return factory;
}

std::unique_ptr<SizeChangeBase> Size::createChange(int32_t type)
{
    // The pointer is null and is not dereferenced; the lambda only takes from its static type the
    // class to make.
    return forChange(type, [this](auto* change) -> std::unique_ptr<SizeChangeBase> {
        using Change = std::remove_pointer_t<decltype(change)>;
        return std::make_unique<Change>(guide(), *this, dimensionsForType());
    });
}

std::unique_ptr<SizeChangeBase> Size::restoreChange(int32_t type, Sl::Loader& loader)
{
    return forChange(type, [this, &loader](auto* change) -> std::unique_ptr<SizeChangeBase> {
        using Change = std::remove_pointer_t<decltype(change)>;
        return restoredKind<Change>(loader, guide(), *this);
    });
}

std::unique_ptr<SizeChangeBase> Size::loadChange(int32_t type, Sl::Loader& loader)
{
    return forChange(type, [this, &loader](auto* change) -> std::unique_ptr<SizeChangeBase> {
        using Change = std::remove_pointer_t<decltype(change)>;
        return std::make_unique<Change>(guide(), *this, loader);
    });
}

int32_t Size::quadsSizeKey() const
{
    return sizeType_ != Quad ? BlockConstructQuads::RectSizeKey : BlockConstructQuads::SizeKey;
}

bool Size::setSizeType(int32_t type)
{
    if (type == sizeType_) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    sizeType_ = type;
    // Taken after sizeType_ is set, since the count is derived from it. From quad to rectangle n
    // goes from 1 to 2, a multiplier's product block is made anew with vec2 inputs, and
    // quadsSizeKey moves from input 3 to input 8.
    const uint8_t n = dimensionsForType();
    if (value_) {
        value_->setDimensions(n);
    }
    if (changePart_) {
        changePart_->setDimensions(n);
    }
    if (BlockConstructQuads* quads = quadsBlock(guide())) {
        quads->setSizeType(quadsSizeType(sizeType_));
    }
    return true;
}

bool Size::setChangeType(int32_t type)
{
    if (type == changeType_) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // restoreChange serves a type that has a cached body and createChange one that has none. The
    // last callback stores the new type, which it has captured, so its argument goes unused.
    switchCachedKind(
        guide(), changeCache_, changePart_, static_cast<uint32_t>(changeType_), static_cast<uint32_t>(type),
        [this, type](Sl::Loader& loader) { return restoreChange(type, loader); },
        [this, type] { return createChange(type); }, [this, type](uint32_t) { changeType_ = type; });
    // A restored change keeps the count it was cached with; it follows the size type.
    changePart_->setDimensions(dimensionsForType());
    return true;
}

void Size::readFromEmitter()
{
    valid_ = false;
    if (!value_ || !changePart_) {
        return;
    }
    value_->readFromEmitter();
    changePart_->readFromEmitter();
    if (!value_->isValid() || !changePart_->isValid() || !value_->outputConnector()) {
        return;
    }
    // Asked for only after the change has been read, because a multiplier gives no output while
    // its own flag is false.
    const auto output = changePart_->outputConnector();
    const BlockConstructQuads* quads = quadsBlock(guide());
    if (!output || !quads) {
        return;
    }
    // The quads must take their size from outside and stand in the mode of the size type; a link
    // into the input of the other mode would not count.
    const bool inputReady = sizeType_ != Quad
        ? quads->isRectSizeExternal() && quads->sizeType() == BlockConstructQuads::EnumSizeType::Rect
        : quads->isSizeExternal() && quads->sizeType() == BlockConstructQuads::EnumSizeType::Quad;
    valid_ = inputReady && linkedInto(guide(), output, quads, quadsSizeKey());
}

void Size::writeToEmitter()
{
    if (!valid_ || !value_ || !changePart_) {
        return;
    }
    value_->writeToEmitter();
    changePart_->writeToEmitter();
    linkInto(guide(), changePart_->outputConnector(), quadsBlock(guide()), quadsSizeKey());
}

void Size::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
    if (changePart_) {
        changePart_->removeBlocks();
    }
}

boost::optional<ConnectorRef> Size::outputConnector() const
{
    // Has to stay the value's output: both change classes ask for it as their input, and returning
    // the change's result would make ChangeNone call back here without end.
    return value_ ? value_->outputConnector() : boost::none;
}

void Size::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(sizeType_));
    value_->save(saver);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(changeType_));
    changePart_->save(saver);
    saver.writeBool(nullptr, collapsed_);
    changeCache_.save(saver);
}

void Size::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Size&>(source);
    valid_ = other.valid_;
    sizeType_ = other.sizeType_;
    syncPart(value_, other.value_.get(), *factory_);
    changeType_ = other.changeType_;
    // A change created during the sync is of the source's class but is given this section, so its
    // size pointer leads here and not to the source's section.
    syncPart(changePart_, other.changePart_.get(),
             [this](const SizeChangeBase& from) { return from.createEmpty(guide(), *this); });
    if (&other != this) {
        changeCache_.syncReflection(other.changeCache_);
    }
}

void Size::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_, changePart_);
}

std::unique_ptr<ReflectableBase> Size::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<Size>(guide, SyncTag{});
}

} // namespace Plm::Eg
