/*
 * Implements two kinds of constant value that differ in where the numbers live. The first keeps
 * one reflected float per component and owns a distribution block whose type follows the component
 * count. The second owns no block: it reflects the whole list as one and writes it into the
 * consumer's property, reached through an accessor. In both, edits update the reflected data and
 * then the block or property, while readFromEmitter copies back and sets validity only if the type
 * found fits the count.
 */
#include "particle_layout_model/guide/values/fixed.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

// The distribution block of the count (2 and 3 components; any other count is one) when the block
// is of that kind, else null; its component setter and property reach component i.
struct Distrib {
    // Null together with a count of 0 means there was no block of the wanted type; callers test
    // this before using the two functions, or loop up to count and so do nothing.
    Block* block = nullptr;
    // Both functions hold a plain pointer to the block, so they may be used only while that block
    // exists.
    std::function<void(unsigned int, const boost::optional<float>&)> set;
    std::function<const PropBaseTyped<float>&(unsigned int)> component;
    unsigned int count = 0;
};

template <typename T>
Distrib distribOf(Block* block)
{
    // The cast of a null block is null too, so a block missing from the guide and one of the wrong
    // type end in the same empty result.
    auto* typed = dynamic_cast<BlockFuncDistrib<T>*>(block);
    if (!typed) {
        return {};
    }
    return {typed, [typed](unsigned int i, const boost::optional<float>& v) { typed->setValue(i, v); },
            [typed](unsigned int i) -> const PropBaseTyped<float>& { return typed->component(i); },
            typed->numComponents()};
}

Distrib distribFor(Block* block, uint8_t n)
{
    if (n == 2) {
        return distribOf<glm::vec2>(block);
    }
    if (n == 3) {
        return distribOf<glm::vec3>(block);
    }
    return distribOf<float>(block);
}

std::unique_ptr<BlockFunc> newDistrib(uint8_t n)
{
    if (n == 2) {
        return BlockFuncDistrib<glm::vec2>::create();
    }
    if (n == 3) {
        return BlockFuncDistrib<glm::vec3>::create();
    }
    return BlockFuncDistrib<float>::create();
}

// A float list's component i, or 0 outside it.
float elementOr0(const std::vector<float>& values, unsigned int i)
{
    return i < values.size() ? values[i] : 0.0f;
}

} // namespace

// ---- Fixed

Value::Fixed::Fixed(EmitterGuide& guide, int level, uint8_t n, const std::vector<float>& values)
    : ValuesBase(guide, level, n)
{
    // Makes exactly n elements whatever the list's length: n = 3 with the list 4, 5 gives 4, 5, 0.
    for (uint8_t i = 0; i < n; ++i) {
        values_.emplace_back(elementOr0(values, i));
    }
    createBlocksFor(n);
}

Value::Fixed::Fixed(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
{
    Sl::LoaderGroup group(loader, 8);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, blockId_);
    // The element list is a nested group with its own revision, separate from the body's; the test
    // in the loop looks at the body's.
    Sl::LoaderGroup list(loader, 0);
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Refl<float> element;
        // Bodies before revision 2 hold a bare float per element, which becomes the source with no
        // override; later ones hold the full reflected state.
        if (group.version < 2) {
            float source = 0.0f;
            loader.readFloat(&source);
            element.setSource(source);
        } else {
            loadRefl(loader, element);
        }
        values_.push_back(std::move(element));
    }
}

Value::Fixed::Fixed(EmitterGuide& guide, int level, SyncTag)
    : ValuesBase(guide, level)
    , valid_(false)
{
}

Value::Fixed::~Fixed() = default;

Plm::Block* Value::Fixed::distribBlock() const
{
    Block* block = findBlock(guide(), blockId_);
    // Gives null for a block whose type does not fit the count, whereas outputConnector accepts
    // whatever block has the id.
    return distribFor(block, dimensions()).block;
}

void Value::Fixed::createBlocksFor(uint8_t n)
{
    // The block is filled while still held here, before ownership passes to the guide. The
    // effective values are written, so a source value ends up set on the new block just as an
    // override does.
    std::unique_ptr<BlockFunc> block = newDistrib(n);
    const Distrib distrib = distribFor(block.get(), n);
    for (unsigned int i = 0; i < distrib.count && i < values_.size(); ++i) {
        distrib.set(i, values_[i].effective());
    }
    blockId_ = addPlacedBlock(guide(), std::move(block));
}

void Value::Fixed::readFromEmitter()
{
    // Stays false if the block is gone or has another type; the elements then keep their last
    // values.
    valid_ = false;
    const Distrib distrib = distribFor(findBlock(guide(), blockId_), dimensions());
    if (!distrib.block) {
        return;
    }
    // The block decides the number of elements: missing ones are added and surplus ones dropped
    // before each is read from its component.
    values_.resize(distrib.count);
    for (unsigned int i = 0; i < distrib.count; ++i) {
        values_[i].readFrom(distrib.component(i));
    }
    valid_ = true;
}

