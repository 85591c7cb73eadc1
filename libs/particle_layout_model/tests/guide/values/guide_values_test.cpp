// The guide's values, from the reflected curve list up: the value with its kinds and factory, the
// fixed and random kinds, the curve kinds, emitter properties, custom values, values of several
// elements, then area values.
//
// Sections and their suites:
//   1. Curve lists                      CurveList
//   2. Values: kinds, links, factories  ValueKinds, Value, ValueFactory
//   3. Fixed and random kinds           FixedKind, FixedPropKind, RandomKind
//   4. Curve kinds                      CurveKinds, ValueFallback
//   5. Emitter properties               GuideEmitterProperty, CustomValueKindFixture
//   6. Custom values                    CustomValuesFixture
//   7. Values of several elements       MultiValueFixture, MultiValue
//   8. Area values                      AreaValueTest

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/curve_list.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/emitter_property.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/guide/values/vector_refl_group.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/testing/guide/guide_emitter.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "particle_layout_model/testing/guide/position_guide.h"
#include "particle_layout_model/testing/plots.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// ---- Curve lists ----

namespace CurveListTests {

using namespace Plm::Eg;
using namespace SlTest;
using PlmTest::flat;

// Builds one list element: a flat plot as its source and, when a second number is given, another
// flat plot as its override. So reflected(2, 3) has the source value flat(2) and the effective
// curve flat(3), while reflected(2) yields flat(2) for both.
Refl<Plot> reflected(float source, boost::optional<float> override = boost::none)
{
    Refl<Plot> r{flat(source)};
    if (override) {
        r.setOverride(flat(*override));
    }
    return r;
}

// Compares whole plots with one made by flat, so the check covers the keys of the curve and not
// just its value at one point.
bool isFlat(const Plot& c, float v)
{
    return c == flat(v);
}

// Saves the list and loads the bytes into a list that already holds an element with source and
// override 9. Loading therefore has to replace old content: a stale element or a leftover override
// would show up as a 9 or a wrong size in the checks.
CurveList roundTrip(const CurveList& curves)
{
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { saveCurveList(s, curves); });
    CurveList loaded{reflected(9.0f, 9.0f)};
    readAll(bytes, [&](Sl::Loader& l) { loadCurveList(l, loaded); });
    return loaded;
}

TEST(CurveList, GroupIsOverriddenWhenAnyElementIs)
{
    CurveList curves{reflected(1.0f), reflected(2.0f), reflected(3.0f)};
    // The group works on the list itself and holds no copy: the override set on curves[1] after
    // the group was made is seen by the next hasOverride. The list therefore has to outlive the
    // group.
    Value::VectorReflGroup<Plot> group(curves);
    EXPECT_FALSE(group.hasOverride());
    curves[1].setOverride(flat(5.0f));
    EXPECT_TRUE(group.hasOverride());
    EXPECT_EQ(group.clone(), nullptr);

    // Applying moves each override into the source of its own element. Element 1 goes from source
    // 2 with override 5 to source 5 without override; elements 0 and 2 have nothing to move.
    group.applyOverride();
    EXPECT_FALSE(group.hasOverride());
    EXPECT_TRUE(isFlat(curves[1].sourceValue(), 5.0f));
    EXPECT_TRUE(isFlat(curves[0].sourceValue(), 1.0f)) << "an element without override is left alone";
}

TEST(CurveList, ReflectTakesTheSourcesEffectiveCurvesAndKeepsOwnOverrides)
{
    // Three from one: one element left, with its override, the other's effective curve as source.
    CurveList three{reflected(1.0f, 10.0f), reflected(2.0f), reflected(3.0f)};
    reflectCurveList(three, CurveList{reflected(4.0f, 40.0f)});
    // The source's curve is 40, its override, and not 4, its source value. It becomes the new
    // source of element 0, whose own override 10 still wins as the effective curve. Elements 1 and
    // 2 go because the source has one element only.
    ASSERT_EQ(three.size(), 1u);
    EXPECT_TRUE(isFlat(three[0].sourceValue(), 40.0f));
    ASSERT_TRUE(three[0].hasOverride());
    EXPECT_TRUE(isFlat(three[0].effective(), 10.0f));

    // One from three: element 0 keeps its override; two new elements without overrides.
    CurveList one{reflected(1.0f, 10.0f)};
    reflectCurveList(one, CurveList{reflected(4.0f), reflected(5.0f, 50.0f), reflected(6.0f)});
    ASSERT_EQ(one.size(), 3u);
    EXPECT_TRUE(isFlat(one[0].effective(), 10.0f));
    EXPECT_TRUE(isFlat(one[0].sourceValue(), 4.0f));
    EXPECT_FALSE(one[1].hasOverride());
    // An override in the source arrives as a plain source value here: 50 is the effective curve of
    // the source's element 1, and the new element has no override of its own. Local overrides thus
    // stay the mark of a local edit.
    EXPECT_TRUE(isFlat(one[1].sourceValue(), 50.0f));
    EXPECT_FALSE(one[2].hasOverride());
    EXPECT_TRUE(isFlat(one[2].sourceValue(), 6.0f));
}

TEST(CurveList, RoundTripKeepsSourcesAndOverrides)
{
    const CurveList loaded = roundTrip({reflected(1.0f), reflected(2.0f, 3.0f)});
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loaded[0].hasOverride()) << "a stored false drops nothing into the override";
    EXPECT_TRUE(isFlat(loaded[0].sourceValue(), 1.0f));
    ASSERT_TRUE(loaded[1].hasOverride());
    EXPECT_TRUE(isFlat(loaded[1].sourceValue(), 2.0f));
    EXPECT_TRUE(isFlat(loaded[1].effective(), 3.0f));

    // The list loaded into holds one element beforehand, so an empty result shows that a count of
    // zero clears it and does not just skip the loop.
    EXPECT_TRUE(roundTrip({}).empty()) << "\"num_items\" 0 loads as an empty list";
}

TEST(CurveList, ElementWithoutOverrideWritesOnlyFalse)
{
    // The two lists differ in one override, so the difference in size should be one saved plot.
    // curveOnly also contains what bytesOf adds to any output, which is why the size of an empty
    // save is subtracted. With a flag of the same width in both cases, with = without + curveOnly
    // - empty.
    const Bytes without = bytesOf([&](Sl::Saver& s) { saveCurveList(s, {reflected(1.0f)}); });
    const Bytes with = bytesOf([&](Sl::Saver& s) { saveCurveList(s, {reflected(1.0f, 2.0f)}); });
    const Bytes curveOnly = bytesOf([&](Sl::Saver& s) { savePlot(nullptr, s, flat(2.0f)); });
    const Bytes empty = bytesOf([](Sl::Saver&) {});
    EXPECT_EQ(with.size(), without.size() + curveOnly.size() - empty.size());
}

TEST(CurveList, PlainLayoutReadsCurvesAsSourcesWithoutOverride)
{
    // This layout has no saver among the functions used here, so it is written by hand: a group of
    // version 0, the count 2, then the bare plots with no override flag between them. A flag read
    // by mistake would shift every following byte.
    const Bytes bytes = bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup group(s, 0);
        s.writeUInt32(nullptr, 2);
        savePlot(nullptr, s, flat(1.0f));
        savePlot(nullptr, s, flat(2.0f));
    });
    // The element with override 9 is there to be replaced: after loading, both elements must be
    // without override.
    CurveList loaded{reflected(9.0f, 9.0f)};
    readAll(bytes, [&](Sl::Loader& l) { loadPlainCurveList(l, loaded); });
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loaded[0].hasOverride());
    EXPECT_FALSE(loaded[1].hasOverride());
    EXPECT_TRUE(isFlat(loaded[1].sourceValue(), 2.0f));
}

} // namespace CurveListTests

// ---- Values: kinds, links, factories ----

namespace ValueTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// Makes a factory with neutral defaults: fixed value 0, each random range (0, 1), no curves and an
// empty path. Tests that need curve kinds with real curves use curveFactory instead. The default
// kind decides what createOfDefaultKind makes.
std::unique_ptr<ValueFactory> factoryAt(EmitterGuide& guide, int level, ValueKind defaultKind = ValueKind::Fixed)
{
    return ValueFactory::make(guide, level, defaultKind, glm::vec3(0.0f), {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}},
                              {}, Path<glm::vec2>());
}

// A guide whose probe part holds one value of the factory, feeding a consumer of n components.
struct ValueFixture : GuideFixture {
    // Builds a complete chain for one value. The consumer block has to exist before the binding is
    // looked up, and the binding and name have to be set on the factory before it creates the
    // value. consumerId is declared before factory, so it is also initialised first.
    explicit ValueFixture(int level, uint8_t n = 1, const char* name = "Size")
        : consumerId(addConsumer(emitter(), n).id())
        , factory(factoryAt(guide(), level))
    {
        factory->setName(name, false);
        const ValueBinding binding = consumerBinding(emitter(), consumerId, n);
        factory->setBinding(binding.consumerId, binding.inputKey, binding.consumerProp);
        // The lock lasts to the end of the constructor, so the value is already in the probe's
        // list when the guide does its update on release. That update is what writes the value to
        // the emitter for the first time.
        const EmitterGuide::UpdateLock lock = guide().lockUpdates();
        probe->values.push_back(factory->createOfDefaultKind(n, true));
    }

    Value& value() { return *probe->values.front(); }
    // Looks the block up by its id on each call, so no pointer is kept across changes of the
    // emitter. The consumer must still be in the emitter.
    BlockParamUser& consumer() { return *emitter().findBlock(consumerId)->asParam()->asParamUser(); }
    // Works only with the default count of one component. With more, the consumer is a parameter
    // of another type and the cast to a reference throws std::bad_cast.
    BlockParamUserTyped<float>& floatConsumer() { return dynamic_cast<BlockParamUserTyped<float>&>(consumer()); }

    uuid consumerId;
    std::unique_ptr<ValueFactory> factory;
};

