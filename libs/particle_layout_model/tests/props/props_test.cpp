// Properties, from the property up: a property's value, override and stored form, the property
// lists that build, copy, save and load a kind, and the changers that edit a property for the
// editor.
//
// Sections and their suites:
//   1. Properties and their stored form  Prop, MergeReflectedProp, PropStoredForm, PropRoundTrip
//   2. Property lists                    PropList
//   3. Property changers                 PropChanger

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/enum_vector_types.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "wide_enum.h"

#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Properties and their stored form ----

namespace PropTests {

using namespace Plm;
using SlTest::bytesOf;
using SlTest::revisionLoaderOver;
using SlTest::remaining;
using PlmTest::Wide;
using boost::uuids::uuid;

// Logs each notification as text, in the order received, so one vector comparison checks which
// calls came, their order and whether a touch was deep. An empty log shows that an operation
// reached the owner with neither call.
struct CountingOwner : PropsOwner {
    void updateConnectors() override { calls.push_back("connectors"); }
    void touch(bool deep) override { calls.push_back(deep ? "touch deep" : "touch"); }
    std::vector<std::string> calls;
};

// Marks both ends of the id with different bytes and leaves the rest zero: pairedId(3) has 3 in
// byte 0 and 4 in byte 15. A reversed or shortened id therefore no longer compares equal.
uuid pairedId(uint8_t n)
{
    uuid id{};
    id.data[0] = n;
    id.data[15] = static_cast<uint8_t>(n + 1);
    return id;
}

// Returns what the property's own save writes. The default key is the same "k" that the
// hand-written expected forms open as their group, so both sides can be compared byte for byte. An
// exception thrown by save passes through to the caller.
template <typename P>
SlTest::Bytes savedProp(const P& prop, const char* key = "k")
{
    return bytesOf([&](Sl::Saver& s) { prop.save(key, s); });
}

// Follows one property through its states: the override 4 hides the default 1.5, applying it makes
// 4 the default, and a later override of 2 is cleared again, which uncovers 4 and not 1.5.
TEST(Prop, EffectiveValueAndOverrideLifecycle)
{
    CountingOwner owner;
    Prop<float> prop(owner, 1.5f);
    EXPECT_EQ(prop.value(), 1.5f);
    EXPECT_FALSE(prop.hasOverride());
    EXPECT_FALSE(owner.hasOverrides());

    prop.setOverride(4.0f);
    EXPECT_EQ(prop.value(), 4.0f);
    EXPECT_EQ(prop.defaultValue(), 1.5f);
    EXPECT_TRUE(owner.hasOverrides());

    prop.applyOverride();
    EXPECT_EQ(prop.defaultValue(), 4.0f);
    EXPECT_FALSE(prop.hasOverride());
    prop.applyOverride(); // nothing left to apply
    EXPECT_EQ(prop.value(), 4.0f);
    EXPECT_TRUE(owner.calls.empty()); // none of these touch the owner

    prop.setOverride(2.0f);
    // Passing none removes the override, so the value falls back to the default, which is 4 since
    // the earlier apply.
    prop.setOverride(boost::none);
    EXPECT_EQ(prop.value(), 4.0f);
}

TEST(Prop, OwnerListsPropertiesInConstructionOrderForTheirLifetime)
{
    CountingOwner owner;
    // Declared outside the inner scope so that it is still registered after the two later
    // properties are destroyed.
    Prop<bool> a(owner, true);
    {
        // The properties enter the owner's list as they are constructed and leave it when this
        // scope ends. The list holds their addresses, so a property has to stay where it was
        // constructed.
        SharedProp<uint32_t> b(owner, 3u);
        Prop<float> c(owner, 1.0f);
        ASSERT_EQ(owner.props().size(), 3u);
        EXPECT_EQ(owner.props()[1], &b);
        EXPECT_EQ(owner.props()[2], &c);
        EXPECT_TRUE(b.isShared());
        EXPECT_FALSE(c.isShared());
        c.setOverride(5.0f);
        b.setOverride(7u);
        // Applies the overrides of the shared and the plain property alike, in one call on the
        // owner.
        owner.applyOverrides();
        EXPECT_EQ(c.defaultValue(), 5.0f);
        EXPECT_EQ(b.defaultValue(), 7u);
        EXPECT_FALSE(owner.hasOverrides());
    }
    ASSERT_EQ(owner.props().size(), 1u);
    EXPECT_EQ(owner.props()[0], &a);
}

TEST(Prop, SetExternalAlwaysRebuildsConnectorsThenTouchesDeeply)
{
    CountingOwner owner;
    Prop<float> prop(owner, 0.0f);
    prop.setExternal(false); // unchanged flag: still rebuilds and touches
    prop.setExternal(true);
    EXPECT_TRUE(prop.isExternal());
    // The first pair comes from the call that left the flag as it was, the second from the real
    // change. Within each pair the connectors are rebuilt before the touch.
    const std::vector<std::string> expected{"connectors", "touch deep", "connectors", "touch deep"};
    EXPECT_EQ(owner.calls, expected);
}

// Assigning takes the source's effective value, here its override 9 and not its default 1, as the
// target's new default, and takes the external flag with it. What happens to the target's own
// override depends on the target: a shared property drops it, a plain one keeps it.
TEST(Prop, AssignFollowsSharedness)
{
    CountingOwner owner;
    Prop<float> source(owner, 1.0f, ExternalMode::External);
    source.setOverride(9.0f);

    SharedProp<float> shared(owner, 0.0f);
    shared.setOverride(5.0f);
    shared.assign(source);
    EXPECT_FALSE(shared.hasOverride());
    EXPECT_EQ(shared.value(), 9.0f);
    EXPECT_TRUE(shared.isExternal());

    Prop<float> plain(owner, 0.0f);
    plain.setOverride(5.0f);
    plain.assign(source);
    EXPECT_EQ(plain.defaultValue(), 9.0f);
    EXPECT_EQ(plain.value(), 5.0f); // the local override stays
    EXPECT_TRUE(plain.isExternal());

    // A property built without a value gets its first one from the assignment. The source's
    // override arrives as a default, so the target ends up with no override.
    Prop<float> empty(owner, ExternalMode::Internal);
    EXPECT_FALSE(empty.hasValue());
    empty.assign(source);
    EXPECT_TRUE(empty.hasValue());
    EXPECT_EQ(empty.defaultValue(), 9.0f);
    EXPECT_FALSE(empty.hasOverride());
    // Assignment changes values and external flags without notifying the owner, unlike
    // setExternal, which rebuilds connectors and touches. A caller that needs those effects has to
    // cause them itself.
    EXPECT_TRUE(owner.calls.empty());
}

// Copy construction keeps default and override apart ("a" and "b"), where assign would fold them
// into a single default. The copy belongs to the owner passed in, not to the source's owner.
TEST(Prop, CopyConstructionTakesValueOverrideAndFlag)
{
    CountingOwner owner, other;
    Prop<std::string> source(owner, "a", ExternalMode::External);
    source.setOverride(std::string("b"));
    Prop<std::string> copy(other, source);
    EXPECT_EQ(copy.defaultValue(), "a");
    EXPECT_EQ(copy.value(), "b");
    EXPECT_TRUE(copy.isExternal());
    EXPECT_EQ(&copy.owner(), &other);
}

// Without a value the external flag can still be read, but reading the value, setting an override
// and saving all throw. An override therefore cannot stand in for a missing default; the property
// has to be given a value first.
TEST(Prop, UsingAPropertyWithoutValueIsRefused)
{
    CountingOwner owner;
    Prop<float> empty(owner, ExternalMode::External);
    EXPECT_TRUE(empty.isExternal());
    EXPECT_THROW(empty.value(), std::logic_error);
    EXPECT_THROW(empty.setOverride(1.0f), std::logic_error);
    EXPECT_THROW(savedProp(empty), std::logic_error);
}

// The merge picks one source and takes both value and flag from it. A source with an override is
// preferred; when none has one, the first source present supplies its default.
TEST(MergeReflectedProp, MostSpecificOverridingSourceWins)
{
    struct Source {
        float def;
        boost::optional<float> override;
        bool external;
    };
    struct Case {
        // An empty entry reaches the merge as a null pointer, which stands for a source that does
        // not exist.
        boost::optional<Source> system, emitter, direct;
        float expectedDefault;
        bool expectedExternal;
    };
    // In the last case the system source's override 5 beats the direct source's plain default 0,
    // although the direct one comes later. The flag follows the chosen source, so the result is
    // internal even though the direct source is external.
    const std::vector<Case> cases{
        {Source{1, {}, false}, Source{0, 2.0f, true}, Source{0, {}, false}, 2.0f, true},
        {Source{1, {}, false}, Source{7, {}, true}, Source{0, 3.0f, false}, 3.0f, false},
        {boost::none, Source{7, {}, true}, Source{0, {}, false}, 7.0f, true}, // first present source
        {boost::none, boost::none, Source{4, {}, true}, 4.0f, true},
        {Source{1, 5.0f, false}, boost::none, Source{0, {}, true}, 5.0f, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        CountingOwner owner;
        // Holds the sources through pointers, so the addresses returned by make stay valid when
        // the vector grows. Storing the properties by value would move them.
        std::vector<std::unique_ptr<Prop<float>>> props;
        const auto make = [&](const boost::optional<Source>& s) -> const PropBaseTyped<float>* {
            if (!s) {
                return nullptr;
            }
            props.push_back(std::make_unique<Prop<float>>(
                owner, s->def, s->external ? ExternalMode::External : ExternalMode::Internal));
            // A source without an override passes none here, which leaves the property with its
            // default alone.
            props.back()->setOverride(s->override);
            return props.back().get();
        };
        const auto* system = make(cases[i].system);
        const auto* emitter = make(cases[i].emitter);
        const auto* direct = make(cases[i].direct);
        // Starts with a default and an override that occur in no case, so a value left over from
        // before the merge cannot pass for a merged one.
        Prop<float> target(owner, 100.0f);
        target.setOverride(-1.0f);
        // The order of the list matters: it runs from the least specific source to the most
        // specific.
        mergeReflectedProp(target, {system, emitter, direct});
        EXPECT_EQ(target.defaultValue(), cases[i].expectedDefault) << "case " << i;
        EXPECT_EQ(target.isExternal(), cases[i].expectedExternal) << "case " << i;
        EXPECT_EQ(target.value(), -1.0f) << "case " << i; // a plain property keeps its override
    }
}

// In this form the override has a group of its own: a presence flag, followed by the value only
// when the flag is true. The default comes before it and the external flag after it.
TEST(PropStoredForm, NestedFormWithAndWithoutOverride)
{
    CountingOwner owner;
    Prop<float> prop(owner, 2.5f);
    EXPECT_EQ(savedProp(prop), bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("k", s, 0);
        s.writeFloat("default", 2.5f);
        {
            Sl::SaverGroup o("override", s, 0);
            s.writeBool(nullptr, false);
        }
        s.writeBool("external", false);
    }));

