// The kinds of the guide's values, from their records up: converting a record between kinds,
// switching a value's kind, the position shapes, then the start velocity with its points.
//
// Sections and their suites:
//   1. Converting records between kinds  KindConversion
//   2. Switching a value's kind          KindSwitch
//   3. Position shapes                   PositionShapesTest, FirstFormPointFromPath
//   4. Start velocity and points         VelocityStartTest, PointTest

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/kind_conversion.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/velocity_start.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "particle_layout_model/testing/guide/position_guide.h"

#include "utils/curves/plot_key.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// ---- Converting records between kinds ----

namespace KindConversionTests {

using namespace Plm::Eg;

// Fills just the number and leaves range and curve empty. With range() and curve() below, a test
// can hand a conversion the right member or deliberately the wrong one.
ComponentData number(float v)
{
    ComponentData d;
    d.number = v;
    return d;
}
ComponentData range(float min, float max)
{
    ComponentData d;
    d.range = std::make_pair(min, max);
    return d;
}
ComponentData curve(const Plot& c)
{
    ComponentData d;
    d.curve = c;
    return d;
}

// Wraps one record for the conversion, which works on lists. One record in must give one out; at()
// throws on an empty result.
ComponentData convertOne(const ComponentData& record, ValueKind from, ValueKind to)
{
    const auto result = convertComponentData({record}, from, to);
    EXPECT_EQ(result.size(), 1u);
    return result.at(0);
}

// Two smooth keys at times 0 and 1, so the curve runs from v0 to v1.
Plot lineCurve(float v0, float v1)
{
    Plot c;
    c.addKey(PlotKeySmooth(0.0f, v0));
    c.addKey(PlotKeySmooth(1.0f, v1));
    return c;
}

// Conversion goes by class, not by kind. Kinds 2 to 8 form one curve class, so switching among
// them copies the records.
TEST(KindConversion, KindClasses)
{
    EXPECT_EQ(kindClass(ValueKind::Fixed), FixedKindClass);
    EXPECT_EQ(kindClass(ValueKind::Random), RandomKindClass);
    for (int32_t k = 2; k <= 8; ++k) {
        EXPECT_EQ(kindClass(static_cast<ValueKind>(k)), CurveKindClass) << k;
    }
    // These kinds have a class number equal to their kind number, so no two of them share a class.
    for (int32_t k : {9, 10, 11, 17}) {
        EXPECT_EQ(kindClass(static_cast<ValueKind>(k)), k);
    }
}

// The range reaches half the number's size to both sides: 4 gives 4 - 2 = 2 and 4 + 2 = 6. For -4
// the half width is still 2, so the result is -6 to -2 with min below max. Zero gives an empty
// width.
TEST(KindConversion, FixedToRandomIsAHalfWidthRangeAroundTheNumber)
{
    const struct {
        float fixed;
        float min;
        float max;
    } cases[] = {{4.0f, 2.0f, 6.0f}, {-4.0f, -6.0f, -2.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        const ComponentData r = convertOne(number(c.fixed), ValueKind::Fixed, ValueKind::Random);
        ASSERT_TRUE(r.range) << c.fixed;
        EXPECT_FLOAT_EQ(r.range->first, c.min);
        EXPECT_FLOAT_EQ(r.range->second, c.max);
        // The new record holds the range alone; the number it came from is not carried along.
        EXPECT_FALSE(r.number);
        EXPECT_FALSE(r.curve);
    }
}

// The range 2 to 6 gives the number (2 + 6) / 2 = 4, or a curve with the keys (0, 2) and (1, 6).
TEST(KindConversion, RangeToFixedIsItsMiddleAndToACurveALineFromMinToMax)
{
    const ComponentData toFixed = convertOne(range(2.0f, 6.0f), ValueKind::Random, ValueKind::Fixed);
    ASSERT_TRUE(toFixed.number);
    EXPECT_FLOAT_EQ(*toFixed.number, 4.0f);

    const ComponentData toCurve = convertOne(range(2.0f, 6.0f), ValueKind::Random, ValueKind::OverParticleLife);
    ASSERT_TRUE(toCurve.curve);
    const Plot& c = *toCurve.curve;
    ASSERT_EQ(c.numKeys(), 2u);
    ASSERT_EQ(c.numSegments(), 1u);
    EXPECT_EQ(c.key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(c.key(1).type(), PlotKeySmooth::TypeCode);
    EXPECT_FLOAT_EQ(c.key(0).time(), 0.0f);
    EXPECT_FLOAT_EQ(c.key(0).inValue(), 2.0f);
    EXPECT_FLOAT_EQ(c.key(1).time(), 1.0f);
    EXPECT_FLOAT_EQ(c.key(1).inValue(), 6.0f);
    // A straight segment keeps the curve between min and max, so its mean is the middle of the
    // range again.
    EXPECT_FALSE(c.segment(0).isBezier());
}

// One key needs no segment; the curve has the value 3 throughout.
TEST(KindConversion, FixedToCurveIsOneSmoothKeyAtTimeZero)
{
    const ComponentData r = convertOne(number(3.0f), ValueKind::Fixed, ValueKind::OverEmitterTime);
    ASSERT_TRUE(r.curve);
    ASSERT_EQ(r.curve->numKeys(), 1u);
    EXPECT_EQ(r.curve->numSegments(), 0u);
    EXPECT_EQ(r.curve->key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_FLOAT_EQ(r.curve->key(0).time(), 0.0f);
    EXPECT_FLOAT_EQ(r.curve->key(0).inValue(), 3.0f);
}

// Samples lie at first + (last - first) * k / 9 for k from 0 to 9, so both end keys are included.
// Short or empty curves have rules of their own.
TEST(KindConversion, CurveMeanSamplesTenTimesFromFirstToLastKey)
{
    // The mean of 0, 1/9, ..., 1.
    EXPECT_NEAR(curveMean(lineCurve(0.0f, 1.0f)), 0.5f, 1e-6f);

    Plot sameTime;
    sameTime.addKey(PlotKeyBroken(2.0f, 7.0f, 9.0f));
    // The keys are 0.00005 apart, below the limit of 1e-4. The result is the first key's in value,
    // 7, not its out value 9 or the second key's 100.
    sameTime.addKey(PlotKeySmooth(2.00005f, 100.0f));
    EXPECT_FLOAT_EQ(curveMean(sameTime), 7.0f) << "keys closer than 1e-4 give the first in value";

    Plot single;
    // A single key gives its in value, -3; the out value 4 does not count.
    single.addKey(PlotKeyBroken(0.5f, -3.0f, 4.0f));
    EXPECT_FLOAT_EQ(curveMean(single), -3.0f);

    // A curve without keys has the mean 0, so callers need no check of their own.
    EXPECT_FLOAT_EQ(curveMean(Plot()), 0.0f);

    // Three keys: still ten samples, not an average of the keys.
    Plot step;
    // The keys' average would be 20 / 3, about 6.7. The samples fall at 0, 0.1, up to 0.9; the
    // first is 0 and the rest lie where the curve stays near 10, so the mean comes to about 9.
    step.addKey(PlotKeySmooth(0.0f, 0.0f));
    step.addKey(PlotKeySmooth(0.1f, 10.0f));
    step.addKey(PlotKeySmooth(0.9f, 10.0f));
    float expected = 0.0f;
    for (int k = 0; k < 10; ++k) {
        expected += step.value(0.9f * static_cast<float>(k) / 9.0f);
    }
    EXPECT_NEAR(curveMean(step), expected / 10.0f, 1e-5f);
}

// The range comes from the in and out values of the keys: 1, then -2 and 5, then 3, which gives -2
// to 5. The shape between the keys is not sampled, so a curve can leave its own range.
TEST(KindConversion, CurveRangeSpansTheKeysInAndOutValuesOnly)
{
    Plot c;
    c.addKey(PlotKeySmooth(0.0f, 1.0f));
    c.addKey(PlotKeyBroken(0.5f, -2.0f, 5.0f));
    // A Bezier segment that swings far beyond its keys does not widen the range.
    c.addKey(PlotKeySmooth(1.0f, 3.0f),
             PlotSegment::bezier(glm::vec2(0.0f, 1.0f), 5.0f, glm::vec2(0.0f, 1.0f), 5.0f));
    const auto r = convertOne(curve(c), ValueKind::OverParticleLife, ValueKind::Random).range;
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->first, -2.0f);
    EXPECT_FLOAT_EQ(r->second, 5.0f);

    // No keys give the range 0 to 0.
    const auto empty = curveRange(Plot());
    EXPECT_FLOAT_EQ(empty.first, 0.0f);
    EXPECT_FLOAT_EQ(empty.second, 0.0f);
}

// Both kinds are curve kinds, so the record passes through whole, even the number that a curve
// kind does not use.
TEST(KindConversion, WithinOneClassTheRecordsAreCopied)
{
    const Plot c = lineCurve(0.0f, 2.0f);
    ComponentData full = curve(c);
    full.number = 1.0f;
    const ComponentData r = convertOne(full, ValueKind::OverParticleLife, ValueKind::OverEmitterTime);
    ASSERT_TRUE(r.curve);
    EXPECT_TRUE(*r.curve == c);
    EXPECT_EQ(r.number, boost::optional<float>(1.0f));
}

// Data that cannot be converted gives an empty record, not an error and not a made-up value, so a
// caller can tell that there is nothing to take over.
TEST(KindConversion, MissingDataOrForeignClassesGiveEmptyRecords)
{
    // The first three cases fill a member that the source kind does not read; the last two have a
    // kind outside the fixed, random and curve classes on one side.
    const struct {
        std::string name;
        ComponentData record;
        ValueKind from;
        ValueKind to;
    } cases[] = {
        {"fixed without number", range(1.0f, 2.0f), ValueKind::Fixed, ValueKind::Random},
        {"random without range", number(1.0f), ValueKind::Random, ValueKind::Fixed},
        {"curve without curve", number(1.0f), ValueKind::OverParticleLife, ValueKind::Fixed},
        {"to emitter property", number(1.0f), ValueKind::Fixed, ValueKind::EmitterProperty},
        {"from emitter property", number(1.0f), ValueKind::EmitterProperty, ValueKind::Fixed},
    };
    for (const auto& c : cases) {
        const ComponentData r = convertOne(c.record, c.from, c.to);
        EXPECT_FALSE(r.number) << c.name;
        EXPECT_FALSE(r.range) << c.name;
        EXPECT_FALSE(r.curve) << c.name;
    }
    // The list keeps its length: one result per record.
    EXPECT_EQ(convertComponentData({number(1.0f), number(2.0f)}, ValueKind::Fixed, ValueKind::Random).size(), 2u);
}

} // namespace KindConversionTests

// ---- Switching a value's kind ----

namespace KindSwitchTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;

// The factory data are chosen so that converted settings stand out: a fixed 4 converts to 2 to 6,
// while the factory's own range is 0 to 1 and its curves run from 0 to 1.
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

    // Values start as Fixed with the given number of components; a test makes the kind switches
    // itself.
    Value& add(uint8_t n)
    {
        {
            // The scope ends the lock, and with it writes the value, before the reference is
            // returned.
            const EmitterGuide::UpdateLock lock = guide().lockUpdates();
            probe->values.push_back(factory->create(n, ValueKind::Fixed, false));
        }
        return *probe->values.back();
    }
    // Looks the block up by the id the value holds now, so call it again after a switch instead of
    // keeping the reference. The reference cast throws if the block is no curves block.
    const BlockFuncCurves& curvesOf(const Value& value)
    {
        const auto* graph = dynamic_cast<const Value::GraphBase*>(value.kindObject());
        EXPECT_NE(graph, nullptr);
        return dynamic_cast<const BlockFuncCurves&>(*emitter().findBlock(graph->curvesBlockId()));
    }
};

// The number goes round without loss: 4 becomes the range 2 to 6, then a line from 2 to 6, whose
// mean is 4 again. The blocks of the kind left behind go at the switch.
TEST(KindSwitch, SettingsCarryOverFromFixedToRandomToCurveAndBack)
{
    SwitchFixture fx;
    Value& value = fx.add(1);

    ASSERT_TRUE(value.setKind(ValueKind::Random));
    const auto& random = dynamic_cast<const Value::Random&>(*value.kindObject());
    // The factory's range is 0 to 1, so 2 can come just from the fixed 4.
    EXPECT_FLOAT_EQ(random.minValue(0), 2.0f);
    EXPECT_FLOAT_EQ(random.maxValue(0), 6.0f);

    ASSERT_TRUE(value.setKind(ValueKind::OverEmitterTime));
    EXPECT_TRUE(fx.curvesOf(value).track(0) == curveFromRange(2.0f, 6.0f));
    EXPECT_EQ(fx.added("func_random"), 0u) << "the random kind's blocks are gone";

    ASSERT_TRUE(value.setKind(ValueKind::Fixed));
    const auto& fixed = dynamic_cast<const Value::FixedBase&>(*value.kindObject());
    EXPECT_FLOAT_EQ(fixed.value(0), 4.0f) << "the mean of the line from 2 to 6";
    EXPECT_EQ(fx.added("func_curves"), 0u);
    // The time block goes too, because this value was its last user.
    EXPECT_EQ(fx.added("glob_time"), 0u);
}

// The curve to carry over is the one in the block, which may have been edited since the value was
// made, not the factory's.
TEST(KindSwitch, ACurveKindToAnotherTakesTheCurvesFromTheBlock)
{
    SwitchFixture fx;
    Value& value = fx.add(1);
    ASSERT_TRUE(value.setKind(ValueKind::OverEmitterTime));
    const Plot edited = linearCurve(3.0f, -1.0f);
    // curvesOf() gives a const reference because the tests mainly read; here the block is edited
    // as if by hand.
    const_cast<BlockFuncCurves&>(fx.curvesOf(value)).setTrack(0, edited);

    ASSERT_TRUE(value.setKind(ValueKind::OverSystemTime));
    EXPECT_TRUE(fx.curvesOf(value).track(0) == edited);
    // The curve is kept in the value's data as well as in the new track.
    EXPECT_TRUE(value.data().curves[0] == edited);
    // One curves block after the switch, so the old kind's block did not stay beside it.
    EXPECT_EQ(fx.added("func_curves"), 1u);
    fx.guide().onEmitterChanged();
    EXPECT_TRUE(value.isValid());
}

// The data have room for three components whatever the value's size. With two components, entry 2
// must keep what it had.
TEST(KindSwitch, OnlyTheValuesComponentsConvert)
{
    SwitchFixture fx;
    Value& value = fx.add(2);
    // Copied before the switch, for comparison afterwards.
    const auto untouched = value.data().random[2];
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    EXPECT_FLOAT_EQ(value.data().random[0].first, 2.0f);
    EXPECT_FLOAT_EQ(value.data().random[1].second, 6.0f);
    EXPECT_EQ(value.data().random[2], untouched);
}

// With a kind outside the fixed, random and curve classes there is nothing to convert, and the
// data must come back as they went in.
TEST(KindSwitch, ASwitchOutsideTheConvertedClassesLeavesTheDataAlone)
{
    SwitchFixture fx;
    Value& value = fx.add(1);
    ValueData data = value.data();
    // The 9 differs from the factory's 4, so an overwrite with either default or converted data
    // would show.
    data.fixed[0] = 9.0f;
    convertKindData(value, ValueKind::Fixed, ValueKind::EmitterProperty, data, 1);
    EXPECT_FLOAT_EQ(data.fixed[0], 9.0f);
    EXPECT_EQ(data.random, value.data().random);
}

} // namespace KindSwitchTests