TEST(ValueKinds, OfferedKindsFollowTheLevelTheCountAndTheGuide)
{
    GuideFixture f;
    // Each row pairs a level and a component count with the codes expected in that order. Three
    // components add codes such as 11 to 15 and 17 at level 4; level 5 adds 16 to them; at level 1
    // only 17 is added. Level 6 lacks the codes 3, 4 and 5, which level 7 offers again. Level 0
    // offers nothing.
    struct Case {
        int level;
        uint8_t n;
        std::vector<int> expected;
    };
    // The kinds by their stored codes. The new guide's max-life terminator offers the maximum-life
    // connector (3), its steady position change the velocity (5).
    const std::vector<Case> cases{
        {10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {10, 2, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {4, 3, {0, 1, 2, 6, 7, 10, 11, 12, 13, 14, 15, 17}},
        {5, 3, {0, 1, 2, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17}},
        {1, 3, {0, 6, 7, 10, 17}},
        {1, 1, {0, 6, 7, 10}},
        {6, 1, {0, 1, 2, 6, 7, 10}},
        {7, 1, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Value> value = factoryAt(f.guide(), c.level)->create(c.n, ValueKind::Fixed, false);
        std::vector<int> codes;
        for (const ValueKind kind : value->allowedKinds()) {
            codes.push_back(static_cast<int>(kind));
        }
        EXPECT_EQ(codes, c.expected) << "level " << c.level << ", count " << int(c.n);
        EXPECT_FALSE(value->isKindAllowed(ValueKind::OverCustomValue));
        EXPECT_FALSE(value->isKindAllowed(ValueKind::CustomValue));
        // 18 is one past the highest code in the table. Asking about such a number has to give
        // false like any kind that is not offered.
        EXPECT_FALSE(value->isKindAllowed(static_cast<ValueKind>(18)));
        // The two kinds that read a custom value need to know which one, so setKind refuses them.
        // They are entered through bindToCustomValue and bindToCustomValueCurve, which take the
        // id.
        EXPECT_FALSE(value->setKind(ValueKind::OverCustomValue));
        EXPECT_FALSE(value->setKind(ValueKind::CustomValue));
    }
}

TEST(Value, SwitchingKindsCreatesLinksAndRemovesTheBlocksBehindThem)
{
    ValueFixture f(7);
    // The sections of a new guide bring links and blocks of their own, so the checks below compare
    // with counts taken before the first switch and not with zero.
    const uint32_t guideLinks = f.emitter().numLinks();
    // The guide's rotation holds a float parameter too.
    const size_t floats = f.countBlocks("param_user_float");
    Value& value = f.value();
    ASSERT_EQ(value.kind(), ValueKind::Fixed);
    ASSERT_NE(dynamic_cast<Value::FixedProp*>(value.kindObject()), nullptr);
    // The fixed value is the consumer's override; nothing is generated.
    EXPECT_FALSE(f.consumer().isInitExternal());
    ASSERT_TRUE(dynamic_cast<Value::FixedBase*>(value.kindObject())->setValue(0, 4.0f));
    EXPECT_EQ(f.floatConsumer().init(), 4.0f);
    EXPECT_EQ(f.countBlocks("func_random"), 0u);

    // Choosing the kind the value already has must be a complete no-op: setKind returns false, the
    // instance id stays and the guide does not write again. An id that changed here would make the
    // value look replaced.
    const int writes = f.probe->count("write");
    const uuid instance = value.instanceId();
    EXPECT_FALSE(value.setKind(ValueKind::Fixed));
    EXPECT_EQ(value.instanceId(), instance);
    EXPECT_EQ(f.probe->count("write"), writes);

    // Fixed 4 becomes the range (2, 6); a level-7 random value with a name is exposed.
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // The whole switch leads to a single write, although it creates two blocks and two links. The
    // new instance id marks the value as having another kind object.
    EXPECT_EQ(f.probe->count("write"), writes + 1);
    EXPECT_NE(value.instanceId(), instance);
    // The range is derived from the fixed value: half of it to one and a half times it, so 4 gives
    // (2, 6). The middle is the old value, which lets the switch back to fixed return to 4.
    EXPECT_EQ(value.data().random[0], (std::pair<float, float>(2.0f, 6.0f)));
    ASSERT_EQ(f.countBlocks("func_random"), 1u);
    const auto* random = dynamic_cast<const BlockFuncRandom*>(f.blocksNamed("func_random").front());
    EXPECT_EQ(random->start(), 2.0f);
    EXPECT_EQ(random->end(), 6.0f);
    ASSERT_TRUE(value.isExposed());
    ASSERT_TRUE(value.userParamId());
    ASSERT_EQ(f.countBlocks("param_user_float"), floats + 1);
    const Block* user = f.emitter().findBlock(*value.userParamId());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->asParam()->asParamUser()->name(), "Size");
    EXPECT_TRUE(f.consumer().isInitExternal());
    // Once exposed, the value no longer feeds the consumer directly. The chain is random block,
    // user parameter, consumer, and each of the two links is checked from output to input.
    EXPECT_TRUE(f.emitter().findLinkIndexBetween(*random, BlockFuncRandom::OutputKey, *user, BlockParamUser::InitKey));
    EXPECT_TRUE(
        f.emitter().findLinkIndexBetween(*user, BlockParamUser::OutputKey, f.consumer(), BlockParamUser::InitKey));
    // The user parameter is placed right after those placed before it in the write-back: the
    // life-time parameter, then the position sections' and the rotation's ("Angle" last).
    const auto& params = f.emitter().paramBlocks();
    EXPECT_EQ(params.at(0), f.guide().particleTimeBlockId());
    const auto& steady = dynamic_cast<const Eg::PositionChangeSteady&>(*f.guide().positionChange()->kind());
    const auto& rotation = dynamic_cast<const Eg::RotationControlled&>(*f.guide().rotation()->controlled());
    EXPECT_EQ(params.at(params.indexOf(steady.updaterBlockId()) + 1), rotation.angleBlockId());
    EXPECT_EQ(params.at(params.indexOf(rotation.angleBlockId()) + 1), *value.userParamId());
    // Others have to link to the user parameter and not to the random block, so that an edit of
    // the exposed parameter reaches them as well.
    EXPECT_TRUE(value.outputConnector() == user->findConnectorRef(BlockParamUser::OutputKey));
    // Makes the guide read the emitter again. The value stays valid only if the blocks and links
    // found there still match what it wrote.
    f.guide().onEmitterChanged();
    EXPECT_TRUE(value.isValid());

    // Back to fixed: the range's middle, the blocks gone, the consumer internal again.
    ASSERT_TRUE(value.setKind(ValueKind::Fixed));
    EXPECT_EQ(f.countBlocks("func_random"), 0u);
    EXPECT_EQ(f.countBlocks("param_user_float"), floats);
    EXPECT_FALSE(value.userParamId());
    EXPECT_FALSE(f.consumer().isInitExternal());
    // The middle of (2, 6) is (2 + 6) / 2 = 4, so going to random and back loses nothing while the
    // range is unedited. The link count below shows that both links went with their blocks.
    EXPECT_EQ(f.floatConsumer().init(), 4.0f);
    EXPECT_EQ(f.emitter().numLinks(), guideLinks);
    f.guide().onEmitterChanged();
    EXPECT_TRUE(value.isValid());
}

TEST(Value, ABrokenLinkMakesTheValueInvalidAndItIsNotWrittenAgain)
{
    ValueFixture f(7);
    const uint32_t guideLinks = f.emitter().numLinks();
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // The two links are the one from the random block to the user parameter and the one from there
    // to the consumer.
    ASSERT_EQ(f.emitter().numLinks(), guideLinks + 2u);
    // The user removes the link into the consumer.
    const Block& consumer = f.consumer();
    // Nothing is re-read by hand after this. The change of the emitter alone has to reach the
    // guide, since the value must be invalid on the next line.
    f.emitter().removeLinksAt(*consumer.findConnectorRef(BlockParamUser::InitKey));
    EXPECT_FALSE(value.isValid());
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    // Taking and releasing the lock runs an update, which would restore the link if the value were
    // written. An invalid value is left out, so only the link to the user parameter remains and
    // the user's edit is respected.
    EXPECT_EQ(f.emitter().numLinks(), guideLinks + 1u);
}

TEST(Value, RemovingTheValueRemovesEveryBlockItMade)
{
    ValueFixture f(10, 3);
    // The guide has a distribution block of this type already, so the value's own compose block is
    // measured as one more than this count.
    const size_t distribVec3 = f.countBlocks("func_distrib_vec3");
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    EXPECT_EQ(f.countBlocks("func_random"), 3u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3 + 1);
    // One of the two is the consumer, which is itself a vec3 user parameter, and the other is the
    // value's exposed parameter. After removeBlocks only the consumer is left, so the count of 1
    // below is the expected end state.
    EXPECT_EQ(f.countBlocks("param_user_vec3"), 2u);
    value.removeBlocks();
    EXPECT_EQ(f.countBlocks("func_random"), 0u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3);
    EXPECT_EQ(f.countBlocks("param_user_vec3"), 1u);
}

TEST(Value, ReshapeRebuildsTheUserParameterForTheNewCount)
{
    ValueFixture f(10, 1);
    const size_t floats = f.countBlocks("param_user_float");
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // The lock stays until the end of the test, so the counts below are taken before any update on
    // release. The blocks must therefore be rebuilt by setDimensions itself and not by a later
    // write.
    const EmitterGuide::UpdateLock lock = f.guide().lockUpdates();
    value.setDimensions(2);
    EXPECT_EQ(value.dimensions(), 2);
    // Two components need a random block each and a vec2 block that joins them. With one component
    // there was a single random block and nothing to join.
    EXPECT_EQ(f.countBlocks("func_random"), 2u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec2"), 1u);
    EXPECT_EQ(f.countBlocks("param_user_vec2"), 1u);
    EXPECT_EQ(f.countBlocks("param_user_float"), floats); // the consumer and the rotation's
}

TEST(Value, RenamingItsCustomValueRenamesTheUserParameter)
{
    GuideFixture f;
    const uuid customValue = boost::uuids::uuid{{1}};
    std::unique_ptr<ValueFactory> factory = factoryAt(f.guide(), 2, ValueKind::Random);
    // The id ties every value of this factory to the custom value. It has to be set before the
    // value is created, because the renaming event is matched against it.
    factory->setName("Wind", true).setCustomValueId(customValue);
    f.probe->values.push_back(factory->createOfDefaultKind(1, false));
    Value& value = *f.probe->values.front();
    // A custom value's non-fixed value is exposed at once.
    ASSERT_TRUE(value.userParamId());
    // The value reacts to the event by itself: it compares the id in the event with its own and,
    // on a match, renames its user parameter block. No update lock or reread is involved.
    f.guide().sendEvent(EventCustomValueRenamed(customValue, "Gust"));
    EXPECT_EQ(f.emitter().findBlock(*value.userParamId())->asParam()->asParamUser()->name(), "Gust");
    // Another custom value's renaming leaves it.
    f.guide().sendEvent(EventCustomValueRenamed(uuid{}, "Other"));
    EXPECT_EQ(f.emitter().findBlock(*value.userParamId())->asParam()->asParamUser()->name(), "Gust");
}

TEST(Value, SavedFormRoundTrips)
{
    ValueFixture f(7);
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    value.setShowAsColour(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { value.save(saver); }, Tags::On);
    std::unique_ptr<Value> loaded;
    // Loading through the same factory gives the loaded value the same binding, which is why it
    // can report that it feeds the consumer. No read of the emitter happens before the checks.
    readAll(bytes, [&](Sl::Loader& loader) { loaded = f.factory->load(loader); });
    EXPECT_EQ(loaded->kind(), ValueKind::Random);
    EXPECT_EQ(loaded->instanceId(), value.instanceId());
    EXPECT_EQ(loaded->userParamId(), value.userParamId());
    EXPECT_TRUE(loaded->isExposed());
    EXPECT_TRUE(loaded->showAsColour());
    EXPECT_TRUE(loaded->feedsConsumer());
    EXPECT_TRUE(loaded->isValid());
    const auto* random = dynamic_cast<Value::Random*>(loaded->kindObject());
    ASSERT_NE(random, nullptr);
    // Blocks are stored by id, so the loaded value and the original refer to the same random
    // blocks in the emitter. Removing the blocks through one of them would take them from the
    // other too.
    EXPECT_EQ(random->randomBlockIds(), dynamic_cast<Value::Random*>(value.kindObject())->randomBlockIds());
}

TEST(Value, CopyingIntoAGuideWithoutTheUserParameterClearsItsId)
{
    ValueFixture source(7);
    ASSERT_TRUE(source.value().setKind(ValueKind::Random));
    GuideFixture target;
    std::unique_ptr<Value> copy = source.factory->clone(target.guide(), boost::none)->newBlankFrom(source.value());
    // The factory is cloned for the target guide without a binding, then a blank value is made in
    // the likeness of the source and filled by the sync. Both steps are needed: the blank value
    // belongs to the target, the sync brings the kind and the instance id.
    copy->syncReflection(source.value());
    EXPECT_EQ(copy->kind(), ValueKind::Random);
    EXPECT_EQ(copy->instanceId(), source.value().instanceId());
    // The user parameter lives in the source's emitter and has no counterpart in the target's, so
    // its id is cleared. The exposed flag is the user's choice and is kept.
    EXPECT_FALSE(copy->userParamId());
    EXPECT_TRUE(copy->isExposed());
    EXPECT_NE(dynamic_cast<Value::Random*>(copy->kindObject()), nullptr);
}

TEST(ValueFactory, HoldersKeepTheirOwnDataAndBindings)
{
    GuideFixture f;
    std::unique_ptr<ValueFactory> factory = factoryAt(f.guide(), 10);
    factory->setFixedDefault({3.0f, 0.0f, 0.0f});
    std::unique_ptr<Value> a = factory->create(1, ValueKind::Fixed, false);
    std::unique_ptr<Value> b = factory->create(1, ValueKind::Fixed, false);
    ASSERT_TRUE(dynamic_cast<Value::FixedBase*>(a->kindObject())->setValue(0, 8.0f));
    // The switch rewrites the random range in the value's own data: 8 gives (4, 12). The second
    // value and the factory still have (0, 1) afterwards, so each value works on its own copy of
    // the defaults.
    ASSERT_TRUE(a->setKind(ValueKind::Random));
    EXPECT_EQ(a->data().random[0], (std::pair<float, float>(4.0f, 12.0f)));
    EXPECT_EQ(b->data().random[0], (std::pair<float, float>(0.0f, 1.0f)));
    EXPECT_EQ(factory->data().random[0], (std::pair<float, float>(0.0f, 1.0f)));

    // A clone without binding makes values that never link themselves to a consumer.
    Block& consumer = addConsumer(f.emitter(), 1);
    const ValueBinding binding = consumerBinding(f.emitter(), consumer.id(), 1);
    factory->setBinding(binding.consumerId, binding.inputKey, binding.consumerProp);
    // Passing boost::none leaves the binding out of the clone, even though the original factory
    // has just been given one. The last argument true of create below does not make up for it.
    std::unique_ptr<ValueFactory> unbound = factory->clone(f.guide(), boost::none);
    std::unique_ptr<Value> loose = unbound->create(1, ValueKind::Random, true);
    EXPECT_FALSE(loose->feedsConsumer());
    loose->writeToEmitter();
    EXPECT_FALSE(f.emitter().findLinkIndex(*consumer.findConnectorRef(BlockParamUser::InitKey)));

    // A slot is filled once.
    ValueSlot slot;
    slot.assign(*a, *factory);
    Value* first = slot.get();
    ASSERT_NE(first, nullptr);
    // A filled slot ignores a further assign, so a pointer taken from it earlier still points to
    // the same value. The slot's value is fixed although a is random by now, so filling the slot
    // does not take over the kind a has at that moment.
    slot.assign(*b, *factory);
    EXPECT_EQ(slot.get(), first);
    EXPECT_EQ(first->kind(), ValueKind::Fixed);
}

TEST(Value, OlderBodiesAreUpgraded)
{
    ValueFixture f(7);
    // Stored version 4: older groups first, no consumer flag, no instance id, no colour flag.
    // Version 0 also has no valid flag: it comes from the kind object and the links.
    const auto body = [&](uint32_t version, bool kindValid) {
        // Writes a value body by hand in the order the loader reads it: component count, versioned
        // group, four old groups, kind byte, kind object with its own count and version, flags and
        // user parameter. The nested braces matter, because each SaverGroup ends where its scope
        // ends.
        return bytesOf([&, version, kindValid](Sl::Saver& saver) {
            {
                Sl::SaverGroup count(saver, 0);
                saver.writeUInt8(nullptr, 1);
            }
            Sl::SaverGroup group(saver, version);
            for (int i = 0; i < 4; ++i) {
                Sl::SaverGroup old(saver, 0);
                // The 99 stands for content that has no place in the loaded value. The loader has
                // to get past all four groups to find the kind byte behind them.
                saver.writeUInt32(nullptr, 99);
            }
            // Kind 0 is the fixed kind, and the factory has a consumer binding at level 7, so the
            // loaded kind object is expected to be the one that writes the consumer's property.
            saver.writeUInt8(nullptr, 0);
            {
                Sl::SaverGroup count(saver, 0);
                saver.writeUInt8(nullptr, 1);
            }
            {
                Sl::SaverGroup kindBody(saver, 8);
                saver.writeBool(nullptr, kindValid);
                saveRefl(saver, nullptr, Refl<std::vector<float>>({2.0f}));
            }
            saver.writeBool(nullptr, false);
            {
                Sl::SaverGroup param(saver, 0);
                saver.writeBool(nullptr, false);
            }
            // Only versions from 1 on carry this flag. Without it the loader has to work out
            // validity, so the version 0 bodies below differ in nothing but the flag of the kind
            // object, and the result must follow it.
            if (version >= 1) {
                saver.writeBool(nullptr, true);
            }
        });
    };
    std::unique_ptr<Value> v4;
    readAll(body(4, true), [&](Sl::Loader& loader) { v4 = f.factory->load(loader); });
    EXPECT_TRUE(v4->feedsConsumer());
    EXPECT_NE(dynamic_cast<Value::FixedProp*>(v4->kindObject()), nullptr);
    // These bodies store no instance id, so loading makes one up. Loading the same bytes twice
    // gives two different ids, which means that the id becomes stable only once the value has been
    // saved in the newer form.
    EXPECT_FALSE(v4->instanceId().is_nil());
    std::unique_ptr<Value> again;
    readAll(body(4, true), [&](Sl::Loader& loader) { again = f.factory->load(loader); });
    EXPECT_NE(again->instanceId(), v4->instanceId());
    EXPECT_FALSE(v4->showAsColour());
    EXPECT_TRUE(v4->isValid());

    std::unique_ptr<Value> v0;
    readAll(body(0, false), [&](Sl::Loader& loader) { v0 = f.factory->load(loader); });
    EXPECT_FALSE(v0->isValid());
    readAll(body(0, true), [&](Sl::Loader& loader) { v0 = f.factory->load(loader); });
    EXPECT_TRUE(v0->isValid());
}

} // namespace ValueTests

// ---- Fixed and random kinds ----

namespace FixedRandomTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// Finds the block and checks its component type at once: the result is null when no block has the
// id and also when the block has another number of components.
template <typename T>
BlockFuncDistrib<T>* distrib(Emitter& emitter, const uuid& id)
{
    return dynamic_cast<BlockFuncDistrib<T>*>(emitter.findBlock(id));
}

TEST(FixedKind, BuildsOneDistributionBlockCarryingItsComponents)
{
    GuideFixture f;
    Value::Fixed fixed(f.guide(), 10, 2, {0.5f, 2.0f});
    auto* block = distrib<glm::vec2>(f.emitter(), fixed.blockId());
    ASSERT_NE(block, nullptr);
    // The given components are stored as overrides of the block's properties, so a later reset can
    // clear them and return to the block's own defaults.
    EXPECT_EQ(block->component(0).overrideValue(), boost::optional<float>(0.5f));
    EXPECT_EQ(block->component(1).overrideValue(), boost::optional<float>(2.0f));
    EXPECT_TRUE(fixed.outputConnector() == block->findConnectorRef(0));

    // An equal component changes nothing; NaN always counts as a change.
    const uuid revision = block->revision();
    EXPECT_FALSE(fixed.setValue(1, 2.0f));
    EXPECT_EQ(block->revision(), revision);
    // NaN compares unequal to everything, itself included, so the test for an equal value cannot
    // hold it back and the block gets a new revision.
    EXPECT_TRUE(fixed.setValue(1, std::nanf("")));
    EXPECT_NE(block->revision(), revision);
    // Indexes outside the components are refused.
    EXPECT_FALSE(fixed.setValue(2, 1.0f));
    // Reading outside the components gives 0 and does not fail, so callers can ask for a component
    // without checking the count first.
    EXPECT_EQ(fixed.value(5), 0.0f);

    // The reset has to reach both sides. If only the guide's override went, the next read of the
    // block would bring it back.
    fixed.resetOverrides();
    EXPECT_FALSE(block->component(0).hasOverride());
    EXPECT_FALSE(fixed.valuesRefl().hasOverride());
}

TEST(FixedKind, ReshapeRepeatsTheLastComponentOnANewBlock)
{
    GuideFixture f;
    // The guide's own sections keep distribution blocks of their own.
    const size_t distribFloats = f.countBlocks("func_distrib_float");
    Value::Fixed fixed(f.guide(), 10, 1, {1.0f});
    // After this the element has the source 1 and the override 3. The reshape has to repeat both
    // parts, so that every new component can still be reset to 1.
    ASSERT_TRUE(fixed.setValue(0, 3.0f));
    const uuid oldBlock = fixed.blockId();
    fixed.setDimensions(3);
    // A distribution block has its component type built in, so another count needs another block.
    // The old one has to go, and the id kept by the value changes with it.
    EXPECT_FALSE(f.emitter().findBlock(oldBlock));
    auto* block = distrib<glm::vec3>(f.emitter(), fixed.blockId());
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(fixed.values().size(), 3u);
    for (const Refl<float>& element : fixed.values()) {
        EXPECT_EQ(element.sourceValue(), 1.0f);
        EXPECT_EQ(element.overrideValue(), boost::optional<float>(3.0f));
    }
    EXPECT_EQ(block->value(), glm::vec3(3.0f));
    EXPECT_EQ(f.countBlocks("func_distrib_float"), distribFloats);
}

TEST(FixedKind, ReadsItsBlockAndSyncsKeepingLocalOverrides)
{
    GuideFixture f;
    Value::Fixed fixed(f.guide(), 10, 1, {1.0f});
    auto* block = distrib<float>(f.emitter(), fixed.blockId());
    // Edits the block behind the guide's back. Reading brings the 6 in as an override, while the
    // source 1 stays, so the edit can still be undone on the guide's side.
    block->setValue(0, 6.0f);
    fixed.readFromEmitter();
    EXPECT_EQ(fixed.value(0), 6.0f);
    EXPECT_EQ(fixed.values()[0].sourceValue(), 1.0f);
    EXPECT_TRUE(fixed.isValid());
    // A removed block is not made again by reading: the value only notes that it is no longer
    // valid.
    f.emitter().removeBlock(fixed.blockId());
    fixed.readFromEmitter();
    EXPECT_FALSE(fixed.isValid());

    Value::Fixed source(f.guide(), 10, 1, {2.0f});
    ASSERT_TRUE(source.setValue(0, 5.0f));
    Value::Fixed target(f.guide(), 10, 1, {0.0f});
    ASSERT_TRUE(target.setValue(0, 9.0f));
    // The same rule as for curve lists: the effective 5 of the other value becomes the source
    // here, and the local override 9 stays in force.
    target.syncReflection(source);
    EXPECT_EQ(target.values()[0].sourceValue(), 5.0f);
    EXPECT_EQ(target.value(0), 9.0f);
}

TEST(FixedKind, OldBodiesBecomeSourcesAndAreSavedInTheCurrentForm)
{
    GuideFixture f;
    // No block in the emitter has this id. Loading still accepts and keeps it, since whether the
    // block exists is checked when the emitter is read and not here.
    const uuid blockId{{7}};
    const Bytes old = bytesOf([&](Sl::Saver& saver) {
        {
            Sl::SaverGroup count(saver, 0);
            saver.writeUInt8(nullptr, 2);
        }
        // Revision 1 holds a flag, the block id and a list of bare floats. As there is nothing to
        // tell an override from a source, the numbers are taken as sources.
        Sl::SaverGroup body(saver, 1);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, blockId);
        Sl::SaverGroup list(saver, 0);
        saver.writeUInt32(nullptr, 2);
        saver.writeFloat(nullptr, 1.5f);
        saver.writeFloat(nullptr, 2.5f);
    });
    std::unique_ptr<Value::Fixed> loaded;
    readAll(old, [&](Sl::Loader& loader) { loaded = std::make_unique<Value::Fixed>(f.guide(), 10, loader); });
    EXPECT_EQ(loaded->dimensions(), 2);
    EXPECT_EQ(loaded->blockId(), blockId);
    ASSERT_EQ(loaded->values().size(), 2u);
    EXPECT_EQ(loaded->values()[1].sourceValue(), 2.5f);
    EXPECT_FALSE(loaded->values()[1].hasOverride());

    // The loaded value is written in the current form and read again, so the step from the old
    // layout to the new one must not lose the numbers.
    const Bytes saved = bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }, Tags::On);
    std::unique_ptr<Value::Fixed> again;
    readAll(saved, [&](Sl::Loader& loader) { again = std::make_unique<Value::Fixed>(f.guide(), 10, loader); });
    EXPECT_EQ(again->values()[0].sourceValue(), 1.5f);
}

