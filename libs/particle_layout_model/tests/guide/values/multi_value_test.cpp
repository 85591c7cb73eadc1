/*
 * Exercises a value made of several elements, which feeds one bound property either straight from
 * its only element or through an expression block that combines them. Each test starts from a
 * factory bound to a positioner block in a test emitter, then adds, removes, reshapes, saves or
 * syncs elements. Two calls carry many of the checks: writeToEmitter makes the links, and
 * readFromEmitter brings validity up to date, so tests read again after changing a block directly.
 * Elements are named by single letters, which the expression and the block's inputs share.
 */
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/props/prop_changer.h"

#include "particle_layout_model/testing/guide/guide_emitter.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

namespace {

// A parameter that drives the "position" (vec3) of a new positioner block of the emitter: random
// by default, so that every element builds blocks with an output.
std::unique_ptr<ValueFactory> positionFactory(GuideEmitter& setup, boost::uuids::uuid& consumerId)
{
    auto block = BlockPositioner::create();
    // The id is kept before the move, which hands the block to the emitter and leaves nothing here
    // to ask.
    consumerId = block->id();
    setup.emitter.addBlock(std::move(block));
    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, 0.0f));
    curve.addKey(PlotKeySmooth(1.0f, 1.0f));
    const std::pair<float, float> range(0.0f, 1.0f);
    auto factory = ValueFactory::make(*setup.guide, 7, ValueKind::Random, glm::vec3(1.0f), {range, range, range},
                                      {curve, curve, curve}, Path<glm::vec2>());
    // The binding keeps a pointer to the caller's id and a reference to setup, so both must
    // outlive the factory.
    const boost::uuids::uuid* id = &consumerId;
    factory->setBinding([id] { return *id; }, BlockPositioner::PositionKey,
                        [&setup, id]() -> std::unique_ptr<PropChangerBase> {
                            // Looks the block up on each call; once the block is deleted, the
                            // result is a null changer rather than one on a dead block.
                            auto* p = setup.blockOf<BlockPositioner>(*id);
                            return p ? makePropChanger(p->positionProp(), *p, &BlockPositioner::setPosition)
                                     : nullptr;
                        });
    return factory;
}

// Member order matters: the factory's initialiser fills consumerId and adds a block to setup, so
// both must be built first. With consumerId after factory, its own initialiser would wipe the id.
// Destruction runs in reverse, so the factory goes before what its binding points at.
struct MultiValueFixture : testing::Test {
    MultiValueFixture()
        : factory(positionFactory(setup, consumerId))
    {
    }

    // Null while the value has no expression block, as with a single new element.
    BlockFuncExpression* expressionBlock(const MultiValue& mv)
    {
        return mv.expressionBlockId() ? setup.blockOf<BlockFuncExpression>(*mv.expressionBlockId()) : nullptr;
    }
    BlockPositioner& consumer() { return *setup.blockOf<BlockPositioner>(consumerId); }

    GuideEmitter setup{SyncTag{}};
    boost::uuids::uuid consumerId{};
    std::unique_ptr<ValueFactory> factory;
};

TEST_F(MultiValueFixture, ANewValueHasOneElementNamedAAndOutputsIt)
{
    MultiValue mv(*setup.guide, *factory, 3);
    ASSERT_EQ(mv.size(), 1u);
    EXPECT_EQ(mv.nameAt(0), "a");
    EXPECT_EQ(mv.dimensionsAt(0), 3u);
    EXPECT_FALSE(mv.isExpressionEnabled());
    ASSERT_TRUE(mv.outputConnector());
    // With one element there is no block in between; the value's output is the element's own
    // connector.
    EXPECT_TRUE(mv.outputConnector() == mv.valueAt(0).outputConnector());

    mv.writeToEmitter();
    mv.readFromEmitter();
    EXPECT_TRUE(mv.isValid());
    EXPECT_TRUE(setup.linked(*mv.outputConnector(), consumer(), BlockPositioner::PositionKey));
}