// ---- Position shapes ----

namespace PositionShapeTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

// Passed to the shapes that tests create directly, apart from the one held by the guide's start
// position.
constexpr int ShapeStartLevel = 4;

// A straight path of two points, used for building shapes and for the expected results.
Path<glm::vec2> segment(const glm::vec2& from, const glm::vec2& to)
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, from});
    path.pushBackLinear({false, to});
    return path;
}

// Shapes made with create() in these tests are not held by a section of the guide. A test
// therefore calls writeToEmitter() and readFromEmitter() itself, and isValid() follows a read.
struct PositionShapesTest : PositionGuide {
    // The value of the start position, switched to the kind.
    Value& startValue() const { return positionStart().point()->values()->valueAt(0); }

    template <typename T>
    std::unique_ptr<T> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<T> loaded;
        // Builds the shape with the constructor for the current form. The first form has its own
        // constructor, chosen by passing StoredBare.
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<T>(*guide, ShapeStartLevel, loader); });
        return loaded;
    }
};

// Creating and writing the shape together add six blocks and six links. The output comes from a
// block that turns the 2D point into a Vec3.
TEST_F(PositionShapesTest, APointBetweenPathsBuildsSixBlocksWithSixLinks)
{
    const uint32_t blocksBefore = numBlocks();
    const size_t linksBefore = emitter.links().size();
    const auto shape = PointBetweenPaths::create(*guide, ShapeStartLevel);
    shape->writeToEmitter();
    EXPECT_EQ(numBlocks(), blocksBefore + 6);
    EXPECT_EQ(emitter.links().size(), linksBefore + 6);

    // The default paths are two vertical lines, at x = -200 and x = 200, both from y = 100 down to
    // y = -100.
    EXPECT_EQ(shape->firstPathRefl().effective(), segment({-200, 100}, {-200, -100}));
    EXPECT_EQ(shape->secondPathRefl().effective(), segment({200, 100}, {200, -100}));
    const auto* first = block<BlockFuncPath>(shape->firstPathBlockId());
    const auto* second = block<BlockFuncPath>(shape->secondPathBlockId());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->path(), shape->firstPathRefl().effective());
    EXPECT_EQ(second->path(), shape->secondPathRefl().effective());

    const auto output = shape->outputConnector();
    ASSERT_TRUE(output);
    const auto* conv = block<BlockFuncConv2to3>(output->blockId);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(output->connector.type, EnumConnectorType::Vec3);
    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());

    // Any one link gone: invalid, and nothing is relinked.
    emitter.removeLinksAt(first->connectorRefByKey(BlockFuncPath::PositionKey));
    shape->readFromEmitter();
    EXPECT_FALSE(shape->isValid());
    // Writing an invalid shape changes nothing: the removed link stays away and the shape offers
    // no output.
    shape->writeToEmitter();
    EXPECT_FALSE(emitter.findLinkIndex(first->connectorRefByKey(BlockFuncPath::PositionKey)));
    EXPECT_FALSE(shape->outputConnector());
}