TEST(FixedPropKind, WritesTheConsumerPropertyAndIsInvalidWhenItIsExternal)
{
    GuideFixture f;
    Block& consumer = addConsumer(f.emitter(), 3);
    const ValueBinding binding = consumerBinding(f.emitter(), consumer.id(), 3);
    // This kind has no block of its own. It reaches the consumer through the property changer in
    // the binding, and createBlocks only sets that property.
    Value::FixedProp fixed(f.guide(), 7, 3, binding.consumerProp, {1.0f, 2.0f, 3.0f});
    fixed.createBlocks();
    auto& typed = dynamic_cast<BlockParamUserTyped<glm::vec3>&>(consumer);
    EXPECT_EQ(typed.init(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(typed.isInitExternal());
    fixed.readFromEmitter();
    EXPECT_TRUE(fixed.isValid());
    EXPECT_TRUE(fixed.supportsDimensions(3));
    // The count is dictated by the property: a vec3 cannot take two components, so the value
    // cannot be reshaped to fit less.
    EXPECT_FALSE(fixed.supportsDimensions(2));

    // An external property takes its value from a link, so the number stored by the fixed kind
    // would have no effect. The kind therefore reports itself as invalid on the next read.
    typed.setInitExternal(true);
    fixed.readFromEmitter();
    EXPECT_FALSE(fixed.isValid());
}

TEST(RandomKind, OneRangeHasNoComposeBlockAndNeedsNoLink)
{
    GuideFixture f;
    Value::Random random(f.guide(), 10, 1, {{2.0f, 3.0f}});
    ASSERT_EQ(random.randomBlockIds().size(), 1u);
    EXPECT_FALSE(random.composeBlockId());
    const Block* block = f.emitter().findBlock(random.randomBlockIds()[0]);
    // With a single range the random block itself is the output. There is nothing to join, so the
    // kind is valid right after it was built, without any write that makes links.
    EXPECT_TRUE(random.outputConnector() == block->findConnectorRef(BlockFuncRandom::OutputKey));
    random.readFromEmitter();
    EXPECT_TRUE(random.isValid());
    EXPECT_EQ(random.minValue(0), 2.0f);
    EXPECT_EQ(random.maxValue(0), 3.0f);

    // Range indexes outside the ranges are refused.
    EXPECT_FALSE(random.setMin(1, 5.0f));
    EXPECT_FALSE(random.setMax(7, 5.0f));
    // Resetting a range that does not exist does nothing, and reading one gives 0 without
    // override.
    random.resetMin(3);
    EXPECT_EQ(random.minValue(4), 0.0f);
    EXPECT_FALSE(random.maxRefl(4).hasOverride());

    EXPECT_TRUE(random.setMax(0, 4.0f));
    EXPECT_EQ(dynamic_cast<const BlockFuncRandom*>(block)->end(), 4.0f);
    EXPECT_FALSE(random.setMax(0, 4.0f));
    // Goes back from the override 4 to the source 3 and clears the override of the block's end as
    // well, so both sides agree afterwards.
    random.resetMax(0);
    EXPECT_FALSE(dynamic_cast<const BlockFuncRandom*>(block)->endProp().hasOverride());
    EXPECT_EQ(random.maxValue(0), 3.0f);

    random.removeBlocks();
    // Without its blocks the kind has no output to offer, and callers have to be ready for an
    // empty connector.
    EXPECT_FALSE(random.outputConnector());
    EXPECT_EQ(f.countBlocks("func_random"), 0u);
}

TEST(RandomKind, ReshapeRebuildsTheBlocksWhichAreLinkedByTheNextWrite)
{
    GuideFixture f;
    const uint32_t guideLinks = f.emitter().numLinks();
    const size_t distribVec3 = f.countBlocks("func_distrib_vec3");
    Value::Random random(f.guide(), 10, 3, {{0, 1}, {2, 3}, {4, 5}});
    // The constructor builds the blocks but does not join them. This write links the three random
    // blocks to the compose block; without it the read below would find the kind invalid.
    random.writeToEmitter();
    random.readFromEmitter();
    ASSERT_TRUE(random.isValid());
    EXPECT_EQ(f.countBlocks("func_random"), 3u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3 + 1);

    // The first two ranges survive, here (0, 1) and (2, 3), and the third is dropped. All blocks
    // are rebuilt, and the links went with the old ones, so the kind turns invalid on the next
    // read although nobody edited it.
    random.setDimensions(2);
    EXPECT_EQ(random.numRanges(), 2u);
    EXPECT_EQ(random.maxValue(1), 3.0f);
    EXPECT_EQ(f.countBlocks("func_random"), 2u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3);
    EXPECT_EQ(f.countBlocks("func_distrib_vec2"), 1u);
    random.readFromEmitter();
    EXPECT_FALSE(random.isValid());
    random.writeToEmitter(); // not valid: links nothing
    // A write skips an invalid kind, so it cannot repair itself after a reshape. The count is that
    // of the guide alone because all earlier links of this kind are gone.
    EXPECT_EQ(f.emitter().numLinks(), guideLinks);
    // Its owner writes it once it is valid again; here the links are made by hand.
    for (size_t i = 0; i < 2; ++i) {
        // Key 0 of the compose block is its output, so the inputs start at 1 and range i goes to
        // key i + 1.
        f.emitter().connectBlocks(*f.emitter().findBlock(random.randomBlockIds()[i]), BlockFuncRandom::OutputKey,
                                  *f.emitter().findBlock(*random.composeBlockId()), static_cast<int32_t>(i + 1));
    }
    random.readFromEmitter();
    EXPECT_TRUE(random.isValid());
}

TEST(RandomKind, AMissingRandomBlockMakesItInvalidWhileTheOthersAreStillRead)
{
    GuideFixture f;
    Value::Random random(f.guide(), 10, 3, {{0, 1}, {2, 3}, {4, 5}});
    random.writeToEmitter();
    // Takes the middle of three blocks, with an edit of the third one below. Reading must go on
    // past the gap: the kind becomes invalid, and the start 4.5 still arrives.
    f.emitter().removeBlock(random.randomBlockIds()[1]);
    dynamic_cast<BlockFuncRandom*>(f.emitter().findBlock(random.randomBlockIds()[2]))->setStart(4.5f);
    random.readFromEmitter();
    EXPECT_FALSE(random.isValid());
    EXPECT_EQ(random.minValue(2), 4.5f);
}

TEST(RandomKind, SavedFormRoundTrips)
{
    GuideFixture f;
    Value::Random random(f.guide(), 10, 2, {{0, 1}, {2, 3}});
    // Gives one bound an override, so the saved form has to carry the source 2 and the override
    // 2.5 apart from each other.
    ASSERT_TRUE(random.setMin(1, 2.5f));
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { random.save(saver); }, Tags::On);
    std::unique_ptr<Value::Random> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<Value::Random>(f.guide(), 10, loader); });
    EXPECT_EQ(loaded->randomBlockIds(), random.randomBlockIds());
    EXPECT_EQ(loaded->composeBlockId(), random.composeBlockId());
    EXPECT_EQ(loaded->minValue(1), 2.5f);
    EXPECT_EQ(loaded->minRefl(1).sourceValue(), 2.0f);
    // There was no read of the emitter since loading, so this validity comes from the loaded state
    // itself.
    EXPECT_TRUE(loaded->isValid());
}

} // namespace FixedRandomTests

