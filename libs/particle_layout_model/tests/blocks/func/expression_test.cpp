/*
 * Checks the function block whose output is computed from a text formula over a variable number of
 * named, typed inputs. The tests follow one chain: a change to the input count, a name, a type or
 * the formula leads to a new compile, whose outcome sets the validity flag, the output type and
 * the connector list. Later tests cover a refused formula, saving, loading and cloning, and
 * reflection from other blocks. Each test builds its own blocks, so state carries over only
 * between the steps inside one test, where order matters.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/expression_type_conversion.h"
#include "particle_layout_model/props/prop_changer.h"

#include "particle_system/expression/compiled_expression.h"
#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <string>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {


// Builds the expected list in the order the block reports it: the output first with index 0, then
// the inputs counted from 1. For example, V3 with inputs {V3, F} gives output 0, input 1 as V3 and
// input 2 as F.
std::vector<Connector> connectorsOf(EnumConnectorType output, std::vector<EnumConnectorType> inputs)
{
    std::vector<Connector> list{outputConnector(output, 0)};
    for (size_t i = 0; i < inputs.size(); ++i) {
        list.push_back(inputConnector(inputs[i], static_cast<int32_t>(i) + 1));
    }
    return list;
}

std::vector<std::string> inputNames(const BlockFuncExpression& block)
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < block.numInputs(); ++i) {
        names.push_back(block.inputName(i));
    }
    return names;
}

} // namespace

TEST(ExpressionTypes, ConnectorAndExpressionTypesMapBothWays)
{
    for (const auto type : {F, V2, V3, Q}) {
        // The two enums must agree in their numeric values, so reordering or inserting a value in
        // just one of them fails here.
        EXPECT_EQ(static_cast<int32_t>(connectorTypeToExprType(type)), static_cast<int32_t>(type));
        EXPECT_EQ(exprTypeToConnectorType(connectorTypeToExprType(type)), type);
    }
    // Equal numbers alone would not show that the names match, so one pair is pinned by name in
    // each direction.
    EXPECT_EQ(connectorTypeToExprType(V2), Ps::ExpressionValueType::Vec2);
    EXPECT_EQ(exprTypeToConnectorType(Ps::ExpressionValueType::Quat), Q);
}

TEST(FuncExpression, NewBlockCompilesTheDefaultFormula)
{
    const auto block = BlockFuncExpression::create();
    EXPECT_EQ(block->expression(), "a + b");
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(block->inputType(0), F);
    EXPECT_EQ(block->numInputsProp().value(), 2u);
    EXPECT_EQ(block->outputType(), F);
    EXPECT_FALSE(block->outputTypeProp().hasOverride());
    // The flag's default is false and the compile result is stored as an override, so an override
    // of true shows that creation has already compiled the formula.
    EXPECT_FALSE(block->outputValidProp().defaultValue());
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(true));
    EXPECT_TRUE(block->isValid());
    EXPECT_EQ(block->connectors(), connectorsOf(F, {F, F}));

    const auto inputs = block->compilerInputs();
    // Two named inputs plus the built-in "dt", which comes after them: 2 + 1 = 3.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_STREQ(inputs[0].name, "a");
    EXPECT_STREQ(inputs[2].name, "dt");
    EXPECT_EQ(inputs[2].type, Ps::ExpressionValueType::Float);
    const auto compiled = block->compile();
    EXPECT_TRUE(compiled->isValid());
    EXPECT_NE(compiled->code(), nullptr);
}

TEST(FuncExpression, CountAndTypesReshapeTheConnectors)
{
    auto block = BlockFuncExpression::create();
    block->setNumInputs(4u);
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(block->connectors(), connectorsOf(F, {F, F, F, F}));
    // Shrinking the count leaves the formula text alone, so "a + b" now refers to a name that no
    // input has.
    block->setNumInputs(1u);
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(block->isValid()); // "b" is gone
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(false));
    EXPECT_EQ(block->connectors(), connectorsOf(F, {F}));
    // Clearing the override returns the count to its default of 2, which brings "b" back and makes
    // the formula compile again.
    block->setNumInputs(boost::none);
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(block->isValid());

    // A vec3 input makes the sum a vec3: the output follows.
    block->setInputType(0, V3);
    EXPECT_TRUE(block->isValid());
    EXPECT_EQ(block->outputType(), V3);
    EXPECT_EQ(block->connectors(), connectorsOf(V3, {V3, F}));
    block->setInputType(1, V3);
    EXPECT_EQ(block->connectors(), connectorsOf(V3, {V3, V3}));

    // Out-of-range indices are ignored, and have no changers.
    const auto revision = block->revision();
    block->setInputType(7, F);
    block->setInputName(7, std::string("x"));
    EXPECT_EQ(block->revision(), revision);
    // With two inputs the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(block->inputTypeChanger(2), nullptr);
    const auto changer = block->inputNameChanger(1);
    ASSERT_NE(changer, nullptr);
    // Renaming the second input does not rewrite the formula, which still asks for "b"; the reset
    // restores that name and with it validity.
    changer->setOverride("speed");
    EXPECT_EQ(block->inputName(1), "speed");
    EXPECT_FALSE(block->isValid());
    changer->resetOverride();
    EXPECT_TRUE(block->isValid());
}

TEST(FuncExpression, RefusedFormulaKeepsTheLastTypeAndFailsTheCheck)
{
    auto block = BlockFuncExpression::create();
    TestOwner owner;
    block->setOwner(&owner);
    const auto connectors = block->connectors();
    // A failed compile changes the validity flag but leaves the output type and connectors as the
    // last good formula set them. isOutputTypeCurrent() is what tells such a kept type from a
    // fresh one.
    block->setExpression(std::string("a +* b"));
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(false));
    EXPECT_EQ(block->outputType(), F);
    EXPECT_EQ(block->connectors(), connectors);
    EXPECT_FALSE(block->isValid());
    EXPECT_FALSE(block->isOutputTypeCurrent());
    struct Checker : EmitterExportValidityChecker {
    } checker;
    EXPECT_FALSE(block->checkExport(checker));

    // The same override again does nothing; clearing an absent override still recompiles.
    owner.changes.clear();
    block->setExpression(std::string("a +* b"));
    EXPECT_TRUE(owner.changes.empty());
    block->setExpression(boost::none);
    EXPECT_TRUE(block->isValid());
    EXPECT_TRUE(block->checkExport(checker));
    owner.changes.clear();
    block->setExpression(boost::none);
    EXPECT_FALSE(owner.changes.empty());
    EXPECT_TRUE(block->isValid());

    // A reflected block does not recompile on a text change.
    owner.reflected.insert(block->id());
    block->setExpression(std::string("a +* b"));
    // The flag still holds true from the last compile, while isValid() reports false for the new
    // text. The two can therefore disagree on a reflected block.
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(true));
    EXPECT_FALSE(block->isValid());
}

TEST(FuncExpression, SavedBodyRoundTripsInputByInput)
{
    auto block = BlockFuncExpression::create();
    // The count must grow before input 2 is named or typed, because setters ignore an index
    // outside the current range.
    block->setNumInputs(3u);
    block->setInputName(2, std::string("speed"));
    block->setInputType(2, V2);
    // A float times a vec2 gives a vec2, so the output type differs from the default F. Input "b"
    // is left unused, which does not make the formula invalid.
    block->setExpression(std::string("a * speed"));
    ASSERT_TRUE(block->isValid());
    EXPECT_EQ(block->outputType(), V2);
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncExpression&>(*back);
    EXPECT_EQ(inputNames(loaded), (std::vector<std::string>{"a", "b", "speed"}));
    EXPECT_EQ(loaded.inputType(2), V2);
    EXPECT_EQ(loaded.outputType(), V2);
    EXPECT_TRUE(loaded.isValid());
    // Each input adds two props, its name and its type, to four others: 4 + 2 * 3 = 10.
    EXPECT_EQ(loaded.props().size(), 4u + 2u * 3u);
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), block->connectors());
    // Saving the loaded block must reproduce the same bytes, which also catches differences the
    // getters above do not show.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockFuncExpression&>(*clone);
    EXPECT_EQ(inputNames(copy), inputNames(*block));
    EXPECT_TRUE(copy.connectors().empty());

    // A body that claims more inputs than it holds fails without making room for them.
    const Bytes claimed = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_expression", s, 0);
        block->expressionProp().save("expression", s);
        BlockFuncExpression holder;
        holder.numInputsProp().setDefault(0xFFFFFFFFu);
        holder.numInputsProp().save("num_inputs", s);
    });
    BlockFuncExpression blank{Block::LoadTag{}};
    EXPECT_ANY_THROW(blank.loadBody(*revisionLoaderOver(claimed)));

    // The group carries version 1, one above the version 0 used above, and has no content.
    // Expecting the specific exception type separates a version refusal from a plain read failure.
    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_expression", s, 1);
    });
    BlockFuncExpression other{Block::LoadTag{}};
    EXPECT_THROW(other.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncExpression, ReflectionFollowsSourcesButKeepsOutputValid)
{
    auto block = BlockFuncExpression::create();
    auto source = BlockFuncExpression::create();
    source->setNumInputs(3u);
    source->setInputType(0, V3);
    source->setInputType(1, V3);
    source->setExpression(std::string("a + b"));
    ASSERT_EQ(source->outputType(), V3);
    // Makes the block's flag false while the source's is true, so the check after the sync can
    // tell whether it was copied.
    block->setExpression(std::string("broken +"));
    ASSERT_EQ(block->outputValidProp().value(), false);

    // The list may hold the block itself and null entries. Neither counts as a source: the values
    // come from the third entry, not from the block's own two float inputs.
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->numInputs(), 3u);
    EXPECT_EQ(block->inputType(0), V3);
    EXPECT_EQ(block->inputName(2), "c");
    EXPECT_EQ(block->outputType(), V3);
    EXPECT_EQ(block->outputValidProp().value(), false);

    // A later source with more inputs than the first: the missing ones come from it alone.
    auto small = BlockFuncExpression::create();
    auto large = BlockFuncExpression::create();
    large->setNumInputs(4u);
    large->setInputName(3, std::string("w"));
    auto target = BlockFuncExpression::create();
    // The first source has only two inputs, yet the result has four, so the count is not limited
    // by the shortest source. Inputs at index 2 and 3 exist only in the last one, which supplies
    // "c" and "w".
    target->syncReflection({target.get(), small.get(), nullptr, large.get()});
    EXPECT_EQ(inputNames(*target), (std::vector<std::string>{"a", "b", "c", "w"}));
}
