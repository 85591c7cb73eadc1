/*
 * Checks the area block, whose mask is a rectangle of byte pixels: the disc it starts with, the
 * editor bytes kept beside it, how it is stored, and the operations it adds to an export chain.
 * Chain tests link blocks by connector key, call compileWithInputs on one block and compare the
 * gathered operations; refused blocks and cycles are read back from the compiler, not from the
 * chain. Streams of old and too new layouts are written by hand through the saver, so that
 * loadBody meets group revisions chosen by the test.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/emitter_compile_setup.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {


// GoogleTest builds a new fixture object for each test, so links, refused blocks and cycles
// recorded in one test cannot show up in another.
struct AreaChainFixture : testing::Test, EmitterCompileSetup {};

// Goes through the settings' own save, so the bytes have the layout that edSettings() reads and
// can carry radii outside the range it returns.
std::vector<uint8_t> edBytes(uint8_t tool, uint8_t brush, float radius)
{
    return bytesOf([&](Sl::Saver& s) {
        Ple::Preview::AreaEdSettings settings;
        settings.tool = tool;
        settings.brush = brush;
        settings.brushRadius = radius;
        settings.save(s);
    });
}

} // namespace

TEST(FuncArea, NewBlockPaintsADiscAndHasThreeConnectors)
{
    auto block = BlockFuncArea::create();
    const Area& area = block->area();
    EXPECT_TRUE(area.valid);
    EXPECT_EQ(area.x, -32);
    EXPECT_EQ(area.y, -32);
    ASSERT_EQ(area.width, 64u);
    ASSERT_EQ(area.height, 64u);
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            // The centre is at index 32 and the comparison is strict, so the disc is not symmetric
            // in the mask. In row 32, column 0 lies at distance 32 and is 0, while column 63 lies
            // at 31 and is 255.
            const float d = std::hypot(static_cast<float>(c) - 32.0f, static_cast<float>(r) - 32.0f);
            ASSERT_EQ(area.pixels[r * 64 + c], d < 32.0f ? 255 : 0) << c << ", " << r;
        }
    }
    EXPECT_EQ(block->optPixSize(), 10u);
    EXPECT_EQ(block->connectors(),
              (std::vector<Connector>{inputConnector(F, 0), outputConnector(V2, 1), outputConnector(F, 2)}));
    EXPECT_EQ(block->edData(), nullptr);
}

TEST_F(AreaChainFixture, AnInvalidAreaIsRefusedByTheExportCheck)
{
    auto block = BlockFuncArea::create();
    // checkExport takes the checker interface, so the compiler is passed as its base and no chain
    // is needed to ask whether a block may be exported.
    EmitterExportValidityChecker& base = *compiler;
    EXPECT_TRUE(block->checkExport(base));
    block->setArea(Area());
    EXPECT_FALSE(block->hasValidArea());
    EXPECT_FALSE(block->checkExport(base));
    // Clearing the override brings the default disc back, which is valid, so the block passes
    // again.
    block->setArea(boost::none);
    EXPECT_TRUE(block->checkExport(base));
}

TEST(FuncArea, StoredRevisionsCloneAndEditorBytes)
{
    auto block = BlockFuncArea::create();
    block->setOptPixSize(4u);
    const uint8_t corner = 255;
    block->setArea(Area(1, 2, 1, 1, &corner));
    // Taken after the value setters and before the editor bytes, so the comparison below isolates
    // setEdData: editor state must not count as a change of the block.
    const auto revision = block->revision();
    block->setEdData({9, 8, 7});
    EXPECT_EQ(block->revision(), revision);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncArea&>(*back);
    EXPECT_EQ(loaded.area(), Area(1, 2, 1, 1, &corner));
    EXPECT_EQ(loaded.areaProp().defaultValue(), BlockFuncArea::defaultArea());
    EXPECT_EQ(loaded.optPixSize(), 4u);
    ASSERT_NE(loaded.edData(), nullptr);
    EXPECT_EQ(*loaded.edData(), (std::vector<uint8_t>{9, 8, 7}));
    // Saving what was loaded must give the same bytes; this also catches fields that the getters
    // above do not look at.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    // A clone takes over the values but not the editor bytes, unlike a save and load, which keeps
    // them.
    const auto copy = block->clone();
    auto& clone = dynamic_cast<BlockFuncArea&>(*copy);
    EXPECT_EQ(clone.area(), block->area());
    EXPECT_EQ(clone.optPixSize(), 4u);
    EXPECT_EQ(clone.edData(), nullptr);

    // Revision 0 kept a group of another layout after "opt_pix_size".
    const Bytes old = bytesOf([&](Sl::Saver& s) {
        // The base part comes first because loadBody reads the whole body, not just this class's
        // group.
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup body("func_area", s, 0);
        block->areaProp().save("area", s);
        block->optPixSizeProp().save("opt_pix_size", s);
        // The loader must get past these two fields without taking them for editor bytes, so
        // edData() stays null while the size stored before them is still read.
        Sl::SaverGroup other("editor", s, 0);
        s.writeFloat("zoom", 2.0f);
        s.writeUInt32("mode", 3);
    });
    BlockFuncArea blank{Block::LoadTag{}};
    readAll(old, [&](Sl::Loader& l) { blank.loadBody(l); });
    EXPECT_EQ(blank.optPixSize(), 4u);
    EXPECT_EQ(blank.edData(), nullptr);

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        // An empty group is enough: revision 2 is above what the loader knows, and it has to throw
        // instead of reading on.
        Sl::SaverGroup g("func_area", s, 2);
    });
    BlockFuncArea other{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { other.loadBody(l); }), Sl::OldLoaderVersionException);

    auto source = BlockFuncArea::create();
    source->setOptPixSize(2u);
    auto target = BlockFuncArea::create();
    target->setEdData({1});
    // The list contains the target itself and null entries, and neither may disturb the merge. The
    // source's override of 2 arrives as the target's default, and the target's own editor bytes
    // stay.
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->optPixSizeProp().defaultValue(), 2u);
    EXPECT_NE(target->edData(), nullptr);
}

TEST(FuncArea, BrushRadiusFromTheEditorBytesIsHeldWithinTheMask)
{
    auto block = BlockFuncArea::create();
    EXPECT_EQ(block->edSettings().brushRadius, 25.0f);
    struct Case {
        float stored;
        float read;
    };
    // The upper limit is the side of the 64 by 64 mask: 5000 and infinity both read as 64, and -3
    // reads as 0. NaN has no place in an order, so it gives the default 25 instead of a limit.
    // Tool and brush must come through whatever the radius is.
    for (const Case& c : {Case{10.0f, 10.0f}, Case{5000.0f, 64.0f}, Case{-3.0f, 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 64.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 25.0f}}) {
        SCOPED_TRACE(c.stored);
        block->setEdData(edBytes(1, 0, c.stored));
        const Ple::Preview::AreaEdSettings settings = block->edSettings();
        EXPECT_EQ(settings.brushRadius, c.read);
        EXPECT_EQ(settings.tool, 1);
        EXPECT_EQ(settings.brush, 0);
    }
    // Damaged bytes give the defaults; a one-pixel mask holds the radius at 1.
    block->setEdData({0x01});
    EXPECT_EQ(block->edSettings().tool, Ple::Preview::AreaEdSettings().tool);
    const uint8_t pixel = 255;
    // The limit follows the current mask, so the same kind of bytes now give 1 for a stored 30.
    block->setArea(Area(0, 0, 1, 1, &pixel));
    block->setEdData(edBytes(0, 1, 30.0f));
    EXPECT_EQ(block->edSettings().brushRadius, 1.0f);
}

TEST_F(AreaChainFixture, TheSizeIsARootOperationWithoutTheCycleTest)
{
    auto& area = add(*emitter, BlockFuncArea::create());
    TestFunc& loop = add<TestFunc>(*emitter, 1);
    // The two links form a loop: the function feeds the area's input and the area's size feeds the
    // function. Reading the size does not need the input, so compiling must stop at the area and
    // not come back to the function.
    emitter->connectBlocks(loop, TestFunc::OutputKey, area, BlockFuncArea::InputKey);
    emitter->connectBlocks(area, BlockFuncArea::SizeKey, loop, 0);
    ExportChainBuilder sizeChain(compiler);
    loop.compileWithInputs(sizeChain, nullptr, &Block::compileForUpdate);
    EXPECT_TRUE(compiler->circularLinks().empty());
    // Operations stand in the order they are needed: the size first, then the function that reads
    // it.
    EXPECT_EQ(sizeChain.operations(),
              (std::vector<ExportOperation>{{&area, BlockFuncArea::SizeOperation}, {&loop, 0}}));

    // Read through the point, the same kind of loop is a cycle.
    auto& area2 = add(*emitter, BlockFuncArea::create());
    auto& split = add(*emitter, BlockFuncSplitVec<glm::vec2>::create());
    emitter->connectBlocks(area2, BlockFuncArea::PointKey, split, 0);
    emitter->connectBlocks(split, 1, area2, BlockFuncArea::InputKey);
    ExportChainBuilder pointChain(compiler);
    area2.compileWithInputs(pointChain, nullptr, &Block::compileForUpdate);
    // Both chains report to the same compiler. The first left no circular link, so the one counted
    // here belongs to the loop through the point.
    EXPECT_EQ(compiler->circularLinks().size(), 1u);
    EXPECT_EQ(pointChain.operations(),
              (std::vector<ExportOperation>{{&split, 0}, {&area2, BlockFuncArea::PointOperation}}));

    // The export check comes first: an invalid area is refused before anything else.
    area.setArea(Area());
    ExportChainBuilder refused(compiler);
    loop.compileWithInputs(refused, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&area});
    EXPECT_EQ(refused.operations(), (std::vector<ExportOperation>{{&loop, 0}}));
}