TEST_F(MultiValueFixture, ASecondElementCombinesTheElementsInAnExpressionBlock)
{
    MultiValue mv(*setup.guide, *factory, 3);
    // The second element is what switches expression mode on. It has one component, so its input
    // is a Float beside the Vec3 of the first.
    mv.addElement(1);

    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv.nameAt(1), "b");
    ASSERT_TRUE(mv.isExpressionEnabled());
    EXPECT_EQ(mv.expression(), "a * b");
    // The default text is stored as an override over an empty source value.
    EXPECT_EQ(mv.expressionRefl()->sourceValue(), "");
    EXPECT_TRUE(mv.expressionRefl()->hasOverride());

    BlockFuncExpression* block = expressionBlock(mv);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->expression(), "a * b");
    ASSERT_EQ(block->numInputs(), 2u);
    EXPECT_EQ(block->inputName(0), "a");
    EXPECT_EQ(block->inputType(0), EnumConnectorType::Vec3);
    EXPECT_EQ(block->inputName(1), "b");
    EXPECT_EQ(block->inputType(1), EnumConnectorType::Float);
    EXPECT_TRUE(mv.outputConnector() == block->findConnectorRef(BlockFuncExpression::OutputKey));
    EXPECT_EQ(setup.countOf("func_expression"), 1u);

    // The elements feed the expression, the expression feeds the bound property.
    mv.writeToEmitter();
    // Input keys on the expression block start at 1: element 0 links to key 1 and element 1 to key
    // 2.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(setup.linked(*mv.valueAt(i).outputConnector(), *block, static_cast<int32_t>(i) + 1));
    }
    EXPECT_TRUE(mv.expressionOutputUsable());
    EXPECT_TRUE(setup.linked(*mv.outputConnector(), consumer(), BlockPositioner::PositionKey));
    mv.readFromEmitter();
    EXPECT_TRUE(mv.isValid());
}

TEST_F(MultiValueFixture, RemovingAnElementKeepsTheOtherNamesAndFreesItsLetter)
{
    MultiValue mv(*setup.guide, *factory, 1);
    mv.addElement(1);
    mv.addElement(1);
    const size_t blocksBefore = setup.emitter.allBlocks().size();
    // Elements a, b, c become a, c: the names stay with their elements, while the block's inputs
    // close up to two.
    mv.removeAt(1);

    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv.nameAt(0), "a");
    EXPECT_EQ(mv.nameAt(1), "c");
    EXPECT_LT(setup.emitter.allBlocks().size(), blocksBefore);
    BlockFuncExpression* block = expressionBlock(mv);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->numInputs(), 2u);
    EXPECT_EQ(block->inputName(0), "a");
    EXPECT_EQ(block->inputName(1), "c");
    // The text is the user's: only entering expression mode writes it.
    EXPECT_EQ(mv.expression(), "a * b");

    // The new element takes the first free letter, b, although it is placed after c.
    mv.addElement(1);
    EXPECT_EQ(mv.nameAt(2), "b");
}

TEST_F(MultiValueFixture, AFullValueTakesNoFurtherElementAndLeavesNoStrayBlocks)
{
    MultiValue mv(*setup.guide, *factory, 1);
    while (mv.size() < MultiValue::MaxElements) {
        mv.addElement(1);
    }
    EXPECT_EQ(mv.nameAt(25), "z");
    const size_t blocks = setup.emitter.allBlocks().size();

    mv.addElement(1);
    // This value arrives finished, with the blocks its creation put in the emitter, so turning it
    // away must also remove them to get back to the earlier count.
    mv.appendElement(factory->create(1, ValueKind::Random, false));
    EXPECT_EQ(mv.size(), MultiValue::MaxElements);
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);
}

TEST_F(MultiValueFixture, ChangesThatChangeNothingReportFalse)
{
    MultiValue mv(*setup.guide, *factory, 1);
    mv.addElement(2);
    const uint32_t revisionBlocks = setup.emitter.allBlocks().size();
    EXPECT_FALSE(mv.setElementDimensions(1, 2));
    EXPECT_EQ(setup.emitter.allBlocks().size(), revisionBlocks);

    EXPECT_FALSE(mv.setExpression(mv.expression()));
    EXPECT_TRUE(mv.setExpression("a + b.x"));
    EXPECT_EQ(mv.expressionRefl()->overrideValue(), std::string("a + b.x"));
    EXPECT_EQ(expressionBlock(mv)->expression(), "a + b.x");

    // Discarding clears the override in both places that hold it, the value's own reflection and
    // the block's property.
    mv.discardExpression();
    EXPECT_FALSE(mv.expressionRefl()->hasOverride());
    EXPECT_FALSE(expressionBlock(mv)->expressionProp().hasOverride());
}

