/*
 * Checks Refl, a value taken from a source together with an optional override that wins while it
 * is set. The first tests go through the changes to that pair: resetting, applying, reflecting
 * from another Refl, cloning and reading from a block property. The rest save and load it for
 * several value types through reflRoundTrip, including targets that already hold content, and
 * check that a newer stored revision is refused.
 */
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/guide/core/refl.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace Plm::Eg;
using namespace SlTest;

TEST(Refl, EffectiveResetApplyAndReflect)
{
    Refl<float> value(2.0f, boost::optional<float>(5.0f));
    EXPECT_EQ(value.effective(), 5.0f);
    // The reset works on a copy, so value still has its override for applyOverride() below.
    Refl<float> reset = value;
    reset.resetOverride();
    EXPECT_EQ(reset.effective(), 2.0f);
    // Applying moves the override into the source value and clears it: source 2 with override 5
    // becomes source 5 with none.
    value.applyOverride();
    EXPECT_EQ(value.sourceValue(), 5.0f);
    EXPECT_FALSE(value.hasOverride());

    // Without override, reset and apply change nothing.
    Refl<float> plain(3.0f);
    plain.applyOverride();
    plain.resetOverride();
    EXPECT_EQ(plain.sourceValue(), 3.0f);
    EXPECT_FALSE(plain.hasOverride());

    // reflectFrom takes the source's effective value and keeps the own override.
    Refl<float> source(1.0f, boost::optional<float>(4.0f));
    Refl<float> target(0.0f, boost::optional<float>(9.0f));
    // The source's effective value is its override, 4, not its own source value, 1. It replaces
    // the target's 0, while the target's override of 9 still decides the effective value.
    target.reflectFrom(source);
    EXPECT_EQ(target.sourceValue(), 4.0f);
    EXPECT_EQ(target.effective(), 9.0f);
    // Another type changes nothing.
    target.reflectFrom(Refl<bool>(true));
    EXPECT_EQ(target.sourceValue(), 4.0f);

    // The constructor moves the override in and leaves the argument empty.
    boost::optional<float> moved = 7.0f;
    // Moving from a boost::optional does not by itself disengage it, so the check below tests
    // something the constructor has to do.
    const Refl<float> taken(0.0f, std::move(moved));
    EXPECT_FALSE(moved);
    EXPECT_EQ(taken.effective(), 7.0f);
}

TEST(Refl, CloneIsIndependent)
{
    Refl<std::string> value("a", boost::optional<std::string>("b"));
    std::unique_ptr<ReflBase> copy = value.clone();
    // Reset after cloning: had the copy shared state with the original, its override "b" would be
    // gone too.
    value.resetOverride();
    auto* typed = dynamic_cast<Refl<std::string>*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->sourceValue(), "a");
    EXPECT_EQ(typed->effective(), "b");
}

TEST(Refl, ReadsTheMirroredProperty)
{
    BlockFuncRandom block;
    block.startProp().setDefault(3.0f);
    block.startProp().setOverride(7.0f);
    Refl<float> value(1.0f);
    // While the property has an override, only the override is taken over: the source value stays
    // 1 although the property's default is 3.
    value.readFrom(block.startProp());
    EXPECT_EQ(value.sourceValue(), 1.0f);
    EXPECT_EQ(value.effective(), 7.0f);

    block.startProp().setOverride(boost::none);
    // Without an override on the property, its default of 3 becomes the source value and the
    // earlier override of 7 is dropped.
    value.readFrom(block.startProp());
    EXPECT_EQ(value.sourceValue(), 3.0f);
    EXPECT_FALSE(value.hasOverride());
}

namespace {

// Saves the value with tags on and loads it into the target, which is passed by value and
// returned. Passing a filled target shows whether loading replaces what was there.
template <typename T>
Refl<T> reflRoundTrip(const Refl<T>& value, Refl<T> target = Refl<T>())
{
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { saveRefl(saver, "value", value); }, Tags::On);
    readAll(bytes, [&](Sl::Loader& loader) { loadRefl(loader, target); });
    return target;
}

} // namespace

TEST(Refl, SavedFormRoundTrips)
{
    const Refl<float> f = reflRoundTrip(Refl<float>(1.5f, boost::optional<float>(2.5f)));
    EXPECT_EQ(f.sourceValue(), 1.5f);
    EXPECT_EQ(*f.overrideValue(), 2.5f);

    const Refl<std::string> s = reflRoundTrip(Refl<std::string>("name"));
    EXPECT_EQ(s.sourceValue(), "name");
    EXPECT_FALSE(s.hasOverride());

    const Refl<glm::vec3> v = reflRoundTrip(Refl<glm::vec3>({1, 2, 3}, boost::optional<glm::vec3>(glm::vec3(4, 5, 6))));
    EXPECT_EQ(v.effective(), glm::vec3(4, 5, 6));
    EXPECT_EQ(v.sourceValue(), glm::vec3(1, 2, 3));

    // The two lists differ in length, so a mix-up of source and override would show in the sizes
    // as well as the values.
    const Refl<std::vector<float>> list = reflRoundTrip(
        Refl<std::vector<float>>({1.0f, 2.0f}, boost::optional<std::vector<float>>(std::vector<float>{3.0f})));
    EXPECT_EQ(list.sourceValue(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(*list.overrideValue(), std::vector<float>{3.0f});

    // 200 does not fit a signed byte, and 70000 below does not fit 16 bits, so a narrower stored
    // type would change either value.
    const Refl<unsigned char> byte = reflRoundTrip(Refl<unsigned char>(200));
    EXPECT_EQ(byte.sourceValue(), 200);
    const Refl<unsigned int> count = reflRoundTrip(Refl<unsigned int>(70000u, boost::optional<unsigned int>(3u)));
    EXPECT_EQ(count.effective(), 3u);
    const Refl<bool> flag = reflRoundTrip(Refl<bool>(true));
    EXPECT_TRUE(flag.effective());
    const Refl<glm::vec2> pair = reflRoundTrip(Refl<glm::vec2>({1, 2}));
    EXPECT_EQ(pair.effective(), glm::vec2(1, 2));

    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, 1.0f));
    curve.addKey(PlotKeySmooth(1.0f, 0.0f));
    // Loading into a curve that has keys already gives the stored keys only.
    Plot stale;
    stale.addKey(PlotKeySmooth(0.5f, 9.0f));
    // Appending to the stale curve would give three keys, its own one plus the two stored.
    const Refl<Plot> plot = reflRoundTrip(Refl<Plot>(curve), Refl<Plot>(stale));
    EXPECT_EQ(plot.sourceValue().numKeys(), 2u);

    // A stored value without override drops the one the target had.
    const Refl<float> dropped = reflRoundTrip(Refl<float>(1.0f), Refl<float>(0.0f, boost::optional<float>(8.0f)));
    EXPECT_FALSE(dropped.hasOverride());
    EXPECT_EQ(dropped.effective(), 1.0f);
}

TEST(Refl, ALaterRevisionIsRefused)
{
    const Bytes bytes = bytesOf([](Sl::Saver& saver) {
        // Revision 1 on the outer group is what must be refused; the override group below stays at
        // 0.
        Sl::SaverGroup group(saver, 1);
        saver.writeFloat("source", 1.0f);
        Sl::SaverGroup overrideGroup("override", saver, 0);
        saver.writeBool(nullptr, false);
    });
    Refl<float> target;
    EXPECT_THROW(readAll(bytes, [&](Sl::Loader& loader) { loadRefl(loader, target); }),
                 Sl::OldLoaderVersionException);
}
