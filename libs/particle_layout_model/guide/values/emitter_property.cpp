/*
 * Holds a named value of one to three components as reflected data and mirrors it in one
 * global-parameter block, found again through blockId_. The component count picks both the variant
 * alternative and the block's type, so the two are chosen through the same dispatch. Setters
 * change the reflected side first and then the block, under the guide's update lock. Reading goes
 * the other way and decides validity. Changing the count replaces the block instead of converting
 * it.
 */
#include "particle_layout_model/guide/values/emitter_property.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <type_traits>

namespace Plm::Eg {

namespace {

constexpr uint32_t BodyRevision = 8;

template <typename T>
struct ComponentCount;
template <>
struct ComponentCount<float> : std::integral_constant<uint8_t, 1> {};
template <>
struct ComponentCount<glm::vec2> : std::integral_constant<uint8_t, 2> {};
template <>
struct ComponentCount<glm::vec3> : std::integral_constant<uint8_t, 3> {};

// Calls f with a null pointer of the value type of n components (float for any count but 2, 3).
template <typename F>
decltype(auto) withValueType(uint8_t n, F&& f)
{
    switch (n) {
    case 2:
        return f(static_cast<glm::vec2*>(nullptr));
    case 3:
        return f(static_cast<glm::vec3*>(nullptr));
    default:
        return f(static_cast<float*>(nullptr));
    }
}

std::vector<float> toComponents(float v)
{
    return {v};
}
std::vector<float> toComponents(const glm::vec2& v)
{
    return {v.x, v.y};
}
std::vector<float> toComponents(const glm::vec3& v)
{
    return {v.x, v.y, v.z};
}

template <typename T>
T fromComponents(const std::vector<float>& c)
{
    // Missing components become 0, so a list of only 1.5 read as a vec3 gives (1.5, 0, 0), and
    // surplus ones are ignored.
    auto at = [&c](size_t i) { return i < c.size() ? c[i] : 0.0f; };
    if constexpr (std::is_same_v<T, float>) {
        return at(0);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return glm::vec2(at(0), at(1));
    } else {
        return glm::vec3(at(0), at(1), at(2));
    }
}

// The index of the component that i names for a value of n components.
size_t componentIndex(size_t n, unsigned int i)
{
    // An index outside the count falls back to 0: i = 2 gives 2 for three components but 0 for
    // two.
    if (n == 2) {
        return i == 1 ? 1 : 0;
    }
    if (n == 3) {
        return (i == 1 || i == 2) ? i : 0;
    }
    return 0;
}

} // namespace

Value::EmitterProperty::EmitterProperty(EmitterGuide& guide, int level, uint8_t n, const std::vector<float>& values)
    : ValuesBase(guide, level, n)
    , valid_(true)
    , value_(valueOf(n, values))
    , name_(std::string(DefaultName))
{
    // Needs value_ and name_ already initialised, since the new block is filled from both.
    createBlocksFor(n);
}

Value::EmitterProperty::EmitterProperty(EmitterGuide& guide, int level, SyncTag)
    : ValuesBase(guide, level)
{
}

Value::EmitterProperty::EmitterProperty(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, blockId_);
    // The variant's alternative is not stored in the body. It is rebuilt from the count the base
    // has loaded, and must be in place before the visit so that loadRefl reads the type saveBody
    // wrote.
    value_ = valueOf(dimensions(), {});
    std::visit(
        [&loader](auto& refl) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(refl)>, std::monostate>) {
                loadRefl(loader, refl);
            }
        },
        value_);
    loadRefl(loader, name_);
}

Value::EmitterProperty::~EmitterProperty() = default;

Value::EmitterProperty::ReflValue Value::EmitterProperty::valueOf(uint8_t n, const std::vector<float>& components)
{
    return withValueType(n, [&components](auto* type) -> ReflValue {
        using T = std::remove_pointer_t<decltype(type)>;
        return Refl<T>(fromComponents<T>(components));
    });
}