    Prop<glm::vec3> vec(owner, glm::vec3(1, 2, 3), ExternalMode::External);
    vec.setOverride(glm::vec3(4, 5, 6));
    EXPECT_EQ(savedProp(vec), bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("k", s, 0);
        Sl::saveVec3("default", s, glm::vec3(1, 2, 3));
        {
            Sl::SaverGroup o("override", s, 0);
            s.writeBool(nullptr, true);
            Sl::saveVec3(nullptr, s, glm::vec3(4, 5, 6));
        }
        s.writeBool("external", true);
    }));
}

// In the flat form the presence flag and the override sit directly in the property's group, and
// the override is left out when the flag is false. Enumerations take one byte: 0x1234 is written
// as 0x34, and the upper part is lost.
TEST(PropStoredForm, FlatFormKeepsTheLowByteOfEnumerations)
{
    CountingOwner owner;
    Prop<Wide> prop(owner, Wide::Big);
    prop.setOverride(static_cast<Wide>(7));
    const auto bytes = savedProp(prop);
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("k", s, 0);
        s.writeUInt8("default", 0x34);
        s.writeBool("overrided", true);
        s.writeUInt8("override", 7);
        s.writeBool("external", false);
    }));
    Prop<Wide> back(owner, ExternalMode::Internal);
    back.load(*revisionLoaderOver(bytes));
    EXPECT_EQ(back.defaultValue(), static_cast<Wide>(0x34)); // read back zero-extended
    EXPECT_EQ(back.value(), static_cast<Wide>(7));

    // A plain byte uses the flat form too. 200 lies above the signed range of a byte, so a signed
    // reading would show, and with no override the external flag follows the presence flag
    // directly.
    Prop<unsigned char> byte(owner, static_cast<unsigned char>(200));
    EXPECT_EQ(savedProp(byte), bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("k", s, 0);
        s.writeUInt8("default", 200);
        s.writeBool("overrided", false);
        s.writeBool("external", false);
    }));
}

