/*
 * Checks the path block in two ways: as a stored object and as a step in an export chain. The
 * first test edits the path and subdivision count, then follows them through saving, loading,
 * cloning and reflection. The second connects the block between test functions and looks at which
 * operations are added to the chain, and in which order. The path block has separate operations
 * for length and sampling, so what gets compiled depends on the outputs that are read.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/emitter_compile_setup.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {


// The full list for a path block. The tests expect it unchanged when the path and the subdivision
// count are marked external, so neither property has an input connector of its own.
const std::vector<Connector> pathConnectors{inputConnector(F, 0), outputConnector(V2, 1), outputConnector(V2, 2),
                                            outputConnector(F, 3)};

// Joins the gtest fixture with the compile setup, which gives the TEST_F body direct use of
// emitter and compiler.
struct PathChainFixture : testing::Test, EmitterCompileSetup {};

} // namespace

TEST(FuncPath, NewBlockRoundTripsItsPath)
{
    auto block = BlockFuncPath::create();
    ASSERT_EQ(block->path().numKeys(), 3u);
    EXPECT_EQ(block->path().key(2).value, glm::vec2(300, 100));
    EXPECT_EQ(block->path().segment(0), PathSegment<glm::vec2>::bezier({100, 150}, {150, 200}));
    EXPECT_EQ(block->path(), BlockFuncPath::defaultPath());
    EXPECT_EQ(block->subdiv(), 15u);
    EXPECT_EQ(block->connectors(), pathConnectors);
    block->pathProp().setExternal(true);
    block->subdivProp().setExternal(true);
    EXPECT_EQ(block->connectors(), pathConnectors);

    // Two keys of different kinds, against three in the default path, so a load that fell back to
    // the default could not pass for the edited path.
    Path<glm::vec2> edited;
    edited.pushBackLinear({true, {0, 0}});
    edited.pushBackBroken({false, {1, 0}});
    const auto revision = block->revision();
    block->setPath(edited);
    block->setSubdiv(4u);
    EXPECT_NE(block->revision(), revision);
    EXPECT_EQ(block->path(), edited);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncPath&>(*back);
    EXPECT_EQ(loaded.path(), edited);
    // The edit is stored as an override. The default must still be the built-in path after
    // loading, otherwise clearing the override would no longer bring it back.
    EXPECT_EQ(loaded.pathProp().defaultValue(), BlockFuncPath::defaultPath());
    EXPECT_EQ(loaded.subdiv(), 4u);
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), pathConnectors);
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto clone = block->clone();
    EXPECT_EQ(dynamic_cast<BlockFuncPath&>(*clone).path(), edited);

    auto source = BlockFuncPath::create();
    source->pathProp().setDefault(edited);
    auto target = BlockFuncPath::create();
    // The edited path is the source's default here, so it arrives as the target's default and
    // creates no override.
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->pathProp().defaultValue(), edited);
    EXPECT_FALSE(target->pathProp().hasOverride());
}

TEST_F(PathChainFixture, LengthAloneSkipsTheSamplingAndItsInput)
{
    auto& path = add(*emitter, BlockFuncPath::create());
    TestFunc& refused = add<TestFunc>(*emitter, 0);
    // This function feeds the position input and would refuse to compile. Length does not need the
    // position, so the chain must be built without asking it.
    refused.accepted = false;
    emitter->connectBlocks(refused, TestFunc::OutputKey, path, BlockFuncPath::PositionKey);
    TestFunc& reader = add<TestFunc>(*emitter, 1);
    emitter->connectBlocks(path, BlockFuncPath::LengthKey, reader, 0);

    ExportChainBuilder chain(compiler);
    // Compiling the reader pulls in what its input needs first: the path's length operation, then
    // the reader's own operation 0.
    reader.compileWithInputs(chain, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(chain.operations(),
              (std::vector<ExportOperation>{{&path, BlockFuncPath::LengthOperation}, {&reader, 0}}));
    // Zero checks shows that the refusing function was not even consulted, rather than consulted
    // and ignored.
    EXPECT_EQ(refused.checks, 0);

    // Point and length both read: each operation once.
    refused.accepted = true;
    auto& conv = add(*emitter, BlockFuncConv2to3::create());
    emitter->connectBlocks(path, BlockFuncPath::PointKey, conv, BlockFuncConv2to3::InputKey);
    ExportChainBuilder both(compiler);
    // The reader adds length and itself. Then conv adds the position source, the sampling and
    // itself, since sampling needs the position. The second reader call adds nothing, because its
    // operations are already in the chain, so five entries remain.
    reader.compileWithInputs(both, nullptr, &Block::compileForUpdate);
    conv.compileWithInputs(both, nullptr, &Block::compileForUpdate);
    reader.compileWithInputs(both, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(both.operations(), (std::vector<ExportOperation>{{&path, BlockFuncPath::LengthOperation},
                                                               {&reader, 0},
                                                               {&refused, 0},
                                                               {&path, BlockFuncPath::SampleOperation},
                                                               {&conv, 0}}));
}
