#pragma once

#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/values/values_base.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Plm::Eg {

// EmitterProperty: a named value that the program running the exported effect sets by that name. Kept in
// the emitter as one global-parameter block of the value's type ("glob_param_float", "_vec2",
// "_vec3") whose "name" and "value" carry it.
class Value::EmitterProperty final : public Value::ValuesBase {
public:
    static constexpr const char* DefaultName = "NewProperty";

    // The first n of values as source; builds the block.
    EmitterProperty(EmitterGuide& guide, int level, uint8_t n, const std::vector<float>& values);
    EmitterProperty(EmitterGuide& guide, int level, Sl::Loader& loader);
    // No count, no value, empty name, not valid.
    EmitterProperty(EmitterGuide& guide, int level, SyncTag);
    ~EmitterProperty() override;

    const Uuid& blockId() const { return blockId_; }
    // The effective name.
    const std::string& name() const { return name_.effective(); }
    const Refl<std::string>& nameRefl() const { return name_; }
    // The reflected value (a float, vec2 or vec3 one by the count); null in an empty object.
    ReflBase* valueRefl();
    // Component i of the effective value; an index the count does not have gives x.
    float component(unsigned int i) const;

    // Each holds the guide's update lock; the block follows when it is a global parameter.
    bool setName(const std::string& name);
    bool setComponent(unsigned int i, float x);
    void resetName();
    void resetValue();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<ValuesBase> createEmpty(EmitterGuide& guide,
                                            const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override;

private:
    using ReflValue = std::variant<std::monostate, Refl<float>, Refl<glm::vec2>, Refl<glm::vec3>>;

    static ReflValue valueOf(uint8_t n, const std::vector<float>& components);
    std::vector<float> components() const;
    void createBlocksFor(uint8_t n);
    void writeValue(uint8_t n);

    bool valid_ = false;
    Uuid blockId_{};
    ReflValue value_;
    Refl<std::string> name_;
};

} // namespace Plm::Eg
