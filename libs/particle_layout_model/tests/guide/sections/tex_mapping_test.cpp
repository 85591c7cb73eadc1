/*
 * Checks how a guide's texture mapping section drives the quads constructor block, and how edits
 * on that block come back. Switching the type replaces the current kind, sets the block's texture
 * operation and keeps earlier kinds in a cache, from which a later switch restores them. The grid
 * kind also owns a frame index value linked into the quads, and column and row counts that mirror
 * the block's overrides. The last tests cover older stored forms, a full save and load, and
 * syncing from another guide.
 */
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

namespace {

using TexOp = Ps::EnumConstructorQuadsTexOp;

// Each accessor looks its object up again on every call, so it follows a change of type. Calling
// grid() is only valid while the current kind is a grid, since the reference cast throws
// std::bad_cast for any other kind.
struct TexFixture : GuideFixture {
    TexMapping& section() { return *guide().texMapping(); }
    TexMappingGrid& grid() { return dynamic_cast<TexMappingGrid&>(*section().current()); }
    BlockConstructQuads& quads()
    {
        return dynamic_cast<BlockConstructQuads&>(*emitter().findBlock(guide().constructBlockId()));
    }
    void reread() { guide().onEmitterChanged(); }
};

} // namespace

TEST(TexMappingSection, ANewGuideMapsTheWholeTexture)
{
    TexFixture fx;
    EXPECT_EQ(fx.section().mode(), TexMapping::None);
    EXPECT_NE(dynamic_cast<TexMappingNone*>(fx.section().current()), nullptr);
    EXPECT_EQ(fx.quads().texOp(), TexOp::WholeTexture);
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());

    // Choosing the type that is already set returns false and puts nothing into the cache.
    EXPECT_FALSE(fx.section().setType(TexMapping::None));
    EXPECT_TRUE(fx.section().kindCache().empty());
}

TEST(TexMappingSection, TheGridLinksAFixedFrameIndexIntoTheQuads)
{
    TexFixture fx;
    // Taken before the grid exists, so the later comparison shows that leaving the grid removes
    // every block its frame index added.
    const size_t blocks = fx.emitter().allBlocks().size();
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    EXPECT_EQ(fx.quads().texOp(), TexOp::Grid);
    EXPECT_EQ(fx.quads().texOpGridCols(), 1u);
    EXPECT_EQ(fx.quads().texOpGridRows(), 1u);
    const Value& index = fx.grid().value()->valueAt(0);
    EXPECT_EQ(index.kind(), ValueKind::Fixed);
    EXPECT_FLOAT_EQ(dynamic_cast<const Value::FixedBase&>(*index.kindObject()).value(0), 0.0f);
    const auto output = fx.grid().outputConnector();
    ASSERT_TRUE(output);
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*output, fx.quads(), TexMappingGrid::FrameIndexKey));
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());

    ASSERT_TRUE(fx.section().setType(TexMapping::None));
    EXPECT_EQ(fx.quads().texOp(), TexOp::WholeTexture);
    EXPECT_EQ(fx.emitter().allBlocks().size(), blocks) << "the frame index's blocks are gone";
    // Two switches, to the grid and back, have left two entries in a cache that starts empty.
    EXPECT_EQ(fx.section().kindCache().size(), 2u);
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());
}

TEST(TexMappingSection, ReturningToTheGridRestoresItsCounts)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    ASSERT_TRUE(fx.grid().setColumns(4));
    ASSERT_TRUE(fx.section().setType(TexMapping::None));
    EXPECT_EQ(fx.quads().texOpGridCols(), 4u) << "the count properties keep their last overrides";
    // The block's count is changed while no grid is current, so that 4 and 9 tell apart a restore
    // from the cache and a read from the block.
    fx.quads().setTexOpGridCols(9u);

    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    EXPECT_EQ(fx.grid().columns(), 4u);
    EXPECT_EQ(fx.quads().texOp(), TexOp::Grid);
    // The restored grid writes its own count back over the 9 set on the block.
    EXPECT_EQ(fx.quads().texOpGridCols(), 4u);
    EXPECT_EQ(fx.quads().texOpGridRows(), 1u);
    ASSERT_NE(fx.grid().value(), nullptr);
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());
}

TEST(TexMappingSection, GridCountsFollowTheQuadsOverrides)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    // The reference can be kept because this test never changes the type again, so the same grid
    // object stays current.
    TexMappingGrid& grid = fx.grid();
    ASSERT_TRUE(grid.setColumns(4));
    EXPECT_TRUE(fx.quads().texOpGridColsProp().hasOverride());
    EXPECT_EQ(fx.quads().texOpGridCols(), 4u);
    // Setting the count it already has is no change, and returns false.
    EXPECT_FALSE(grid.setColumns(4));

    grid.resetColumns();
    EXPECT_FALSE(fx.quads().texOpGridColsProp().hasOverride());
    // The reset has already cleared the block's override. After the reread, the grid's source
    // value is the block's default as well.
    fx.reread();
    EXPECT_FALSE(grid.columnsRefl().hasOverride());
    EXPECT_EQ(grid.columnsRefl().sourceValue(), fx.quads().texOpGridColsProp().defaultValue());

    // An override set on the block becomes the grid's override; the source stays.
    const unsigned int rowsSource = grid.rowsRefl().sourceValue();
    fx.quads().setTexOpGridRows(3u);
    ASSERT_TRUE(grid.rowsRefl().hasOverride());
    EXPECT_EQ(grid.rows(), 3u);
    EXPECT_EQ(grid.rowsRefl().sourceValue(), rowsSource);
    EXPECT_TRUE(fx.section().isValid());

    // The user sets the whole texture on the block: the grid no longer matches.
    fx.quads().setTexOp(TexOp::WholeTexture);
    EXPECT_FALSE(fx.section().isValid());
}

