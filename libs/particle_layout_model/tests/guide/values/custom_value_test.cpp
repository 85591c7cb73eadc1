/*
 * Tests the guide's list of custom values, which other values can be bound to by id. A custom
 * value keeps its data in a user parameter block of the emitter, and bound values take its output.
 * Adding, removing, renaming and resizing entries must therefore reach both the blocks and the
 * bound values. Part of that happens at once, and part in a value check that runs when updates are
 * locked after the structure was marked as changed. Other tests cover which values may use a
 * custom value, and how a list is stored and synced.
 */
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/testing/guide/guide_emitter.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

namespace {

struct CustomValuesFixture : testing::Test {
    CustomValueList& list() { return *setup.guide->customValues(); }
    Eg::CustomValue& added()
    {
        // The index is empty when the list is full. Tests hold on to the returned reference while
        // they add more entries, so entries must keep their address when the list grows.
        const auto index = list().add();
        EXPECT_TRUE(index);
        return list().at(*index);
    }
    // The generation's rate and the termination's maximum life: two values the guide walks.
    Value& rate() { return setup.guide->generation()->current()->value().valueAt(0); }
    Value& maxLife()
    {
        // The cast is to a reference, so it throws std::bad_cast if the first termination entry is
        // of another kind, and the test fails there.
        return dynamic_cast<TerminationMaxLife&>(setup.guide->termination()->at(0)).maxLife().valueAt(0);
    }
    // A one-component value of the level, belonging to the custom value id when given.
    std::unique_ptr<Value> valueOf(int level, const boost::optional<boost::uuids::uuid>& owner = boost::none)
    {
        Plot curve;
        curve.addKey(PlotKeySmooth(0.0f, 0.0f));
        const std::pair<float, float> range(0.0f, 1.0f);
        // The factory goes into the fixture's vector and so outlives the value it makes, which the
        // test holds in a local variable.
        factories.push_back(ValueFactory::make(*setup.guide, level, ValueKind::Fixed, glm::vec3(0.0f),
                                               {range, range, range}, {curve, curve, curve}, Path<glm::vec2>()));
        if (owner) {
            // The id has to be set before create, because the value gets its owner from the
            // factory.
            factories.back()->setCustomValueId(*owner);
        }
        return factories.back()->create(1, ValueKind::Fixed, false);
    }

    // Declared before the factories, so it is destroyed after them: they were made with a
    // reference to its guide.
    GuideEmitter setup;
    std::vector<std::unique_ptr<ValueFactory>> factories;
};

TEST_F(CustomValuesFixture, ANewCustomValueIsARandomValueKeptInANamedParameter)
{
    Eg::CustomValue& custom = added();
    EXPECT_EQ(custom.name(), "CustomValue");
    EXPECT_EQ(custom.dimensions(), 1u);
    EXPECT_TRUE(custom.isValid());
    ASSERT_EQ(custom.value().size(), 1u);
    const Value& value = custom.value().valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Random);
    EXPECT_EQ(value.customValueId(), custom.id());
    // A random value keeps its result in a user parameter, whose id is optional. The assertion
    // guards the dereference below.
    ASSERT_TRUE(value.userParamId());
    auto* param = setup.blockOf<BlockParamUser>(*value.userParamId());
    ASSERT_TRUE(param);
    EXPECT_EQ(param->name(), "CustomValue");
    EXPECT_TRUE(custom.outputConnector() == value.outputConnector());
}

TEST_F(CustomValuesFixture, TheListHoldsAtMost255CustomValuesAndStoresThemAll)
{
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(list().add());
    }
    // A refused add must leave no blocks behind, so the count is taken just before the attempt on
    // the full list. The limit fits the stored form, whose count is a single byte with 255 as its
    // largest value.
    const size_t blocks = setup.emitter.allBlocks().size();
    EXPECT_FALSE(list().add());
    EXPECT_EQ(list().size(), 255u);
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);

    list().setCollapsed(false);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { list().save(s); });
    std::unique_ptr<CustomValueList> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<CustomValueList>(*setup.guide, l); });
    ASSERT_EQ(loaded->size(), 255u);
    EXPECT_FALSE(loaded->collapsed());
    // Samples the entries 0, 50, 100, 150, 200 and 250; the last one, 254, is covered by the
    // validity check below.
    for (size_t i = 0; i < 255; i += 50) {
        EXPECT_EQ(loaded->at(i).id(), list().at(i).id());
        EXPECT_EQ(loaded->at(i).name(), list().at(i).name());
    }
    // The loaded entries carry the same block ids as the originals, whose blocks are still in this
    // emitter, so the read can find them.
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->at(254).isValid());
}

