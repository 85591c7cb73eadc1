/*
 * Exercises lists of reflected curves, in which an element has a source curve and may have an
 * override that hides it. Constant curves stand for the data, so one number identifies the curve
 * that ended up in a place. The tests group a list, reflect one list onto another of a different
 * length, and send lists through the serializer in the current and the plain layout.
 */
#include "particle_layout_model/guide/values/curve_list.h"
#include "particle_layout_model/guide/values/vector_refl_group.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "particle_layout_model/testing/plots.h"

#include <gtest/gtest.h>

using namespace Plm::Eg;
using namespace SlTest;
using PlmTest::flat;

namespace {

Refl<Plot> reflected(float source, boost::optional<float> override = boost::none)
{
    Refl<Plot> r{flat(source)};
    if (override) {
        r.setOverride(flat(*override));
    }
    return r;
}

bool isFlat(const Plot& c, float v)
{
    return c == flat(v);
}

// The target starts with one element whose source and override are both 9, so a loader that
// appended to the list or kept an old override would be noticed.
CurveList roundTrip(const CurveList& curves)
{
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { saveCurveList(s, curves); });
    CurveList loaded{reflected(9.0f, 9.0f)};
    readAll(bytes, [&](Sl::Loader& l) { loadCurveList(l, loaded); });
    return loaded;
}

} // namespace

TEST(CurveList, GroupIsOverriddenWhenAnyElementIs)
{
    CurveList curves{reflected(1.0f), reflected(2.0f), reflected(3.0f)};
    // The group works on the caller's list and not on a snapshot: the override set on curves[1]
    // afterwards shows up in it. The list must therefore outlive the group.
    Value::VectorReflGroup<Plot> group(curves);
    EXPECT_FALSE(group.hasOverride());
    curves[1].setOverride(flat(5.0f));
    EXPECT_TRUE(group.hasOverride());
    EXPECT_EQ(group.clone(), nullptr);

    // Applying moves the override into the source: curves[1] goes from source 2 with override 5 to
    // source 5 with no override.
    group.applyOverride();
    EXPECT_FALSE(group.hasOverride());
    EXPECT_TRUE(isFlat(curves[1].sourceValue(), 5.0f));
    EXPECT_TRUE(isFlat(curves[0].sourceValue(), 1.0f)) << "an element without override is left alone";
}

TEST(CurveList, ReflectTakesTheSourcesEffectiveCurvesAndKeepsOwnOverrides)
{
    // Three from one: one element left, with its override, the other's effective curve as source.
    CurveList three{reflected(1.0f, 10.0f), reflected(2.0f), reflected(3.0f)};
    // The new source is 40, the other element's effective curve, and not its source 4. The own
    // override 10 still hides it.
    reflectCurveList(three, CurveList{reflected(4.0f, 40.0f)});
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

    EXPECT_TRUE(roundTrip({}).empty()) << "\"num_items\" 0 loads as an empty list";
}

TEST(CurveList, ElementWithoutOverrideWritesOnlyFalse)
{
    const Bytes without = bytesOf([&](Sl::Saver& s) { saveCurveList(s, {reflected(1.0f)}); });
    const Bytes with = bytesOf([&](Sl::Saver& s) { saveCurveList(s, {reflected(1.0f, 2.0f)}); });
    const Bytes curveOnly = bytesOf([&](Sl::Saver& s) { savePlot(nullptr, s, flat(2.0f)); });
    const Bytes empty = bytesOf([](Sl::Saver&) {});
    // An archive without content has a size of its own, so curveOnly minus empty is the size of
    // one bare curve. The override flag is written in both cases and cancels out; an override must
    // cost exactly that one curve more.
    EXPECT_EQ(with.size(), without.size() + curveOnly.size() - empty.size());
}

TEST(CurveList, PlainLayoutReadsCurvesAsSourcesWithoutOverride)
{
    // The plain layout is a group with a count of 2 and then the curves themselves, with no
    // override flag between them. Reading it with loadCurveList would take curve data for flags.
    const Bytes bytes = bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup group(s, 0);
        s.writeUInt32(nullptr, 2);
        savePlot(nullptr, s, flat(1.0f));
        savePlot(nullptr, s, flat(2.0f));
    });
    // The override 9 in the target has to be gone after loading, since the plain layout has
    // nothing to say about overrides.
    CurveList loaded{reflected(9.0f, 9.0f)};
    readAll(bytes, [&](Sl::Loader& l) { loadPlainCurveList(l, loaded); });
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loaded[0].hasOverride());
    EXPECT_FALSE(loaded[1].hasOverride());
    EXPECT_TRUE(isFlat(loaded[1].sourceValue(), 2.0f));
}