// The override lives in two places, the path block and the shape's copy. Reading copies it into
// the shape, and a reset must clear both.
TEST_F(PositionShapesTest, APathOverrideIsMirroredAndDropped)
{
    const auto shape = PointBetweenPaths::create(*guide, ShapeStartLevel);
    shape->writeToEmitter();
    auto* first = block<BlockFuncPath>(shape->firstPathBlockId());
    first->setPath(segment({0, 0}, {5, 5}));
    // The shape is not held by the guide, so the edit of the block reaches it through this call.
    shape->readFromEmitter();
    EXPECT_TRUE(shape->firstPathRefl().hasOverride());
    EXPECT_EQ(shape->firstPathRefl().effective(), segment({0, 0}, {5, 5}));

    shape->resetFirstOverride();
    EXPECT_FALSE(shape->firstPathRefl().hasOverride());
    EXPECT_FALSE(first->pathProp().hasOverride());
}

// The position along the path is a value of its own: one random number from 0 to 1, linked into
// the path block. It can be given another kind like other values.
TEST_F(PositionShapesTest, APointFromPathTakesARandomFractionOfItsPath)
{
    const auto path = segment({-100, 0}, {100, 0});
    const auto shape = PointFromPath::create(*guide, ShapeStartLevel, path);
    shape->writeToEmitter();
    auto* pathBlock = block<BlockFuncPath>(shape->pathBlockId());
    ASSERT_NE(pathBlock, nullptr);
    EXPECT_EQ(pathBlock->path(), path);

    const MultiValue& parameter = *shape->parameter();
    ASSERT_EQ(parameter.size(), 1u);
    EXPECT_EQ(parameter.dimensions(), 1);
    EXPECT_EQ(parameter.valueAt(0).kind(), ValueKind::Random);
    const auto* random = dynamic_cast<const Value::Random*>(parameter.valueAt(0).kindObject());
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->minValue(0), 0.0f);
    EXPECT_EQ(random->maxValue(0), 1.0f);
    ASSERT_TRUE(parameter.outputConnector());
    EXPECT_TRUE(linked(*parameter.outputConnector(), *pathBlock, BlockFuncPath::PositionKey));

    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());
    ASSERT_TRUE(shape->pathOutputRef());
    // pathOutputRef() names the path block's direction connector, which is separate from the point
    // that the shape puts out.
    EXPECT_EQ(shape->pathOutputRef()->connector.index, BlockFuncPath::DirectionKey);
    std::vector<Value*> values;
    // The inner value is handed out so that whoever walks the values also reaches the one inside
    // the shape.
    shape->collectValues(values);
    EXPECT_EQ(values, std::vector<Value*>{&parameter.valueAt(0)});

    const uint32_t withShape = numBlocks();
    shape->removeBlocks();
    // Removing the shape takes its three blocks along, the one of the parameter included.
    EXPECT_EQ(numBlocks(), withShape - 3);
}