TEST(PropStoredForm, OptionalUuidForm)
{
    CountingOwner owner;
    using OptId = boost::optional<uuid>;
    // The default here is an optional without an id. That still counts as a value, so the property
    // can take an override, unlike one constructed without any value.
    Prop<OptId> prop(owner, OptId());
    prop.setOverride(OptId(pairedId(3)));
    const auto bytes = savedProp(prop);
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("k", s, 0);
        {
            Sl::SaverGroup d("default", s, 0);
            s.writeBool(nullptr, false);
        }
        {
            Sl::SaverGroup o("override", s, 0);
            s.writeBool(nullptr, true);
            // Two flags are needed because two optionals are nested: the one before this group
            // says that an override exists, the one inside it that the override holds an id.
            Sl::SaverGroup inner(s, 0);
            s.writeBool(nullptr, true);
            Sl::saveUuid(nullptr, s, pairedId(3));
        }
        s.writeBool("external", false);
    }));
    Prop<OptId> back(owner, ExternalMode::Internal);
    back.load(*revisionLoaderOver(bytes));
    EXPECT_FALSE(back.defaultValue());
    ASSERT_TRUE(back.hasOverride());
    EXPECT_EQ(*back.value(), pairedId(3));

    // An override that names no id is kept apart from no override.
    prop.setOverride(OptId(OptId()));
    // Here the outer flag is true and the inner one false, so the override survives loading while
    // its value stays empty. With a single flag the two states could not be told apart.
    Prop<OptId> none(owner, ExternalMode::Internal);
    none.load(*revisionLoaderOver(savedProp(prop)));
    EXPECT_TRUE(none.hasOverride());
    EXPECT_FALSE(none.value());
}