// ---- Curve kinds ----

namespace CurveKindTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

// The three default curves have different heights, 1, 2 and 3, so a track shows by its value which
// component it came from. The level can be chosen because some abilities of curve kinds depend on
// it.
std::unique_ptr<ValueFactory> curveFactory(EmitterGuide& guide, int level = 10)
{
    return ValueFactory::make(guide, level, ValueKind::Fixed, glm::vec3(4.0f),
                              {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}}, {flat(1.0f), flat(2.0f), flat(3.0f)},
                              straightPath());
}

// Holds a factory for curve values and the block counts of the untouched guide. added subtracts
// those counts, and only the four names listed in the map can be asked for: at throws
// std::out_of_range for others.
struct CurveFixture : GuideFixture {
    std::unique_ptr<ValueFactory> factory = curveFactory(guide());
    // Blocks of the new guide's own sections, counted once.
    std::map<std::string, size_t> baseline{{"glob_time", countBlocks("glob_time")},
                                           {"glob_system_time", countBlocks("glob_system_time")},
                                           {"func_curves", countBlocks("func_curves")},
                                           {"func_random", countBlocks("func_random")}};

    // Blocks with the factory name added since the guide was made.
    size_t added(const std::string& name) { return countBlocks(name) - baseline.at(name); }

    // A value of the kind walked by the guide after its sections; written back at once.
    Value& add(ValueKind kind, uint8_t n = 1)
    {
        {
            // The inner scope ends before the value is returned, so the guide has done its update
            // and the links exist when the caller gets the value.
            const EmitterGuide::UpdateLock lock = guide().lockUpdates();
            probe->values.push_back(factory->create(n, kind, false));
        }
        return *probe->values.back();
    }
    void reread() { guide().onEmitterChanged(); }
    void remove(Value& value)
    {
        const EmitterGuide::UpdateLock lock = guide().lockUpdates();
        // The blocks have to go before the entry is erased, since erasing destroys the value that
        // knows their ids. The entry is found by address, because two values can be alike in
        // everything else. The lock keeps the guide from updating between the two steps.
        value.removeBlocks();
        for (auto it = probe->values.begin(); it != probe->values.end(); ++it) {
            if (it->get() == &value) {
                probe->values.erase(it);
                break;
            }
        }
    }
    template <typename T>
    T* block(const boost::uuids::uuid& id)
    {
        return dynamic_cast<T*>(emitter().findBlock(id));
    }
    bool linked(const boost::optional<ConnectorRef>& output, const boost::uuids::uuid& input, int32_t key)
    {
        // Answers false when the output or the target block is gone, so a check on a broken graph
        // fails as an expectation and does not stop the test run.
        const Block* target = emitter().findBlock(input);
        return output && target && emitter().findLinkIndexByEnds(*output, *target, key);
    }
};

// Meant for values of a curve kind only. Switching the kind replaces the kind object, so the
// reference has to be fetched again after it.
Value::GraphBase& graphOf(const Value& value)
{
    auto* graph = dynamic_cast<Value::GraphBase*>(value.kindObject());
    EXPECT_NE(graph, nullptr);
    return *graph;
}

TEST(CurveKinds, TimeKindsShareTheGuidesTimeBlocks)
{
    CurveFixture fx;
    Value& first = fx.add(ValueKind::OverEmitterTime);
    Value& second = fx.add(ValueKind::OverEmitterTime);
    Value& system = fx.add(ValueKind::OverSystemTime);
    // The two values over the emitter's time find and use one time block, while each value has its
    // own curves block. That makes one block for each kind of time and three curves blocks.
    EXPECT_EQ(fx.added("glob_time"), 1u);
    EXPECT_EQ(fx.added("glob_system_time"), 1u);
    EXPECT_EQ(fx.added("func_curves"), 3u);

    fx.reread();
    for (const Value* value : {&first, &second, &system}) {
        const Value::GraphBase& graph = graphOf(*value);
        EXPECT_TRUE(value->isValid());
        // The id of the time block is kept by the concrete kinds and not by their common base, so
        // the cast depends on which value is looked at.
        const boost::uuids::uuid inputId = value == &system
            ? dynamic_cast<const Value::OverSystemTime&>(graph).timeBlockId()
            : dynamic_cast<const Value::OverEmitterTime&>(graph).timeBlockId();
        const Block* input = fx.emitter().findBlock(inputId);
        ASSERT_NE(input, nullptr);
        EXPECT_TRUE(fx.linked(input->findConnectorRef(0), graph.curvesBlockId(), BlockFuncCurves::InputKey));
        EXPECT_TRUE(value->outputConnector() ==
                    fx.emitter().findBlock(graph.curvesBlockId())->findConnectorRef(BlockFuncCurves::OutputKey));
    }

    fx.remove(first);
    // The time block is still used by the second value, so removing the first must leave it. Only
    // the last user takes it along, and the block for the system time is not touched by either
    // removal.
    EXPECT_EQ(fx.added("glob_time"), 1u);
    fx.remove(second);
    EXPECT_EQ(fx.added("glob_time"), 0u);
    EXPECT_EQ(fx.added("glob_system_time"), 1u);
    EXPECT_EQ(fx.added("func_curves"), 1u);
}

TEST(CurveKinds, RandomGraphReadsItsCurvesOverARandomNumber)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::Curve, 2);
    auto& graph = dynamic_cast<Value::Graph&>(graphOf(value));
    const auto* random = fx.block<BlockFuncRandom>(graph.randomBlockId());
    const auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    ASSERT_NE(random, nullptr);
    ASSERT_NE(curves, nullptr);
    // Two components give two tracks, filled with the factory's first two curves; the third is
    // left out.
    EXPECT_EQ(curves->numTracks(), 2u);
    EXPECT_TRUE(curves->track(0) == flat(1.0f));
    EXPECT_TRUE(curves->track(1) == flat(2.0f));

    fx.reread();
    EXPECT_TRUE(value.isValid());
    EXPECT_TRUE(fx.linked(random->findConnectorRef(BlockFuncRandom::OutputKey), graph.curvesBlockId(), 0));

    // The random block deleted by hand: not valid, nothing written.
    fx.emitter().removeBlock(graph.randomBlockId());
    // Deleting the block alone is enough to make the value invalid. The guide hears of the change
    // from the emitter, with no explicit reread.
    EXPECT_FALSE(value.isValid());
}

TEST(CurveKinds, GuideCurvesMirrorTheTracksOverridesAndDefaults)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 2);
    const Value::GraphBase& graph = graphOf(value);
    auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    ASSERT_NE(curves, nullptr);

    // Track 0 back to its default, track 1 edited: the emitter tells the guide, which re-reads.
    curves->setTrack(0, boost::none);
    curves->setTrack(1, flat(5.0f));
    // A track without override shows the default of the block's track as its source, and an edited
    // one shows the edit as override. Track 0 thus loses the curve 1 that the factory had put
    // there.
    ASSERT_EQ(graph.curves().size(), 2u);
    EXPECT_FALSE(graph.curves()[0].hasOverride());
    EXPECT_TRUE(graph.curves()[0].sourceValue() == curves->trackProp(0).defaultValue());
    ASSERT_TRUE(graph.curves()[1].hasOverride());
    EXPECT_TRUE(graph.curves()[1].effective() == flat(5.0f));
    EXPECT_TRUE(value.isValid());
}

TEST(CurveKinds, ATrackCountChangedByHandMakesTheValueInvalid)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 2);
    const Value::GraphBase& graph = graphOf(value);
    auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    curves->setTrack(1, flat(7.0f));
    ASSERT_TRUE(value.isValid());

    // The value has two components, so a block with three tracks no longer fits it. The value
    // turns invalid and does not copy the tracks, which keeps the edit flat(7) from before.
    curves->setNumTracks(3u);
    EXPECT_FALSE(value.isValid());
    EXPECT_TRUE(graph.curves()[1].effective() == flat(7.0f)) << "the guide curves keep their last values";
}

TEST(CurveKinds, ReshapeRepeatsTheLastCurveAndMakesOneNewCurvesBlock)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 1);
    const auto timeId = dynamic_cast<Value::OverEmitterTime&>(graphOf(value)).timeBlockId();
    // The edited curve 6 is what must be repeated on growing. The factory's curves 2 and 3 for the
    // further components would be the wrong result.
    fx.block<BlockFuncCurves>(graphOf(value).curvesBlockId())->setTrack(0, flat(6.0f));

    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        value.setDimensions(3);
    }
    fx.reread();
    const Value::GraphBase& grown = graphOf(value);
    ASSERT_EQ(grown.curves().size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(grown.curves()[i].effective() == flat(6.0f)) << i;
    }
    // The old curves block was replaced and not joined by a second one. The time block, in
    // contrast, is kept with its id, since it does not depend on the number of components.
    EXPECT_EQ(fx.added("func_curves"), 1u);
    EXPECT_EQ(fx.block<BlockFuncCurves>(grown.curvesBlockId())->numTracks(), 3u);
    EXPECT_EQ(dynamic_cast<const Value::OverEmitterTime&>(grown).timeBlockId(), timeId);
    EXPECT_TRUE(value.isValid()) << "the next write links the kept input to the new block";

    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        value.setDimensions(1);
    }
    fx.reread();
    ASSERT_EQ(graphOf(value).curves().size(), 1u);
    EXPECT_TRUE(graphOf(value).curves()[0].effective() == flat(6.0f));
    EXPECT_EQ(fx.added("func_curves"), 1u);
    EXPECT_TRUE(value.isValid());
}

TEST(CurveKinds, ShiftAddsARandomValueThroughAnAdditionBlock)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime);
    Value::GraphBase& graph = graphOf(value);
    ASSERT_TRUE(graph.canShift());
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        // Turning the shift on creates a second, random value and an expression block between the
        // time and the curves. The links are made by the update when the lock is released, so the
        // reread comes after the scope.
        graph.setShiftEnabled(true);
    }
    fx.reread();
    ASSERT_NE(graph.shiftValue(), nullptr);
    EXPECT_EQ(graph.shiftValue()->kind(), ValueKind::Random);
    const auto* sum = fx.block<BlockFuncExpression>(graph.shiftBlockId());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->expression(), "a + b");
    const Block* time = fx.emitter().findBlock(dynamic_cast<const Value::OverEmitterTime&>(graph).timeBlockId());
    // Key 0 of an expression block is its output and the inputs count from 1. The time is input a
    // at key 1, the shift is input b at key 2, and the sum goes on to the curves, which no longer
    // read the time directly.
    EXPECT_TRUE(fx.linked(time->findConnectorRef(0), graph.shiftBlockId(), 1));
    EXPECT_TRUE(fx.linked(graph.shiftValue()->outputConnector(), graph.shiftBlockId(), 2));
    EXPECT_TRUE(fx.linked(sum->findConnectorRef(0), graph.curvesBlockId(), 0));
    EXPECT_TRUE(value.isValid());
    EXPECT_EQ(value.effectiveLevel(), 10);

    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        graph.setShiftEnabled(false);
    }
    EXPECT_EQ(graph.shiftValue(), nullptr);
    EXPECT_EQ(fx.emitter().findBlock(sum ? graph.shiftBlockId() : boost::uuids::uuid{}), nullptr);
    EXPECT_EQ(fx.added("func_random"), 0u) << "the shift value's blocks go with it";
}