void Value::Fixed::removeBlocks()
{
    removeBlock(guide(), blockId_);
}

boost::optional<ConnectorRef> Value::Fixed::outputConnector() const
{
    const Block* block = findBlock(guide(), blockId_);
    // The key of the float variant is used for the two- and three-component blocks as well.
    return block ? block->findConnectorRef(BlockFuncDistrib<float>::OutputKey) : boost::none;
}

void Value::Fixed::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Fixed&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;
    // Block ids differ between guides, so the source's id is mapped to its counterpart here;
    // without a valid source the current id is kept.
    if (valid_) {
        blockId_ = guide().counterpartBlockId(other.guide(), other.blockId_);
    }
    values_.resize(other.values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
        values_[i].reflectFrom(other.values_[i]);
    }
}

void Value::Fixed::reshape(uint8_t n)
{
    if (n == dimensions()) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (n < values_.size()) {
        values_.resize(n);
    }
    // Growing copies the last element with its whole reflected state, override included: elements
    // 1, 2 become 1, 2, 2 for n = 3. An empty list starts from a default element.
    while (values_.size() < n) {
        values_.push_back(values_.empty() ? Refl<float>() : values_.back());
    }
    // Removal comes first because createBlocksFor overwrites blockId_, the only link to the old
    // block.
    removeBlocks();
    createBlocksFor(n);
}

void Value::Fixed::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, 8);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, blockId_);
    Sl::SaverGroup list(saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(values_.size()));
    for (const Refl<float>& element : values_) {
        saveRefl(saver, nullptr, element);
    }
}

std::unique_ptr<Value::ValuesBase> Value::Fixed::createEmpty(EmitterGuide& guide,
                                                             const boost::optional<ValueBinding>& /*binding*/) const
{
    return std::make_unique<Fixed>(guide, level(), SyncTag{});
}

void Value::Fixed::createBlocks()
{
    createBlocksFor(dimensions());
}

float Value::Fixed::value(unsigned int i) const
{
    return i < values_.size() ? values_[i].effective() : 0.0f;
}

bool Value::Fixed::setValue(unsigned int i, float x)
{
    // An index past the elements, which is any index in an empty object, and a value equal to the
    // effective one both return false before the lock is taken.
    if (i >= values_.size() || x == values_[i].effective()) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    values_[i].setOverride(x);
    const Distrib distrib = distribFor(findBlock(guide(), blockId_), dimensions());
    // The override above is kept even when no fitting block is found; only the write to the
    // emitter is skipped.
    if (distrib.block) {
        distrib.set(i, x);
    }
    return true;
}

void Value::Fixed::resetOverrides()
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    for (Refl<float>& element : values_) {
        element.resetOverride();
    }
    // Clears the components on the block as well, so that it does not keep a value the reflection
    // has dropped. With no fitting block, count is 0 and the loop does not run.
    const Distrib distrib = distribFor(findBlock(guide(), blockId_), dimensions());
    for (unsigned int i = 0; i < distrib.count; ++i) {
        distrib.set(i, boost::none);
    }
}

// ---- FixedProp

namespace {

// The effective components of a changer of the count's type, or none for another type.
boost::optional<std::vector<float>> readChanger(const PropChangerBase& changer, uint8_t n)
{
    // A count other than 2 or 3 is read as a single float. A changer of another type drops through
    // to none, which readFromEmitter treats as not valid.
    if (n == 2) {
        if (const auto* typed = dynamic_cast<const PropChanger<glm::vec2>*>(&changer)) {
            const glm::vec2 v = *typed->value();
            return std::vector<float>{v.x, v.y};
        }
    } else if (n == 3) {
        if (const auto* typed = dynamic_cast<const PropChanger<glm::vec3>*>(&changer)) {
            const glm::vec3 v = *typed->value();
            return std::vector<float>{v.x, v.y, v.z};
        }
    } else if (const auto* typed = dynamic_cast<const PropChanger<float>*>(&changer)) {
        return std::vector<float>{*typed->value()};
    }
    return boost::none;
}

} // namespace

Value::FixedProp::FixedProp(EmitterGuide& guide, int level, uint8_t n, Accessor accessor,
                            const std::vector<float>& values)
    : ValuesBase(guide, level, n)
    , accessor_(std::move(accessor))
    , values_(values)
{
    applyToProperty();
}

