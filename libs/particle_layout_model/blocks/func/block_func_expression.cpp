/*
 * Implements a block whose output comes from a text formula over a variable list of named, typed
 * inputs. The setters change a property and then, as a rule, go through updateOutput, which
 * compiles the formula, stores the resulting type and a success flag, and rebuilds the connectors.
 * Copying, loading and reflection carry the stored type over without compiling, so isValid
 * compiles again to compare. The count property and the input list are separate state, and
 * whatever changes the count must bring the list into step.
 */
#include "particle_layout_model/blocks/func/block_func_expression.h"

#include "particle_layout_model/export/expression_type_conversion.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "particle_system/expression/compiled_expression.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

// Each entry points at characters owned by names_, hence two passes: a short string may keep its
// characters inside the string object, so growing names_ after taking c_str() could leave a
// dangling pointer. For inputs "a" and "b" the result is three entries: a, b, dt.
ExpressionCompilerInputs::ExpressionCompilerInputs(const BlockFuncExpression& block)
{
    const unsigned int n = block.numInputs();
    names_.reserve(n + 1);
    inputs_.reserve(n + 1);
    for (unsigned int i = 0; i < n; ++i) {
        names_.push_back(block.inputName(i));
    }
    // Goes last so that entry i here is still input i of the block.
    names_.emplace_back("dt");
    // The names are in place: their addresses no longer change.
    for (unsigned int i = 0; i < n; ++i) {
        inputs_.push_back({names_[i].c_str(), connectorTypeToExprType(block.inputType(i))});
    }
    inputs_.push_back({names_.back().c_str(), Ps::ExpressionValueType::Float});
}

BlockFuncExpression::Input::Input(PropsOwner& owner)
    : name(owner)
    , type(owner)
{
}

BlockFuncExpression::Input::Input(PropsOwner& owner, const std::string& name)
    : name(owner, name)
    , type(owner, EnumConnectorType::Float)
{
}

// The values come from the other input, but the new properties are registered with the given
// owner, so a copied block does not share properties with its source.
BlockFuncExpression::Input::Input(PropsOwner& owner, const Input& other)
    : name(owner, other.name)
    , type(owner, other.type)
{
}

BlockFuncExpression::BlockFuncExpression()
{
    expression_.initialise("a + b", ExternalMode::Internal);
    numInputs_.initialise(2u, ExternalMode::Internal);
    // These two inputs must match the count of 2 set above, as the constructor does not call
    // resizeInputs.
    inputs_.push_back(std::make_unique<Input>(*this, defaultInputName(0)));
    inputs_.push_back(std::make_unique<Input>(*this, defaultInputName(1)));
    outputType_.initialise(EnumConnectorType::Float, ExternalMode::Internal);
    outputValid_.initialise(false, ExternalMode::Internal);
    // Comes after the inputs and the output type are set: the compile reads the inputs, and the
    // connectors need an output type even if the compile fails.
    updateOutput();
    updateConnectors();
}

// Sets no property values and leaves the input list empty; loadBody fills both.
BlockFuncExpression::BlockFuncExpression(LoadTag tag)
    : BlockKindExport(tag)
{
}

BlockFuncExpression::BlockFuncExpression(const BlockFuncExpression& other)
    : BlockKindExport(other)
{
    expression_.copyFrom(other.expression_);
    numInputs_.copyFrom(other.numInputs_);
    outputType_.copyFrom(other.outputType_);
    outputValid_.copyFrom(other.outputValid_);
    for (const auto& input : other.inputs_) {
        inputs_.push_back(std::make_unique<Input>(*this, *input));
    }
}

BlockFuncExpression::~BlockFuncExpression() = default;

std::unique_ptr<BlockFuncExpression> BlockFuncExpression::create()
{
    return std::make_unique<BlockFuncExpression>();
}

const utils::HashedString& BlockFuncExpression::staticFactoryName()
{
    static const utils::HashedString name("func_expression");
    return name;
}

std::string BlockFuncExpression::defaultInputName(unsigned int index)
{
    // Index 0 gives "a", index 3 gives "d".
    return std::string(1, static_cast<char>('a' + index));
}