template <typename T>
class PropRoundTrip : public testing::Test {};

// Declared but not defined, so a type added to RoundTripTypes without its own samples does not
// compile. a() serves as the default and b() as the override; they must differ, or the test could
// not notice the two being swapped.
template <typename T>
struct Samples;
template <>
struct Samples<bool> {
    static bool a() { return true; }
    static bool b() { return false; }
};
template <>
struct Samples<uint16_t> {
    static uint16_t a() { return 65535; }
    static uint16_t b() { return 3; }
};
template <>
struct Samples<uint32_t> {
    // The largest value uses all four bytes. The other sample, 300, does not fit in one byte and
    // would come back as 44 if cut down to it.
    static uint32_t a() { return 0xFFFFFFFFu; }
    static uint32_t b() { return 300; }
};
template <>
struct Samples<float> {
    static float a() { return -0.25f; }
    static float b() { return 1e30f; }
};
template <>
struct Samples<std::string> {
    static std::string a() { return "<my param>"; }
    static std::string b() { return ""; }
};
template <>
struct Samples<uuid> {
    static uuid a() { return pairedId(1); }
    static uuid b() { return pairedId(200); }
};
template <>
struct Samples<glm::vec2> {
    static glm::vec2 a() { return {1, -2}; }
    static glm::vec2 b() { return {0.5f, 8}; }
};
template <>
struct Samples<glm::quat> {
    // The real part comes first, so this is the identity rotation. The other sample is also of
    // unit length, with one negative component to reveal a lost sign or a changed order.
    static glm::quat a() { return glm::quat(1, 0, 0, 0); }
    static glm::quat b() { return glm::quat(0.5f, 0.5f, -0.5f, 0.5f); }
};
template <>
struct Samples<SystemBlending> {
    static SystemBlending a() { return SystemBlending::PerEmitter; }
    static SystemBlending b() { return SystemBlending::Add; }
};

