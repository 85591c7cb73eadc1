#pragma once

#include "particle_layout_model/guide/core/refl.h"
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

namespace Plm {

class BlockFuncExpression;

namespace Eg {

class ValueFactory;

// The value of one guide parameter: one element, or up to 26 elements "a" to "z" that a
// generated "func_expression" block combines (expression mode, entered with the second element).
// The expression block's output, or else the first element's, carries the parameter.
class MultiValue final : public BaseDimensions {
public:
    static constexpr size_t MaxElements = 26;
    // Connector keys of the expression block: the output, and the input of element i at i + 1.
    static constexpr int32_t ExpressionOutputKey = 0;

    struct Element {
        boost::uuids::uuid id{};
        // One lowercase letter: the variable of the expression and the name of its input.
        std::string name;
        std::unique_ptr<Value> value;
        // 1 float, 2 vec2, 3 vec3; the expression input's type is dimensions - 1.
        uint32_t dimensions = 1;
    };

    // One element of the factory's default kind that feeds the bound property.
    MultiValue(EmitterGuide& guide, ValueFactory& factory, uint8_t dimensions);
    // The dimensions group, then the body.
    MultiValue(EmitterGuide& guide, ValueFactory& factory, Sl::Loader& loader);
    // One element "a" around a value of an older stored form.
    MultiValue(EmitterGuide& guide, ValueFactory& factory, std::unique_ptr<Value> value);
    // No elements, not valid.
    MultiValue(EmitterGuide& guide, ValueFactory& factory, SyncTag);
    ~MultiValue() override;

    size_t size() const { return elements_.size(); }
    const Element& at(size_t i) const { return *elements_[i]; }
    Value& valueAt(size_t i) const { return *elements_[i]->value; }
    uint32_t dimensionsAt(size_t i) const { return elements_[i]->dimensions; }
    std::string nameAt(size_t i) const { return elements_[i]->name; }
    boost::optional<size_t> findIndex(const boost::uuids::uuid& id) const;
    // For owners that convert older stored forms.
    void setIdAt(size_t i, const boost::uuids::uuid& id);
    ValueFactory& factory() const { return *factory_; }

    // Each change holds the guide's update lock; the emitter is written when the last one goes.
    void addElement(uint32_t dimensions);
    // A full list drops the value.
    void appendElement(std::unique_ptr<Value> value);
    void removeAt(size_t i);
    bool setElementDimensions(size_t i, uint32_t dimensions);

    bool isExpressionEnabled() const { return expression_.has_value(); }
    void setExpressionEnabled(bool enable);
    // Expression mode only.
    std::string expression() const;
    const Refl<std::string>* expressionRefl() const { return expression_ ? &expression_->text : nullptr; }
    bool setExpression(const std::string& text);
    void discardExpression();
    const boost::uuids::uuid* expressionBlockId() const { return expression_ ? &expression_->blockId : nullptr; }
    // The expression block exists, compiles, and its output has the parameter's dimensions.
    bool expressionOutputUsable() const;

    // Builds the blocks anew (after a restore from a kind cache); takes no lock.
    void createBlocks();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    // Appends every element's value.
    void collectValues(std::vector<Value*>& values) const override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    void reshape(uint8_t dimensions) override;
    void saveBody(Sl::Saver& saver) const override;

private:
    struct Expression {
        boost::uuids::uuid blockId{};
        Refl<std::string> text;
    };

    void loadBody(Sl::Loader& loader);
    BlockFuncExpression* expressionBlock() const;
    void createExpressionBlock();
    void addExpressionBlock(const std::string& text);
    void syncExpressionInputs();
    // The value takes n components, first returning to its default kind when it cannot.
    static void reshapeValue(Value& value, uint8_t n);
    bool bindingLinked(const BlockFuncExpression& block) const;

    ValueFactory* factory_;
    bool valid_ = false;
    std::vector<std::unique_ptr<Element>> elements_;
    boost::optional<Expression> expression_;
};

// A value list read back: stored as a list, or in an older form as one value, which becomes its
// element "a".
std::unique_ptr<MultiValue> loadMultiValue(ValueFactory& factory, Sl::Loader& loader, bool storedAsList);

// Takes over a source value list into the member as syncPart does for other parts; a missing list
// is made for the factory's guide first.
void syncPart(std::unique_ptr<MultiValue>& member, const MultiValue* source, ValueFactory& factory);

} // namespace Eg
} // namespace Plm
