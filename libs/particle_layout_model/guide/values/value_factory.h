#pragma once

#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_data.h"

#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace Plm::Eg {

// The maker of one guide parameter's values: what they share (guide, level, default kind,
// defaults, parameter name, custom value, binding). Never touches the emitter itself; holders
// keep copies of its data and binding.
class ValueFactory {
public:
    ValueFactory(EmitterGuide& guide, int level, ValueKind defaultKind, const glm::vec3& fixed,
                 const std::array<std::pair<float, float>, 3>& random, const std::array<Plot, 3>& curves,
                 Path<glm::vec2>&& path);
    // The same on the heap.
    static std::unique_ptr<ValueFactory> make(EmitterGuide& guide, int level, ValueKind defaultKind,
                                              const glm::vec3& fixed,
                                              const std::array<std::pair<float, float>, 3>& random,
                                              const std::array<Plot, 3>& curves, Path<glm::vec2>&& path);
    // Resets the binding and frees the factory.
    static void deleteFactory(std::unique_ptr<ValueFactory>& factory);

    // Configuration; each returns the factory.
    ValueFactory& setBinding(std::function<boost::uuids::uuid()> consumerId, uint32_t inputKey,
                             std::function<std::unique_ptr<PropChangerBase>()> consumerProp);
    ValueFactory& setName(const std::string& name, bool exposed);
    ValueFactory& setCustomValueId(const boost::uuids::uuid& id);
    ValueFactory& markNested();
    ValueFactory& setFixedDefault(const glm::vec3& fixed);

    EmitterGuide& guide() const { return *guide_; }
    int level() const { return level_; }
    ValueKind defaultKind() const { return defaultKind_; }
    const ValueData& data() const { return data_; }
    boost::optional<ValueBinding> binding() const { return binding_; }
    boost::optional<boost::uuids::uuid> customValueId() const { return data_.customValueId; }

    // Holders; the caller owns them.
    std::unique_ptr<Value> create(uint8_t n, ValueKind kind, bool feedsConsumer) const;
    std::unique_ptr<Value> createOfDefaultKind(uint8_t n, bool feedsConsumer) const;
    std::unique_ptr<Value> createWithKindObject(uint8_t n, ValueKind kind,
                                                std::unique_ptr<Value::ValuesBase> kindObject,
                                                bool feedsConsumer) const;
    std::unique_ptr<Value> load(Sl::Loader& loader) const;
    // A holder for this factory's guide and binding waiting for syncReflection from source.
    std::unique_ptr<Value> newBlankFrom(const Value& source) const;
    // The same level, default kind and data for another guide, with the binding or none.
    std::unique_ptr<ValueFactory> clone(EmitterGuide& guide, const boost::optional<ValueBinding>& binding) const;

private:
    EmitterGuide* guide_;
    int level_;
    ValueKind defaultKind_;
    ValueData data_;
    boost::optional<ValueBinding> binding_;
};

// At most one nested holder, for an owner with an optional sub-value.
class ValueSlot {
public:
    Value* get() const { return value_.get(); }
    std::unique_ptr<Value>& holder() { return value_; }
    // Fills an empty slot with factory.newBlankFrom(source), then syncs the holder from source.
    void assign(const Value& source, const ValueFactory& factory);

private:
    std::unique_ptr<Value> value_;
};

} // namespace Plm::Eg
