/*
 * Tests the guide's size section, which feeds a starting size into the quads block, either
 * directly or multiplied by a curve over the particle's life. The tests switch the size type, with
 * one component for a quad and two for a rectangle, or the change type, and check the blocks and
 * links that result. Most then call reread() and expect the section to accept its own blocks.
 * Switches can replace the multiplier's blocks, so pointers and ids have to be fetched again
 * afterwards. Further tests cover blocks edited by hand, saved bodies of older versions and
 * syncing between two guides.
 */
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/size_change.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

namespace {

using SizeType = BlockConstructQuads::EnumSizeType;

// Made as a local object in plain TEST cases and not through TEST_F, so one test can hold two
// independent guides or build a new one for each case of a loop.
struct SizeFixture : GuideFixture {
    // Curves blocks of the new guide's other sections.
    const size_t curvesBaseline = countBlocks("func_curves");
    // Counts from the state of the new guide: 0 without a multiplier, 1 with one. The result is
    // unsigned, so it has meaning only while the other sections keep their own curves blocks.
    size_t addedCurves() { return countBlocks("func_curves") - curvesBaseline; }
    Size& size() { return *guide().size(); }
    BlockConstructQuads& quads()
    {
        return dynamic_cast<BlockConstructQuads&>(*emitter().findBlock(guide().constructBlockId()));
    }
    bool linkedToQuads(const boost::optional<ConnectorRef>& output, int32_t key)
    {
        // A missing output counts as not linked, and testing it first keeps the empty optional
        // from being dereferenced.
        return output && emitter().findLinkIndexByEnds(*output, quads(), key);
    }
    // Null when the change is not a multiplier and also when its block is gone or of another type,
    // so one null check in a test covers all of these.
    BlockFuncExpression* product()
    {
        auto* graph = dynamic_cast<SizeChangeGraph*>(size().changePart());
        return graph ? dynamic_cast<BlockFuncExpression*>(emitter().findBlock(graph->productBlockId())) : nullptr;
    }
    // Needs an active multiplier; with any other change the cast to a reference throws
    // std::bad_cast.
    Value& multiplierValue() { return dynamic_cast<SizeChangeGraph&>(*size().changePart()).multiplier()->valueAt(0); }
    // Goes from the multiplier's value to its graph kind and from there to the curves block by id.
    // It needs a value of a graph kind, or the cast throws.
    const BlockFuncCurves& multiplierCurves()
    {
        const auto& graph = dynamic_cast<const Value::GraphBase&>(*multiplierValue().kindObject());
        return dynamic_cast<const BlockFuncCurves&>(*emitter().findBlock(graph.curvesBlockId()));
    }
    // Tells the guide directly that the emitter changed, so the sections check their blocks again.
    void reread() { guide().onEmitterChanged(); }
};

} // namespace

