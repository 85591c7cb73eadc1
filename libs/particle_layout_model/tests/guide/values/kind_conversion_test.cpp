/*
 * Checks how component records are converted between value kinds, where a value can be held as a
 * single number, a min/max range or a curve. Small builders make the input records, and a helper
 * sends one record through convertComponentData and hands back the single result for inspection.
 * The helpers behind the conversion, kindClass, curveMean and curveRange, are also called directly
 * where their edge cases matter. The tests share no state, so they can run in any order.
 */
#include "particle_layout_model/guide/values/kind_conversion.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <string>

using namespace Plm::Eg;

namespace {

// Sets one member and leaves the other optionals empty, which lets a test tell a converted member
// from one that was already there.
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

// EXPECT_EQ is used because gtest's ASSERT macros need a function returning void. If the result is
// empty, at(0) throws and the test fails instead of reading past the end.
ComponentData convertOne(const ComponentData& record, ValueKind from, ValueKind to)
{
    const auto result = convertComponentData({record}, from, to);
    EXPECT_EQ(result.size(), 1u);
    return result.at(0);
}

Plot lineCurve(float v0, float v1)
{
    Plot c;
    c.addKey(PlotKeySmooth(0.0f, v0));
    c.addKey(PlotKeySmooth(1.0f, v1));
    return c;
}

} // namespace

TEST(KindConversion, KindClasses)
{
    EXPECT_EQ(kindClass(ValueKind::Fixed), FixedKindClass);
    EXPECT_EQ(kindClass(ValueKind::Random), RandomKindClass);
    for (int32_t k = 2; k <= 8; ++k) {
        EXPECT_EQ(kindClass(static_cast<ValueKind>(k)), CurveKindClass) << k;
    }
    // Each of these kinds is a class of its own: kindClass returns the kind's own number, so no
    // two of them share a class.
    for (int32_t k : {9, 10, 11, 17}) {
        EXPECT_EQ(kindClass(static_cast<ValueKind>(k)), k);
    }
}

TEST(KindConversion, FixedToRandomIsAHalfWidthRangeAroundTheNumber)
{
    // The half width comes from the magnitude: -4 gives -4 - 2 = -6 and -4 + 2 = -2, so min stays
    // below max for negative numbers. Zero collapses to an empty-width range.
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
        // Crossing classes keeps only the target's member; the source number must not be carried
        // along.
        EXPECT_FALSE(r.number);
        EXPECT_FALSE(r.curve);
    }
}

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
    EXPECT_FALSE(c.segment(0).isBezier());
}

TEST(KindConversion, FixedToCurveIsOneSmoothKeyAtTimeZero)
{
    const ComponentData r = convertOne(number(3.0f), ValueKind::Fixed, ValueKind::OverEmitterTime);
    ASSERT_TRUE(r.curve);
    ASSERT_EQ(r.curve->numKeys(), 1u);
    // Segments join neighbouring keys, so a lone key has none.
    EXPECT_EQ(r.curve->numSegments(), 0u);
    EXPECT_EQ(r.curve->key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_FLOAT_EQ(r.curve->key(0).time(), 0.0f);
    EXPECT_FLOAT_EQ(r.curve->key(0).inValue(), 3.0f);
}

TEST(KindConversion, CurveMeanSamplesTenTimesFromFirstToLastKey)
{
    // The mean of 0, 1/9, ..., 1.
    EXPECT_NEAR(curveMean(lineCurve(0.0f, 1.0f)), 0.5f, 1e-6f);

    // The values 7, 9 and 100 all differ, so the result shows which key and which side of it was
    // taken.
    Plot sameTime;
    sameTime.addKey(PlotKeyBroken(2.0f, 7.0f, 9.0f));
    sameTime.addKey(PlotKeySmooth(2.00005f, 100.0f));
    EXPECT_FLOAT_EQ(curveMean(sameTime), 7.0f) << "keys closer than 1e-4 give the first in value";

    Plot single;
    single.addKey(PlotKeyBroken(0.5f, -3.0f, 4.0f));
    EXPECT_FLOAT_EQ(curveMean(single), -3.0f);

    EXPECT_FLOAT_EQ(curveMean(Plot()), 0.0f);

    // Three keys: still ten samples, not an average of the keys.
    Plot step;
    // The samples fall at 0, 0.1, ..., 0.9, ending on the last key and not at time 1. With
    // straight segments that is one 0 and nine 10s, a mean of 9, while averaging the keys would
    // give about 6.67.
    step.addKey(PlotKeySmooth(0.0f, 0.0f));
    step.addKey(PlotKeySmooth(0.1f, 10.0f));
    step.addKey(PlotKeySmooth(0.9f, 10.0f));
    float expected = 0.0f;
    for (int k = 0; k < 10; ++k) {
        expected += step.value(0.9f * static_cast<float>(k) / 9.0f);
    }
    EXPECT_NEAR(curveMean(step), expected / 10.0f, 1e-5f);
}

TEST(KindConversion, CurveRangeSpansTheKeysInAndOutValuesOnly)
{
    Plot c;
    c.addKey(PlotKeySmooth(0.0f, 1.0f));
    // This key supplies both ends of the expected range: min from its in value, max from its out
    // value.
    c.addKey(PlotKeyBroken(0.5f, -2.0f, 5.0f));
    // A Bezier segment that swings far beyond its keys does not widen the range.
    c.addKey(PlotKeySmooth(1.0f, 3.0f),
             PlotSegment::bezier(glm::vec2(0.0f, 1.0f), 5.0f, glm::vec2(0.0f, 1.0f), 5.0f));
    const auto r = convertOne(curve(c), ValueKind::OverParticleLife, ValueKind::Random).range;
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->first, -2.0f);
    EXPECT_FLOAT_EQ(r->second, 5.0f);

    const auto empty = curveRange(Plot());
    EXPECT_FLOAT_EQ(empty.first, 0.0f);
    EXPECT_FLOAT_EQ(empty.second, 0.0f);
}

TEST(KindConversion, WithinOneClassTheRecordsAreCopied)
{
    const Plot c = lineCurve(0.0f, 2.0f);
    ComponentData full = curve(c);
    // The extra number shows that the whole record is copied within a class, not just the curve.
    full.number = 1.0f;
    const ComponentData r = convertOne(full, ValueKind::OverParticleLife, ValueKind::OverEmitterTime);
    ASSERT_TRUE(r.curve);
    EXPECT_TRUE(*r.curve == c);
    EXPECT_EQ(r.number, boost::optional<float>(1.0f));
}

TEST(KindConversion, MissingDataOrForeignClassesGiveEmptyRecords)
{
    // The first three records hold data, but not the member that the source kind reads, so the
    // kind decides and nothing is inferred from what is present. The last two involve a kind
    // outside the number, range and curve classes.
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
    // Output matches input one for one; even a failed conversion above yields an empty record, not
    // a dropped one.
    EXPECT_EQ(convertComponentData({number(1.0f), number(2.0f)}, ValueKind::Fixed, ValueKind::Random).size(), 2u);
}