// A fixed radius needs no block: the number goes into the random vector block. A radius of another
// kind has its own output, which is linked in while the block is told that its radius comes from
// outside.
TEST_F(PositionShapesTest, ASphereWritesAFixedRadiusIntoItsBlockAndLinksAnyOther)
{
    const auto sphere = Sphere::create(*guide, ShapeStartLevel, 150.0f, 100.0f, 150.0f, Plot());
    sphere->writeToEmitter();
    auto* randomVec = block<BlockFuncRandomVec>(sphere->randomVecBlockId());
    ASSERT_NE(randomVec, nullptr);
    EXPECT_EQ(randomVec->type(), EnumVectorTypes::Vec3);
    EXPECT_EQ(randomVec->radius(), 150.0f);
    EXPECT_FALSE(randomVec->isRadiusExternal());
    EXPECT_EQ(sphere->outputConnector(), randomVec->findConnectorRef(BlockFuncRandomVec::OutputKey));

    Value& radius = sphere->radius()->valueAt(0);
    // Switching the kind does not touch the sphere's block yet; the write below sets the external
    // flag and the link.
    ASSERT_TRUE(radius.setKind(ValueKind::Random));
    sphere->writeToEmitter();
    EXPECT_TRUE(randomVec->isRadiusExternal());
    ASSERT_TRUE(radius.outputConnector());
    EXPECT_TRUE(linked(*radius.outputConnector(), *randomVec, BlockFuncRandomVec::RadiusKey));
    sphere->readFromEmitter();
    EXPECT_TRUE(sphere->isValid());
}

// Sphere and circle use the same block type and differ in its vector type: Vec3 for a sphere, Vec2
// plus a conversion to Vec3 for a circle. Changing the type by hand makes the shape invalid; it
// does not become the other shape.
TEST_F(PositionShapesTest, TheVectorTypeDecidesBetweenSphereAndCircle)
{
    const auto sphere = Sphere::create(*guide, ShapeStartLevel, 1.0f, 0.0f, 1.0f, Plot());
    const auto circle = ValueCircle::create(*guide, ShapeStartLevel, 1.0f, 0.0f, 1.0f, Plot());
    sphere->writeToEmitter();
    circle->writeToEmitter();
    sphere->readFromEmitter();
    circle->readFromEmitter();
    EXPECT_TRUE(sphere->isValid());
    EXPECT_TRUE(circle->isValid());
    ASSERT_TRUE(circle->outputConnector());
    EXPECT_EQ(circle->outputConnector()->connector.type, EnumConnectorType::Vec3);
    EXPECT_NE(block<BlockFuncConv2to3>(circle->outputConnector()->blockId), nullptr);

    auto* sphereBlock = block<BlockFuncRandomVec>(sphere->randomVecBlockId());
    sphereBlock->typeProp().setOverride(EnumVectorTypes::Vec2);
    // The type was changed directly on the property, so the connectors have to be brought into
    // line before the shape reads the block.
    sphereBlock->updateConnectors();
    sphere->readFromEmitter();
    EXPECT_FALSE(sphere->isValid());
    EXPECT_FALSE(sphere->outputConnector());

    auto* circleBlock = block<BlockFuncRandomVec>(circle->randomVecBlockId());
    circleBlock->typeProp().setOverride(EnumVectorTypes::Vec3);
    circleBlock->updateConnectors();
    circle->readFromEmitter();
    EXPECT_FALSE(circle->isValid());
}

// The first form stores the radius value, a flag and the block id, but no radius settings. Loading
// fills these with 150 fixed, 100 to 150 random and a two-key curve ending at 150.
TEST_F(PositionShapesTest, AFirstFormSphereGetsTheOldRadiusDefaults)
{
    // The settings 5, 1 and 2 differ from the old defaults, so a mix-up would show in the checks
    // below.
    const auto current = Sphere::create(*guide, ShapeStartLevel, 5.0f, 1.0f, 2.0f, Plot());
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        // The fields are written by hand in the order the first form had them, since save() writes
        // the current one.
        Sl::SaverGroup group(saver, 0);
        current->radius()->valueAt(0).save(saver);
        saver.writeBool("valid", true);
        Sl::saveUuid(nullptr, saver, current->randomVecBlockId());
    });
    std::unique_ptr<Sphere> loaded;
    readAll(bytes, [&](Sl::Loader& loader) {
        loaded = std::make_unique<Sphere>(*guide, ShapeStartLevel, loader, StoredBare{});
    });
    EXPECT_EQ(loaded->radiusFixed(), 150.0f);
    EXPECT_EQ(loaded->radiusMin(), 100.0f);
    EXPECT_EQ(loaded->radiusMax(), 150.0f);
    ASSERT_NE(loaded->radiusCurve(), nullptr);
    ASSERT_EQ(loaded->radiusCurve()->numKeys(), 2u);
    EXPECT_EQ(loaded->radiusCurve()->key(0).type(), PlotKeyCorner::TypeCode);
    EXPECT_EQ(loaded->radiusCurve()->key(1).inValue(), 150.0f);
    EXPECT_EQ(loaded->dimensions(), 3);
    EXPECT_EQ(loaded->randomVecBlockId(), current->randomVecBlockId());
    ASSERT_EQ(loaded->radius()->size(), 1u);
    // A read is enough here: create() has already put the random vector block into the emitter,
    // and the loaded sphere names that same block.
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->isValid());
}

// Saving the loaded shape again must give the same bytes, which compares stored ids, flags and
// paths at once without a comparison operator for the shapes.
TEST_F(PositionShapesTest, ShapesSurviveSavingAndLoading)
{
    const auto between = PointBetweenPaths::create(*guide, ShapeStartLevel);
    const auto fromPath = PointFromPath::create(*guide, ShapeStartLevel, segment({0, 0}, {1, 1}));
    const auto circle = ValueCircle::create(*guide, ShapeStartLevel, 3.0f, 1.0f, 2.0f, Plot());
    const auto check = [&](const Value::ValuesBase& shape, const auto& loaded) {
        // The circle too reports three components, though its random vector has two, because its
        // output is converted to Vec3.
        EXPECT_EQ(loaded->dimensions(), 3);
        EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }),
                  bytesOf([&](Sl::Saver& saver) { shape.save(saver); }));
    };
    check(*between, reloaded<PointBetweenPaths>(bytesOf([&](Sl::Saver& saver) { between->save(saver); })));
    check(*fromPath, reloaded<PointFromPath>(bytesOf([&](Sl::Saver& saver) { fromPath->save(saver); })));
    check(*circle, reloaded<ValueCircle>(bytesOf([&](Sl::Saver& saver) { circle->save(saver); })));
}

// The first form is a flag, six block ids and two plain paths. Plain paths become source values
// without an override.
TEST_F(PositionShapesTest, AFirstFormPointBetweenPathsReadsBarePaths)
{
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        // The ids belong to no blocks in the emitter. Loading does not look them up, so the paths
        // can be tested without building the chain.
        for (int i = 0; i < 6; ++i) {
            Sl::saveUuid(nullptr, saver, randomUuid());
        }
        // Eight different coordinates show both which path comes first and that x and y are not
        // swapped.
        savePath(saver, nullptr, segment({1, 2}, {3, 4}));
        savePath(saver, nullptr, segment({5, 6}, {7, 8}));
    });
    std::unique_ptr<PointBetweenPaths> loaded;
    readAll(bytes, [&](Sl::Loader& loader) {
        loaded = std::make_unique<PointBetweenPaths>(*guide, ShapeStartLevel, loader, StoredBare{});
    });
    EXPECT_EQ(loaded->firstPathRefl().effective(), segment({1, 2}, {3, 4}));
    EXPECT_EQ(loaded->secondPathRefl().effective(), segment({5, 6}, {7, 8}));
    EXPECT_FALSE(loaded->secondPathRefl().hasOverride());
}