TEST_F(MultiValueFixture, ChangingAnElementsCountRetypesItsExpressionInput)
{
    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(1);
    EXPECT_TRUE(mv.setElementDimensions(1, 3));
    EXPECT_EQ(mv.valueAt(1).dimensions(), 3u);
    EXPECT_EQ(expressionBlock(mv)->inputType(1), EnumConnectorType::Vec3);

    // Reshaping the whole value gives every element the new count.
    mv.setDimensions(2);
    for (size_t i = 0; i < mv.size(); ++i) {
        EXPECT_EQ(mv.dimensionsAt(i), 2u);
        EXPECT_EQ(mv.valueAt(i).dimensions(), 2u);
        EXPECT_EQ(expressionBlock(mv)->inputType(static_cast<unsigned int>(i)), EnumConnectorType::Vec2);
    }
}

TEST(MultiValue, ReshapingReturnsAnElementThatCannotTakeTheCountToItsDefaultKind)
{
    GuideEmitter setup;
    boost::uuids::uuid consumerId{};
    const auto factory = positionFactory(setup, consumerId);
    CustomValueList& list = *setup.guide->customValues();
    Eg::CustomValue& custom = list.at(*list.add());
    custom.setDimensions(3);

    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(3);
    ASSERT_TRUE(mv.valueAt(1).bindToCustomValue(custom.id()));
    // The custom value has three components, which ties the bound element to three; reshaping to 2
    // therefore cannot keep the binding.
    ASSERT_FALSE(mv.valueAt(1).supportsDimensions(2));

    mv.setDimensions(2);
    // Its default kind is the kind it was made with: an added element starts fixed.
    const Value& reset = mv.valueAt(1);
    EXPECT_EQ(reset.kind(), ValueKind::Fixed);
    EXPECT_EQ(reset.kind(), reset.defaultKind());
    // Falling back to fixed is only half of it: the new count must also reach the element and the
    // block's input, or the link below would join unlike types.
    EXPECT_EQ(reset.dimensions(), 2u);
    EXPECT_EQ(mv.dimensionsAt(1), 2u);
    auto* block = setup.blockOf<BlockFuncExpression>(*mv.expressionBlockId());
    EXPECT_EQ(block->inputType(1), EnumConnectorType::Vec2);
    mv.writeToEmitter();
    EXPECT_TRUE(setup.linked(*reset.outputConnector(), *block, 2));
}

TEST_F(MultiValueFixture, LeavingExpressionModeRemovesTheBlockAndFeedsThePropertyFromTheFirstElement)
{
    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(1);
    // What remains is b with one component, still in expression mode. Leaving the mode has to
    // rename it to a and reshape it to the value's three components, since it then feeds the
    // property directly.
    mv.removeAt(0);
    // Copied before the mode goes off, so the lookup below does not depend on the value still
    // having an id.
    const boost::uuids::uuid blockId = *mv.expressionBlockId();
    mv.setExpressionEnabled(false);

    EXPECT_FALSE(mv.isExpressionEnabled());
    EXPECT_FALSE(setup.emitter.findBlock(blockId));
    ASSERT_EQ(mv.size(), 1u);
    EXPECT_EQ(mv.nameAt(0), "a");
    EXPECT_EQ(mv.dimensionsAt(0), 3u);
    EXPECT_EQ(mv.valueAt(0).dimensions(), 3u);
    EXPECT_TRUE(mv.valueAt(0).feedsConsumer());
}

TEST_F(MultiValueFixture, AnEmptyValueSkipsItsFirstElementSteps)
{
    MultiValue mv(*setup.guide, *factory, 1);
    mv.addElement(1);
    mv.removeAt(1);
    mv.removeAt(0);
    ASSERT_EQ(mv.size(), 0u);

    // Leaving expression mode, reshaping and asking for the output need no element.
    mv.setExpressionEnabled(false);
    EXPECT_FALSE(mv.outputConnector());
    // With no element to hold it, the count is kept by the value itself.
    mv.setDimensions(3);
    EXPECT_EQ(mv.dimensions(), 3u);
    mv.readFromEmitter();
    EXPECT_TRUE(mv.isValid());
    mv.writeToEmitter();
    mv.removeBlocks();

    // A new element starts a single value again.
    mv.addElement(3);
    EXPECT_EQ(mv.nameAt(0), "a");
    EXPECT_FALSE(mv.isExpressionEnabled());
}

TEST_F(MultiValueFixture, ADeletedExpressionBlockLeavesTheValueInvalidAndUnwritten)
{
    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(1);
    mv.writeToEmitter();
    mv.readFromEmitter();
    ASSERT_TRUE(mv.isValid());

    // Deleted past the value, which learns of it at the next read.
    setup.emitter.removeBlock(*mv.expressionBlockId());
    mv.readFromEmitter();
    EXPECT_FALSE(mv.isValid());
    // Counted after the deletion, so the comparison sees only what the write adds; an invalid
    // value adds no links.
    const uint32_t links = setup.emitter.numLinks();
    mv.writeToEmitter();
    EXPECT_EQ(setup.emitter.numLinks(), links);
}