// Compiles afresh on each call and changes nothing in the block; updateOutput is what stores the
// result.
boost::optional<EnumConnectorType> BlockFuncExpression::compiledOutputType() const
{
    const auto compiled = compile();
    const auto type = compiled->outputType();
    if (!type) {
        return boost::none;
    }
    return exprTypeToConnectorType(*type);
}

std::unique_ptr<Ps::CompiledExpression> BlockFuncExpression::compile() const
{
    const ExpressionCompilerInputs inputs(*this);
    return std::make_unique<Ps::CompiledExpression>(expression(), inputs.data(), inputs.size());
}

bool BlockFuncExpression::isOutputTypeCurrent() const
{
    const auto type = compiledOutputType();
    return type && *type == outputType();
}

bool BlockFuncExpression::isValid() const
{
    // The stored flag is tested first, so a block marked as failed is not compiled again. The
    // second test is needed because syncReflection can change the formula and inputs while leaving
    // the flag as it was.
    return outputValid_.value() && isOutputTypeCurrent();
}

// After a failed compile the previous output type stays, so the output connector keeps its type
// while the formula is being edited. The type has to be stored before updateConnectors, which
// reads it.
void BlockFuncExpression::updateOutput()
{
    const auto type = compiledOutputType();
    if (type) {
        outputType_.setDefault(*type);
    }
    outputValid_.setOverride(type.has_value());
    updateConnectors();
    touch(true);
}

// Asked by the formula and name setters alone; changing an input's type or the number of inputs
// recompiles regardless.
bool BlockFuncExpression::recompilesOnTextChange() const
{
    return !reflSource() && !isReflected();
}

void BlockFuncExpression::setExpression(const boost::optional<std::string>& value)
{
    // An empty value, which clears the override, is never treated as unchanged and goes on to the
    // edit.
    if (value && expression_.overrideValue() == value) {
        return;
    }
    expression_.edit(value);
    if (recompilesOnTextChange()) {
        updateOutput();
    }
    // Also covers the case where the recompile above was skipped.
    updateConnectors();
}

void BlockFuncExpression::setInputName(unsigned int index, const boost::optional<std::string>& value)
{
    if (index >= inputs_.size()) {
        return;
    }
    auto& name = inputs_[index]->name;
    if (value && name.overrideValue() == value) {
        return;
    }
    name.edit(value);
    if (recompilesOnTextChange()) {
        updateOutput();
    }
}

void BlockFuncExpression::setInputType(unsigned int index, const boost::optional<EnumConnectorType>& value)
{
    if (index >= inputs_.size()) {
        return;
    }
    auto& type = inputs_[index]->type;
    if (value && type.overrideValue() == value) {
        return;
    }
    type.setOverride(value);
    updateOutput();
    touch(true);
}

void BlockFuncExpression::setNumInputs(const boost::optional<unsigned int>& value)
{
    numInputs_.setOverride(value);
    // Uses the effective count rather than the argument, since an empty argument leaves the
    // default to decide. Going from 2 to 4 adds "c" and "d"; going from 4 to 1 keeps the first
    // input as it is and drops the rest.
    resizeInputs(numInputs_.value());
    touch(true);
    updateOutput();
    updateConnectors();
}

void BlockFuncExpression::resizeInputs(unsigned int count)
{
    if (inputs_.size() > count) {
        inputs_.resize(count);
    }
    while (inputs_.size() < count) {
        // The size before the push is the new input's index, so its default name matches its
        // position.
        inputs_.push_back(
            std::make_unique<Input>(*this, defaultInputName(static_cast<unsigned int>(inputs_.size()))));
    }
}

std::unique_ptr<PropChanger<std::string>> BlockFuncExpression::inputNameChanger(unsigned int index)
{
    if (index >= inputs_.size()) {
        return nullptr;
    }
    // The callback goes through setInputName, so an edit made by the changer gets the same
    // recompile as a direct one. It holds a plain pointer to the block and must not run after the
    // block is gone. If the list has shrunk since, the setter ignores the index.
    return makePropChanger(inputs_[index]->name,
                           [this, index](const boost::optional<std::string>& v) { setInputName(index, v); });
}

