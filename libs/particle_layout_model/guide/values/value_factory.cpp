/*
 * Keeps the shared setup of one parameter and makes Value holders from it. The setters fill data_
 * and binding_ and return the factory for chaining; the create and load functions then hand both
 * to a new Value, so configuration belongs before the first holder is made. Copying a parameter
 * between guides goes through clone for the factory and through newBlankFrom followed by
 * syncReflection for a holder, which is the sequence ValueSlot::assign carries out.
 */
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/guide/values/values_base.h"

namespace Plm::Eg {

ValueFactory::ValueFactory(EmitterGuide& guide, int level, ValueKind defaultKind, const glm::vec3& fixed,
                           const std::array<std::pair<float, float>, 3>& random, const std::array<Plot, 3>& curves,
                           Path<glm::vec2>&& path)
    : guide_(&guide)
    , level_(level)
    , defaultKind_(defaultKind)
{
    data_.fixed = {fixed.x, fixed.y, fixed.z};
    data_.random = random;
    data_.curves = curves;
    data_.path = std::move(path);
}

std::unique_ptr<ValueFactory> ValueFactory::make(EmitterGuide& guide, int level, ValueKind defaultKind,
                                                 const glm::vec3& fixed,
                                                 const std::array<std::pair<float, float>, 3>& random,
                                                 const std::array<Plot, 3>& curves, Path<glm::vec2>&& path)
{
    return std::make_unique<ValueFactory>(guide, level, defaultKind, fixed, random, curves, std::move(path));
}

// The binding goes first, so its callbacks are destroyed while the factory still exists. A null
// pointer is accepted, and the caller's pointer is null afterwards.
void ValueFactory::deleteFactory(std::unique_ptr<ValueFactory>& factory)
{
    if (factory) {
        factory->binding_.reset();
        factory.reset();
    }
}

ValueFactory& ValueFactory::setBinding(std::function<boost::uuids::uuid()> consumerId, uint32_t inputKey,
                                       std::function<std::unique_ptr<PropChangerBase>()> consumerProp)
{
    // Replaces an earlier binding as a whole. The two callbacks are only stored here, not called.
    binding_ = ValueBinding{std::move(consumerId), inputKey, std::move(consumerProp)};
    return *this;
}

ValueFactory& ValueFactory::setName(const std::string& name, bool exposed)
{
    data_.paramName = ValueParamName{name, exposed};
    return *this;
}

ValueFactory& ValueFactory::setCustomValueId(const boost::uuids::uuid& id)
{
    data_.customValueId = id;
    return *this;
}

ValueFactory& ValueFactory::markNested()
{
    data_.nested = true;
    return *this;
}

ValueFactory& ValueFactory::setFixedDefault(const glm::vec3& fixed)
{
    data_.fixed = {fixed.x, fixed.y, fixed.z};
    return *this;
}

// With feedsConsumer true, a binding must already be set: createValueKind takes consumerProp from
// it for a fixed kind.
std::unique_ptr<Value> ValueFactory::create(uint8_t n, ValueKind kind, bool feedsConsumer) const
{
    return std::make_unique<Value>(*guide_, level_, kind, binding_, n, data_, feedsConsumer);
}

std::unique_ptr<Value> ValueFactory::createOfDefaultKind(uint8_t n, bool feedsConsumer) const
{
    return create(n, defaultKind_, feedsConsumer);
}

std::unique_ptr<Value> ValueFactory::createWithKindObject(uint8_t n, ValueKind kind,
                                                          std::unique_ptr<Value::ValuesBase> kindObject,
                                                          bool feedsConsumer) const
{
    return std::make_unique<Value>(*guide_, level_, kind, binding_, n, data_, feedsConsumer, std::move(kindObject));
}

std::unique_ptr<Value> ValueFactory::load(Sl::Loader& loader) const
{
    return std::make_unique<Value>(*guide_, level_, defaultKind_, binding_, data_, loader);
}

std::unique_ptr<Value> ValueFactory::newBlankFrom(const Value& source) const
{
    // Level and data come from the source, guide and binding from this factory, so the holder
    // describes the source's parameter but belongs to this guide.
    return std::make_unique<Value>(*guide_, source.level(), binding_, source.data(), SyncTag{});
}

std::unique_ptr<ValueFactory> ValueFactory::clone(EmitterGuide& guide,
                                                  const boost::optional<ValueBinding>& binding) const
{
    // The copy starts with the old guide pointer and binding, so both are replaced before it is
    // returned. Otherwise its holders would be made for the first guide and call back to the first
    // consumer.
    auto copy = std::make_unique<ValueFactory>(*this);
    copy->guide_ = &guide;
    copy->binding_ = binding;
    return copy;
}

void ValueSlot::assign(const Value& source, const ValueFactory& factory)
{
    // An existing holder is kept and only synced, so pointers from get() stay good across repeated
    // calls; the factory matters only while the slot is empty.
    if (!value_) {
        value_ = factory.newBlankFrom(source);
    }
    value_->syncReflection(source);
}

} // namespace Plm::Eg