template <>
struct Samples<Plot> {
    static Plot a()
    {
        Plot plot;
        plot.addKey(PlotKeySmooth(0.0f, 1.0f));
        plot.addKey(PlotKeyCorner(1.0f, 0.0f));
        return plot;
    }
    static Plot b()
    {
        Plot plot;
        plot.addKey(PlotKeyCorner(0.5f, 2.0f));
        plot.setLoopedFront(true);
        return plot;
    }
};
template <>
struct Samples<Area> {
    static Area a()
    {
        // One byte for each pixel of an area 3 wide and 2 high; the count must match the size
        // passed on the next line.
        const uint8_t pixels[6] = {0, 10, 20, 255, 255, 0};
        return Area(-4, 7, 3, 2, pixels);
    }
    static Area b() { return Area(); }
};
template <>
struct Samples<Path<glm::vec2>> {
    static Path<glm::vec2> a()
    {
        // Adds a point through each of three calls, linear, bezier and broken, so that several
        // kinds of segment go through one save and load.
        Path<glm::vec2> path;
        path.pushBackLinear({true, {1, 2}});
        path.pushBackBezier({false, {3, 4}}, PathSegment<glm::vec2>::bezier({1, 3}, {2, 4}));
        path.pushBackBroken({false, {5, -6}});
        return path;
    }
    static Path<glm::vec2> b() { return Path<glm::vec2>(); }
};

using RoundTripTypes = testing::Types<bool, uint16_t, uint32_t, float, std::string, uuid, glm::vec2, glm::quat,
                                      SystemBlending, Plot, Area, Path<glm::vec2>>;
// Has to come before the typed test, which is then instantiated once for each type in the list.
TYPED_TEST_SUITE(PropRoundTrip, RoundTripTypes);

TYPED_TEST(PropRoundTrip, SaveAndLoadRestoreDefaultOverrideAndFlag)
{
    CountingOwner owner;
    Prop<TypeParam> prop(owner, Samples<TypeParam>::a(), ExternalMode::External);
    prop.setOverride(Samples<TypeParam>::b());
    const auto bytes = savedProp(prop);

    // Begins internal and with a different override, so the checks below can only pass if loading
    // replaces that state.
    Prop<TypeParam> back(owner, TypeParam{});
    back.setOverride(Samples<TypeParam>::a()); // cleared by loading a stored default
    auto loader = revisionLoaderOver(bytes);
    back.load(*loader);
    // Nothing may be left over: in a longer stream, bytes that load does not consume would shift
    // everything read after this property.
    EXPECT_EQ(remaining(*loader), 0u);
    EXPECT_EQ(back.defaultValue(), Samples<TypeParam>::a());
    ASSERT_TRUE(back.hasOverride());
    EXPECT_EQ(back.value(), Samples<TypeParam>::b());
    EXPECT_TRUE(back.isExternal());
    EXPECT_TRUE(owner.calls.empty()); // loading neither touches nor rebuilds connectors

    prop.setOverride(boost::none);
    // The target still holds the override from the first load, so this shows that a stored "no
    // override" removes an existing one.
    back.load(*revisionLoaderOver(savedProp(prop)));
    EXPECT_FALSE(back.hasOverride());
}

TEST(PropStoredForm, NewerGroupVersionIsRefused)
{
    CountingOwner owner;
    Prop<float> prop(owner, 0.0f);
    const auto bytes = bytesOf([](Sl::Saver& s) {
        // The group is written as version 1, while the property's own save uses 0. The content can
        // stay incomplete, since the load is expected to stop at the version.
        Sl::SaverGroup g("k", s, 1);
        s.writeFloat("default", 1.0f);
    });
    EXPECT_THROW(prop.load(*revisionLoaderOver(bytes)), Sl::OldLoaderVersionException);
}