// The guide owns one emitter position block and counts its users. Creating a value adds a use,
// removeBlocks() gives it back, and the block goes with the last use.
TEST_F(PositionShapesTest, EmitterPositionsShareOneBlock)
{
    const auto first = ValueEmitterPosition::create(*guide);
    const auto second = ValueEmitterPosition::create(*guide);
    EXPECT_EQ(first->level(), 0);
    EXPECT_EQ(count("glob_emitter_pos"), 1u);
    EXPECT_EQ(first->emitterPosBlockId(), second->emitterPosBlockId());
    const auto output = first->outputConnector();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->blockId, first->emitterPosBlockId());

    // The second value still uses the block, so it has to stay.
    first->removeBlocks();
    EXPECT_EQ(count("glob_emitter_pos"), 1u);
    second->removeBlocks();
    EXPECT_EQ(count("glob_emitter_pos"), 0u);
    // Reading after the block is gone makes the value invalid and leaves it without an output.
    second->readFromEmitter();
    EXPECT_FALSE(second->isValid());
    EXPECT_FALSE(second->outputConnector());
    EXPECT_FALSE(guide->emitterPosBlock());
}

// A block deleted by hand does not change the use count, which stays at 2. If an invalid value
// kept its use, the count would never reach 0 and the guide would go on naming a block that is
// gone.
TEST_F(PositionShapesTest, AnEmitterPositionWhoseBlockWasDeletedStillGivesBackItsUse)
{
    const auto first = ValueEmitterPosition::create(*guide);
    const auto second = ValueEmitterPosition::create(*guide);
    emitter.removeBlock(first->emitterPosBlockId());
    first->readFromEmitter();
    second->readFromEmitter();
    EXPECT_FALSE(first->isValid());
    first->removeBlocks();
    ASSERT_TRUE(guide->emitterPosBlock());
    // One use given back by first, one still held by second.
    EXPECT_EQ(guide->emitterPosBlock()->refCount, 1u);
    second->removeBlocks();
    EXPECT_FALSE(guide->emitterPosBlock());
}

// The value has no block of its own and passes on the output of the start position. It is
// therefore valid just as long as the start position's block exists.
TEST_F(PositionShapesTest, TheParticlePositionIsTheStartPositionsOutput)
{
    const auto position = ValueParticlePosition::create(*guide);
    // The level of the particle position is 4, which limits where it may be used: see the test of
    // the start position further down.
    EXPECT_EQ(position->level(), 4);
    EXPECT_EQ(position->outputConnector(), positionStart().outputConnector());
    position->readFromEmitter();
    EXPECT_TRUE(position->isValid());
    emitter.removeBlock(positionStart().positionBlockId());
    position->readFromEmitter();
    EXPECT_FALSE(position->isValid());
}

// The two positions and the path point accept three components and refuse one or two, while a
// sphere accepts one and two as well.
TEST_F(PositionShapesTest, OnlyPositionsAndPathPointsInsistOnThreeComponents)
{
    const auto particle = ValueParticlePosition::create(*guide);
    const auto emitterPosition = ValueEmitterPosition::create(*guide);
    const auto fromPath = PointFromPath::create(*guide, ShapeStartLevel, segment({0, 0}, {1, 0}));
    const auto sphere = Sphere::create(*guide, ShapeStartLevel, 1.0f, 0.0f, 1.0f, Plot());
    for (uint8_t n : {1, 2}) {
        EXPECT_FALSE(particle->supportsDimensions(n));
        EXPECT_FALSE(emitterPosition->supportsDimensions(n));
        EXPECT_FALSE(fromPath->supportsDimensions(n));
        EXPECT_TRUE(sphere->supportsDimensions(n));
    }
    EXPECT_TRUE(particle->supportsDimensions(3));
    EXPECT_TRUE(emitterPosition->supportsDimensions(3));
}

// Here the guide holds the value, so setKind() alone must remove the old shape's blocks, add the
// new ones and link the result to the position block.
TEST_F(PositionShapesTest, TheStartPositionTakesEveryShapeAndRebuildsItsBlocks)
{
    struct Case {
        ValueKind kind;
        const char* block;
    };
    const std::vector<std::string> names{"func_path", "func_random_vec", "func_area", "func_lerp_vec2",
                                         "glob_emitter_pos", "func_conv2to3"};
    // The new guide may already have blocks with these names, so the counts are compared with the
    // state before the first switch.
    std::map<std::string, size_t> before;
    for (const auto& name : names) {
        before[name] = count(name);
    }
    // The cases run on one value, each starting from the shape before it. Going from sphere to
    // circle must leave one func_random_vec more than at the start, not two.
    for (const Case& c :
         {Case{ValueKind::PointFromPath, "func_path"}, Case{ValueKind::Sphere, "func_random_vec"},
          Case{ValueKind::Circle, "func_random_vec"}, Case{ValueKind::Area, "func_area"},
          Case{ValueKind::PointBetweenPaths, "func_lerp_vec2"}, Case{ValueKind::EmitterPosition, "glob_emitter_pos"}}) {
        ASSERT_TRUE(startValue().setKind(c.kind)) << c.block;
        EXPECT_EQ(startValue().kind(), c.kind);
        EXPECT_EQ(count(c.block), before[c.block] + 1) << c.block;
        const auto output = positionStart().point()->outputConnector();
        ASSERT_TRUE(output) << c.block;
        const auto* position = block<BlockParamPosition>(positionStart().positionBlockId());
        EXPECT_TRUE(linked(*output, *position, BlockParamPosition::InitKey)) << c.block;
        // A fresh read checks the links that were written instead of relying on the state the
        // switch left.
        reread();
        EXPECT_TRUE(positionStart().isValid()) << c.block;
    }
    // Back to fixed: the shapes' blocks are gone.
    ASSERT_TRUE(startValue().setKind(ValueKind::Fixed));
    // The conversion block is on the list too, so helper blocks that a shape leaves behind are
    // noticed.
    for (const auto& name : names) {
        EXPECT_EQ(count(name), before[name]) << name;
    }
}

// A value may not read a result of its own or a later level. The particle position has level 4, so
// a factory at level 5 can create it, while the start position itself cannot use it.
TEST_F(PositionShapesTest, TheParticlePositionNeedsALaterLevelThanTheStartPosition)
{
    EXPECT_FALSE(startValue().isKindAllowed(ValueKind::ParticlePosition));
    EXPECT_TRUE(startValue().isKindAllowed(ValueKind::EmitterPosition));
    auto factory = ValueFactory::make(*guide, 5, ValueKind::Fixed, glm::vec3(0.0f), {}, {}, Path<glm::vec2>());
    const auto later = factory->create(3, ValueKind::ParticlePosition, false);
    EXPECT_EQ(later->kind(), ValueKind::ParticlePosition);
    EXPECT_NE(dynamic_cast<const ValueParticlePosition*>(later->kindObject()), nullptr);
    // The level would do here; two components are what rules the kind out.
    EXPECT_FALSE(factory->create(2, ValueKind::Fixed, false)->isKindAllowed(ValueKind::ParticlePosition));
}

