#pragma once

#include "particle_layout_model/guide/core/value_type_table.h"
#include "particle_layout_model/guide/values/base_dimensions.h"
#include "particle_layout_model/guide/values/value_data.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Plm {
class Block;
} // namespace Plm

namespace Plm::Eg {

// One number-like guide parameter. Holds the selected value kind as a kind object
// that builds the blocks computing the value, keeps the defaults new kind objects start from, and
// links the result into the consuming block's input, through a user-parameter block when the
// value is exposed. Every change runs under one guide update lock.
class Value final : public BaseDimensions {
public:
    using Uuid = boost::uuids::uuid;

    // The kind objects' base and the classes of the kinds from Fixed to EmitterProperty; the points
    // in space are classes of their own in Plm::Eg.
    class ValuesBase;
    class FixedBase;
    class Fixed;
    class FixedProp;
    class Random;
    class CustomValue;
    class EmitterProperty;
    class GraphBase;
    class Graph;
    class OverParticleLife;
    class OverParticleTime;
    class OverParticleSpeed;
    template <ValueKind Kind>
    class OverSharedTime;
    using OverEmitterTime = OverSharedTime<ValueKind::OverEmitterTime>;
    using OverSystemTime = OverSharedTime<ValueKind::OverSystemTime>;
    class OverCustomValue;
    template <typename T>
    class VectorReflGroup;

    // A new holder of n components with kind as its kind and default kind; installs kindObject,
    // or builds the kind object (and its blocks) from data without one.
    Value(EmitterGuide& guide, int level, ValueKind kind, const boost::optional<ValueBinding>& binding, uint8_t n,
          const ValueData& data, bool feedsConsumer, std::unique_ptr<ValuesBase> kindObject = nullptr);
    // Reads the count group and the body; level, default kind, binding and data come from the
    // value's factory.
    Value(EmitterGuide& guide, int level, ValueKind defaultKind, const boost::optional<ValueBinding>& binding,
          const ValueData& data, Sl::Loader& loader);
    // No count and no kind object, kind Fixed.
    Value(EmitterGuide& guide, int level, const boost::optional<ValueBinding>& binding, const ValueData& data, SyncTag);
    ~Value() override;

    int level() const { return level_; }
    ValueKind defaultKind() const { return defaultKind_; }
    ValueKind kind() const { return kind_; }
    ValuesBase* kindObject() const { return kindObject_.get(); }
    const Uuid& instanceId() const { return instanceId_; }
    const ValueData& data() const { return data_; }
    const boost::optional<ValueBinding>& binding() const { return binding_; }
    boost::optional<Uuid> customValueId() const { return data_.customValueId; }
    const boost::optional<Uuid>& userParamId() const { return userParamId_; }
    bool isExposed() const { return exposed_; }
    // Level 7 or above with a parameter name.
    bool exposureApplies() const;
    // exposureApplies and a kind whose exposure the user chooses.
    bool exposureSelectable() const;
    // The exposure the kind imposes, or none when the user chooses.
    boost::optional<bool> forcedExposure() const;
    bool showAsColour() const { return showAsColour_; }
    // A binding is present and the value links itself into the consumer.
    bool feedsConsumer() const;
    // Whether the value may take the kind (OverCustomValue and CustomValue never: they come
    // through the bind operations).
    bool isKindAllowed(ValueKind kind) const;
    // The allowed kinds in table order.
    std::vector<ValueKind> allowedKinds() const;
    // The level, raised to a curve kind's shift value's effective level.
    int effectiveLevel() const;

    // Changes; each returns false and does nothing when there is nothing to change.
    bool setKind(ValueKind kind);
    // Back to the default kind, or to the first allowed kind when the default is not allowed, so
    // that a value leaving an unusable kind keeps a usable one; false when neither applies.
    bool resetKind();
    bool bindToCustomValue(const Uuid& id);
    bool bindToCustomValueCurve(const Uuid& id);
    bool setExposed(bool exposed);
    // A multi-element value starts or stops combining its elements itself.
    void setFeedsConsumer(bool feeds);
    // A presentation flag only.
    void setShowAsColour(bool colour) { showAsColour_ = colour; }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void onEvent(const Event& event) override;
    // Nothing: whoever holds the value lists it.
    void collectValues(std::vector<Value*>& values) const override;
    // The kind object.
    void forEachPart(const PartVisitor& visit) const override;
    bool supportsDimensions(uint8_t n) const override;
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;

    // Builds the blocks anew after a load or a kind-cache restore: forgets a user-parameter block
    // that is gone, then the kind object's blocks and the user-parameter block.
    void recreateBlocks();
    // Sends EventCustomValueChanged for the custom value the value belongs to.
    void notifyCustomValueChanged();

private:
    // Replaces the kind object and draws a new instance id.
    void setKindObject(std::unique_ptr<ValuesBase> object);
    // Binds to the custom value id through the custom kind given (OverCustomValue a curve over it,
    // CustomValue its value).
    bool bindToCustomValueKind(ValueKind kind, const Uuid& id);
    void createKindObject();
    void syncConsumer();
    void setConsumerExternal(bool external) const;
    Block* userParamBlock() const;
    Block* consumerBlock() const;
    void updateExposure();
    void applyExposure(bool exposed);
    void createUserParamBlock(uint8_t n);
    void dropUserParamBlock();
    bool checkLinks();
    // The component defaults of the current kind carried into data for the new kind.
    void carryDataTo(ValueKind kind);

    bool valid_ = true;
    int level_;
    boost::optional<ValueBinding> binding_;
    bool feedsConsumer_ = true;
    ValueKind defaultKind_;
    ValueKind kind_;
    std::unique_ptr<ValuesBase> kindObject_;
    Uuid instanceId_{};
    ValueData data_;
    bool exposed_ = false;
    boost::optional<Uuid> userParamId_;
    bool showAsColour_ = false;
};

} // namespace Plm::Eg