// The code a property of the enumeration holds after loading a stored default of `code`; none
// when the load refuses it.
template <typename T>
std::optional<int> loadedCode(uint8_t code)
{
    CountingOwner owner;
    Prop<T> prop(owner, ExternalMode::Internal);
    // Writes the same code as default and as override, so both ways of reading a code are put to
    // the test.
    const auto bytes = bytesOf([code](Sl::Saver& s) {
        Sl::SaverGroup g("k", s, 0);
        s.writeUInt8("default", code);
        s.writeBool("overrided", true);
        s.writeUInt8("override", code);
        s.writeBool("external", false);
    });
    try {
        // Only corrupted data counts as a refusal. Any other exception leaves the function and
        // fails the calling test.
        prop.load(*revisionLoaderOver(bytes));
    } catch (const Sl::CorruptedDataException&) {
        return std::nullopt;
    }
    // With an override present, value() gives the override, so this checks that both readings
    // treat the code alike. It has to be an EXPECT, because a fatal assertion cannot be used in a
    // function that returns a value.
    EXPECT_EQ(prop.defaultValue(), prop.value());
    return static_cast<int>(prop.value());
}

// Every enumeration stored by a property loads only the codes the runtime and the writers know;
// those whose higher codes all mean the last one load them as that one.
TEST(PropStoredForm, EveryEnumerationLoadsOnlyItsCodes)
{
    using Loaded = std::vector<std::pair<int, std::optional<int>>>;
    const auto refused = std::nullopt;
    // Each row keeps a pointer to its own instantiation of loadedCode, so enumerations of
    // different types can share one table and one loop.
    const struct {
        const char* name;
        std::optional<int> (*load)(uint8_t);
        // Pairs of stored code and expected result. A row such as {7, 1} means that a stored 7
        // loads as 1, while a refused entry means that the load throws.
        Loaded codes;
    } cases[] = {
        {"connector type", &loadedCode<EnumConnectorType>, {{0, 0}, {3, 3}, {4, refused}, {255, refused}}},
        {"material", &loadedCode<Ps::EnumMaterial>, {{0, 0}, {2, 2}, {3, refused}}},
        {"seed type", &loadedCode<Ps::EnumSystemSeedType>, {{1, 1}, {2, refused}}},
        {"quad rotation", &loadedCode<Ps::EnumConstructorQuadsRotationOp>, {{1, 1}, {2, refused}}},
        {"quad texture", &loadedCode<Ps::EnumConstructorQuadsTexOp>, {{1, 1}, {2, refused}}},
        {"rotation from axes", &loadedCode<Ps::EnumRotationFromAxesType>, {{5, 5}, {6, refused}, {53, refused}}},
        {"particle sorting", &loadedCode<ParticlesSorting>, {{3, 3}, {4, refused}}},
        {"effect sorting", &loadedCode<SystemSorting>, {{2, 2}, {3, refused}}},
        {"effect blending", &loadedCode<SystemBlending>, {{3, 3}, {4, refused}}},
        {"draw order", &loadedCode<BlockParamEmitter::EnumDrawOrder>, {{1, 1}, {2, refused}}},
        {"quad size", &loadedCode<BlockConstructQuads::EnumSizeType>, {{0, refused}, {1, 1}, {2, 2}, {3, refused}}},
        {"attached material", &loadedCode<BlockParamEmitter::AttachedMaterialMode>, {{0, 0}, {255, 255}}},
        {"attached sorting", &loadedCode<BlockParamEmitter::AttachedSortingMode>, {{0, 0}, {255, 255}}},
        {"transform step", &loadedCode<BlockFuncTransform3::EnumOperType>, {{0, 0}, {1, 1}, {7, 1}}},
        {"vector type", &loadedCode<EnumVectorTypes>, {{0, 0}, {1, 1}, {5, 1}}},
        {"noise interpolation", &loadedCode<EnumFuncNoise3Type>, {{0, 0}, {1, 1}, {9, 1}}},
    };
    for (const auto& c : cases) {
        for (const auto& [code, expected] : c.codes) {
            // All rows share this line, so the name and code in the message are what identify a
            // failing case.
            EXPECT_EQ(c.load(static_cast<uint8_t>(code)), expected) << c.name << " " << code;
        }
    }
}

} // namespace PropTests