TEST_F(MultiValueFixture, AnExpressionInputRenamedOnTheBlockMakesTheValueInvalid)
{
    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(1);
    mv.writeToEmitter();
    mv.readFromEmitter();
    ASSERT_TRUE(mv.isValid());
    // Input 1 belongs to element b; with the name q the two no longer agree.
    expressionBlock(mv)->setInputName(1, std::string("q"));
    mv.readFromEmitter();
    EXPECT_FALSE(mv.isValid());
}

TEST_F(MultiValueFixture, TheBodyRoundTripsAndASingleValueEndsWithoutExpression)
{
    MultiValue mv(*setup.guide, *factory, 2);
    const SlTest::Bytes single = SlTest::bytesOf([&](Sl::Saver& s) { mv.save(s); });
    ASSERT_FALSE(single.empty());
    // The body of a single value closes with a zero byte, where the expression's absence is
    // recorded.
    EXPECT_EQ(single.back(), 0u);

    mv.addElement(1);
    mv.setExpression("a.x * b");
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { mv.save(s); });
    std::unique_ptr<MultiValue> read;
    // Loaded into the same guide, so the stored ids lead to the same blocks in the emitter as
    // those of mv.
    SlTest::readAll(bytes, [&](Sl::Loader& l) { read = std::make_unique<MultiValue>(*setup.guide, *factory, l); });
    MultiValue& loaded = *read;

    EXPECT_EQ(loaded.dimensions(), 2u);
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.at(i).id, mv.at(i).id);
        EXPECT_EQ(loaded.nameAt(i), mv.nameAt(i));
        EXPECT_EQ(loaded.dimensionsAt(i), mv.dimensionsAt(i));
        EXPECT_EQ(loaded.valueAt(i).kind(), mv.valueAt(i).kind());
    }
    ASSERT_TRUE(loaded.isExpressionEnabled());
    EXPECT_EQ(*loaded.expressionBlockId(), *mv.expressionBlockId());
    EXPECT_EQ(loaded.expression(), "a.x * b");
    loaded.readFromEmitter();
    mv.readFromEmitter();
    // Nothing was written since the element was added, so the two are held against each other
    // rather than both expected to be valid.
    EXPECT_EQ(loaded.isValid(), mv.isValid());
}

TEST_F(MultiValueFixture, SyncingMatchesElementsByIdInTheSourcesOrder)
{
    GuideEmitter other{SyncTag{}};
    MultiValue source(*other.guide, *factory, 1);
    source.addElement(1); // (id1 "a", id2 "b")
    MultiValue target(*setup.guide, *factory, 1);
    target.addElement(1);
    target.addElement(1);
    target.removeAt(0); // ("b", "c")
    // After this, b shares its id with the source's second element while c matches nothing. The
    // sync must therefore add an element in front for the source's first id, move b to index 1
    // with its value object intact, and drop c.
    target.setIdAt(0, source.at(1).id);
    const Value* kept = &target.valueAt(0);
    const boost::uuids::uuid dropped = target.at(1).id;

    target.syncReflection(source);

    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target.at(0).id, source.at(0).id);
    EXPECT_EQ(target.at(1).id, source.at(1).id);
    EXPECT_EQ(&target.valueAt(1), kept);
    EXPECT_EQ(target.nameAt(0), "a");
    EXPECT_EQ(target.nameAt(1), "b");
    EXPECT_FALSE(target.findIndex(dropped));
    EXPECT_EQ(target.expression(), source.expression());
    // The source's expression block has no counterpart in this emitter.
    EXPECT_TRUE(target.expressionBlockId()->is_nil());
}

TEST_F(MultiValueFixture, ALoadedBodyOfANewerRevisionIsRefused)
{
    const SlTest::Bytes bytes = SlTest::bytesOf([](Sl::Saver& saver) {
        {
            Sl::SaverGroup dims(saver, 0);
            saver.writeUInt8(nullptr, 1);
        }
        // The body group carries version 1, which is newer than the loader knows; the exception
        // comes from that number, not from the fields.
        Sl::SaverGroup body(saver, 1);
        saver.writeBool(nullptr, true);
        saver.writeUInt8(nullptr, 0);
        saver.writeBool(nullptr, false);
    });
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_THROW(MultiValue(*setup.guide, *factory, loader), Sl::OldLoaderVersionException);
}

} // namespace
