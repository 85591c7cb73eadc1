#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/enum_connector_type.h"
#include "particle_layout_model/props/prop.h"

#include "particle_system/expression/expression_types.h"

#include <memory>
#include <string>
#include <vector>

namespace Ps {
class CompiledExpression;
}

namespace Plm {

template <typename T>
class PropChanger;
class BlockFuncExpression;

// The variables handed to the expression compiler: the block's inputs in order, then "dt"
// (float). Owns its names, so it stays valid whatever happens to the block afterwards.
class ExpressionCompilerInputs {
public:
    explicit ExpressionCompilerInputs(const BlockFuncExpression& block);
    ExpressionCompilerInputs(const ExpressionCompilerInputs&) = delete;
    ExpressionCompilerInputs& operator=(const ExpressionCompilerInputs&) = delete;

    const Ps::ExpressionInput* data() const { return inputs_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(inputs_.size()); }
    const Ps::ExpressionInput& operator[](size_t i) const { return inputs_[i]; }

private:
    std::vector<std::string> names_;
    std::vector<Ps::ExpressionInput> inputs_;
};

// Computes its output from a formula over named, typed inputs ("func_expression"); the output
// type is what the runtime's expression compiler makes of the formula.
class BlockFuncExpression final : public BlockKindExport<BlockFuncExpression, BlockFunc> {
public:
    static constexpr int32_t OutputKey = 0;

    // One declared input: a name used in the formula and a value type. Its properties belong to
    // the block.
    struct Input {
        explicit Input(PropsOwner& owner);
        Input(PropsOwner& owner, const std::string& name);
        Input(PropsOwner& owner, const Input& other);

        Prop<std::string> name;
        SharedProp<EnumConnectorType> type;
    };

    // "a + b" over the float inputs "a" and "b", compiled once; connectors built.
    BlockFuncExpression();
    explicit BlockFuncExpression(LoadTag tag);
    explicit BlockFuncExpression(const BlockFuncExpression& other);
    ~BlockFuncExpression() override;

    static std::unique_ptr<BlockFuncExpression> create();
    static const utils::HashedString& staticFactoryName();
    // The name an input added at index gets: "a" + index.
    static std::string defaultInputName(unsigned int index);

    const std::string& expression() const { return expression_.value(); }
    unsigned int numInputs() const { return static_cast<unsigned int>(inputs_.size()); }
    const std::string& inputName(unsigned int index) const { return inputs_[index]->name.value(); }
    EnumConnectorType inputType(unsigned int index) const { return inputs_[index]->type.value(); }
    EnumConnectorType outputType() const { return outputType_.value(); }
    PropBaseTyped<std::string>& expressionProp() { return expression_; }
    PropBaseTyped<unsigned int>& numInputsProp() { return numInputs_; }
    PropBaseTyped<std::string>& inputNameProp(unsigned int index) { return inputs_[index]->name; }
    PropBaseTyped<EnumConnectorType>& inputTypeProp(unsigned int index) { return inputs_[index]->type; }
    PropBaseTyped<EnumConnectorType>& outputTypeProp() { return outputType_; }
    PropBaseTyped<bool>& outputValidProp() { return outputValid_; }
    const PropBaseTyped<bool>& outputValidProp() const { return outputValid_; }

    ExpressionCompilerInputs compilerInputs() const { return ExpressionCompilerInputs(*this); }
    // The type the formula compiles to with the current inputs; none when it does not compile.
    boost::optional<EnumConnectorType> compiledOutputType() const;
    // The compiled formula, for the writers; check isValid on it.
    std::unique_ptr<Ps::CompiledExpression> compile() const;
    // The formula compiles, to the stored output type.
    bool isOutputTypeCurrent() const;
    // The last compile succeeded and the output type is current.
    bool isValid() const;
    // Recompiles: a compiled type becomes the output type; "output_valid" records whether it
    // compiled. Connectors rebuilt, then touches (deep).
    void updateOutput();

    // Setting the override it already has does nothing. A block that is not a reflection copy
    // and not reflected recompiles.
    void setExpression(const boost::optional<std::string>& value);
    // Same; an index outside the inputs is ignored.
    void setInputName(unsigned int index, const boost::optional<std::string>& value);
    // Always recompiles; an index outside the inputs is ignored.
    void setInputType(unsigned int index, const boost::optional<EnumConnectorType>& value);
    // Resizes the inputs (new ones "a" + index, float), then recompiles.
    void setNumInputs(const boost::optional<unsigned int>& value);
    // Changers over input index's name or type; null for an index outside the inputs.
    std::unique_ptr<PropChanger<std::string>> inputNameChanger(unsigned int index);
    std::unique_ptr<PropChanger<EnumConnectorType>> inputTypeChanger(unsigned int index);

    // The output key 0, then input i + 1 of each input's type, whatever the external flags.
    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    // Formula, count, inputs and output type follow the sources; "output_valid" stays.
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    bool recompilesOnTextChange() const;
    void resizeInputs(unsigned int count);

    Prop<std::string> expression_{*this};
    SharedProp<unsigned int> numInputs_{*this};
    std::vector<std::unique_ptr<Input>> inputs_;
    SharedProp<EnumConnectorType> outputType_{*this};
    SharedProp<bool> outputValid_{*this};
};

} // namespace Plm