// ---- Property lists ----

namespace PropListTests {

using namespace Plm;

// A kind-like owner: three properties, their list and a log of what reaches the owner.
struct Owner : PropsOwner {
    void updateConnectors() override { calls.push_back("connectors"); }
    void touch(bool deep) override { calls.push_back(deep ? "touch deep" : "touch"); }

    // Built on the first call and then shared by all owners. It refers to the properties through
    // member pointers, so the same list works on whichever owner is passed to it.
    static const auto& propList()
    {
        // The defaults live here and not at the members, and the order of the entries is the order
        // in which they are stored. Moving an entry therefore changes the saved form.
        static const PropList list(propField("rate", &Owner::rate, 5.0f),
                                   propField("enabled", &Owner::enabled, true, ExternalMode::Internal, Reflected::Kept),
                                   propField("count", &Owner::count, 3u, ExternalMode::External));
        return list;
    }

    // Constructed with the owner alone, so the properties have no value until the list
    // initialises, copies or loads them.
    Prop<float> rate{*this};
    Prop<bool> enabled{*this};
    Prop<uint32_t> count{*this};
    // Declared after the properties and so constructed after them; nothing may be logged while
    // they are still being constructed.
    std::vector<std::string> calls;
};

TEST(PropList, DefaultsCopyAndStoredOrderWithoutTouching)
{
    Owner fresh;
    EXPECT_THROW(fresh.rate.value(), std::logic_error); // empty until initialised
    Owner::propList().initialise(fresh);
    EXPECT_EQ(fresh.rate.value(), 5.0f);
    EXPECT_TRUE(fresh.enabled.value());
    EXPECT_EQ(fresh.count.value(), 3u);
    EXPECT_FALSE(fresh.rate.isExternal());
    EXPECT_TRUE(fresh.count.isExternal());

    fresh.rate.setOverride(7.0f);
    // Not initialised first: the copy itself fills the empty properties, and it keeps the default
    // 5 and the override 7 apart.
    Owner copy;
    Owner::propList().copy(copy, fresh);
    EXPECT_EQ(copy.rate.overrideValue(), boost::optional<float>(7.0f));
    EXPECT_EQ(copy.rate.defaultValue(), 5.0f);
    EXPECT_TRUE(copy.count.isExternal());

    // The list's save writes each property under its key, in list order; load reads it back.
    const SlTest::Bytes listed = SlTest::bytesOf([&](Sl::Saver& s) { Owner::propList().save(fresh, s); });
    // Repeats the list's keys and order by hand, so a renamed or reordered entry makes the
    // comparison below fail.
    const SlTest::Bytes byHand = SlTest::bytesOf([&](Sl::Saver& s) {
        fresh.rate.save("rate", s);
        fresh.enabled.save("enabled", s);
        fresh.count.save("count", s);
    });
    EXPECT_EQ(listed, byHand);
    Owner loaded;
    Owner::propList().load(loaded, *SlTest::revisionLoaderOver(listed));
    EXPECT_EQ(loaded.rate.value(), 7.0f);
    EXPECT_TRUE(loaded.count.isExternal());

    // Initialising, copying, saving and loading leave the owners without any notification, as does
    // setting an override directly. Use edit when the owner has to learn of a change.
    EXPECT_TRUE(fresh.calls.empty());
    EXPECT_TRUE(copy.calls.empty());
    EXPECT_TRUE(loaded.calls.empty());
}

TEST(PropList, EditSetsOrClearsTheOverrideAndTouchesDeeply)
{
    Owner owner;
    Owner::propList().initialise(owner);
    owner.rate.edit(2.0f);
    EXPECT_EQ(owner.rate.value(), 2.0f);
    owner.rate.edit(boost::none);
    EXPECT_EQ(owner.rate.value(), 5.0f);
    // There is no "connectors" entry: an edit touches the owner but does not rebuild connectors.
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"touch deep", "touch deep"}));
}

} // namespace PropListTests

