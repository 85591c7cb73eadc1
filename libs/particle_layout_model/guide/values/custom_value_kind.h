#pragma once

#include "particle_layout_model/guide/values/values_base.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm::Eg {

class CustomValue;

// CustomValue: the value takes the result of one of the guide's custom values, found by id. The
// custom value builds the blocks; this kind only names its output.
class Value::CustomValue final : public Value::ValuesBase {
public:
    CustomValue(EmitterGuide& guide, int level, uint8_t n, const Uuid& customValueId);
    // Not valid until the next readFromEmitter.
    CustomValue(EmitterGuide& guide, int level, Sl::Loader& loader);
    // n components, no custom value, not valid.
    CustomValue(EmitterGuide& guide, int level, uint8_t n, SyncTag);
    ~CustomValue() override;

    const Uuid& customValueId() const { return customValueId_; }
    // The bound custom value, or null when the guide no longer has it.
    Eg::CustomValue* customValue() const;

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override {}
    boost::optional<ConnectorRef> outputConnector() const override;
    // Validity and id; the count stays the one the object was made with.
    void syncReflection(const Base& source) override;
    // Only the bound custom value's count, and none once it is gone.
    bool supportsDimensions(uint8_t n) const override;
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<ValuesBase> createEmpty(EmitterGuide& guide,
                                            const boost::optional<ValueBinding>& binding) const override;
    boost::optional<Uuid> boundCustomValueId() const override { return customValueId_; }

private:
    bool valid_ = false;
    Uuid customValueId_{};
};

} // namespace Plm::Eg