TEST_F(CustomValuesFixture, RemovingACustomValueUnbindsOnlyTheValuesBoundToIt)
{
    Eg::CustomValue& first = added();
    const boost::uuids::uuid firstId = first.id();
    const boost::uuids::uuid secondId = added().id();
    const boost::uuids::uuid thirdId = added().id();
    ASSERT_TRUE(rate().bindToCustomValue(firstId));
    ASSERT_TRUE(maxLife().bindToCustomValue(secondId));
    ASSERT_EQ(rate().kind(), ValueKind::CustomValue);
    const size_t firstBlocks = first.value().size();
    ASSERT_EQ(firstBlocks, 1u);
    // Copied by value, like the ids above, because removeAt(0) destroys the entry that first
    // refers to. Nothing may use first after that call.
    const boost::uuids::uuid firstParam = *first.value().valueAt(0).userParamId();

    list().removeAt(0);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(list().at(0).id(), secondId);
    EXPECT_EQ(list().at(1).id(), thirdId);
    // The third entry moves from index 2 to 1. Bindings survive such a shift because they hold the
    // id and not the index.
    EXPECT_EQ(list().indexOf(thirdId), 1u);
    EXPECT_FALSE(list().findById(firstId));
    EXPECT_FALSE(setup.emitter.findBlock(firstParam));

    EXPECT_EQ(rate().kind(), rate().defaultKind());
    EXPECT_EQ(maxLife().kind(), ValueKind::CustomValue);
    // The maximum life keeps its user parameter, fed by the custom value's output.
    EXPECT_TRUE(maxLife().kindObject()->outputConnector() == list().at(0).outputConnector());
}

TEST_F(CustomValuesFixture, TheValueCheckUnbindsValuesWhoseCustomValueChangedItsCount)
{
    Eg::CustomValue& custom = added();
    ASSERT_TRUE(rate().bindToCustomValue(custom.id()));
    // Taking the update lock runs the value check if the structure is marked as changed. This
    // first pass shows that a binding with a matching component count survives it.
    setup.guide->markStructureChanged();
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(rate().kind(), ValueKind::CustomValue);

    // The bound rate has one component, so a custom value with two no longer fits. The check puts
    // the rate back to its default kind.
    custom.setDimensions(2);
    setup.guide->markStructureChanged();
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(rate().kind(), rate().defaultKind());
}

TEST_F(CustomValuesFixture, RenamingAcceptsAnyNameAndRenamesTheParameterBlocks)
{
    Eg::CustomValue& first = added();
    Eg::CustomValue& second = added();
    // Names need not be unique, since entries are told apart by id: both end up as "speed" without
    // any suffix.
    second.rename("speed");
    first.rename("speed");
    EXPECT_EQ(first.name(), "speed");
    EXPECT_EQ(second.name(), "speed");
    EXPECT_NE(first.id(), second.id());
    auto* param = setup.blockOf<BlockParamUser>(*first.value().valueAt(0).userParamId());
    EXPECT_EQ(param->name(), "speed");

    // Values made later are named after the new name.
    first.value().addElement(1);
    // Switching the new element to a random value gives it a user parameter of its own, which must
    // take the current name "speed" and not the initial "CustomValue".
    first.value().valueAt(1).setKind(ValueKind::Random);
    ASSERT_TRUE(first.value().valueAt(1).userParamId());
    EXPECT_EQ(setup.blockOf<BlockParamUser>(*first.value().valueAt(1).userParamId())->name(), "speed");
    first.rename("");
    EXPECT_EQ(first.name(), "");
}