TEST(CurveKinds, AShiftBlockEditedByHandMakesTheValueInvalid)
{
    // The block is compared strictly with the one the guide would make: text including its spaces,
    // input names and input types. Even an edit that means the same to a reader, such as leaving
    // out the spaces, puts the block beyond what the guide can manage.
    const struct {
        const char* name;
        std::function<void(BlockFuncExpression&)> edit;
    } cases[] = {
        {"text without spaces", [](BlockFuncExpression& b) { b.setExpression(std::string("a+b")); }},
        {"other text", [](BlockFuncExpression& b) { b.setExpression(std::string("a - b")); }},
        {"input renamed", [](BlockFuncExpression& b) { b.setInputName(0, std::string("x")); }},
        {"input type vec2", [](BlockFuncExpression& b) { b.setInputType(0, EnumConnectorType::Vec2); }},
    };
    for (const auto& c : cases) {
        // Every case starts from a new guide, as an invalid value is not repaired and would spoil
        // the next case.
        CurveFixture fx;
        Value& value = fx.add(ValueKind::OverEmitterTime);
        Value::GraphBase& graph = graphOf(value);
        {
            const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
            graph.setShiftEnabled(true);
        }
        fx.reread();
        ASSERT_TRUE(value.isValid()) << c.name;
        auto* sum = fx.block<BlockFuncExpression>(graph.shiftBlockId());
        c.edit(*sum);
        EXPECT_FALSE(value.isValid()) << c.name;

        // An invalid value writes nothing: a link removed by hand stays removed.
        const Block* curves = fx.emitter().findBlock(graph.curvesBlockId());
        // Taking the link away gives the following update something to restore. It must not do so,
        // because the whole value is invalid and not just its shift block.
        fx.emitter().removeLinksAt(*curves->findConnectorRef(BlockFuncCurves::InputKey));
        { const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates(); }
        EXPECT_FALSE(fx.linked(sum->findConnectorRef(0), graph.curvesBlockId(), 0)) << c.name;
    }
}

TEST(CurveKinds, AnInvalidShiftValueMakesTheCurveValueInvalid)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime);
    Value::GraphBase& graph = graphOf(value);
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        graph.setShiftEnabled(true);
    }
    fx.reread();
    ASSERT_TRUE(value.isValid());
    // Reaches into the nested value for its random block. Removing it makes the shift value
    // invalid, and that has to be passed up to the curve value, whose own blocks are all still in
    // place.
    const auto& random = dynamic_cast<const Value::Random&>(*graph.shiftValue()->kindObject());
    fx.emitter().removeBlock(random.randomBlockIds().at(0));
    EXPECT_FALSE(value.isValid());
    EXPECT_NE(fx.emitter().findBlock(graph.curvesBlockId()), nullptr);
}

TEST(CurveKinds, ShiftsOnlyFromLevelThreeAndNeverNested)
{
    for (int level : {1, 2}) {
        CurveFixture fx;
        // The factory is replaced before the value is created, since a value gets its level from
        // the factory that makes it.
        fx.factory = curveFactory(fx.guide(), level);
        Value& value = fx.add(ValueKind::OverEmitterTime);
        Value::GraphBase& graph = graphOf(value);
        EXPECT_FALSE(graph.canShift()) << level;
        const size_t expressions = fx.countBlocks("func_expression");
        // The request is ignored without an error. The unchanged number of expression blocks shows
        // that no half-built shift is left in the emitter.
        graph.setShiftEnabled(true);
        EXPECT_EQ(graph.shiftValue(), nullptr) << level;
        EXPECT_EQ(fx.countBlocks("func_expression"), expressions) << level;
    }

    // A shift value made a curve kind cannot shift itself.
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime);
    graphOf(value).setShiftEnabled(true);
    // The shift is a full value whose kind can be changed, even to a curve kind. That is where a
    // chain of shifts could start, so a curve kind inside a shift answers that it cannot shift.
    Value& shift = *graphOf(value).shiftValue();
    ASSERT_TRUE(shift.setKind(ValueKind::OverSystemTime));
    EXPECT_FALSE(graphOf(shift).canShift());
    graphOf(shift).setShiftEnabled(true);
    EXPECT_EQ(graphOf(shift).shiftValue(), nullptr);
}

TEST(CurveKinds, SwitchingTheShiftTellsTheCustomValueItBelongsTo)
{
    CurveFixture fx;
    const boost::uuids::uuid customId{{1, 2, 3}};
    fx.factory->setCustomValueId(customId);
    Value& value = fx.add(ValueKind::OverEmitterTime);
    int changes = 0;
    // The hook is set after the value was created, so only events from the switches are counted,
    // and of those only the ones that carry this id.
    fx.probe->onEventHook = [&](const Event& event) {
        if (const auto* changed = dynamic_cast<const EventCustomValueChanged*>(&event)) {
            changes += changed->id == customId ? 1 : 0;
        }
    };
    graphOf(value).setShiftEnabled(true);
    EXPECT_EQ(changes, 1);
    // The shift value belongs to the same custom value as the curve value around it, so a later
    // renaming or change reaches it too.
    EXPECT_TRUE(graphOf(value).shiftValue()->customValueId() == boost::optional<boost::uuids::uuid>(customId));
    graphOf(value).setShiftEnabled(false);
    EXPECT_EQ(changes, 2);
}

TEST(CurveKinds, SyncFromAValueWithoutShiftDropsTheShiftButNotItsBlocks)
{
    CurveFixture fx;
    Value& shifted = fx.add(ValueKind::OverEmitterTime);
    Value& plain = fx.add(ValueKind::OverEmitterTime);
    graphOf(shifted).setShiftEnabled(true);
    // Sets the curve that the sync should carry over. The edit becomes the effective curve of the
    // plain value and so the source of the shifted one.
    fx.block<BlockFuncCurves>(graphOf(plain).curvesBlockId())->setTrack(0, flat(8.0f));
    const auto sumId = graphOf(shifted).shiftBlockId();
    ASSERT_NE(fx.emitter().findBlock(sumId), nullptr);

    graphOf(shifted).syncReflection(*plain.kindObject());
    // The sync follows its source in having no shift, but it changes only what the guide's value
    // knows. The sum block is still in the emitter, and a caller that wants it gone has to remove
    // it before the sync, while its id is known.
    EXPECT_EQ(graphOf(shifted).shiftValue(), nullptr);
    EXPECT_NE(fx.emitter().findBlock(sumId), nullptr);
    EXPECT_TRUE(graphOf(shifted).curves()[0].sourceValue() == flat(8.0f));
    EXPECT_EQ(graphOf(shifted).curvesBlockId(), graphOf(plain).curvesBlockId())
        << "the counterpart of a block of the same emitter is the block itself";
}

TEST(CurveKinds, SavedValueLoadsBackWithItsShift)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 2);
    graphOf(value).setShiftEnabled(true);
    // Reads the emitter once after the shift was turned on, so the state that is saved matches the
    // blocks.
    fx.reread();

    const Bytes bytes = bytesOf([&](Sl::Saver& s) { value.save(s); });
    std::unique_ptr<Value> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = fx.factory->load(l); });
    ASSERT_EQ(loaded->kind(), ValueKind::OverEmitterTime);
    const Value::GraphBase& graph = graphOf(*loaded);
    EXPECT_EQ(graph.dimensions(), 2);
    EXPECT_EQ(graph.curvesBlockId(), graphOf(value).curvesBlockId());
    // The curves, time and shift blocks are stored by id, and the nested shift value is stored
    // whole with its kind. The loaded value points to the blocks of the original and needs none of
    // its own.
    EXPECT_EQ(graph.shiftBlockId(), graphOf(value).shiftBlockId());
    ASSERT_NE(graph.shiftValue(), nullptr);
    EXPECT_EQ(graph.shiftValue()->kind(), ValueKind::Random);
    EXPECT_EQ(dynamic_cast<const Value::OverEmitterTime&>(graph).timeBlockId(),
              dynamic_cast<const Value::OverEmitterTime&>(graphOf(value)).timeBlockId());
    ASSERT_EQ(graph.curves().size(), 2u);
    EXPECT_TRUE(graph.curves()[1].effective() == graphOf(value).curves()[1].effective());
}

TEST(CurveKinds, OlderBodiesLoad)
{
    CurveFixture fx;
    const boost::uuids::uuid inputId{{7}};
    const boost::uuids::uuid curvesId{{8}};
    // The component count stands in a group of its own ahead of the body. The kind has to know it
    // before it can read the rest, so both old layouts begin with it.
    const auto countGroup = [](Sl::Saver& s) {
        Sl::SaverGroup group(s, 0);
        s.writeUInt8(nullptr, 1);
    };
    // Revision 1: plain curves, no curves flag, no shift.
    const Bytes revision1 = bytesOf([&](Sl::Saver& s) {
        countGroup(s);
        Sl::SaverGroup body(s, 1);
        s.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, s, inputId);
        Sl::saveUuid(nullptr, s, curvesId);
        Sl::SaverGroup list(s, 0);
        s.writeUInt32(nullptr, 1);
        savePlot(nullptr, s, flat(2.0f));
    });
    // Revision 2 of a kind without input id: reflected curves, still no curves flag and no shift.
    const Bytes revision2 = bytesOf([&](Sl::Saver& s) {
        countGroup(s);
        Sl::SaverGroup body(s, 2);
        s.writeBool(nullptr, false);
        Sl::saveUuid(nullptr, s, curvesId);
        Sl::SaverGroup list(s, 0);
        s.writeUInt32(nullptr, 1);
        Plm::Eg::saveRefl(s, nullptr, Refl<Plot>(flat(3.0f)));
    });
    // The constructors that load take the factory's default data next to the bytes, as the old
    // bodies do not hold everything a value needs.
    const ValueData data = fx.factory->data();
    std::unique_ptr<Value::GraphBase> time;
    readAll(revision1,
            [&](Sl::Loader& l) { time = std::make_unique<Value::OverEmitterTime>(fx.guide(), 10, data, l); });
    EXPECT_TRUE(time->isValid());
    // Neither revision stores whether the curves are valid, and loading assumes that they are. In
    // revision 2 the flag for the whole kind is false, which shows that the two are kept apart.
    EXPECT_TRUE(time->curvesValid());
    EXPECT_EQ(time->curvesBlockId(), curvesId);
    EXPECT_EQ(dynamic_cast<Value::OverEmitterTime&>(*time).timeBlockId(), inputId);
    ASSERT_EQ(time->curves().size(), 1u);
    EXPECT_FALSE(time->curves()[0].hasOverride());
    EXPECT_TRUE(time->curves()[0].sourceValue() == flat(2.0f));
    EXPECT_EQ(time->shiftValue(), nullptr);

    std::unique_ptr<Value::GraphBase> particleTime;
    readAll(revision2,
            [&](Sl::Loader& l) { particleTime = std::make_unique<Value::OverParticleTime>(fx.guide(), 10, data, l); });
    EXPECT_FALSE(particleTime->isValid());
    EXPECT_TRUE(particleTime->curvesValid());
    EXPECT_EQ(particleTime->curvesBlockId(), curvesId) << "no input id between the flag and the curves block";
    EXPECT_TRUE(particleTime->curves()[0].sourceValue() == flat(3.0f));
}

TEST(CurveKinds, ResetCurveOverridesClearsGuideAndTrackOverrides)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverSystemTime, 2);
    fx.reread();
    Value::GraphBase& graph = graphOf(value);
    ASSERT_TRUE(graph.curvesGroup().hasOverride()) << "a new curves block holds the curves as track overrides";
    // Clears the overrides in the guide and on both tracks of the block. If the tracks kept
    // theirs, the next read would set the guide's overrides again.
    graph.resetCurveOverrides();
    EXPECT_FALSE(graph.curvesGroup().hasOverride());
    const auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    EXPECT_FALSE(curves->trackProp(0).hasOverride());
    EXPECT_FALSE(curves->trackProp(1).hasOverride());
}

// Takes out the first entry until none is left, since the indexes move down with each removal. The
// lock holds back the guide's update until all are gone; on return the values are checked against
// a guide without any end of life.
void removeTerminators(EmitterGuide& guide)
{
    const EmitterGuide::UpdateLock lock = guide.lockUpdates();
    while (guide.termination()->size() > 0) {
        guide.termination()->removeAt(0);
    }
}

TEST(CurveKinds, OverParticleLifeNeedsExactlyOneMaxLifeTerminator)
{
    CurveFixture fx;
    // A new guide has one terminator, of the maximum-life type, and so has a life ratio to read.
    // The later steps take this condition away, once by adding a second one and once by removing
    // all.
    ASSERT_TRUE(fx.guide().lifeTimeBlock());
    Value& value = fx.add(ValueKind::OverParticleLife);
    fx.reread();
    EXPECT_TRUE(value.isValid());
    EXPECT_TRUE(fx.linked(fx.guide().lifeTimeBlock(), graphOf(value).curvesBlockId(), BlockFuncCurves::InputKey));

    // A second max-life terminator: no single life ratio, the value cannot read its input. The
    // event of the change moves it to the first kind it may take.
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        fx.guide().termination()->addTerminator(TerminationBase::MaxLifeType);
    }
    EXPECT_FALSE(fx.guide().lifeTimeBlock());
    EXPECT_EQ(value.kind(), ValueKind::Fixed);

    const auto kinds = [](const Value& v) { return v.allowedKinds(); };
    CurveFixture none;
    Value& other = none.add(ValueKind::OverParticleLife);
    removeTerminators(none.guide());
    // With no terminator at all the value falls back just as it does with two. It goes to the
    // first kind in its own list, so the check does not depend on how that list is ordered.
    EXPECT_EQ(other.kind(), kinds(other).front());
}