Value::FixedProp::FixedProp(EmitterGuide& guide, int level, Accessor accessor, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
    , accessor_(std::move(accessor))
{
    Sl::LoaderGroup group(loader, 8);
    loader.readBool(&valid_);
    // Bodies before revision 2 store a counted list of bare floats, taken as the source. Later
    // ones store the reflected list as one item, which is what saveBody writes.
    if (group.version < 2) {
        Sl::LoaderGroup list(loader, 0);
        uint32_t count = 0;
        loader.readUInt32(&count);
        std::vector<float> source;
        for (uint32_t i = 0; i < count; ++i) {
            float item = 0.0f;
            loader.readFloat(&item);
            source.push_back(item);
        }
        values_ = Refl<std::vector<float>>(std::move(source));
    } else {
        loadRefl(loader, values_);
    }
}

Value::FixedProp::FixedProp(EmitterGuide& guide, int level, Accessor accessor, SyncTag)
    : ValuesBase(guide, level)
    , accessor_(std::move(accessor))
    , valid_(false)
{
}

Value::FixedProp::~FixedProp() = default;

// Pushes the effective list into the consumer's property as an override, with 0 for missing
// components. Does nothing when the accessor is empty, yields no changer, or the changer's type
// does not fit the count.
void Value::FixedProp::applyToProperty() const
{
    const std::unique_ptr<PropChangerBase> changer = accessor_ ? accessor_() : nullptr;
    if (!changer) {
        return;
    }
    const std::vector<float>& v = values_.effective();
    const uint8_t n = dimensions();
    if (n == 2) {
        if (auto* typed = dynamic_cast<PropChanger<glm::vec2>*>(changer.get())) {
            typed->setOverride({elementOr0(v, 0), elementOr0(v, 1)});
        }
    } else if (n == 3) {
        if (auto* typed = dynamic_cast<PropChanger<glm::vec3>*>(changer.get())) {
            typed->setOverride({elementOr0(v, 0), elementOr0(v, 1), elementOr0(v, 2)});
        }
    } else if (auto* typed = dynamic_cast<PropChanger<float>*>(changer.get())) {
        typed->setOverride(elementOr0(v, 0));
    }
}

void Value::FixedProp::readFromEmitter()
{
    valid_ = false;
    const std::unique_ptr<PropChangerBase> changer = accessor_ ? accessor_() : nullptr;
    // A property marked external is not taken as a constant held in place, so the value stays
    // invalid and its list untouched.
    if (!changer || changer->isExternal()) {
        return;
    }
    boost::optional<std::vector<float>> read = readChanger(*changer, dimensions());
    if (!read) {
        return;
    }
    // Mirrors where the property's value comes from. An overridden one sets only the override and
    // leaves the known source; otherwise the value becomes the source, and an older override must
    // be cleared or it would still hide it.
    if (changer->hasOverride()) {
        values_.setOverride(std::move(*read));
    } else {
        values_.setSource(std::move(*read));
        values_.resetOverride();
    }
    valid_ = true;
}

void Value::FixedProp::syncReflection(const Base& source)
{
    const auto& other = static_cast<const FixedProp&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;
    // The accessor is not taken from the source: each object goes on reaching the property it was
    // made for.
    values_.reflectFrom(other.values_);
}

void Value::FixedProp::reshape(uint8_t n)
{
    if (n == dimensions()) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    std::vector<float> list = values_.effective();
    if (n < list.size()) {
        list.resize(n);
    }
    // The last number is repeated, or 0 for an empty list: 1, 2 grows to 1, 2, 2 for n = 3.
    while (list.size() < n) {
        list.push_back(list.empty() ? 0.0f : list.back());
    }
    values_.setOverride(std::move(list));
    values_.applyOverride();
    applyToProperty();
}

void Value::FixedProp::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, 8);
    saver.writeBool(nullptr, valid_);
    saveRefl(saver, nullptr, values_);
}

std::unique_ptr<Value::ValuesBase> Value::FixedProp::createEmpty(EmitterGuide& guide,
                                                                 const boost::optional<ValueBinding>& binding) const
{
    // The property is taken from the binding, not from this object; with no binding the accessor
    // is empty and readFromEmitter leaves the result not valid.
    return std::make_unique<FixedProp>(guide, level(), binding ? binding->consumerProp : Accessor(), SyncTag{});
}

void Value::FixedProp::createBlocks()
{
    applyToProperty();
    if (const std::unique_ptr<PropChangerBase> changer = accessor_ ? accessor_() : nullptr) {
        // Clears the mark that makes readFromEmitter reject the property; without this the
        // constant just written would read back as not valid.
        changer->setExternal(false);
    }
}

float Value::FixedProp::value(unsigned int i) const
{
    return elementOr0(values_.effective(), i);
}

bool Value::FixedProp::setValue(unsigned int i, float x)
{
    const std::vector<float>& current = values_.effective();
    if (i >= current.size() || x == current[i]) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // Works on a copy because the effective list is const and is overridden as a whole: 1, 2, 3
    // with i = 2 and x = 7 becomes the override 1, 2, 7.
    std::vector<float> list = current;
    list[i] = x;
    values_.setOverride(std::move(list));
    applyToProperty();
    return true;
}

void Value::FixedProp::resetOverrides()
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    values_.resetOverride();
    if (const std::unique_ptr<PropChangerBase> changer = accessor_ ? accessor_() : nullptr) {
        // The property's own override has to go as well; otherwise the next read would find it and
        // set it here again.
        changer->resetOverride();
    }
}

} // namespace Plm::Eg