TEST_F(CustomValuesFixture, TheValueCheckNamesTheParameterOfABoundValueAfterItsCustomValue)
{
    Eg::CustomValue& custom = added();
    custom.rename("speed");
    auto* param = setup.blockOf<BlockParamUser>(*custom.value().valueAt(0).userParamId());
    ASSERT_TRUE(param);
    // Renamed in the scheme, away from its custom value.
    param->setName(std::string("renamed"));
    { const EmitterGuide::UpdateLock lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(param->name(), "renamed") << "no check without a change of structure";
    // Without this mark the lock leaves the parameter's name alone, as the expectation above
    // shows. With it, the check writes the custom value's name back to the block.
    setup.guide->markStructureChanged();
    { const EmitterGuide::UpdateLock lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(param->name(), "speed");
}

TEST_F(CustomValuesFixture, OnlyAValidOneComponentCustomValueServesAsACurveArgument)
{
    Eg::CustomValue& custom = added();
    const auto value = valueOf(10);
    EXPECT_TRUE(custom.isUsable(*value));
    EXPECT_TRUE(custom.isUsableSameDimensions(*value));

    // Two components rule the custom value out in both queries, since a curve argument is a single
    // number. Going back to one component makes it usable again.
    custom.setDimensions(2);
    EXPECT_EQ(custom.value().dimensionsAt(0), 2u);
    EXPECT_FALSE(custom.isUsable(*value));
    EXPECT_FALSE(custom.isUsableSameDimensions(*value));
    custom.setDimensions(1);
    EXPECT_TRUE(custom.isUsable(*value));

    // Takes the parameter block away behind the custom value's back. It must report itself invalid
    // without a call to readFromEmitter in between.
    setup.emitter.removeBlock(*custom.value().valueAt(0).userParamId());
    EXPECT_FALSE(custom.isValid());
    EXPECT_FALSE(custom.isUsable(*value));
}

TEST_F(CustomValuesFixture, ACustomValueFeedsOnlyValuesEvaluatedAfterIt)
{
    Eg::CustomValue& first = added();
    Eg::CustomValue& second = added();
    // Both evaluate at the custom values' level: the list order decides.
    const auto ofFirst = valueOf(2, first.id());
    const auto ofSecond = valueOf(2, second.id());
    EXPECT_TRUE(first.precedes(*ofSecond));
    // The order is strict: the entry at index 0 may feed the one at index 1, but not the reverse,
    // and no entry feeds itself. This keeps custom values from depending on each other in a
    // circle.
    EXPECT_FALSE(second.precedes(*ofFirst));
    EXPECT_FALSE(first.precedes(*ofFirst));
    EXPECT_FALSE(second.precedes(*ofSecond));

    // A value of no custom value: by level.
    EXPECT_TRUE(first.precedes(*valueOf(3)));
    // Custom values evaluate at level 2, and a value without an owner must come strictly later: 2
    // before 3 holds, 2 before 2 and 2 before 1 do not.
    EXPECT_FALSE(first.precedes(*valueOf(2)));
    EXPECT_FALSE(first.precedes(*valueOf(1)));
}

TEST_F(CustomValuesFixture, AValueWhoseCustomValueIsGoneCanUseNone)
{
    Eg::CustomValue& custom = added();
    // The owner id is a fresh random one that no list entry has, so there is no position in the
    // list to compare with, and the answer is no.
    const auto orphan = valueOf(2, randomUuid());
    EXPECT_FALSE(custom.precedes(*orphan));
    EXPECT_FALSE(custom.isUsable(*orphan));
    EXPECT_FALSE(custom.isUsableSameDimensions(*orphan));
}

TEST_F(CustomValuesFixture, SyncingReordersTheSameEntriesAndDropsTheMissing)
{
    GuideEmitter sourceSetup;
    CustomValueList& source = *sourceSetup.guide->customValues();
    source.add();
    source.add();
    source.at(1).rename("second");
    list().setCollapsed(false);

    list().syncReflection(source);
    ASSERT_EQ(list().size(), 2u);
    // The addresses are kept to show later that syncing moves existing entries, matched by id, and
    // does not build new ones.
    const Eg::CustomValue* a = &list().at(0);
    const Eg::CustomValue* b = &list().at(1);
    EXPECT_EQ(b->name(), "second");
    EXPECT_EQ(b->id(), source.at(1).id());
    EXPECT_FALSE(list().collapsed());

    // The same entries stored in the other order.
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
        // Writes the list's stored form by hand: a flag, a one-byte count and the entries. Saving
        // entry 1 before entry 0 gives a list with the same ids in reverse order.
        Sl::SaverGroup group(s, 0);
        s.writeBool(nullptr, true);
        s.writeUInt8(nullptr, 2);
        source.at(1).save(s);
        source.at(0).save(s);
    });
    std::unique_ptr<CustomValueList> reversed;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { reversed = std::make_unique<CustomValueList>(*sourceSetup.guide, l); });
    list().syncReflection(*reversed);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(&list().at(0), b);
    EXPECT_EQ(&list().at(1), a);

    // An entry the source no longer has goes.
    reversed->removeAt(0);
    // The entry just removed from reversed is "second", the one b points to. After this sync b no
    // longer points to a live entry, and a is the one left.
    list().syncReflection(*reversed);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(&list().at(0), a);
}

} // namespace