TEST(SizeSection, ANewSectionFeedsAFixedSquareSizeIntoTheQuads)
{
    SizeFixture fx;
    Size& size = fx.size();
    EXPECT_TRUE(size.isValid());
    EXPECT_EQ(size.sizeType(), Size::Quad);
    EXPECT_EQ(size.changeType(), Size::ChangeNoneType);
    ASSERT_NE(dynamic_cast<ChangeNone*>(size.changePart()), nullptr);
    EXPECT_EQ(size.changePart()->dimensions(), 1);
    const Value& value = size.value()->valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_FLOAT_EQ(dynamic_cast<const Value::FixedBase&>(*value.kindObject()).value(0), 30.0f);
    EXPECT_EQ(fx.quads().sizeType(), SizeType::Quad);
    EXPECT_TRUE(fx.quads().isSizeExternal());
    // The rectangle input is external too, although a quad size goes through the other input.
    EXPECT_TRUE(fx.quads().isRectSizeExternal());
    // With no change the starting size reaches the quads unchanged.
    EXPECT_TRUE(size.changePart()->outputConnector() == size.outputConnector());
    EXPECT_TRUE(fx.linkedToQuads(size.outputConnector(), BlockConstructQuads::SizeKey));
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

TEST(SizeSection, ARectangleTakesTwoComponentsThroughTheVectorInput)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    // Kept as an id and not as a pointer, because changing the size type removes this block.
    const auto oldProduct = dynamic_cast<SizeChangeGraph&>(*size.changePart()).productBlockId();
    ASSERT_TRUE(size.setSizeType(Size::Rect));
    EXPECT_FALSE(size.setSizeType(Size::Rect));

    EXPECT_EQ(size.value()->dimensions(), 2);
    EXPECT_EQ(size.value()->valueAt(0).dimensions(), 2);
    EXPECT_EQ(size.changePart()->dimensions(), 2);
    EXPECT_EQ(fx.quads().sizeType(), SizeType::Rect);
    const BlockFuncExpression* product = fx.product();
    ASSERT_NE(product, nullptr);
    // A change of component count builds a new product block instead of retyping the old one, so
    // nothing outside the section may hold on to the old id.
    EXPECT_NE(product->id(), oldProduct);
    EXPECT_EQ(fx.emitter().findBlock(oldProduct), nullptr);
    EXPECT_EQ(product->inputType(0), EnumConnectorType::Vec2);
    EXPECT_EQ(product->inputType(1), EnumConnectorType::Vec2);
    // One track for each component, in a single curves block.
    EXPECT_EQ(fx.multiplierCurves().numTracks(), 2u);
    EXPECT_TRUE(fx.linkedToQuads(size.changePart()->outputConnector(), BlockConstructQuads::RectSizeKey));
    fx.reread();
    EXPECT_TRUE(size.isValid());

    ASSERT_TRUE(size.setSizeType(Size::Quad));
    EXPECT_EQ(fx.quads().sizeType(), SizeType::Quad);
    // The way back must also move the link from the rectangle input to the plain size input, not
    // just change the quads' type.
    EXPECT_TRUE(fx.linkedToQuads(size.changePart()->outputConnector(), BlockConstructQuads::SizeKey));
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

TEST(SizeSection, TheMultiplierShrinksTheSizeOverTheParticlesLife)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    EXPECT_FALSE(size.setChangeType(Size::MultiplierType));
    auto* graph = dynamic_cast<SizeChangeGraph*>(size.changePart());
    ASSERT_NE(graph, nullptr);

    const BlockFuncExpression* product = fx.product();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->expression(), "a * b");
    EXPECT_EQ(product->numInputs(), 2u);
    EXPECT_EQ(product->inputType(0), EnumConnectorType::Float);
    EXPECT_EQ(product->inputType(1), EnumConnectorType::Float);

    EXPECT_EQ(fx.multiplierValue().kind(), ValueKind::OverParticleLife) << "a curve over particle life";
    // The factor starts at 1 and ends at 0, so with the starting size of 30 the product goes from
    // 30 * 1 = 30 to 30 * 0 = 0.
    EXPECT_TRUE(fx.multiplierCurves().track(0) == linearCurve(1.0f, 0.0f));

    // outputConnector() of the section is still the plain starting size. With a multiplier it ends
    // in the product, and the product's own output goes to the quads.
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*size.outputConnector(), *product, SizeChangeGraph::SizeInputKey));
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*graph->multiplier()->outputConnector(), *product,
                                                 SizeChangeGraph::MultiplierInputKey));
    EXPECT_TRUE(fx.linkedToQuads(product->findConnectorRef(0), BlockConstructQuads::SizeKey));
    fx.reread();
    EXPECT_TRUE(graph->isValid());
    EXPECT_TRUE(size.isValid());
}

TEST(SizeSection, ReturningToTheMultiplierRestoresItsCurveWithNewBlocks)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    // Differs from the default curve from 1 to 0, so a restored curve can be told from a new one.
    const Plot edited = linearCurve(2.0f, 0.5f);
    // The edit goes straight to the block, past the section. The section therefore has to pick up
    // the block's curve by the time it caches the multiplier, or the edit would be lost.
    const_cast<BlockFuncCurves&>(fx.multiplierCurves()).setTrack(0, edited);
    const auto firstProduct = fx.product()->id();

    ASSERT_TRUE(size.setChangeType(Size::ChangeNoneType));
    EXPECT_EQ(fx.emitter().findBlock(firstProduct), nullptr);
    // The curves block of the multiplier goes together with the product.
    EXPECT_EQ(fx.addedCurves(), 0u);
    EXPECT_TRUE(fx.linkedToQuads(size.outputConnector(), BlockConstructQuads::SizeKey));

    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    ASSERT_NE(fx.product(), nullptr);
    EXPECT_NE(fx.product()->id(), firstProduct);
    EXPECT_TRUE(fx.multiplierCurves().track(0) == edited);
    // Leaving None and leaving the multiplier each stored an entry, and restoring the multiplier
    // kept its entry.
    EXPECT_EQ(size.changeCache().size(), 2u);
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