TEST(CurveKinds, OverParticleSpeedMeasuresThePositionChangesVelocity)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverParticleSpeed, 2);
    ASSERT_EQ(value.kind(), ValueKind::OverParticleSpeed);
    const auto& speed = dynamic_cast<const Value::OverParticleSpeed&>(graphOf(value));
    // The speed has to be computed from the velocity, so this kind puts an expression block
    // between the position change and the curves. Its input is a vec3 although the value has two
    // components: the type follows the velocity and not the value.
    const auto* length = fx.block<BlockFuncExpression>(speed.speedBlockId());
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->expression(), "length(a)");
    EXPECT_EQ(length->numInputs(), 1u);
    EXPECT_EQ(length->inputType(0), EnumConnectorType::Vec3);
    const auto velocity = fx.guide().positionChangeConst()->velocityConnector();
    ASSERT_TRUE(velocity);
    // The chain runs from the velocity into input 1 of the expression, and from its output 0 into
    // the curves block.
    EXPECT_TRUE(fx.linked(velocity, speed.speedBlockId(), 1));
    EXPECT_TRUE(fx.linked(length->findConnectorRef(0), speed.curvesBlockId(), BlockFuncCurves::InputKey));
    fx.reread();
    EXPECT_TRUE(value.isValid());

    // The input's type changed by hand: not valid.
    fx.block<BlockFuncExpression>(speed.speedBlockId())->setInputType(0, EnumConnectorType::Vec2);
    EXPECT_FALSE(value.isValid());
}

TEST(ValueFallback, AValueWhoseDefaultKindIsNotAllowedFallsBackToAnAllowedKind)
{
    CurveFixture fx;
    fx.factory = ValueFactory::make(fx.guide(), 10, ValueKind::OverParticleLife, glm::vec3(2.0f),
                                    {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}}, {flat(1.0f), flat(2.0f), flat(3.0f)},
                                    straightPath());
    // Both values are made with a kind that the guide will soon stop offering. One is moved to
    // another kind first and the other is bound to a custom value, so that neither is moved away
    // when the terminators go.
    Value& reset = fx.add(ValueKind::OverParticleLife);
    Value& bound = fx.add(ValueKind::OverParticleLife);
    ASSERT_EQ(reset.defaultKind(), ValueKind::OverParticleLife);
    ASSERT_TRUE(reset.setKind(ValueKind::OverEmitterTime));
    const boost::uuids::uuid customId{{4, 2}};
    // No entry of the guide's list has this id. Binding takes it as given, and the test sends the
    // removal event itself further down.
    ASSERT_TRUE(bound.bindToCustomValueCurve(customId));
    ASSERT_EQ(bound.kind(), ValueKind::OverCustomValue);
    removeTerminators(fx.guide());
    ASSERT_FALSE(reset.isKindAllowed(ValueKind::OverParticleLife));

    // Resetting goes to the first allowed kind when the default is not allowed.
    EXPECT_TRUE(reset.resetKind());
    // The default kind needs the life ratio, which went with the terminators. Going there would
    // give a value that cannot read its input, so the first allowed kind is taken.
    EXPECT_EQ(reset.kind(), ValueKind::Fixed);

    // A value bound to a removed custom value does not stay bound to nothing.
    fx.guide().sendEvent(EventCustomValueRemoved(customId));
    // The event moves the value off the removed id, and the same rule applies as for the reset:
    // its default is not allowed, so it ends as fixed and is valid after the next read.
    EXPECT_EQ(bound.kind(), ValueKind::Fixed);
    fx.reread();
    EXPECT_TRUE(bound.isValid());
}

TEST(CurveKinds, OverCustomValueReadsTheCustomValuesOutput)
{
    CurveFixture fx;
    CustomValueList& list = *fx.guide().customValues();
    const auto index = list.add();
    ASSERT_TRUE(index);
    // The id is kept and not a reference to the entry, because the entry is removed later in the
    // test while the value goes on.
    const boost::uuids::uuid customId = list.at(*index).id();
    Value& value = fx.add(ValueKind::OverEmitterTime);
    ASSERT_TRUE(value.bindToCustomValueCurve(customId));
    ASSERT_EQ(value.kind(), ValueKind::OverCustomValue);
    const auto& graph = dynamic_cast<const Value::OverCustomValue&>(graphOf(value));
    EXPECT_EQ(graph.customValueId(), customId);
    fx.reread();
    EXPECT_TRUE(value.isValid());
    // The value gets no input block of its own. Its curves read the output of the custom value
    // directly, so removing the custom value cuts off its input.
    EXPECT_TRUE(fx.linked(list.at(*index).outputConnector(), graph.curvesBlockId(), BlockFuncCurves::InputKey));

    // Removing the custom value sends the value back to its default kind.
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        list.removeAt(*index);
    }
    EXPECT_EQ(value.kind(), value.defaultKind());
    fx.reread();
    EXPECT_TRUE(value.isValid());
}

} // namespace CurveKindTests

// ---- Emitter properties ----

namespace EmitterPropertyTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

constexpr int Level = 7;

TEST(GuideEmitterProperty, ANewPropertyIsAGlobalParameterOfItsType)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 3, {1.0f, 2.0f, 3.0f});
    auto* block = setup.blockOf<BlockGlobParamTyped<glm::vec3>>(property.blockId());
    ASSERT_TRUE(block);
    // The name and the value are set as overrides on a global parameter block, whose type vec3
    // follows from the three components.
    EXPECT_EQ(block->nameProp().overrideValue(), std::string("NewProperty"));
    EXPECT_TRUE(block->valueProp().overrideValue() == glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(property.outputConnector() == block->findConnectorRef(BlockGlobParam::OutputKey));
    EXPECT_EQ(property.name(), "NewProperty");

    EXPECT_TRUE(property.setComponent(2, 5.0f));
    // Setting a component goes through to the block at once; no write to the emitter is needed.
    // Setting the same number again reports that nothing changed.
    EXPECT_EQ(block->defaultValue(), glm::vec3(1.0f, 2.0f, 5.0f));
    EXPECT_FALSE(property.setComponent(2, 5.0f));
    // An index the value does not have names x.
    EXPECT_TRUE(property.setComponent(7, 4.0f));
    // Unlike the fixed kind, which refuses such an index, this kind changes x: 1 becomes 4, while
    // z keeps its 5.
    EXPECT_EQ(property.component(0), 4.0f);

    property.readFromEmitter();
    EXPECT_TRUE(property.isValid());
    EXPECT_EQ(property.component(2), 5.0f);
}

TEST(GuideEmitterProperty, ASingleComponentPropertyHasOneValueWhateverTheIndex)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 1, {1.0f});
    // With one component there is just one place to write to, so index 1 changes the same number
    // that index 0 and index 2 read.
    EXPECT_TRUE(property.setComponent(1, 6.0f));
    EXPECT_EQ(property.component(0), 6.0f);
    EXPECT_EQ(property.component(2), 6.0f);
    EXPECT_EQ(setup.blockOf<BlockGlobParamTyped<float>>(property.blockId())->defaultValue(), 6.0f);
}

TEST(GuideEmitterProperty, NamingAndResettingFollowTheBlock)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 2, {1.0f, 2.0f});
    auto* block = setup.blockOf<BlockGlobParamTyped<glm::vec2>>(property.blockId());
    const boost::uuids::uuid revision = block->revision();
    // The name is already the default one. The call reports no change, and the block keeps its
    // revision, so nothing that watches revisions is woken.
    EXPECT_FALSE(property.setName("NewProperty"));
    EXPECT_EQ(block->revision(), revision);

    EXPECT_TRUE(property.setName("wind"));
    EXPECT_EQ(block->name(), "wind");
    property.resetName();
    EXPECT_FALSE(property.nameRefl().hasOverride());
    EXPECT_FALSE(block->nameProp().hasOverride());

    property.setComponent(0, 9.0f);
    // As with the name, the override goes from the guide's value and from the block together.
    property.resetValue();
    EXPECT_FALSE(property.valueRefl()->hasOverride());
    EXPECT_FALSE(block->valueProp().hasOverride());
}

TEST(GuideEmitterProperty, ReshapingRebuildsTheBlockAndRepeatsTheLastComponent)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 3, {1.0f, 2.0f, 3.0f});
    property.setName("wind");
    const boost::uuids::uuid first = property.blockId();

    // Shrinking drops z, and growing again does not bring it back: (1, 2, 3) becomes (1, 2) and
    // then (1, 2, 2), where the last component is repeated. The name is carried from block to
    // block.
    property.setDimensions(2);
    auto* vec2 = setup.blockOf<BlockGlobParamTyped<glm::vec2>>(property.blockId());
    ASSERT_TRUE(vec2);
    EXPECT_NE(property.blockId(), first);
    EXPECT_FALSE(setup.emitter.findBlock(first));
    EXPECT_EQ(vec2->defaultValue(), glm::vec2(1.0f, 2.0f));

    property.setDimensions(3);
    auto* vec3 = setup.blockOf<BlockGlobParamTyped<glm::vec3>>(property.blockId());
    ASSERT_TRUE(vec3);
    EXPECT_EQ(vec3->defaultValue(), glm::vec3(1.0f, 2.0f, 2.0f));
    EXPECT_EQ(vec3->name(), "wind");
    // The block of the step in between must not be left behind in the emitter.
    EXPECT_EQ(setup.countOf("glob_param_vec2"), 0u);
}

TEST(GuideEmitterProperty, AGlobalParameterOfAnotherTypeIsAcceptedAsItIs)
{
    GuideEmitter setup{SyncTag{}};
    auto other = BlockGlobParamTyped<glm::vec2>::create();
    other->setName(std::string("other"));
    // The id has to be taken before the block is moved into the emitter, as the pointer is empty
    // afterwards.
    const boost::uuids::uuid otherId = other->id();
    setup.emitter.addBlock(std::move(other));

    // A vec2 block where a float one was expected reads back valid and changes nothing.
    Value::EmitterProperty moved(*setup.guide, Level, 1, {4.0f});
    moved.setName("speed");
    const SlTest::Bytes redirected = SlTest::bytesOf([&](Sl::Saver& s) { moved.save(s); });
    SlTest::Bytes patched = redirected;
    // The saved body is turned into one that points to the other block: the bytes of the
    // property's own block id are found and overwritten. Both ids have the same length, so all
    // group sizes in the body stay right.
    const auto at = std::search(patched.begin(), patched.end(), moved.blockId().begin(), moved.blockId().end());
    ASSERT_NE(at, patched.end());
    std::copy(otherId.begin(), otherId.end(), at);
    std::unique_ptr<Value::EmitterProperty> pointed;
    SlTest::readAll(patched,
                    [&](Sl::Loader& l) { pointed = std::make_unique<Value::EmitterProperty>(*setup.guide, Level, l); });
    ASSERT_EQ(pointed->blockId(), otherId);
    pointed->readFromEmitter();
    EXPECT_TRUE(pointed->isValid());
    // Reading accepts the vec2 block but takes nothing from it. The number 4 and the name speed
    // are those that were loaded, not the other block's.
    EXPECT_EQ(pointed->component(0), 4.0f);
    EXPECT_EQ(pointed->name(), "speed");
}

TEST(GuideEmitterProperty, TheBodyRoundTrips)
{
    GuideEmitter setup{SyncTag{}};
    for (uint8_t n : {1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(n));
        Value::EmitterProperty property(*setup.guide, Level, n, {1.0f, 2.0f, 3.0f});
        // Index 1 is y for two and three components. For one component it changes the only number,
        // so in each round the saved value differs from the one given to the constructor.
        property.setComponent(1, 7.0f);
        property.setName("p");
        const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { property.save(s); });
        std::unique_ptr<Value::EmitterProperty> loaded;
        SlTest::readAll(
            bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Value::EmitterProperty>(*setup.guide, Level, l); });
        EXPECT_EQ(loaded->dimensions(), n);
        EXPECT_EQ(loaded->blockId(), property.blockId());
        EXPECT_EQ(loaded->name(), "p");
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_EQ(loaded->component(i), property.component(i));
        }
        // Saving the loaded property must give the same bytes again, which also covers parts of
        // the body that no accessor above looks at.
        EXPECT_EQ(SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); }), bytes);
    }
}

// Gives each test a guide with one custom value. The list belongs to the guide, and the pointer
// here only borrows it, so setup has to live as long as it is used.
struct CustomValueKindFixture : testing::Test {
    CustomValueKindFixture()
    {
        list = setup.guide->customValues();
        list->add();
    }
    Eg::CustomValue& custom() { return list->at(0); }

    GuideEmitter setup;
    CustomValueList* list = nullptr;
};

TEST_F(CustomValueKindFixture, TheKindNamesTheCustomValuesOutputWhileItExists)
{
    Value::CustomValue kind(*setup.guide, Level, 1, custom().id());
    kind.readFromEmitter();
    EXPECT_TRUE(kind.isValid());
    EXPECT_TRUE(kind.outputConnector() == custom().outputConnector());
    EXPECT_TRUE(kind.supportsDimensions(1));
    // The kind can take only the count of the custom value it names, here 1, because it passes on
    // that output as it is.
    EXPECT_FALSE(kind.supportsDimensions(2));

    // The kind holds an id and no pointer, so the removal leaves it intact but with nothing to
    // find. After the read it has no output and supports no count at all.
    list->removeAt(0);
    kind.readFromEmitter();
    EXPECT_FALSE(kind.isValid());
    EXPECT_FALSE(kind.outputConnector());
    EXPECT_FALSE(kind.supportsDimensions(1));
}