std::unique_ptr<PropChanger<EnumConnectorType>> BlockFuncExpression::inputTypeChanger(unsigned int index)
{
    if (index >= inputs_.size()) {
        return nullptr;
    }
    return makePropChanger(inputs_[index]->type,
                           [this, index](const boost::optional<EnumConnectorType>& v) { setInputType(index, v); });
}

void BlockFuncExpression::updateConnectors()
{
    std::vector<Connector> connectors;
    connectors.reserve(inputs_.size() + 1);
    connectors.push_back(outputConnector(outputType(), OutputKey));
    for (size_t i = 0; i < inputs_.size(); ++i) {
        // Keys follow position, not name: input 0 has key 1 because key 0 is the output. Renaming
        // an input therefore leaves its key alone.
        connectors.push_back(inputConnector(inputs_[i]->type.value(), static_cast<int32_t>(i) + 1));
    }
    setConnectors(std::move(connectors));
}

void BlockFuncExpression::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProp(*this, sources, &BlockFuncExpression::expression_);
    mergeReflectedProp(*this, sources, &BlockFuncExpression::numInputs_);
    // The count is merged first because it decides how many inputs there are to merge below.
    const unsigned int count = numInputs_.value();
    if (inputs_.size() > count) {
        inputs_.resize(count);
    }
    while (inputs_.size() < count) {
        // Made without values, unlike in resizeInputs, so that hasValue below can tell whether a
        // source supplied anything.
        inputs_.push_back(std::make_unique<Input>(*this));
    }
    // A source of another kind, or one without input i, takes no part in input i.
    const auto input = [](const Block* source, size_t i) -> const Input* {
        // The cast of a null source gives null, so an absent source needs no check of its own.
        const auto* block = dynamic_cast<const BlockFuncExpression*>(source);
        return block && i < block->inputs_.size() ? block->inputs_[i].get() : nullptr;
    };
    for (size_t i = 0; i < inputs_.size(); ++i) {
        const Input* s = input(sources.systemSource, i);
        const Input* e = input(sources.emitterSource, i);
        const Input* d = input(sources.directSource, i);
        Input& own = *inputs_[i];
        mergeReflectedProp<std::string>(own.name, {s ? &s->name : nullptr, e ? &e->name : nullptr,
                                                   d ? &d->name : nullptr});
        mergeReflectedProp<EnumConnectorType>(own.type, {s ? &s->type : nullptr, e ? &e->type : nullptr,
                                                         d ? &d->type : nullptr});
        // No source had this input: a new one as the count setter makes it.
        if (!own.name.hasValue()) {
            own.name.setDefault(defaultInputName(static_cast<unsigned int>(i)));
        }
        if (!own.type.hasValue()) {
            own.type.setDefault(EnumConnectorType::Float);
        }
    }
    mergeReflectedProp(*this, sources, &BlockFuncExpression::outputType_);
}

std::unique_ptr<Block> BlockFuncExpression::clone() const
{
    return std::make_unique<BlockFuncExpression>(*this);
}

void BlockFuncExpression::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_expression", saver, 0);
    expression_.save("expression", saver);
    numInputs_.save("num_inputs", saver);
    // Each input is written as an empty "input" group followed by its name and type. loadBody
    // reads as many of these as the count property says, so count and list must agree when saving.
    for (const auto& input : inputs_) {
        { Sl::SaverGroup header("input", saver, 0); }
        input->name.save("name", saver);
        input->type.save("type", saver);
    }
    outputType_.save("output_type", saver);
    outputValid_.save("output_valid", saver);
}

void BlockFuncExpression::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    expression_.load(loader);
    numInputs_.load(loader);
    inputs_.clear();
    // One input at a time: the stored count never sizes the list up front.
    for (unsigned int i = 0; i < numInputs_.value(); ++i) {
        { Sl::LoaderGroup header(loader, 0); }
        inputs_.push_back(std::make_unique<Input>(*this));
        inputs_.back()->name.load(loader);
        inputs_.back()->type.load(loader);
    }
    // The stored type and flag are read back as they are; loading does not compile.
    outputType_.load(loader);
    outputValid_.load(loader);
}

} // namespace Plm
