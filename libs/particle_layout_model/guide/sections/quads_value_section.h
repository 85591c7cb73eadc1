#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// A section holding one value that drives a property of the guide's quads constructor block,
// written into the property as a fixed value or linked into its input. The kinds give the factory.
class QuadsValueSection : public ReflectableBase {
public:
    ~QuadsValueSection() override;

    // The value; null only in a section made by createEmpty before its syncReflection.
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
    void forEachPart(const PartVisitor& visit) const override;

protected:
    // A blank section without a value: a default section sets it with setDefaultValue, a copy
    // waits for syncReflection.
    QuadsValueSection(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory);
    QuadsValueSection(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory, Sl::Loader& loader);

    // Makes the section valid with a fresh value of the given component count.
    void setDefaultValue(int components);

private:
    bool valid_ = false;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    bool collapsed_ = false;
};

} // namespace Plm::Eg