TEST_F(CustomValueKindFixture, ACopyTakesValidityAndIdButKeepsItsCount)
{
    Value::CustomValue source(*setup.guide, Level, 1, custom().id());
    auto copy = source.createEmpty(*setup.guide, boost::none);
    // The copy is valid without a read of its own, since the sync brings the source's validity
    // along with the id.
    copy->syncReflection(source);
    auto& typed = dynamic_cast<Value::CustomValue&>(*copy);
    EXPECT_EQ(typed.customValueId(), custom().id());
    EXPECT_TRUE(typed.isValid());
    EXPECT_EQ(typed.dimensions(), 1u);
    EXPECT_TRUE(typed.outputConnector() == source.outputConnector());

    Value::CustomValue twoComponents(*setup.guide, Level, 2, boost::uuids::uuid{});
    twoComponents.syncReflection(source);
    // The sync leaves the component count alone, although the custom value behind the new id has
    // one component. The count belongs to the value that holds the kind.
    EXPECT_EQ(twoComponents.dimensions(), 2u);
    EXPECT_EQ(twoComponents.customValueId(), custom().id());
}

TEST_F(CustomValueKindFixture, TheStoredKindIsNotValidUntilRead)
{
    Value::CustomValue kind(*setup.guide, Level, 1, custom().id());
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { kind.save(s); });
    std::unique_ptr<Value::CustomValue> loaded;
    SlTest::readAll(bytes,
                    [&](Sl::Loader& l) { loaded = std::make_unique<Value::CustomValue>(*setup.guide, Level, l); });
    EXPECT_EQ(loaded->customValueId(), custom().id());
    // Unlike a sync, loading does not make the kind valid: the custom value it names may be gone
    // by then. A read has to look it up in the list first.
    EXPECT_FALSE(loaded->isValid());
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->isValid());
}

} // namespace EmitterPropertyTests

// ---- Custom values ----

namespace CustomValueTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

// Offers the guide's list of custom values together with values that can be bound to them: two
// that the guide walks, and loose ones of any level made by valueOf.
struct CustomValuesFixture : testing::Test {
    CustomValueList& list() { return *setup.guide->customValues(); }
    // Adds an entry and returns it by reference. Tests go on using such a reference after adding
    // further entries, but it must not be used once the entry is removed.
    Eg::CustomValue& added()
    {
        const auto index = list().add();
        EXPECT_TRUE(index);
        return list().at(*index);
    }
    // The generation's rate and the termination's maximum life: two values the guide walks.
    Value& rate() { return setup.guide->generation()->current()->value().valueAt(0); }
    Value& maxLife()
    {
        return dynamic_cast<TerminationMaxLife&>(setup.guide->termination()->at(0)).maxLife().valueAt(0);
    }
    // A one-component value of the level, belonging to the custom value id when given.
    std::unique_ptr<Value> valueOf(int level, const boost::optional<boost::uuids::uuid>& owner = boost::none)
    {
        Plot curve;
        curve.addKey(PlotKeySmooth(0.0f, 0.0f));
        const std::pair<float, float> range(0.0f, 1.0f);
        // The factories are collected in the fixture and so stay alive longer than the values,
        // which the tests hold as locals. The owner id has to be set before the value is created.
        factories.push_back(ValueFactory::make(*setup.guide, level, ValueKind::Fixed, glm::vec3(0.0f),
                                               {range, range, range}, {curve, curve, curve}, Path<glm::vec2>()));
        if (owner) {
            factories.back()->setCustomValueId(*owner);
        }
        return factories.back()->create(1, ValueKind::Fixed, false);
    }

    GuideEmitter setup;
    std::vector<std::unique_ptr<ValueFactory>> factories;
};

TEST_F(CustomValuesFixture, ANewCustomValueIsARandomValueKeptInANamedParameter)
{
    Eg::CustomValue& custom = added();
    EXPECT_EQ(custom.name(), "CustomValue");
    EXPECT_EQ(custom.dimensions(), 1u);
    EXPECT_TRUE(custom.isValid());
    // A custom value keeps its content in a value of several elements, which starts with one. That
    // element is random and exposed, so its user parameter is the block that carries the name and
    // gives the output.
    ASSERT_EQ(custom.value().size(), 1u);
    const Value& value = custom.value().valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Random);
    EXPECT_EQ(value.customValueId(), custom.id());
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
    const size_t blocks = setup.emitter.allBlocks().size();
    // The list stores its length in one byte, so 255 is the largest count it can save. A further
    // add gives an empty result and leaves no blocks in the emitter.
    EXPECT_FALSE(list().add());
    EXPECT_EQ(list().size(), 255u);
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);

    list().setCollapsed(false);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { list().save(s); });
    std::unique_ptr<CustomValueList> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<CustomValueList>(*setup.guide, l); });
    ASSERT_EQ(loaded->size(), 255u);
    EXPECT_FALSE(loaded->collapsed());
    // Compares every fiftieth entry, 0 to 250, as a sample; the last one is looked at separately
    // below.
    for (size_t i = 0; i < 255; i += 50) {
        EXPECT_EQ(loaded->at(i).id(), list().at(i).id());
        EXPECT_EQ(loaded->at(i).name(), list().at(i).name());
    }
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
    // The id is noted now because the reference to the first custom value is no longer usable
    // after the removal.
    const boost::uuids::uuid firstParam = *first.value().valueAt(0).userParamId();

    list().removeAt(0);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(list().at(0).id(), secondId);
    // The later entries move up, so the third one goes from index 2 to 1. Bindings use ids for
    // this reason: the maximum life still finds its custom value although that is now at index 0.
    EXPECT_EQ(list().at(1).id(), thirdId);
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
    // The check of bound values runs only in an update that follows a change of structure. The
    // mark asks for it, and releasing the lock on the next line runs it. This first round shows
    // that a binding with matching counts is left alone.
    setup.guide->markStructureChanged();
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(rate().kind(), ValueKind::CustomValue);

    // The rate has one component and its custom value now gives two, so the binding cannot hold.
    // The next check sends the rate back to its default kind.
    custom.setDimensions(2);
    setup.guide->markStructureChanged();
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(rate().kind(), rate().defaultKind());
}

TEST_F(CustomValuesFixture, RenamingAcceptsAnyNameAndRenamesTheParameterBlocks)
{
    Eg::CustomValue& first = added();
    Eg::CustomValue& second = added();
    second.rename("speed");
    first.rename("speed");
    EXPECT_EQ(first.name(), "speed");
    EXPECT_EQ(second.name(), "speed");
    // Names need not be unique, because entries are told apart by their ids.
    EXPECT_NE(first.id(), second.id());
    auto* param = setup.blockOf<BlockParamUser>(*first.value().valueAt(0).userParamId());
    EXPECT_EQ(param->name(), "speed");

    // Values made later are named after the new name.
    first.value().addElement(1);
    // The added element does not start with a user parameter. Making it random exposes it, and the
    // parameter created then must take the current name and not the one from when the custom value
    // was made.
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
    // The plain update before left the foreign name in place. Only with this mark does the check
    // compare the parameter's name with that of the custom value and set it back.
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

    // With two components the custom value fails both tests: a curve needs a single number as its
    // argument, and the value asking has one component, so the counts differ as well.
    custom.setDimensions(2);
    EXPECT_EQ(custom.value().dimensionsAt(0), 2u);
    EXPECT_FALSE(custom.isUsable(*value));
    EXPECT_FALSE(custom.isUsableSameDimensions(*value));
    custom.setDimensions(1);
    EXPECT_TRUE(custom.isUsable(*value));

    // Removing the user parameter takes away the output of the custom value. It becomes invalid,
    // and an invalid one is not offered to others, whatever its count.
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
    // The entry at index 0 comes before the one at index 1, but not the other way round. No entry
    // comes before itself, which rules out a custom value that feeds on its own output.
    EXPECT_TRUE(first.precedes(*ofSecond));
    EXPECT_FALSE(second.precedes(*ofFirst));
    EXPECT_FALSE(first.precedes(*ofFirst));
    EXPECT_FALSE(second.precedes(*ofSecond));

    // A value of no custom value: by level.
    EXPECT_TRUE(first.precedes(*valueOf(3)));
    // The custom values are evaluated at level 2 and the comparison is strict: level 3 is later
    // and may use them, level 2 itself and level 1 may not.
    EXPECT_FALSE(first.precedes(*valueOf(2)));
    EXPECT_FALSE(first.precedes(*valueOf(1)));
}

TEST_F(CustomValuesFixture, AValueWhoseCustomValueIsGoneCanUseNone)
{
    Eg::CustomValue& custom = added();
    // The value claims to belong to a custom value whose id is in no list, so it has no place in
    // the order. All questions are then answered with false.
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

    // The target list is empty, so the sync creates both entries, and it gives them the ids of the
    // source. Later syncs depend on these ids to find their match.
    list().syncReflection(source);
    ASSERT_EQ(list().size(), 2u);
    const Eg::CustomValue* a = &list().at(0);
    const Eg::CustomValue* b = &list().at(1);
    EXPECT_EQ(b->name(), "second");
    EXPECT_EQ(b->id(), source.at(1).id());
    EXPECT_FALSE(list().collapsed());

    // The same entries stored in the other order.
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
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
    // Comparing addresses shows that the entries were moved to their new places and not made
    // again, so a pointer to an entry stays good through a change of order.
    EXPECT_EQ(&list().at(0), b);
    EXPECT_EQ(&list().at(1), a);

    // An entry the source no longer has goes.
    reversed->removeAt(0);
    // The reversed list held the second entry first, so removing index 0 leaves the first one. The
    // target drops its own second entry and keeps the same object for the other.
    list().syncReflection(*reversed);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(&list().at(0), a);
}

} // namespace CustomValueTests

// ---- Values of several elements ----

namespace MultiValueTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

// A parameter that drives the "position" (vec3) of a new positioner block of the emitter: random
// by default, so that every element builds blocks with an output.
std::unique_ptr<ValueFactory> positionFactory(GuideEmitter& setup, boost::uuids::uuid& consumerId)
{
    auto block = BlockPositioner::create();
    // Reads the id before the block is moved into the emitter and hands it back through the
    // parameter.
    consumerId = block->id();
    setup.emitter.addBlock(std::move(block));
    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, 0.0f));
    curve.addKey(PlotKeySmooth(1.0f, 1.0f));
    const std::pair<float, float> range(0.0f, 1.0f);
    auto factory = ValueFactory::make(*setup.guide, 7, ValueKind::Random, glm::vec3(1.0f), {range, range, range},
                                      {curve, curve, curve}, Path<glm::vec2>());
    // The binding keeps the address of the caller's id and a reference to setup, not copies, so
    // both have to outlive the factory and the values it makes. The block is looked up at each
    // call, and when it is gone the callback gives a null changer.
    const boost::uuids::uuid* id = &consumerId;
    factory->setBinding([id] { return *id; }, BlockPositioner::PositionKey,
                        [&setup, id]() -> std::unique_ptr<PropChangerBase> {
                            auto* p = setup.blockOf<BlockPositioner>(*id);
                            return p ? makePropChanger(p->positionProp(), *p, &BlockPositioner::setPosition)
                                     : nullptr;
                        });
    return factory;
}

// The order of the members matters. setup and consumerId have to be initialised before
// positionFactory fills the id, and they are destroyed after the factory whose binding refers to
// them.
struct MultiValueFixture : testing::Test {
    MultiValueFixture()
        : factory(positionFactory(setup, consumerId))
    {
    }

    BlockFuncExpression* expressionBlock(const MultiValue& mv)
    {
        // Gives null both when the value is not in expression mode and when its block is no longer
        // in the emitter.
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
    // A single element needs nothing in between, so its own output is the output of the whole
    // value.
    EXPECT_TRUE(mv.outputConnector() == mv.valueAt(0).outputConnector());

    // The read after this checks the links that the write makes, so the order of the two calls
    // cannot be swapped.
    mv.writeToEmitter();
    mv.readFromEmitter();
    EXPECT_TRUE(mv.isValid());
    EXPECT_TRUE(setup.linked(*mv.outputConnector(), consumer(), BlockPositioner::PositionKey));
}

TEST_F(MultiValueFixture, ASecondElementCombinesTheElementsInAnExpressionBlock)
{
    MultiValue mv(*setup.guide, *factory, 3);
    // The second element turns expression mode on. The argument is the element's own count: it is
    // a float next to a vec3, and the types of the expression's inputs follow each element.
    mv.addElement(1);

    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv.nameAt(1), "b");
    ASSERT_TRUE(mv.isExpressionEnabled());
    EXPECT_EQ(mv.expression(), "a * b");
    EXPECT_EQ(mv.expressionRefl()->sourceValue(), "");
    // The starting text is an override over an empty source, which makes it an ordinary edit that
    // can be discarded later.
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
    for (size_t i = 0; i < 2; ++i) {
        // Key 0 is the output of the expression, so element i feeds key i + 1: a goes to 1 and b
        // to 2.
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
    // Takes out b. The element c keeps its letter, since the text of the expression refers to
    // elements by name and renaming would change its meaning.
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

    mv.addElement(1);
    // The new element takes the free letter b and not d, but stands at the end, so the order of
    // the elements is now a, c, b.
    EXPECT_EQ(mv.nameAt(2), "b");
}

TEST_F(MultiValueFixture, AFullValueTakesNoFurtherElementAndLeavesNoStrayBlocks)
{
    MultiValue mv(*setup.guide, *factory, 1);
    // Fills the value up to its limit. The letters are handed out in order, so the element at
    // index 25 is named z.
    while (mv.size() < MultiValue::MaxElements) {
        mv.addElement(1);
    }
    EXPECT_EQ(mv.nameAt(25), "z");
    const size_t blocks = setup.emitter.allBlocks().size();

    mv.addElement(1);
    // The value handed over has built its blocks already when it is refused. They have to be
    // removed with it, or the number of blocks in the emitter would grow.
    mv.appendElement(factory->create(1, ValueKind::Random, false));
    EXPECT_EQ(mv.size(), MultiValue::MaxElements);
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);
}