// The saved data name the kind, so the factory of the point builds a circle again, and it refers
// to the same random vector block.
TEST_F(PositionShapesTest, AShapeValueIsLoadedAsItsKind)
{
    ASSERT_TRUE(startValue().setKind(ValueKind::Circle));
    const auto bytes = bytesOf([&](Sl::Saver& saver) { startValue().save(saver); });
    std::unique_ptr<Value> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = positionStart().point()->factory().load(loader); });
    EXPECT_EQ(loaded->kind(), ValueKind::Circle);
    const auto* circle = dynamic_cast<const ValueCircle*>(loaded->kindObject());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->randomVecBlockId(),
              dynamic_cast<const ValueCircle*>(startValue().kindObject())->randomVecBlockId());
}

// A point from path of the first stored form: four blocks of an older chain.
struct FirstFormPointFromPath : PositionShapesTest {
    // The ids that the stored form names, in stored order, kept so that a test can check that the
    // blocks are gone.
    std::vector<boost::uuids::uuid> legacy;

    // Puts four blocks into the emitter, writes bytes of the first form that name them, and loads
    // a shape from these bytes. Random blocks serve for all four, since the form refers to them by
    // id.
    std::unique_ptr<PointFromPath> load()
    {
        for (int i = 0; i < 4; ++i) {
            auto old = BlockFuncRandom::create();
            // The id has to be read before the block is moved into the emitter.
            legacy.push_back(old->id());
            emitter.addBlock(std::move(old));
        }
        const auto bytes = bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, 0);
            saver.writeBool(nullptr, true);
            saver.writeUInt8(nullptr, 1);
            Sl::saveUuid(nullptr, saver, legacy[0]);
            {
                // This group closes at the end of its scope, so the third id is written to the
                // outer group again. Without the braces it would end up inside.
                Sl::SaverGroup second(saver, 0);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, legacy[1]);
            }
            Sl::saveUuid(nullptr, saver, legacy[2]);
            Sl::saveUuid(nullptr, saver, legacy[3]);
            savePath(saver, nullptr, segment({-1, 0}, {1, 0}));
            // Declared last and so closed first; the curve stays nested in the outer group.
            Sl::SaverGroup curve(saver, 0);
            saver.writeBool(nullptr, true);
            savePlot(nullptr, saver, Plot());
        });
        std::unique_ptr<PointFromPath> loaded;
        readAll(bytes, [&](Sl::Loader& loader) {
            loaded = std::make_unique<PointFromPath>(*guide, ShapeStartLevel, loader, StoredBare{});
        });
        return loaded;
    }
};

// Loading leaves the old blocks alone. onReflectionDetached() deletes them and builds the current
// chain of random parameter and path block, with the stored path kept.
TEST_F(FirstFormPointFromPath, ItsBlocksAreReplacedByTheCurrentChain)
{
    const auto shape = load();
    EXPECT_EQ(shape->pathRefl().effective(), segment({-1, 0}, {1, 0}));
    shape->onReflectionDetached();
    for (const auto& id : legacy) {
        EXPECT_FALSE(has(id));
    }
    ASSERT_NE(shape->parameter(), nullptr);
    EXPECT_EQ(shape->parameter()->valueAt(0).kind(), ValueKind::Random);
    auto* pathBlock = block<BlockFuncPath>(shape->pathBlockId());
    ASSERT_NE(pathBlock, nullptr);
    EXPECT_EQ(pathBlock->path(), segment({-1, 0}, {1, 0}));
    // The new blocks are linked by this write; the read after it finds the links and makes the
    // shape valid.
    shape->writeToEmitter();
    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());

    // Once only.
    const uint32_t blocks = numBlocks();
    // A second call finds nothing left to replace. A repeat would add another set of blocks.
    shape->onReflectionDetached();
    EXPECT_EQ(numBlocks(), blocks);
}

// While the emitter reflects a source, the shape must not rebuild its blocks, since the state
// comes from the source with the next sync. Until then it is invalid but has a parameter, so it
// can be read, walked and saved.
TEST_F(FirstFormPointFromPath, InAReflectingEmitterItWaitsForItsSourceWithAParameter)
{
    // Set before loading, so that the emitter already counts as reflecting when the shape is
    // built.
    emitter.setReflectionSource(ReflSource{boost::none, randomUuid()});
    const auto shape = load();
    const uint32_t blocks = numBlocks();

    shape->onReflectionDetached();
    EXPECT_EQ(numBlocks(), blocks);
    ASSERT_NE(shape->parameter(), nullptr);
    shape->readFromEmitter();
    EXPECT_FALSE(shape->isValid());
    // The shape is invalid, so this write links nothing and gives it no output.
    shape->writeToEmitter();
    EXPECT_FALSE(shape->outputConnector());
    std::vector<Value*> values;
    shape->collectValues(values);
    // The parameter is already there to be walked, though it has no blocks yet.
    EXPECT_EQ(values.size(), 1u);
    const auto saved = bytesOf([&](Sl::Saver& saver) { shape->save(saver); });
    EXPECT_NE(reloaded<PointFromPath>(saved)->parameter(), nullptr);
    EXPECT_EQ(numBlocks(), blocks);

    // The sync brings the source's state.
    const auto source = PointFromPath::create(*guide, ShapeStartLevel, segment({0, 0}, {2, 0}));
    // The sync replaces the whole state: the shape becomes valid, its parameter takes the source's
    // element id, and the path changes from the stored one to the source's.
    shape->syncReflection(*source);
    EXPECT_TRUE(shape->isValid());
    EXPECT_EQ(shape->parameter()->at(0).id, source->parameter()->at(0).id);
    EXPECT_EQ(shape->pathRefl().effective(), segment({0, 0}, {2, 0}));
}

// Between loading and the first onReflectionDetached() the shape is in an in-between state.
// Reading and saving it then must work, even though it is invalid and has no output.
TEST_F(FirstFormPointFromPath, UntouchedItCanStillBeReadAndSaved)
{
    const auto shape = load();
    shape->readFromEmitter();
    EXPECT_FALSE(shape->isValid());
    EXPECT_FALSE(shape->outputConnector());
    EXPECT_NE(reloaded<PointFromPath>(bytesOf([&](Sl::Saver& saver) { shape->save(saver); })), nullptr);
}

} // namespace PositionShapeTests

// ---- Start velocity and points ----

namespace VelocityStartTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

struct VelocityStartTest : PositionGuide {
    // The start velocity belongs to the steady kind of position change. The reference cast throws
    // if the guide has another kind.
    VelocityStart& start() const
    {
        return *dynamic_cast<PositionChangeSteady&>(*positionChange().kind()).velocityStart();
    }
    // Looks the block up at each call, so it gives null once the block has been deleted.
    BlockParamVelocity* velocityBlock() const { return block<BlockParamVelocity>(start().velocityBlockId()); }