ReflBase* Value::EmitterProperty::valueRefl()
{
    return std::visit(
        [](auto& refl) -> ReflBase* {
            if constexpr (std::is_same_v<std::decay_t<decltype(refl)>, std::monostate>) {
                return nullptr;
            } else {
                return &refl;
            }
        },
        value_);
}

std::vector<float> Value::EmitterProperty::components() const
{
    return std::visit(
        [](const auto& refl) -> std::vector<float> {
            if constexpr (std::is_same_v<std::decay_t<decltype(refl)>, std::monostate>) {
                return {};
            } else {
                return toComponents(refl.effective());
            }
        },
        value_);
}

float Value::EmitterProperty::component(unsigned int i) const
{
    const std::vector<float> c = components();
    // An empty object has no components to index, so it reads as 0.
    return c.empty() ? 0.0f : c[componentIndex(c.size(), i)];
}

bool Value::EmitterProperty::setName(const std::string& name)
{
    // Compared with the effective name, so setting the name already in force creates no override
    // and reports no change.
    if (name == name_.effective()) {
        return false;
    }
    const auto lock = guide().lockUpdates();
    name_.setOverride(name);
    if (auto* block = findBlock<BlockGlobParam>(guide(), blockId_)) {
        block->setName(name);
    }
    return true;
}

// Replaces one component by overriding the whole value, since the reflection covers the vector as
// a unit: (1, 2, 3) with i = 1 and x = 5 becomes the override (1, 5, 3). Returns false for an
// empty object or an unchanged component.
bool Value::EmitterProperty::setComponent(unsigned int i, float x)
{
    const auto lock = guide().lockUpdates();
    std::vector<float> c = components();
    if (c.empty()) {
        return false;
    }
    const size_t index = componentIndex(c.size(), i);
    if (c[index] == x) {
        return false;
    }
    c[index] = x;
    std::visit(
        [&c](auto& refl) {
            using R = std::decay_t<decltype(refl)>;
            if constexpr (!std::is_same_v<R, std::monostate>) {
                using T = std::decay_t<decltype(refl.effective())>;
                refl.setOverride(fromComponents<T>(c));
            }
        },
        value_);
    writeValue(dimensions());
    return true;
}

void Value::EmitterProperty::resetName()
{
    const auto lock = guide().lockUpdates();
    name_.resetOverride();
    if (auto* block = findBlock<BlockGlobParam>(guide(), blockId_)) {
        // Passing none clears the block's name instead of writing the source name into it, so the
        // block carries no name of its own after a reset.
        block->setName(boost::none);
    }
}

void Value::EmitterProperty::resetValue()
{
    const auto lock = guide().lockUpdates();
    if (ReflBase* refl = valueRefl()) {
        refl->resetOverride();
    }
    withValueType(dimensions(), [this](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        // The typed lookup skips a block of another value type; the reflected override has been
        // dropped by then either way.
        if (auto* block = findBlock<BlockGlobParamTyped<T>>(guide(), blockId_)) {
            block->setDefaultValue(boost::none);
        }
    });
}

void Value::EmitterProperty::createBlocksFor(uint8_t n)
{
    withValueType(n, [this](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        auto block = BlockGlobParamTyped<T>::create();
        block->setName(name_.effective());
        // The name is set before this line because the block is moved into the guide here;
        // afterwards it is reached only through blockId_.
        blockId_ = addBlock(guide(), std::move(block));
    });
    // Must follow addBlock, as writeValue looks the block up in the guide by the id just stored.
    writeValue(n);
}

void Value::EmitterProperty::writeValue(uint8_t n)
{
    const std::vector<float> c = components();
    withValueType(n, [this, &c](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        // Writes only when the block under blockId_ has the value type for n; a missing or
        // differently typed block is left as it is.
        if (auto* block = findBlock<BlockGlobParamTyped<T>>(guide(), blockId_)) {
            block->setDefaultValue(fromComponents<T>(c));
        }
    });
}

