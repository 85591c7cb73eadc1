/*
 * Checks how the colour and transparency sections of a guide drive the quads constructor block of
 * an emitter. A fixed value sits in the block's own property, while other kinds build blocks whose
 * output is linked to the matching input, and the tests follow a value from one form to the other.
 * Each test starts from a fresh fixture, changes a section or the emitter, and then looks at both
 * the section's validity and the blocks. Loading is tested with hand-written bodies of revisions 0
 * and 1, and syncing with sections that must keep their own collapsed state.
 */
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/kind_conversion.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

namespace {

struct AppearanceFixture : GuideFixture {
    // Looks the block up on each call. It has to be present and of the quads type, so a test that
    // removes the constructor block can't use this helper afterwards.
    BlockConstructQuads& quads()
    {
        return dynamic_cast<BlockConstructQuads&>(*emitter().findBlock(guide().constructBlockId()));
    }
    // An empty output counts as not linked. Otherwise the link must run from exactly that output
    // to the given input key of the quads block, so a link to another input doesn't pass.
    bool linkedToQuads(const boost::optional<ConnectorRef>& output, int32_t key)
    {
        return output && emitter().findLinkIndexByEnds(*output, quads(), key);
    }
    // Makes the guide take in the emitter's current state, so that a following isValid() speaks
    // for what the blocks hold and not for what the section remembered.
    void reread() { guide().onEmitterChanged(); }
};

// A section body of an older revision: valid, one value, and the collapsed state from revision 1.
template <typename Section>
std::unique_ptr<Section> loadOlderBody(AppearanceFixture& fx, const Value& value, uint32_t revision)
{
    const Bytes bytes = bytesOf([&](Sl::Saver& s) {
        // The group carries the revision, by which the loading constructor tells whether a
        // collapsed flag follows the value.
        Sl::SaverGroup group(s, revision);
        s.writeBool(nullptr, true);
        value.save(s);
        if (revision >= 1) {
            s.writeBool(nullptr, true);
        }
    });
    std::unique_ptr<Section> loaded;
    // The section is built inside the callback, where the loader is available, and handed out
    // through the outer pointer.
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Section>(fx.guide(), l); });
    return loaded;
}

} // namespace

TEST(ColorSection, ANewSectionHoldsAFixedWhiteInTheQuadsColour)
{
    AppearanceFixture fx;
    Color& color = *fx.guide().color();
    EXPECT_TRUE(color.isValid());
    EXPECT_FALSE(color.collapsed());
    ASSERT_EQ(color.value()->size(), 1u);
    const Value& value = color.value()->valueAt(0);
    EXPECT_EQ(value.dimensions(), 3);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(value.showAsColour());
    EXPECT_TRUE(fx.quads().color() == glm::vec3(1.0f));
    // The fixed value is held in the property itself.
    EXPECT_FALSE(fx.quads().isColorExternal());
    fx.reread();
    EXPECT_TRUE(color.isValid());
}

TEST(ColorSection, ARandomColourFeedsTheQuadsColourInput)
{
    AppearanceFixture fx;
    Color& color = *fx.guide().color();
    ASSERT_TRUE(color.value()->valueAt(0).setKind(ValueKind::Random));
    // Leaving the Fixed kind has two visible effects that belong together: the property becomes
    // external, and the section's output is linked to the colour input.
    EXPECT_TRUE(fx.quads().isColorExternal());
    EXPECT_TRUE(fx.linkedToQuads(color.outputConnector(), BlockConstructQuads::ColorKey));
    fx.reread();
    EXPECT_TRUE(color.isValid());

    // The value's blocks deleted by hand: invalid, and nothing is written back.
    const auto& random = dynamic_cast<const Value::Random&>(*color.value()->valueAt(0).kindObject());
    // The ids are copied before the first removal, so the loop doesn't depend on what the section
    // holds while its blocks disappear.
    const std::vector<boost::uuids::uuid> ids = random.randomBlockIds();
    for (const auto& id : ids) {
        fx.emitter().removeBlock(id);
    }
    EXPECT_FALSE(color.isValid());
    // Counted after the deletions, so a block recreated when the update lock below goes out of
    // scope would show up as a difference.
    const size_t blocks = fx.emitter().allBlocks().size();
    { const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates(); }
    EXPECT_EQ(fx.emitter().allBlocks().size(), blocks);
    EXPECT_FALSE(color.isValid());
}

TEST(ColorSection, WithoutAQuadsConstructorTheChangerYieldsNothing)
{
    AppearanceFixture fx;
    // Removed before the factory is created. The binding then still names the colour input but has
    // no property to offer, and callers have to expect that null.
    fx.emitter().removeBlock(fx.guide().constructBlockId());
    const auto factory = Color::createFactory(fx.guide());
    ASSERT_TRUE(factory->binding());
    EXPECT_EQ(factory->binding()->consumerProp(), nullptr);
    EXPECT_EQ(factory->binding()->inputKey, static_cast<uint32_t>(BlockConstructQuads::ColorKey));
}

