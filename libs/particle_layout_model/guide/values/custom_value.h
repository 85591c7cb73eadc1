#pragma once

#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/values/value.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// A named value of the guide that other guide values take their result from (bound to it) or
// use as the argument of a curve. Its own value is a MultiValue whose values keep their result in
// user parameter blocks named after it.
class CustomValue final : public BaseDimensions {
public:
    static constexpr const char* DefaultName = "CustomValue";

    // A new custom value of n components: fresh id, the default name, its value's blocks built.
    CustomValue(EmitterGuide& guide, uint8_t dimensions);
    CustomValue(EmitterGuide& guide, Sl::Loader& loader);
    // Empty name, no value, no factory, not valid.
    CustomValue(EmitterGuide& guide, SyncTag);
    ~CustomValue() override;

    const boost::uuids::uuid& id() const { return id_; }
    const std::string& name() const { return name_; }
    MultiValue& value() const { return *value_; }
    // Any name is accepted; values that belong to it rename their parameter blocks.
    void rename(const std::string& name);

    // Largest value type over the elements of the value.
    int32_t effectiveValueType() const;
    // Whether this custom value may feed the value without a cycle.
    bool precedes(const Value& value) const;
    // Usable as the argument of a curve of the value.
    bool isUsable(const Value& value) const;
    // Usable by a value of the same component count bound to it.
    bool isUsableSameDimensions(const Value& value) const;

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void reshape(uint8_t dimensions) override;
    void saveBody(Sl::Saver& saver) const override;

private:
    void buildFactory();

    bool valid_ = false;
    boost::uuids::uuid id_{};
    std::string name_;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
};

} // namespace Plm::Eg