void Value::EmitterProperty::createBlocks()
{
    createBlocksFor(dimensions());
}

void Value::EmitterProperty::readFromEmitter()
{
    // Stays false on the early return, so a block that is gone or is no global parameter makes the
    // value invalid while the last value and name are kept.
    valid_ = false;
    Block* found = findBlock(guide(), blockId_);
    if (!dynamic_cast<BlockGlobParam*>(found)) {
        return;
    }
    withValueType(dimensions(), [this, found](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        auto* block = dynamic_cast<BlockGlobParamTyped<T>*>(found);
        auto* refl = std::get_if<Refl<T>>(&value_);
        // Both the block's type and the held alternative must fit the count before anything is
        // read; otherwise value and name stay as they were.
        if (block && refl) {
            refl->readFrom(block->valueProp());
            name_.readFrom(block->nameProp());
        }
    });
    // A global parameter of another value type is accepted as it is.
    valid_ = true;
}

void Value::EmitterProperty::removeBlocks()
{
    removeBlock(guide(), blockId_);
}

boost::optional<ConnectorRef> Value::EmitterProperty::outputConnector() const
{
    const Block* block = findBlock(guide(), blockId_);
    return block ? block->findConnectorRef(BlockGlobParam::OutputKey) : boost::none;
}

void Value::EmitterProperty::syncReflection(const Base& source)
{
    const auto& other = static_cast<const EmitterProperty&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;
    // The source's id belongs to its own guide, so it is translated to this guide's counterpart.
    // An invalid source leaves the present id alone.
    if (valid_) {
        blockId_ = guide().counterpartBlockId(other.guide(), other.blockId_);
    }
    // Equal alternatives are reflected in place; with different ones, such as a new empty object
    // against a vec2 source, the whole alternative is copied over.
    if (value_.index() == other.value_.index()) {
        std::visit(
            [&other](auto& refl) {
                using R = std::decay_t<decltype(refl)>;
                if constexpr (!std::is_same_v<R, std::monostate>) {
                    refl.reflectFrom(std::get<R>(other.value_));
                }
            },
            value_);
    } else {
        value_ = other.value_;
    }
    name_.reflectFrom(other.name_);
}

void Value::EmitterProperty::reshape(uint8_t n)
{
    if (n == dimensions()) {
        return;
    }
    const auto lock = guide().lockUpdates();
    std::vector<float> c = components();
    const size_t wanted = withValueType(
        n, [](auto* type) -> size_t { return ComponentCount<std::remove_pointer_t<decltype(type)>>::value; });
    // An empty object starts from a single 0, which also keeps the back() call below valid.
    if (c.empty()) {
        c.push_back(0.0f);
    }
    // Growing repeats the last component and shrinking drops the tail: (1, 2) becomes (1, 2, 2)
    // for three components and 1 for one.
    c.resize(wanted, c.back());
    value_ = valueOf(n, c);
    removeBlocks();
    // n is passed on explicitly because dimensions() has not been changed by this method. The old
    // block is removed first, while blockId_ still names it; this call then overwrites the id.
    createBlocksFor(n);
}

void Value::EmitterProperty::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, blockId_);
    std::visit(
        [&saver](const auto& refl) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(refl)>, std::monostate>) {
                saveRefl(saver, nullptr, refl);
            }
        },
        value_);
    saveRefl(saver, nullptr, name_);
}

std::unique_ptr<Value::ValuesBase> Value::EmitterProperty::createEmpty(
    EmitterGuide& guide, const boost::optional<ValueBinding>& /*binding*/) const
{
    // The result has no block and is not valid until syncReflection fills it from a source.
    return std::make_unique<EmitterProperty>(guide, level(), SyncTag{});
}

} // namespace Plm::Eg