TEST(ColorSection, OlderBodiesLoadTheirOneValueIntoAValueList)
{
    AppearanceFixture fx;
    // The live section's value serves as the body's content, which keeps the test independent of
    // how a Value itself is stored.
    const Value& value = fx.guide().color()->value()->valueAt(0);
    const auto revision0 = loadOlderBody<Color>(fx, value, 0);
    EXPECT_TRUE(revision0->isValid());
    ASSERT_EQ(revision0->value()->size(), 1u);
    EXPECT_EQ(revision0->value()->dimensions(), 3);
    EXPECT_FALSE(revision0->collapsed()) << "revision 0 leaves the panel expanded";
    EXPECT_TRUE(loadOlderBody<Color>(fx, value, 1)->collapsed());
}

TEST(ColorSection, SyncFromASourceWithoutValueEmptiesItAndKeepsCollapsed)
{
    AppearanceFixture fx;
    Color& color = *fx.guide().color();
    // Set to true first, since a new section is expanded and a flag reset by the sync would
    // otherwise go unnoticed.
    color.setCollapsed(true);
    const std::unique_ptr<ReflectableBase> empty = color.createEmpty(fx.guide());
    EXPECT_EQ(static_cast<Color&>(*empty).value(), nullptr);
    // The sync takes over the missing value as well: value() becomes null and the section invalid,
    // so code running after a sync can't assume there is a value.
    color.syncReflection(*empty);
    EXPECT_EQ(color.value(), nullptr);
    EXPECT_TRUE(color.collapsed());
    EXPECT_FALSE(color.isValid());
}

TEST(TransparencySection, ANewSectionHoldsAFixedOpacityOfOne)
{
    AppearanceFixture fx;
    Transparency& transparency = *fx.guide().transparency();
    EXPECT_TRUE(transparency.isValid());
    const Value& value = transparency.value()->valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_EQ(value.dimensions(), 1);
    EXPECT_EQ(value.level(), 10);
    EXPECT_FLOAT_EQ(fx.quads().alpha(), 1.0f);
    EXPECT_FALSE(fx.quads().isAlphaExternal());
}

TEST(TransparencySection, AnOpacityOverTheParticlesLifeFadesThroughTheAlphaInput)
{
    AppearanceFixture fx;
    Transparency& transparency = *fx.guide().transparency();
    Value& value = transparency.value()->valueAt(0);
    ASSERT_TRUE(value.isKindAllowed(ValueKind::OverParticleLife));
    ASSERT_TRUE(value.setKind(ValueKind::OverParticleLife));
    // The fade is a chain of links: the guide's life time block feeds the curves block, whose
    // output feeds the alpha input. The checks below cover both links and the curve between them.
    EXPECT_TRUE(fx.quads().isAlphaExternal());
    const auto& graph = dynamic_cast<const Value::GraphBase&>(*value.kindObject());
    const auto* curves = dynamic_cast<const BlockFuncCurves*>(fx.emitter().findBlock(graph.curvesBlockId()));
    // A missing block or one of another type gives null here, and the assertion stops the test
    // before the pointer is used.
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->track(0) == curveFromValue(1.0f)) << "the fixed 1 carried over";
    EXPECT_TRUE(fx.linkedToQuads(transparency.outputConnector(), BlockConstructQuads::AlphaKey));
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*fx.guide().lifeTimeBlock(), *curves, BlockFuncCurves::InputKey));
    fx.reread();
    EXPECT_TRUE(transparency.isValid());

    // Going back to Fixed reverses the change: the property is no longer external and holds 1
    // again, the value the constant curve stood for.
    ASSERT_TRUE(value.setKind(ValueKind::Fixed));
    EXPECT_FALSE(fx.quads().isAlphaExternal());
    EXPECT_FLOAT_EQ(fx.quads().alpha(), 1.0f);
    fx.reread();
    EXPECT_TRUE(transparency.isValid());
}

TEST(TransparencySection, OlderBodiesLoadAndSyncKeepsCollapsed)
{
    AppearanceFixture fx;
    Transparency& transparency = *fx.guide().transparency();
    const Value& value = transparency.value()->valueAt(0);
    const auto revision1 = loadOlderBody<Transparency>(fx, value, 1);
    EXPECT_EQ(revision1->value()->size(), 1u);
    EXPECT_TRUE(revision1->collapsed());
    EXPECT_FALSE(loadOlderBody<Transparency>(fx, value, 0)->collapsed());

    // The receiving section was loaded as collapsed and has to stay so, while its value follows
    // the source.
    revision1->syncReflection(transparency);
    EXPECT_TRUE(revision1->collapsed());
    EXPECT_EQ(revision1->value()->valueAt(0).kind(), ValueKind::Fixed);

    // A round trip through the section's own save(), in contrast to the hand-written bodies above.
    // Loading with the same guide lets the copy refer to the same emitter, where it must be valid.
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { transparency.save(s); });
    std::unique_ptr<Transparency> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Transparency>(fx.guide(), l); });
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->value()->valueAt(0).kind(), ValueKind::Fixed);
}