TEST_F(MultiValueFixture, ChangesThatChangeNothingReportFalse)
{
    MultiValue mv(*setup.guide, *factory, 1);
    mv.addElement(2);
    const uint32_t revisionBlocks = setup.emitter.allBlocks().size();
    // Element 1 has two components already. A rebuild would give it new blocks for nothing, so the
    // call returns false and leaves the emitter as it is.
    EXPECT_FALSE(mv.setElementDimensions(1, 2));
    EXPECT_EQ(setup.emitter.allBlocks().size(), revisionBlocks);

    EXPECT_FALSE(mv.setExpression(mv.expression()));
    EXPECT_TRUE(mv.setExpression("a + b.x"));
    EXPECT_EQ(mv.expressionRefl()->overrideValue(), std::string("a + b.x"));
    EXPECT_EQ(expressionBlock(mv)->expression(), "a + b.x");

    // Discards the user's text in the value and on the block alike, so a later read does not bring
    // it back.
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
    // Input 1 was a float and has to become a vec3 along with its element, or the link between the
    // two would join different types.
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
    // The custom value gets the count 3, so the element bound to it can be nothing but a vec3.
    // This sets up the conflict with the reshape to 2 below.
    custom.setDimensions(3);

    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(3);
    ASSERT_TRUE(mv.valueAt(1).bindToCustomValue(custom.id()));
    ASSERT_FALSE(mv.valueAt(1).supportsDimensions(2));

    mv.setDimensions(2);
    // Its default kind is the kind it was made with: an added element starts fixed.
    const Value& reset = mv.valueAt(1);
    EXPECT_EQ(reset.kind(), ValueKind::Fixed);
    EXPECT_EQ(reset.kind(), reset.defaultKind());
    EXPECT_EQ(reset.dimensions(), 2u);
    EXPECT_EQ(mv.dimensionsAt(1), 2u);
    auto* block = setup.blockOf<BlockFuncExpression>(*mv.expressionBlockId());
    EXPECT_EQ(block->inputType(1), EnumConnectorType::Vec2);
    // The element that went back to its default kind has a new output, which this write links to
    // the input of element 1 at key 2.
    mv.writeToEmitter();
    EXPECT_TRUE(setup.linked(*reset.outputConnector(), *block, 2));
}

TEST_F(MultiValueFixture, LeavingExpressionModeRemovesTheBlockAndFeedsThePropertyFromTheFirstElement)
{
    MultiValue mv(*setup.guide, *factory, 3);
    mv.addElement(1);
    // Leaves only b, which has one component, while the whole value has three.
    mv.removeAt(0);
    const boost::uuids::uuid blockId = *mv.expressionBlockId();
    // The remaining element takes over the role of the single value: it is renamed to a, reshaped
    // from one to three components and linked to the bound property directly.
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
    // Removes the later element first, so that the index of the other does not move.
    mv.removeAt(1);
    mv.removeAt(0);
    ASSERT_EQ(mv.size(), 0u);

    // Leaving expression mode, reshaping and asking for the output need no element.
    mv.setExpressionEnabled(false);
    EXPECT_FALSE(mv.outputConnector());
    mv.setDimensions(3);
    // Without elements the value still keeps its own count, and it counts as valid because there
    // is nothing that could be broken. Each step here has to manage without a first element.
    EXPECT_EQ(mv.dimensions(), 3u);
    mv.readFromEmitter();
    EXPECT_TRUE(mv.isValid());
    mv.writeToEmitter();
    mv.removeBlocks();

    // A new element starts a single value again.
    mv.addElement(3);
    // The letters begin at a again, and one element alone does not bring expression mode back.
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

    setup.emitter.removeBlock(*mv.expressionBlockId());
    mv.readFromEmitter();
    EXPECT_FALSE(mv.isValid());
    const uint32_t links = setup.emitter.numLinks();
    // The elements are intact, but the block they feed is gone. Writing an invalid value is
    // skipped altogether, so the number of links stays the same.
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
    // The inputs of the block must be named like the elements. With q in place of b the text and
    // the elements no longer fit together, and the read reports it.
    expressionBlock(mv)->setInputName(1, std::string("q"));
    mv.readFromEmitter();
    EXPECT_FALSE(mv.isValid());
}

TEST_F(MultiValueFixture, TheBodyRoundTripsAndASingleValueEndsWithoutExpression)
{
    MultiValue mv(*setup.guide, *factory, 2);
    const SlTest::Bytes single = SlTest::bytesOf([&](Sl::Saver& s) { mv.save(s); });
    ASSERT_FALSE(single.empty());
    // The body ends with a flag for the expression. A single value has none, so the last byte is 0
    // and nothing follows it.
    EXPECT_EQ(single.back(), 0u);

    mv.addElement(1);
    mv.setExpression("a.x * b");
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { mv.save(s); });
    std::unique_ptr<MultiValue> read;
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
    // Neither value was written to the emitter, so the test asks only that both come to the same
    // result on reading and not that they are valid.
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
    // Gives the target's first element, b, the id of the source's second one, so that exactly one
    // pair matches. The other element of the target has an id unknown to the source.
    target.setIdAt(0, source.at(1).id);
    const Value* kept = &target.valueAt(0);
    const boost::uuids::uuid dropped = target.at(1).id;

    target.syncReflection(source);

    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target.at(0).id, source.at(0).id);
    EXPECT_EQ(target.at(1).id, source.at(1).id);
    // The matched element is the same object as before, moved from index 0 to 1. A new element was
    // made in front of it for the source's first id, and the one without match was dropped.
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
        // The body is complete and plausible: a flag, zero elements and no expression. Only its
        // version 1 is higher than the loader knows, so it is the version that has to cause the
        // refusal.
        Sl::SaverGroup body(saver, 1);
        saver.writeBool(nullptr, true);
        saver.writeUInt8(nullptr, 0);
        saver.writeBool(nullptr, false);
    });
    // Uses a loader directly, so that the expected exception comes from the constructor of the
    // value and from no helper around it.
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_THROW(MultiValue(*setup.guide, *factory, loader), Sl::OldLoaderVersionException);
}

} // namespace MultiValueTests

// ---- Area values ----

namespace AreaValueTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

constexpr int StartLevel = 4;

// Makes a square mask with the same value in every pixel; square(4, 255) needs 4 * 4 = 16 pixels.
// Masks with different sides or values compare as different, which the tests use to tell them
// apart.
Plm::Area square(int32_t side, uint8_t value)
{
    const std::vector<uint8_t> pixels(static_cast<size_t>(side * side), value);
    return Plm::Area(0, 0, static_cast<uint32_t>(side), static_cast<uint32_t>(side), pixels.data());
}

// The guide comes from the base class and so exists before the shape is created from it. The
// shape's block is looked up by id at each use.
struct AreaValueTest : PositionGuide {
    std::unique_ptr<Eg::Area> shape = Eg::Area::create(*guide, StartLevel);

    BlockFuncArea* areaBlock() const { return block<BlockFuncArea>(shape->areaBlockId()); }
};

TEST_F(AreaValueTest, ANewAreaMirrorsTheMaskOfItsBlock)
{
    const uint32_t blocks = numBlocks();
    const size_t links = emitter.links().size();
    shape->writeToEmitter();
    // The shape consists of three blocks, and two links join them into a chain. The blocks are
    // made on creation, before the count above, while the links come with the write.
    EXPECT_EQ(emitter.links().size(), links + 2);
    ASSERT_NE(areaBlock(), nullptr);
    EXPECT_EQ(shape->areaRefl().effective(), BlockFuncArea::defaultArea());
    EXPECT_FALSE(shape->areaRefl().hasOverride());
    const auto output = shape->outputConnector();
    ASSERT_TRUE(output);
    // The mask yields two coordinates, so the chain ends in the block that turns them into three,
    // and that block is the output of the shape.
    EXPECT_NE(block<BlockFuncConv2to3>(output->blockId), nullptr);
    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());

    shape->removeBlocks();
    EXPECT_EQ(numBlocks(), blocks - 3);
}

TEST_F(AreaValueTest, ANewMaskIsCopiedOnlyWhenTheBlockChanged)
{
    shape->writeToEmitter();
    shape->readFromEmitter();

    // Painting sets the block's override: the guide's override follows.
    areaBlock()->setArea(square(4, 255));
    shape->readFromEmitter();
    EXPECT_TRUE(shape->areaRefl().hasOverride());
    EXPECT_EQ(shape->areaRefl().effective(), square(4, 255));
    // The shape remembers the revision of the block it last copied from. The next read compares
    // the two and copies the mask only when they differ.
    EXPECT_EQ(shape->areaRevision(), areaBlock()->revision());

    // A mask changed without a new revision is not read again.
    areaBlock()->areaProp().setOverride(square(2, 7));
    shape->readFromEmitter();
    EXPECT_EQ(shape->areaRefl().effective(), square(4, 255));

    // A new default (as a reflection sync makes it) becomes the source.
    areaBlock()->areaProp().setOverride(boost::none);
    areaBlock()->areaProp().setDefault(square(3, 9));
    // Gives the block a new revision after the direct edits of its property. Without it the read
    // would take the mask as unchanged and keep the painted one.
    areaBlock()->touch(true);
    shape->readFromEmitter();
    EXPECT_FALSE(shape->areaRefl().hasOverride());
    EXPECT_EQ(shape->areaRefl().effective(), square(3, 9));
}

TEST_F(AreaValueTest, DroppingTheOverrideClearsBothAndKeepsTheRevision)
{
    shape->writeToEmitter();
    areaBlock()->setArea(square(4, 255));
    shape->readFromEmitter();

    // Clears the override in the guide and on the block and records the revision that the block
    // has afterwards, so the shape's own change is not taken for one from outside.
    shape->resetOverride();
    EXPECT_FALSE(shape->areaRefl().hasOverride());
    EXPECT_FALSE(areaBlock()->areaProp().hasOverride());
    EXPECT_EQ(shape->areaRevision(), areaBlock()->revision());
    const Plm::Area mirrored = shape->areaRefl().effective();
    areaBlock()->areaProp().setDefault(square(2, 1));
    // The default was changed without a new revision, so this read copies nothing. It would pick
    // up the 2 by 2 mask if the reset had not recorded the current revision.
    shape->readFromEmitter();
    EXPECT_EQ(shape->areaRefl().effective(), mirrored);
}

TEST_F(AreaValueTest, AFirstFormAreaTakesItsMaskFromTheBlock)
{
    areaBlock()->setArea(square(5, 5));
    // The first form has a flag and three block ids, of which only the middle one, the block with
    // the mask, is set here. The mask itself is not in the bytes.
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, {});
        Sl::saveUuid(nullptr, saver, shape->areaBlockId());
        Sl::saveUuid(nullptr, saver, {});
    });
    std::unique_ptr<Eg::Area> loaded;
    readAll(bytes,
            [&](Sl::Loader& loader) { loaded = std::make_unique<Eg::Area>(*guide, StartLevel, loader, StoredBare{}); });
    // The painted mask is an override on the block, but it arrives as the source in the guide, as
    // the old form says nothing about overrides. The revision is taken along, so the next read
    // does not copy the mask again.
    EXPECT_EQ(loaded->areaRefl().sourceValue(), square(5, 5));
    EXPECT_FALSE(loaded->areaRefl().hasOverride());
    EXPECT_EQ(loaded->areaRevision(), areaBlock()->revision());
}

TEST_F(AreaValueTest, SavedAndLoadedItKeepsMaskAndRevision)
{
    areaBlock()->setArea(square(3, 200));
    shape->readFromEmitter();
    const auto bytes = bytesOf([&](Sl::Saver& saver) { shape->save(saver); });
    std::unique_ptr<Eg::Area> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<Eg::Area>(*guide, StartLevel, loader); });
    EXPECT_EQ(loaded->areaRefl().effective(), square(3, 200));
    EXPECT_EQ(loaded->areaRevision(), shape->areaRevision());
    // Saving the loaded shape gives the same bytes, so nothing that is stored gets lost or changed
    // by loading.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST_F(AreaValueTest, ACopyTakesTheSourcesMaskAndTheRevisionOfItsBlock)
{
    shape->writeToEmitter();
    areaBlock()->setArea(square(3, 200));
    shape->readFromEmitter();
    ASSERT_TRUE(shape->isValid());
    const auto empty = shape->createEmpty(*guide, boost::none);
    auto* copy = static_cast<Eg::Area*>(empty.get());
    // The copy is made for the same guide, so it refers to the same mask block. The painted mask,
    // an override in the source, becomes the copy's source value, and the revision is that of the
    // block itself.
    copy->syncReflection(*shape);
    EXPECT_EQ(copy->dimensions(), 3);
    EXPECT_EQ(copy->areaRefl().sourceValue(), square(3, 200));
    EXPECT_FALSE(copy->areaRefl().hasOverride());
    EXPECT_EQ(copy->areaRevision(), areaBlock()->revision());
}

} // namespace AreaValueTests

} // namespace
