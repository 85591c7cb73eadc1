#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// The particles' colour: one three-component value driving the "color" of the guide's quads
// constructor block, written into the property as a fixed value or linked into its input.
class Color final : public ReflectableBase {
public:
    // The default section: the quads block's "color" made an input, a fixed white value shown
    // with a colour picker.
    explicit Color(EmitterGuide& guide);
    Color(EmitterGuide& guide, Sl::Loader& loader);
    ~Color() override;

    // The factory of the colour values, bound to the quads block's "color" (input key 4).
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    // The colour; null only in a section made by createEmpty before its syncReflection.
    MultiValue* value() const { return value_.get(); }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    // Takes the source's valid flag and value; the collapsed state stays.
    void syncReflection(const Base& source) override;
    void onEvent(const Event& event) override;
    void collectValues(std::vector<Value*>& values) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    struct BareTag {};
    Color(EmitterGuide& guide, BareTag);

    bool valid_ = false;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    bool collapsed_ = false;
};

} // namespace Plm::Eg
