#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <memory>

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// A three-component guide value list with the factory that makes its values: the particles' start
// position, the start velocity, a given rotation axis.
class Point final : public ReflectableBase {
public:
    // No values, not valid.
    Point(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory, SyncTag);
    // Reads what save wrote (and the older forms); creates no block, except that the oldest forms
    // get a fresh value list of the factory's default kind.
    Point(EmitterGuide& guide, Sl::Loader& loader, std::unique_ptr<ValueFactory> factory);
    // Valid, with the given value list.
    Point(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory, std::unique_ptr<MultiValue> values);
    ~Point() override;

    // Valid, with a new three-component value list whose first value builds its blocks.
    static std::unique_ptr<Point> create(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory);

    MultiValue* values() { return values_.get(); }
    const MultiValue* values() const { return values_.get(); }
    const ValueFactory& factory() const { return *factory_; }

    // Forwards to the kind objects of its values (a path point of the oldest form replaces its
    // blocks then).
    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    // A Point of that guide with a copy of the factory (no binding) and no values.
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    void load(Sl::Loader& loader);

    bool valid_ = false;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> values_;
};

} // namespace Plm::Eg
