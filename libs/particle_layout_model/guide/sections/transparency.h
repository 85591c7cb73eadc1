#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// The particles' opacity: one one-component value "Transpar." driving the "alpha" of the guide's
// quads constructor block, written into the property as a fixed value or linked into its input.
class Transparency final : public ReflectableBase {
public:
    // The default section: the quads block's "alpha" made an input, then a fixed value of 1.
    explicit Transparency(EmitterGuide& guide);
    Transparency(EmitterGuide& guide, Sl::Loader& loader);
    ~Transparency() override;

    // The factory of the opacity values, bound to the quads block's "alpha" (input key 5).
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    // The opacity; null only in a section made by createEmpty before its syncReflection.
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
    Transparency(EmitterGuide& guide, BareTag);

    bool valid_ = false;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    bool collapsed_ = false;
};

} // namespace Plm::Eg
