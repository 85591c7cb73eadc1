/*
 * Switches guide values from one kind to another and checks that their settings are converted on
 * the way and that the old kind's blocks leave the emitter. The fixture builds a factory with
 * known settings and notes the block counts once, so a test can create a value, call setKind and
 * compare the value's data and the blocks added since.
 */
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/kind_conversion.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;

namespace {

struct SwitchFixture : GuideFixture {
    std::unique_ptr<ValueFactory> factory =
        ValueFactory::make(guide(), 10, ValueKind::Fixed, glm::vec3(4.0f), {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}},
                           {linearCurve(0.0f, 1.0f), linearCurve(0.0f, 1.0f), linearCurve(0.0f, 1.0f)}, straightPath());
    // Blocks of the new guide's own sections, counted once.
    std::map<std::string, size_t> baseline{{"glob_time", countBlocks("glob_time")},
                                           {"func_curves", countBlocks("func_curves")},
                                           {"func_random", countBlocks("func_random")}};

    // Blocks with the factory name added since the guide was made.
    size_t added(const std::string& name) { return countBlocks(name) - baseline.at(name); }

    // Creation and insertion run under the update lock; the inner scope ends first, so the lock is
    // released before the caller gets the reference.
    Value& add(uint8_t n)
    {
        {
            const EmitterGuide::UpdateLock lock = guide().lockUpdates();
            probe->values.push_back(factory->create(n, ValueKind::Fixed, false));
        }
        return *probe->values.back();
    }
    // Goes from the kind object to its curves block by id. Fetch it again after a switch, since
    // the block can be a new one.
    const BlockFuncCurves& curvesOf(const Value& value)
    {
        const auto* graph = dynamic_cast<const Value::GraphBase*>(value.kindObject());
        EXPECT_NE(graph, nullptr);
        return dynamic_cast<const BlockFuncCurves&>(*emitter().findBlock(graph->curvesBlockId()));
    }
};

} // namespace

TEST(KindSwitch, SettingsCarryOverFromFixedToRandomToCurveAndBack)
{
    SwitchFixture fx;
    Value& value = fx.add(1);

    // The fixed 4 turns into a range centred on it, 2 to 6, and not into the factory's own range 0
    // to 1.
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    const auto& random = dynamic_cast<const Value::Random&>(*value.kindObject());
    EXPECT_FLOAT_EQ(random.minValue(0), 2.0f);
    EXPECT_FLOAT_EQ(random.maxValue(0), 6.0f);

    ASSERT_TRUE(value.setKind(ValueKind::OverEmitterTime));
    EXPECT_TRUE(fx.curvesOf(value).track(0) == curveFromRange(2.0f, 6.0f));
    EXPECT_EQ(fx.added("func_random"), 0u) << "the random kind's blocks are gone";

    ASSERT_TRUE(value.setKind(ValueKind::Fixed));
    const auto& fixed = dynamic_cast<const Value::FixedBase&>(*value.kindObject());
    EXPECT_FLOAT_EQ(fixed.value(0), 4.0f) << "the mean of the line from 2 to 6";
    // The counts are unsigned, so 0 means exactly the baseline: a missing block would wrap to a
    // huge number and fail too.
    EXPECT_EQ(fx.added("func_curves"), 0u);
    EXPECT_EQ(fx.added("glob_time"), 0u);
}

TEST(KindSwitch, ACurveKindToAnotherTakesTheCurvesFromTheBlock)
{
    SwitchFixture fx;
    Value& value = fx.add(1);
    ASSERT_TRUE(value.setKind(ValueKind::OverEmitterTime));
    const Plot edited = linearCurve(3.0f, -1.0f);
    // Written straight to the block, past the value, so the next switch has to read the block to
    // find this curve.
    const_cast<BlockFuncCurves&>(fx.curvesOf(value)).setTrack(0, edited);

    ASSERT_TRUE(value.setKind(ValueKind::OverSystemTime));
    EXPECT_TRUE(fx.curvesOf(value).track(0) == edited);
    EXPECT_TRUE(value.data().curves[0] == edited);
    EXPECT_EQ(fx.added("func_curves"), 1u);
    fx.guide().onEmitterChanged();
    EXPECT_TRUE(value.isValid());
}

TEST(KindSwitch, OnlyTheValuesComponentsConvert)
{
    SwitchFixture fx;
    Value& value = fx.add(2);
    // Components 0 and 1 become 2 to 6; the third lies beyond the value's count of two and must
    // keep its pair.
    const auto untouched = value.data().random[2];
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    EXPECT_FLOAT_EQ(value.data().random[0].first, 2.0f);
    EXPECT_FLOAT_EQ(value.data().random[1].second, 6.0f);
    EXPECT_EQ(value.data().random[2], untouched);
}

TEST(KindSwitch, ASwitchOutsideTheConvertedClassesLeavesTheDataAlone)
{
    SwitchFixture fx;
    Value& value = fx.add(1);
    ValueData data = value.data();
    // Changing the 4 to 9 would show in the random ranges if the call converted anything. The
    // value itself is not touched, so it supplies the expected ranges.
    data.fixed[0] = 9.0f;
    convertKindData(value, ValueKind::Fixed, ValueKind::EmitterProperty, data, 1);
    EXPECT_FLOAT_EQ(data.fixed[0], 9.0f);
    EXPECT_EQ(data.random, value.data().random);
}