    std::unique_ptr<VelocityStart> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<VelocityStart> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<VelocityStart>(*guide, loader); });
        return loaded;
    }
};

// Writes a reflected flag as it is stored: the source value, then a nested group that says whether
// there is an override. The false written there means none, so no second value follows.
void writeFlag(Sl::Saver& saver, bool source)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeBool("source", source);
    Sl::SaverGroup overrideGroup("override", saver, 0);
    saver.writeBool(nullptr, false);
}

// The point is one sphere value whose fixed radius of 100 sits in the random vector block, and
// that block feeds the start input of the velocity block.
TEST_F(VelocityStartTest, ANewStartVelocityIsASphereOfRadius100IntoItsVelocityBlock)
{
    VelocityStart& velocity = start();
    EXPECT_TRUE(velocity.isValid());
    EXPECT_EQ(velocity.type(), 0);
    BlockParamVelocity* block = velocityBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->name(), "Velocity");
    EXPECT_TRUE(block->isInitExternal());
    // The block holds both flags as overrides, so its behaviour follows the guide and not the
    // block's own defaults.
    ASSERT_TRUE(block->addVelProp().hasOverride());
    ASSERT_TRUE(block->applyRotProp().hasOverride());
    EXPECT_EQ(block->addVel(), velocity.addVel());
    EXPECT_EQ(block->applyRot(), velocity.applyRot());

    const MultiValue& values = *velocity.point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Sphere);
    const auto* sphere = dynamic_cast<const Sphere*>(values.valueAt(0).kindObject());
    ASSERT_NE(sphere, nullptr);
    const auto* randomVec = this->block<BlockFuncRandomVec>(sphere->randomVecBlockId());
    ASSERT_NE(randomVec, nullptr);
    EXPECT_EQ(randomVec->type(), EnumVectorTypes::Vec3);
    EXPECT_EQ(randomVec->radius(), 100.0f);
    EXPECT_FALSE(randomVec->isRadiusExternal());
    EXPECT_TRUE(linked(*randomVec, BlockFuncRandomVec::OutputKey, *block, BlockParamVelocity::InitKey));
    EXPECT_EQ(velocity.outputConnector(), block->findConnectorRef(BlockParamVelocity::OutputKey));
}

// Each flag exists in the guide and as a property of the velocity block. Setting changes both, and
// resetting clears both.
TEST_F(VelocityStartTest, TheFlagsMirrorTheBlock)
{
    VelocityStart& velocity = start();
    // Setting the value a flag already has returns false and creates no override, and no update
    // lock is left behind.
    EXPECT_FALSE(velocity.setAddVel(velocity.addVel()));
    EXPECT_FALSE(velocity.addVelRefl().hasOverride());
    EXPECT_EQ(guide->lockCount(), 0);

    EXPECT_TRUE(velocity.setAddVel(true));
    EXPECT_TRUE(velocity.addVel());
    EXPECT_TRUE(velocityBlock()->addVel());
    EXPECT_TRUE(velocity.setApplyRot(true));
    EXPECT_TRUE(velocityBlock()->applyRot());

    velocity.resetAddVel();
    EXPECT_FALSE(velocity.addVelRefl().hasOverride());
    EXPECT_FALSE(velocityBlock()->addVelProp().hasOverride());

    // Re-read: an overridden property gives the override, another its value as the source.
    reread();
    // Just addVel was reset, so the override of applyRot is still there after the read.
    EXPECT_TRUE(velocity.applyRotRefl().hasOverride());
    EXPECT_EQ(velocity.addVel(), velocityBlock()->addVel());
}

TEST_F(VelocityStartTest, AnInvalidStartVelocityRefusesItsFlags)
{
    emitter.removeBlock(start().velocityBlockId());
    reread();
    EXPECT_FALSE(start().isValid());
    // Asks for the opposite of the present value, so the refusal is due to the invalid state and
    // not to an unchanged value.
    EXPECT_FALSE(start().setAddVel(!start().addVel()));
    EXPECT_FALSE(start().outputConnector());
}

// The velocity block and the point's blocks are removed separately. If the first is already gone,
// the second step must still happen, or the random vector block would stay behind unused.
TEST_F(VelocityStartTest, RemovingWithoutItsBlockStillRemovesThePointsBlocks)
{
    const auto* sphere = dynamic_cast<const Sphere*>(start().point()->values()->valueAt(0).kindObject());
    // Copied now, because removeBlocks() may leave the sphere without it.
    const boost::uuids::uuid randomVecId = sphere->randomVecBlockId();
    emitter.removeBlock(start().velocityBlockId());
    ASSERT_TRUE(has(randomVecId));
    start().removeBlocks();
    EXPECT_FALSE(has(randomVecId));
}

TEST_F(VelocityStartTest, SavedAndLoadedItNamesTheSameBlocks)
{
    // Gives one flag an override, so that the saved data cover that case as well.
    start().setAddVel(true);
    const auto bytes = bytesOf([&](Sl::Saver& saver) { start().save(saver); });
    const uint32_t blocksBefore = numBlocks();
    const auto loaded = reloaded(bytes);
    // Loading refers to the saved blocks by id and adds none to the emitter.
    EXPECT_EQ(numBlocks(), blocksBefore);
    EXPECT_EQ(loaded->velocityBlockId(), start().velocityBlockId());
    EXPECT_TRUE(loaded->addVel());
    EXPECT_EQ(loaded->point()->outputConnector(), start().point()->outputConnector());
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

// The first stored form: the point, then the optional pair of blocks of that form.
SlTest::Bytes version0(const Point& point,
                       const boost::optional<std::pair<boost::uuids::uuid, boost::uuids::uuid>>& blocks)
{
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 0);
        point.save(saver);
        Sl::SaverGroup blocksGroup(saver, 0);
        saver.writeBool(nullptr, blocks.has_value());
        // The ids follow the flag just when there is a pair, so the reader has to look at the flag
        // first.
        if (blocks) {
            Sl::saveUuid(nullptr, saver, blocks->first);
            Sl::saveUuid(nullptr, saver, blocks->second);
        }
    });
}

// The first form has no stored flags. Without the pair of blocks addVel is false; applyRot is true
// either way, as the next test shows.
TEST_F(VelocityStartTest, TheFirstFormWithoutBlocksAddsNoVelocity)
{
    const auto loaded = reloaded(version0(*start().point(), boost::none));
    EXPECT_FALSE(loaded->addVel());
    EXPECT_TRUE(loaded->applyRot());
    EXPECT_FALSE(loaded->addVelRefl().hasOverride());
}

