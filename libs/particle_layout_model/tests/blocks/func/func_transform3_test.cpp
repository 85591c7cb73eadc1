/*
 * Checks the 3D transform block, which starts from a position and a rotation and applies a list of
 * steps, each a shift or a rotation. Step count, step types and external flags together decide the
 * connectors and the exported operations, so the tests change one of them and compare the whole
 * list. Keys and operation numbers of steps are 10 plus the step's index, below which lie those of
 * the block itself. Storage and reflection are checked per step, since each one holds a type, a
 * shift and a rotation side by side.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/emitter_compile_setup.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {

using T3 = BlockFuncTransform3;
using Type = T3::EnumOperType;
// The outputs start at key 2 because keys 0 and 1 belong to the inputs for the start position and
// start rotation. They are present whatever the steps are.
const std::vector<Connector> outputs{outputConnector(V3, 2), outputConnector(Q, 3)};

// This block lists its outputs ahead of its inputs, and the comparisons are sensitive to order, so
// callers pass the inputs sorted by key.
std::vector<Connector> withInputs(std::vector<Connector> inputs)
{
    std::vector<Connector> all = outputs;
    all.insert(all.end(), inputs.begin(), inputs.end());
    return all;
}

// Reads the effective types, so an override and a default of the same type look alike here; tests
// that care ask hasOverride() themselves.
std::vector<Type> types(const T3& block)
{
    std::vector<Type> result;
    for (unsigned int i = 0; i < block.numOpers(); ++i) {
        result.push_back(block.operType(i));
    }
    return result;
}

struct Transform3Fixture : testing::Test, EmitterCompileSetup {
    // Uses a new chain for each call, so the result holds the operations of this compile alone.
    // The compiler is shared within a test, and circular links gathered there are not part of the
    // result.
    std::vector<ExportOperation> compiled(const T3& block)
    {
        ExportChainBuilder chain(compiler);
        block.compileWithInputs(chain, nullptr, &Block::compileForUpdate);
        return chain.operations();
    }
};

} // namespace

TEST(FuncTransform3, StepCountGrowsByAlternatingTypes)
{
    auto block = T3::create();
    EXPECT_EQ(block->connectors(), outputs);
    EXPECT_EQ(types(*block), std::vector<Type>{Type::Rotation});
    // The glm constructor takes w first, so this is the identity rotation.
    EXPECT_EQ(block->operRotation(0), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(block->startPos(), glm::vec3(0.0f));

    // New steps take the type opposite to the one before them, as a default and not as an
    // override.
    block->setNumOpers(4u);
    EXPECT_EQ(types(*block), (std::vector<Type>{Type::Rotation, Type::Shift, Type::Rotation, Type::Shift}));
    block->setOperShift(1, glm::vec3(1.0f));
    // Shrinking cuts steps from the end. Step 1 is kept with its shift, while step 3 is created
    // anew with a zero shift and a default type.
    block->setNumOpers(2u);
    EXPECT_EQ(block->numOpers(), 2u);
    block->setNumOpers(4u);
    EXPECT_EQ(block->operShift(3), glm::vec3(0.0f));
    EXPECT_FALSE(block->operTypeProp(3).hasOverride());
    EXPECT_EQ(block->operShift(1), glm::vec3(1.0f));
    block->setNumOpers(boost::none);
    EXPECT_EQ(types(*block), std::vector<Type>{Type::Rotation});

    // From an empty list the steps continue as if the last were a shift.
    block->setNumOpers(0u);
    EXPECT_EQ(block->numOpers(), 0u);
    EXPECT_EQ(block->connectors(), outputs);
    // With no step to look back to, the first one is a rotation again, the same as in a new block.
    block->setNumOpers(3u);
    EXPECT_EQ(types(*block), (std::vector<Type>{Type::Rotation, Type::Shift, Type::Rotation}));

    EXPECT_TRUE(block->hasShiftOper());
    EXPECT_TRUE(block->hasRotationOper());
    // With rotation, shift, rotation, step 1 is the last shift though it is not the last step.
    // Step 0 is a rotation followed by another, so only step 2 counts as the last rotation.
    EXPECT_TRUE(block->isLastShiftOper(1));
    EXPECT_FALSE(block->isLastRotationOper(0));
    EXPECT_TRUE(block->isLastRotationOper(2));
}

TEST(FuncTransform3, InputsFollowTheExternalFlagsOfEachStepsType)
{
    auto block = T3::create();
    block->setNumOpers(3u); // rotation, shift, rotation
    block->setOperShiftExternal(1, true);
    // Step 1 uses key 11, which is 10 plus its index. The key is shared by the step's shift and
    // rotation; the connector type tells which one is meant.
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(V3, 11)}));
    block->setStartRotExternal(true);
    block->startPosProp().setExternal(true);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(V3, 0), inputConnector(Q, 1), inputConnector(V3, 11)}));
    block->startPosProp().setExternal(false);

    // The step becomes a rotation: its shift input goes, a rotation input comes only with the
    // rotation's own flag.
    block->setOperType(1, Type::Rotation);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(Q, 1)}));
    block->operRotationProp(1).setExternal(true);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(Q, 1), inputConnector(Q, 11)}));
    // Step 1 falls back to its default type, a shift. The rotation's flag is still set as well,
    // but only the flag of the effective type yields an input, so key 11 appears once.
    block->setOperType(1, boost::none);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(Q, 1), inputConnector(V3, 11)}));

    // Changers write to the same step properties as the setters, so the plain getters must see the
    // result at once.
    auto changer = block->operTypeChanger(2);
    changer->setOverride(Type::Shift);
    EXPECT_EQ(block->operType(2), Type::Shift);
    auto shiftChanger = block->operShiftChanger(2);
    shiftChanger->setOverride(glm::vec3(5.0f));
    EXPECT_EQ(block->operShift(2), glm::vec3(5.0f));
    block->operRotationChanger(0)->setOverride(glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(block->operRotation(0), glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
}

TEST(FuncTransform3, StoredWithAnEmptyGroupBeforeEachStep)
{
    auto block = T3::create();
    block->setNumOpers(2u);
    block->setOperShift(1, glm::vec3(1.0f, 2.0f, 3.0f));
    // Step 0 is a rotation by default, so this is a real override. Step 1 is a shift by default,
    // which lets the load tell the two cases apart.
    block->setOperType(0, Type::Shift);
    block->setOperShiftExternal(0, true);
    block->setStartPos(glm::vec3(4.0f));

    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    const Bytes expected = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup group("func_transform3", s, 0);
        block->startPosProp().save("start_pos", s);
        block->startRotProp().save("start_rot", s);
        block->numOpersProp().save("num_opers", s);
        // Both the shift and the rotation of a step are stored whatever its type, so the unused
        // one is not lost. The empty group closes before the type is written, so the three
        // properties follow it instead of lying inside it.
        for (unsigned int i = 0; i < 2; ++i) {
            { Sl::SaverGroup oper("oper", s, 0); }
            block->operTypeProp(i).save("type", s);
            block->operShiftProp(i).save("shift", s);
            block->operRotationProp(i).save("rotation", s);
        }
    });
    EXPECT_EQ(body, expected);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<T3&>(*back);
    EXPECT_EQ(types(loaded), (std::vector<Type>{Type::Shift, Type::Shift}));
    EXPECT_TRUE(loaded.operTypeProp(0).hasOverride());
    EXPECT_TRUE(loaded.isOperShiftExternal(0));
    EXPECT_EQ(loaded.operShift(1), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(loaded.startPos(), glm::vec3(4.0f));
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto copy = block->clone();
    EXPECT_EQ(types(dynamic_cast<T3&>(*copy)), types(*block));
    EXPECT_TRUE(dynamic_cast<T3&>(*copy).isOperShiftExternal(0));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        // The block writes this group with revision 0, so revision 1 has to be refused.
        Sl::SaverGroup g("func_transform3", s, 1);
    });
    T3 blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);
}

TEST(FuncTransform3, ReflectionMergesStepsFromTheSourcesThatHaveThem)
{
    auto source = T3::create();
    source->setNumOpers(3u);
    source->setOperRotation(2, glm::quat(0.0f, 0.0f, 1.0f, 0.0f));
    auto target = T3::create();
    // Set so that the merge has an override to remove. The other steps of the target do not exist
    // yet and are created when the source's count of three arrives.
    target->setOperType(0, Type::Shift);
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->numOpers(), 3u);
    EXPECT_FALSE(target->numOpersProp().hasOverride());
    // The type is shared: the target's own override goes.
    EXPECT_EQ(types(*target), (std::vector<Type>{Type::Rotation, Type::Shift, Type::Rotation}));
    EXPECT_EQ(target->operRotationProp(2).defaultValue(), glm::quat(0.0f, 0.0f, 1.0f, 0.0f));

    // A later source that raises the count is the only one with the new steps.
    auto shorter = T3::create();
    auto longer = T3::create();
    longer->setNumOpers(2u);
    longer->setOperShift(1, glm::vec3(7.0f));
    // The count override of two comes from the later source alone, so the target shrinks from
    // three steps to two. Step 1 takes the shift of 7 from that source, as the shorter one has no
    // such step.
    target->syncReflection({target.get(), shorter.get(), nullptr, longer.get()});
    ASSERT_EQ(target->numOpers(), 2u);
    EXPECT_EQ(target->operShiftProp(1).defaultValue(), glm::vec3(7.0f));
}

TEST_F(Transform3Fixture, CompilesOneOperationPerStepAndTheStoresOfUnusedTypes)
{
    auto& block = add(*emitter, T3::create());
    // Operation 0 is added when no step is a shift, and operation 1 when no step is a rotation. A
    // single rotation step therefore gives 0 and its own operation 10.
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 0}, {&block, 10}}));
    block.setOperType(0, Type::Shift);
    block.setNumOpers(2u);
    block.setOperType(1, Type::Shift);
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 1}, {&block, 10}, {&block, 11}}));
    // One step of each type leaves neither part without a step, so both extra operations
    // disappear. With no steps at all, as below, both are needed.
    block.setOperType(1, Type::Rotation);
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 10}, {&block, 11}}));
    block.setNumOpers(0u);
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 0}, {&block, 1}}));

    // A cycle through a step's input is reported once; the block enters the chain once.
    block.setNumOpers(1u);
    // The step list was emptied above, so step 0 is new and a rotation by default; it has to
    // become an external shift again to offer an input for the link.
    block.setOperType(0, Type::Shift);
    block.setOperShiftExternal(0, true);
    auto& other = add(*emitter, T3::create());
    other.setOperType(0, Type::Shift);
    other.setOperShiftExternal(0, true);
    emitter->connectBlocks(block, T3::PositionKey, other, T3::FirstOperKey);
    emitter->connectBlocks(other, T3::PositionKey, block, T3::FirstOperKey);
    // Stops here if a link was refused, because without both links there is no cycle to look for.
    ASSERT_EQ(emitter->numLinks(), 2u);
    ExportChainBuilder chain(compiler);
    block.compileWithInputs(chain, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(compiler->circularLinks().size(), 1u);
    // Compiling goes through the input first, so the other block's operations come before those of
    // the block it started from. Meeting that block again adds nothing a second time.
    EXPECT_EQ(chain.operations(), (std::vector<ExportOperation>{{&other, 1}, {&other, 10}, {&block, 1}, {&block, 10}}));
}