// ---- Property changers ----

namespace PropChangerTests {

using namespace Plm;
using namespace PlmTest;

TEST(PropChanger, ResetThroughABlockSetterClearsTheOverrideAndTouchesDeep)
{
    auto velocity = BlockParamVelocity::create();
    TestOwner owner;
    velocity->setOwner(&owner);
    // The changer reads from the property but writes through the block's setter, so an edit has
    // the setter's effects as well as the new value.
    const auto changer = makePropChanger(velocity->addVelProp(), *velocity, &BlockParamVelocity::setAddVel);

    changer->setOverride(false);
    EXPECT_TRUE(changer->hasOverride());
    EXPECT_FALSE(*changer->value());
    EXPECT_FALSE(velocity->addVel());
    // Taken after the override is set, so the comparison further down measures the reset alone.
    const auto revision = velocity->revision();

    changer->resetOverride();
    EXPECT_FALSE(changer->hasOverride());
    EXPECT_TRUE(*changer->value());
    EXPECT_EQ(changer->value(), &velocity->addVelProp().defaultValue()); // the default itself, no copy
    EXPECT_NE(velocity->revision(), revision);
    EXPECT_EQ(owner.changes, (std::vector<bool>{true, true}));

    EXPECT_FALSE(changer->isShared());
    EXPECT_FALSE(changer->isExternal());
    // The flag goes to the property itself, not to a state kept by the changer.
    changer->setExternal(true);
    EXPECT_TRUE(velocity->addVelProp().isExternal());
}

TEST(PropChanger, CastedChangerShowsAnEnumerationAsAnIntegerThroughOneCache)
{
    auto block = BlockParamEmitter::create();
    auto changer = castToInt(makePropChanger(block->drawOrderProp(), *block, &BlockParamEmitter::setDrawOrder));

    // The pointer leads to an integer held by the casted changer, since the property stores an
    // enumeration. Each later call to value() refreshes that same integer, so a caller who needs
    // the old number must copy it.
    const int* first = changer->value();
    EXPECT_EQ(*first, 1);
    changer->setOverride(0);
    EXPECT_EQ(block->drawOrder(), BlockParamEmitter::EnumDrawOrder::BeforeParent);
    const int* second = changer->value();
    EXPECT_EQ(second, first);
    EXPECT_EQ(*second, 0);
    EXPECT_TRUE(changer->hasOverride());
    changer->resetOverride();
    EXPECT_EQ(*changer->value(), 1);
    EXPECT_FALSE(changer->hasOverride());
}

TEST(PropChanger, UnsignedNumbersAndEditorFunctions)
{
    TestFunc func;
    std::vector<boost::optional<float>> calls;
    // The changer can also write through a function, which receives the new value, or none on a
    // reset. This one keeps a reference to the vector, so the vector must outlive the changer.
    const auto changer = makePropChanger(func.gain(), [&](const boost::optional<float>& v) { calls.push_back(v); });
    changer->setOverride(2.0f);
    changer->resetOverride();
    // The function decides: it stored nothing, so the property is unchanged.
    EXPECT_EQ(calls, (std::vector<boost::optional<float>>{2.0f, boost::none}));
    EXPECT_FALSE(func.gain().hasOverride());

    Prop<uint32_t> count(func, 300u);
    // The cast works for unsigned numbers as well as enumerations. The integer 7 set below is
    // converted back to the property's type before the function gets it, and the function then
    // sets the override directly.
    auto casted = castToInt(
        makePropChanger(count, [&count](const boost::optional<uint32_t>& v) { count.setOverride(v); }));
    EXPECT_EQ(*casted->value(), 300);
    casted->setOverride(7);
    EXPECT_EQ(count.value(), 7u);
}

} // namespace PropChangerTests

} // namespace