TEST(TexMappingSection, AnUnknownCodeMakesAWholeTextureKindUnderThatCode)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(1));
    ASSERT_TRUE(fx.section().setType(7));
    // The mode keeps the raw code 7 although the object is the whole-texture kind, so the mode
    // alone does not tell which class is current.
    EXPECT_EQ(fx.section().mode(), 7);
    EXPECT_NE(dynamic_cast<TexMappingNone*>(fx.section().current()), nullptr);
    EXPECT_EQ(fx.quads().texOp(), TexOp::WholeTexture);
}

TEST(TexMappingSection, OlderGridBodiesLoadTheirCountsAsSources)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    const Value& index = fx.grid().value()->valueAt(0);
    for (const uint32_t revision : {0u, 2u}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group(s, revision);
            s.writeBool(nullptr, true);
            index.save(s);
            // Version 0 stores the counts as plain numbers. Version 2 stores each as a source
            // value with an optional override, followed by a bool.
            if (revision == 0) {
                s.writeUInt32(nullptr, 5);
                s.writeUInt32(nullptr, 6);
            } else {
                saveRefl(s, nullptr, Refl<unsigned int>(5u));
                saveRefl(s, nullptr, Refl<unsigned int>(6u, boost::optional<unsigned int>(2u)));
                s.writeBool(nullptr, true);
            }
        });
        std::unique_ptr<TexMappingGrid> grid;
        readAll(bytes, [&](Sl::Loader& l) { grid = std::make_unique<TexMappingGrid>(fx.guide(), l); });
        EXPECT_EQ(grid->columns(), 5u) << revision;
        EXPECT_FALSE(grid->columnsRefl().hasOverride()) << revision;
        EXPECT_EQ(grid->rowsRefl().sourceValue(), 6u) << revision;
        // The rows show the difference: version 0 loads 6 with no override, while version 2 loads
        // source 6 with the stored override of 2.
        EXPECT_EQ(grid->rowsRefl().hasOverride(), revision == 2) << revision;
        ASSERT_NE(grid->value(), nullptr);
        // Both old forms hold a single value, which loading wraps into a multi-value of size 1.
        EXPECT_EQ(grid->value()->size(), 1u);

        // Saved back as version 4, which an older reader refuses.
        const Bytes resaved = bytesOf([&](Sl::Saver& s) { grid->save(s); });
        EXPECT_THROW(readAll(resaved, [](Sl::Loader& l) { Sl::LoaderGroup group(l, 3); }),
                     Sl::OldLoaderVersionException);
    }
}

TEST(TexMappingSection, SavedSectionLoadsBackWithItsCache)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    // Three rows differ from the grid's initial 1, so a loaded section that fell back to its
    // defaults would fail the last check.
    ASSERT_TRUE(fx.grid().setRows(3));
    fx.section().setCollapsed(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { fx.section().save(s); });
    std::unique_ptr<TexMapping> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<TexMapping>(fx.guide(), l); });
    EXPECT_EQ(loaded->mode(), TexMapping::Grid);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->kindCache().entries(), fx.section().kindCache().entries());
    EXPECT_EQ(dynamic_cast<TexMappingGrid&>(*loaded->current()).rows(), 3u);
}

TEST(TexMappingSection, SyncIntoAWholeTextureSectionMakesAGridFromTheSource)
{
    TexFixture source;
    ASSERT_TRUE(source.section().setType(TexMapping::Grid));
    ASSERT_TRUE(source.grid().setColumns(4));
    TexFixture target;
    // Set while the target still maps the whole texture, so there is a leftover override of 7 for
    // the new grid to clear.
    target.quads().setTexOpGridCols(7u);
    target.section().setCollapsed(true);

    target.section().syncReflection(source.section());
    EXPECT_EQ(target.section().mode(), TexMapping::Grid);
    TexMappingGrid& grid = target.grid();
    EXPECT_FALSE(target.quads().texOpGridColsProp().hasOverride()) << "the new grid clears the count overrides";
    // The 4 is an override in the source guide but arrives here as the source value. The target
    // has no override of its own, so 4 is also its effective count.
    EXPECT_EQ(grid.columns(), 4u);
    EXPECT_FALSE(grid.columnsRefl().hasOverride());
    ASSERT_NE(grid.value(), nullptr);
    EXPECT_EQ(grid.value()->size(), 1u);
    // The collapsed state belongs to the target and survives the sync, while the cache entries are
    // taken from the source.
    EXPECT_TRUE(target.section().collapsed());
    EXPECT_EQ(target.section().kindCache().entries(), source.section().kindCache().entries());
}