TEST_F(VelocityStartTest, TheFirstFormsBlocksGoAtTheFirstPassAndReleaseTheDirectionBlockOnce)
{
    // Acquired twice so that the count is 2: one use for the stored form to give back, one that
    // must survive.
    guide->acquireEmitterDirBlock();
    guide->acquireEmitterDirBlock();
    auto legacy = BlockFuncRandom::create();
    const boost::uuids::uuid legacyId = legacy->id();
    emitter.addBlock(std::move(legacy));

    const auto loaded = reloaded(version0(*start().point(), std::make_pair(guide->emitterDirBlock()->id, legacyId)));
    // In the first form the presence of the pair is what says that velocity is added.
    EXPECT_TRUE(loaded->addVel());
    EXPECT_TRUE(loaded->applyRot());

    // Deletes the old block and gives back one use of the direction block, which takes the count
    // from 2 to 1.
    loaded->onReflectionDetached();
    EXPECT_FALSE(has(legacyId));
    ASSERT_TRUE(guide->emitterDirBlock());
    EXPECT_EQ(guide->emitterDirBlock()->refCount, 1u);

    // The second call must not release again. The count would drop to 0 and another user would
    // lose the block.
    loaded->onReflectionDetached();
    EXPECT_EQ(guide->emitterDirBlock()->refCount, 1u);
}

// Version 2 stored the sphere directly in the start velocity. Loading wraps it in a point with a
// single value of kind Sphere and keeps the radius and the block id.
TEST_F(VelocityStartTest, AVersion2SphereBecomesAPointOfOneSphereValue)
{
    const auto sphere = Sphere::create(*guide, 4, 40.0f, 1.0f, 2.0f, Plot());
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 2);
        Sl::saveUuid(nullptr, saver, start().velocityBlockId());
        // Writes the body of the sphere in place, without a value or a point around it.
        sphere->saveBody(saver);
        // The flags are stored as addVel, then applyRot. Opposite values show that they are not
        // swapped.
        writeFlag(saver, true);
        writeFlag(saver, false);
    });
    const auto loaded = reloaded(bytes);
    EXPECT_EQ(loaded->type(), 2);
    EXPECT_TRUE(loaded->isValid());
    EXPECT_TRUE(loaded->addVel());
    EXPECT_FALSE(loaded->applyRot());
    const MultiValue& values = *loaded->point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Sphere);
    const auto* loadedSphere = dynamic_cast<const Sphere*>(values.valueAt(0).kindObject());
    ASSERT_NE(loadedSphere, nullptr);
    EXPECT_EQ(loadedSphere->radiusFixed(), 40.0f);
    EXPECT_EQ(loadedSphere->randomVecBlockId(), sphere->randomVecBlockId());

    // The first sync takes over the source's element identity.
    loaded->syncReflection(start());
    // The old form has no id for the element, so the loaded one differs from the source's until
    // the sync brings them together.
    EXPECT_EQ(loaded->point()->values()->at(0).id, start().point()->values()->at(0).id);
}

// A sync copies settings into the other guide but creates nothing in its emitter. The copy has no
// velocity block there, so its id is nil.
TEST_F(VelocityStartTest, ACopyIntoAnotherGuideHasNoBlocksOfItsOwn)
{
    Emitter otherEmitter("other");
    EmitterGuide other(otherEmitter);
    const uint32_t blocksBefore = otherEmitter.allBlocks().size();
    // Sets an override in the source. The copy must show its effect as a plain source value, as
    // the check without override below confirms.
    start().setApplyRot(true);

    const auto empty = start().createEmpty(other);
    // createEmpty() returns a base pointer; it was called on a start velocity, so the type is
    // known.
    auto* copy = static_cast<VelocityStart*>(empty.get());
    EXPECT_EQ(copy->point(), nullptr);
    copy->syncReflection(start());
    EXPECT_EQ(otherEmitter.allBlocks().size(), blocksBefore);
    EXPECT_TRUE(copy->isValid());
    EXPECT_TRUE(copy->applyRot());
    EXPECT_FALSE(copy->applyRotRefl().hasOverride());
    EXPECT_TRUE(copy->velocityBlockId().is_nil());
    ASSERT_NE(copy->point(), nullptr);
    EXPECT_EQ(copy->point()->values()->size(), 1u);
}

// Points.

struct PointTest : PositionGuide {
    // A point is loaded with a factory, which creates its values and receives the settings found
    // in the older forms.
    std::unique_ptr<Point> load(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<Point> point;
        readAll(bytes, [&](Sl::Loader& loader) {
            point = std::make_unique<Point>(*guide, loader, PositionStart::makePointFactory(*guide));
        });
        return point;
    }
};

// Version 0 stores a plain vector, version 1 a source vector with an optional override. The
// override counts if there is one, so the last case gives (4, 5, 6) and the others (1, 2, 3).
TEST_F(PointTest, TheOldestFormsGiveTheirVectorToTheFactory)
{
    struct Case {
        uint32_t version;
        bool withOverride;
        glm::vec3 expected;
    };
    for (const Case& c : {Case{0, false, {1, 2, 3}}, Case{1, false, {1, 2, 3}}, Case{1, true, {4, 5, 6}}}) {
        const auto bytes = bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, c.version);
            saver.writeBool(nullptr, true);
            Sl::saveUuid(nullptr, saver, {});
            if (c.version == 0) {
                Sl::saveVec3(nullptr, saver, {1, 2, 3});
                // Version 0 ends here. Returning from the lambda closes the group, so no further
                // fields follow.
                return;
            }
            Sl::SaverGroup refl(saver, 0);
            Sl::saveVec3("source", saver, {1, 2, 3});
            Sl::SaverGroup overrideGroup("override", saver, 0);
            saver.writeBool(nullptr, c.withOverride);
            if (c.withOverride) {
                Sl::saveVec3(nullptr, saver, {4, 5, 6});
            }
        });
        const auto point = load(bytes);
        EXPECT_TRUE(point->isValid());
        // The vector goes into the factory's fixed data, and the one value made from them shows it
        // as well; its third component is checked below.
        const auto& fixed = point->factory().data().fixed;
        EXPECT_EQ(glm::vec3(fixed[0], fixed[1], fixed[2]), c.expected) << c.version;
        ASSERT_EQ(point->values()->size(), 1u);
        const auto* value = dynamic_cast<const Value::FixedBase*>(point->values()->valueAt(0).kindObject());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->value(2), c.expected.z);
    }
}

// Version 2 stored one value where a list is kept now. The value becomes the single element, gets
// the name "a" and still has the output of the original.
TEST_F(PointTest, AVersion2PointWrapsItsOneValue)
{
    const Point& source = *positionStart().point();
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool(nullptr, true);
        source.values()->valueAt(0).save(saver);
    });
    const auto point = load(bytes);
    ASSERT_EQ(point->values()->size(), 1u);
    EXPECT_EQ(point->values()->nameAt(0), "a");
    EXPECT_EQ(point->outputConnector(), source.outputConnector());
}

// An empty point has no list of values. Asking for its output and reading it must work in that
// state, and reading leaves it invalid.
TEST_F(PointTest, AnEmptyPointIsFilledBySync)
{
    const auto empty = positionStart().point()->createEmpty(*guide);
    auto* point = static_cast<Point*>(empty.get());
    EXPECT_EQ(point->values(), nullptr);
    EXPECT_FALSE(point->outputConnector());
    point->readFromEmitter();
    EXPECT_FALSE(point->isValid());
    // The sync creates the list and takes over the element id of the source, which makes the point
    // valid.
    point->syncReflection(*positionStart().point());
    EXPECT_TRUE(point->isValid());
    ASSERT_NE(point->values(), nullptr);
    EXPECT_EQ(point->values()->at(0).id, positionStart().point()->values()->at(0).id);
}

} // namespace VelocityStartTests

} // namespace