TEST(SizeSection, AProductBlockEditedByHandBreaksTheMultiplierExceptForInputNames)
{
    // Each case changes one property of the product block. The expression is compared as text:
    // "a*b" computes the same as "a * b" but still fails. Both input types must match the size's
    // component count, while input names are not compared.
    const struct {
        const char* name;
        std::function<void(BlockFuncExpression&)> edit;
        bool valid;
    } cases[] = {
        {"inputs renamed", [](BlockFuncExpression& b) { b.setInputName(0, std::string("x")); }, true},
        {"text without spaces", [](BlockFuncExpression& b) { b.setExpression(std::string("a*b")); }, false},
        {"input b of another type", [](BlockFuncExpression& b) { b.setInputType(1, EnumConnectorType::Vec2); },
         false},
    };
    for (const auto& c : cases) {
        // A new guide for each case, so one edit cannot affect the verdict on the next.
        SizeFixture fx;
        ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
        c.edit(*fx.product());
        // No reread() comes before this: the verdict has to be right directly after the edit.
        EXPECT_EQ(fx.size().changePart()->isValid(), c.valid) << c.name;
        EXPECT_EQ(fx.size().isValid(), c.valid) << c.name;
    }
}

TEST(SizeSection, ForgottenProductBlockIdsLeaveTheBlockAndAnInvalidMultiplier)
{
    SizeFixture fx;
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    const auto productId = fx.product()->id();
    // This forgets the ids without deleting anything, so the block stays in the emitter but no
    // longer belongs to the multiplier, which then has no output to offer.
    fx.size().changePart()->clearBlockIds();
    fx.reread();
    EXPECT_NE(fx.emitter().findBlock(productId), nullptr);
    EXPECT_FALSE(fx.size().changePart()->isValid());
    EXPECT_FALSE(fx.size().changePart()->outputConnector());
}

TEST(SizeSection, WithoutAMaxLifeTerminatorTheMultiplierStartsAsAnAllowedKind)
{
    SizeFixture fx;
    Termination& termination = *fx.guide().termination();
    {
        // The lock lasts for the inner scope only, so it is released before the checks and the
        // change of type below.
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        while (termination.size() > 0) {
            // Removing the first entry moves the others down, so index 0 is right until the list
            // is empty.
            termination.removeAt(0);
        }
    }
    ASSERT_FALSE(fx.guide().lifeTimeBlock());
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    const Value& value = fx.multiplierValue();
    // Without a life time block a curve over particle life has nothing to run along. The test
    // accepts any other kind that the value allows and does not fix which one.
    EXPECT_NE(value.kind(), ValueKind::OverParticleLife);
    EXPECT_TRUE(value.isKindAllowed(value.kind()));
    fx.reread();
    EXPECT_TRUE(fx.size().isValid());
}

TEST(SizeSection, SavedSectionLoadsBackWithItsChangeAndCache)
{
    SizeFixture fx;
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    // The detour through None fills the cache with both change types, so the comparison of the
    // caches below has entries to compare.
    ASSERT_TRUE(fx.size().setChangeType(Size::ChangeNoneType));
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    ASSERT_TRUE(fx.size().setSizeType(Size::Rect));
    fx.size().setCollapsed(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { fx.size().save(s); });

    std::unique_ptr<Size> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Size>(fx.guide(), l); });
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->sizeType(), Size::Rect);
    EXPECT_EQ(loaded->changeType(), Size::MultiplierType);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->changeCache().entries(), fx.size().changeCache().entries());
    auto* graph = dynamic_cast<SizeChangeGraph*>(loaded->changePart());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->dimensions(), 2);
    // The section is loaded into the guide that still holds its blocks, so the saved id finds the
    // same product, and the loaded section can be valid without building anything.
    EXPECT_EQ(graph->productBlockId(), fx.product()->id());
    EXPECT_EQ(graph->multiplier()->valueAt(0).kind(), ValueKind::OverParticleLife);
}

TEST(SizeSection, OlderBodiesLoad)
{
    SizeFixture fx;
    const Value& sizeValue = fx.size().value()->valueAt(0);
    // An arbitrary id that belongs to no block of this guide; loading has to carry it over without
    // needing the block.
    const boost::uuids::uuid productId{{5}};
    // A section of revision 0: one value, no collapsed state, no cache.
    const Bytes section = bytesOf([&](Sl::Saver& s) {
        // Written in the order the loader expects: a flag, the size type, the bare value, the
        // change type and then the body of that change. For no change that body is just a group
        // with the component count, 1.
        Sl::SaverGroup group(s, 0);
        s.writeBool(nullptr, true);
        s.writeUInt8(nullptr, 0);
        sizeValue.save(s);
        s.writeUInt8(nullptr, 0);
        Sl::SaverGroup count(s, 0);
        s.writeUInt8(nullptr, 1);
    });
    std::unique_ptr<Size> loaded;
    readAll(section, [&](Sl::Loader& l) { loaded = std::make_unique<Size>(fx.guide(), l); });
    EXPECT_FALSE(loaded->collapsed());
    EXPECT_TRUE(loaded->changeCache().empty());
    EXPECT_EQ(loaded->value()->size(), 1u);
    EXPECT_NE(dynamic_cast<ChangeNone*>(loaded->changePart()), nullptr);

    // A multiplier body of version 0 holds one value, wrapped into a value list; saved again it
    // is version 1.
    const Bytes graphBody = bytesOf([&](Sl::Saver& s) {
        {
            // The inner braces end this group before the body group begins, so the two follow one
            // another in the bytes and are not nested.
            Sl::SaverGroup count(s, 0);
            s.writeUInt8(nullptr, 1);
        }
        Sl::SaverGroup body(s, 0);
        s.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, s, productId);
        sizeValue.save(s);
    });
    std::unique_ptr<SizeChangeGraph> graph;
    readAll(graphBody, [&](Sl::Loader& l) { graph = std::make_unique<SizeChangeGraph>(fx.guide(), fx.size(), l); });
    EXPECT_EQ(graph->productBlockId(), productId);
    ASSERT_NE(graph->multiplier(), nullptr);
    EXPECT_EQ(graph->multiplier()->size(), 1u);
    // The old body held no name, so the value gets "a" when it is wrapped into the list.
    EXPECT_EQ(graph->multiplier()->nameAt(0), "a");

    const Bytes resaved = bytesOf([&](Sl::Saver& s) { graph->save(s); });
    std::unique_ptr<SizeChangeGraph> reloaded;
    readAll(resaved, [&](Sl::Loader& l) { reloaded = std::make_unique<SizeChangeGraph>(fx.guide(), fx.size(), l); });
    EXPECT_EQ(reloaded->multiplier()->size(), 1u);
    const auto readBodyAsVersion0 = [&](Sl::Loader& l) {
        {
            // The count group comes first in the bytes, so it has to be read to reach the body
            // group, whose version is the one under test.
            Sl::LoaderGroup count(l, 0);
            uint8_t n = 0;
            l.readUInt8(&n);
        }
        Sl::LoaderGroup body(l, 0);
    };
    // A reader that knows only version 0 must refuse the body, which shows that saving raised its
    // version.
    EXPECT_THROW(readAll(resaved, readBodyAsVersion0), Sl::OldLoaderVersionException);
}

TEST(SizeSection, SyncTakesTheSourcesChangeAndKeepsTheCollapsedState)
{
    SizeFixture source;
    ASSERT_TRUE(source.size().setChangeType(Size::MultiplierType));
    // Source and target differ in this state, so the false checked below can only be the target's
    // own.
    source.size().setCollapsed(true);
    SizeFixture target;
    target.size().syncReflection(source.size());
    EXPECT_EQ(target.size().changeType(), Size::MultiplierType);
    auto* graph = dynamic_cast<SizeChangeGraph*>(target.size().changePart());
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->multiplier(), nullptr);
    EXPECT_EQ(graph->multiplier()->valueAt(0).kind(), ValueKind::OverParticleLife);
    EXPECT_FALSE(target.size().collapsed());
    EXPECT_EQ(target.size().changeCache().entries(), source.size().changeCache().entries());
}

TEST(SizeSection, ARestoredMultiplierTakesTheCurrentSizeTypesCount)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    ASSERT_TRUE(size.setChangeType(Size::ChangeNoneType));
    // The size type changes while the multiplier is only in the cache, stored with one component.
    // Restoring it must widen it to two: Vec2 inputs on the product and a second track in the
    // curves.
    ASSERT_TRUE(size.setSizeType(Size::Rect));
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    EXPECT_EQ(size.changePart()->dimensions(), 2);
    const BlockFuncExpression* product = fx.product();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->inputType(0), EnumConnectorType::Vec2);
    EXPECT_EQ(fx.multiplierCurves().numTracks(), 2u);
    // Both tracks share one curves block, and none is left over from the multiplier with one
    // component.
    EXPECT_EQ(fx.addedCurves(), 1u);
    fx.reread();
    EXPECT_TRUE(size.isValid());
}
