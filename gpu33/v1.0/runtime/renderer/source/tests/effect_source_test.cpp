/*
 * Checks how EffectSource::fromText reads the `//DESC` and `//TEXTURES` lines of an effect's text,
 * and which lines it refuses by returning null. The helpers build one valid token list, headTokens
 * followed by an emitter count, emitterTokens and a sorting mode, and most tests change a token or
 * two of it before calling read. Tokens are addressed by position, so a change to a helper's list
 * shifts the indices used in the tests below.
 */
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using GPU33::EffectDesc;
using GPU33::EffectSource;

// The description line of the tokens, each followed by ";".
std::string descLine(const std::vector<std::string>& tokens)
{
    // The last token gets its semicolon too, so the line ends in ";\n"; HeaderLines relies on this
    // when it cuts characters off the end.
    std::string line = "//DESC ";
    for (const std::string& token : tokens) {
        line += token + ";";
    }
    return line + "\n";
}

// One standalone emitter: its rows start at 1 in a 64-texel-wide image; a two-component property.
std::vector<std::string> emitterTokens()
{
    // Positions used by later tests: 0 first row, 1 state offset, 3 capacity, 5 velocity offset, 7
    // time offset, 9 property count, 11 component count of "speed", 14 attribute count, 16
    // component count of "Position", 19 attached count, 20 lifetime offset.
    return {"1",     "4", "1",        "100", "0", "-1", "-1", "-1", "1", // fields
            "1",     "speed", "2", "0.5", "1.5",                         // properties
            "2",     "Position", "3", "flags", "1",                      // attributes
            "0",                                                         // attached
            "-1"};                                                       // lifetime
}

std::vector<std::string> headTokens()
{
    // In order: format version, update rate, presimulation time and rate, seed flag, point
    // sprites, global state rotation, particle image width and height, activity image width and
    // height. The seed flag is 0, so no seed token follows it.
    return {"2", "-1", "0.0", "30.0", "0", "1", "0", "64", "4", "1", "1"};
}

std::vector<std::string> oneEmitter()
{
    // Gives 34 tokens: 11 of the head, the emitter count at 11, the emitter's 21 at 12 to 32, and
    // the sorting mode at 33.
    std::vector<std::string> tokens = headTokens();
    tokens.push_back("1");
    for (const std::string& t : emitterTokens()) {
        tokens.push_back(t);
    }
    tokens.push_back("0"); // sorting
    return tokens;
}

std::shared_ptr<EffectSource> read(const std::vector<std::string>& tokens, const std::string& rest = "//TEXTURES \n\n")
{
    return EffectSource::fromText(descLine(tokens) + rest);
}

TEST(EffectSource, ReadsEveryField)
{
    // The seed flag is 1 here, so 1234 follows as the seed and every later head token stands one
    // place further than in headTokens. The closing 2 is the emitter count.
    std::vector<std::string> tokens = {"2", "29.97", "1.5", "60.0", "1", "1234", "0", "1", "128", "8", "16", "2", "2"};
    // A standalone emitter with velocity, time and the other emitter attached.
    for (const char* t : {"2", "8", "1", "500", "1", "0", "-1", "3", "4", "2", "tint", "3", "1.0", "0.5", "0.25",
                          "scale", "1", "2.0", "1", "Position", "3", "1", "1", "7"}) {
        tokens.push_back(t);
    }
    // The attached emitter: its state lives in its parent's particles.
    for (const char* t : {"5", "14", "0", "200", "2", "-1", "0", "-1", "0", "0", "0", "0", "-1"}) {
        tokens.push_back(t);
    }
    // Sorting mode 5 is followed by its maximum age.
    tokens.push_back("5");
    tokens.push_back("2.5");
    const std::string text = descLine(tokens) + "//TEXTURES smoke.png;spark.png\n\nvoid main() { }\n";
    const std::shared_ptr<EffectSource> source = EffectSource::fromText(text);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text(), text);
    EXPECT_EQ(source->textureNames(), (std::vector<std::string>{"smoke.png", "spark.png"}));
    const EffectDesc& d = source->desc();
    // The rate is an integer field, so "29.97" loses its fraction.
    EXPECT_EQ(d.fixedUpdateRate, 29);
    EXPECT_EQ(d.presimTime, 1.5f);
    EXPECT_EQ(d.presimRate, 60.0f);
    EXPECT_TRUE(d.hasFixedSeed);
    EXPECT_EQ(d.fixedSeed, 1234);
    EXPECT_FALSE(d.pointSprites);
    EXPECT_TRUE(d.globalStateRotation);
    EXPECT_EQ(d.particleDataWidth, 128);
    EXPECT_EQ(d.particleDataHeight, 8);
    EXPECT_EQ(d.activityImageWidth, 16);
    EXPECT_EQ(d.activityImageHeight, 2);
    ASSERT_EQ(d.emitters.size(), 2u);
    const EffectDesc::Emitter& e = d.emitters[0];
    EXPECT_EQ(e.firstDataRow, 2);
    EXPECT_EQ(e.stateOffset, 8);
    EXPECT_TRUE(e.isRoot);
    EXPECT_EQ(e.capacity, 500);
    EXPECT_EQ(e.blendMode, 1);
    EXPECT_EQ(e.velocityOffset, 0);
    EXPECT_EQ(e.traveledDistOffset, -1);
    EXPECT_EQ(e.timeOffset, 3);
    EXPECT_EQ(e.verticesPerParticle, 4);
    ASSERT_EQ(e.properties.size(), 2u);
    EXPECT_EQ(e.properties[0].name, "tint");
    EXPECT_EQ(e.properties[0].componentCount, 3);
    // "tint" has three components, so three values are read and the fourth stays 0; "scale" below
    // reads one and leaves three at 0.
    EXPECT_EQ(e.properties[0].initialValues, (std::array<float, 4>{1.0f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(e.properties[1].initialValues, (std::array<float, 4>{2.0f, 0, 0, 0}));
    ASSERT_EQ(e.attributes.size(), 1u);
    EXPECT_EQ(e.attributes[0].name, "Position");
    EXPECT_EQ(e.attributes[0].componentCount, 3);
    EXPECT_EQ(e.attachedEmitters, std::vector<int32_t>{1});
    EXPECT_EQ(e.lifetimeOffset, 7);
    EXPECT_EQ(e.stateWords(), 8);
    EXPECT_FALSE(d.emitters[1].isRoot);
    EXPECT_EQ(d.emitters[1].traveledDistOffset, 0);
    EXPECT_EQ(d.sortingMode, 5u);
    EXPECT_EQ(d.maxSortingAge, 2.5f);
}

TEST(EffectSource, HeaderLines)
{
    const std::string desc = descLine(oneEmitter());
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // The marker is `//DESC ` with its blank, 7 characters, so substr(7) strips it and the fifth
    // case puts it back in the middle of a comment. Dropping one character from the end of desc
    // removes the newline, and dropping two removes the last semicolon as well.
    const Case cases[] = {
        {"no marker", "void main() { }", false},
        {"shorter than the marker", "//DES", false},
        {"marker at the line end", "//DESC \n", false},
        {"marker without a blank", "//DESC2;-1", false},
        {"marker inside a line", "// see //DESC " + desc.substr(7), true},
        {"no textures line", desc, true},
        {"carriage return line ends", desc.substr(0, desc.size() - 1) + "\r\n//TEXTURES a.png\r\n", true},
        {"without the last semicolon", desc.substr(0, desc.size() - 2) + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EffectSource::fromText(c.text) != nullptr, c.read);
    }
    // "\r" stays out of the last texture name.
    const auto source = EffectSource::fromText(desc + "//TEXTURES a.png;b.png\r\n");
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_TRUE(source);
    EXPECT_EQ(source->textureNames(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(EffectSource::fromText(desc)->textureNames().empty());
}

// Every token is needed: any shorter line is refused.
TEST(EffectSource, EveryTokenIsNeeded)
{
    const std::vector<std::string> tokens = oneEmitter();
    // The full line has to read first; otherwise the refusals in the loop would prove nothing.
    ASSERT_TRUE(read(tokens));
    // Tries each prefix from 0 to 33 tokens, cutting inside the head, the emitter's lists and just
    // before the sorting mode.
    for (size_t count = 0; count < tokens.size(); ++count) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(read(std::vector<std::string>(tokens.begin(), tokens.begin() + static_cast<long>(count))));
    }
    // Tokens after the last one read are ignored.
    std::vector<std::string> longer = tokens;
    longer.push_back("17");
    EXPECT_TRUE(read(longer));
}

TEST(EffectSource, NoEmitter)
{
    // The twelfth token is the emitter count: 0 here and -3 in the next line, where a sorting mode
    // follows it.
    EXPECT_FALSE(EffectSource::fromText("//DESC 2;-1;0;30;0;1;0;64;4;1;1;0\n"));
    EXPECT_FALSE(EffectSource::fromText("//DESC 2;-1;0;30;0;1;0;64;4;1;1;-3;0\n"));
}

TEST(EffectSource, SeedFlagTakesOneMoreToken)
{
    std::vector<std::string> tokens = oneEmitter();
    const auto without = read(tokens);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->desc().hasFixedSeed);
    EXPECT_EQ(without->desc().fixedSeed, 0);
    // Position 4 is the seed flag. Setting it without adding a token makes the reader take the
    // point sprites value as the seed and shifts all that follows.
    tokens[4] = "1";
    EXPECT_FALSE(read(tokens)); // the seed took the next token, and the line is one short
    tokens.insert(tokens.begin() + 5, "77");
    const auto with = read(tokens);
    ASSERT_TRUE(with);
    EXPECT_TRUE(with->desc().hasFixedSeed);
    EXPECT_EQ(with->desc().fixedSeed, 77);
}

TEST(EffectSource, SortingModes)
{
    struct Case {
        std::vector<std::string> tail; // sorting mode and what follows
        bool read;
        uint32_t mode;
        float age;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Modes 5 and 6 require an age token, and 0, a negative age or nan becomes 0.001. Mode 1
    // leaves the 9.5 after it unread, so its age stays 0. The nan in the last case is never
    // compared, as that line is refused.
    const Case cases[] = {
        {{"0"}, true, 0, 0},        {{"2"}, true, 2, 0},      {{"3"}, true, 3, 0},
        {{"7"}, false, 0, 0},       {{"-1"}, false, 0, 0},    {{"1", "9.5"}, true, 1, 0},
        {{"5", "0"}, true, 5, 0.001f}, {{"6", "nan"}, true, 6, 0.001f}, {{"5", "-4"}, true, 5, 0.001f},
        {{"6", "12.5"}, true, 6, 12.5f}, {{"5"}, false, 0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.front() + (c.tail.size() > 1 ? " " + c.tail.back() : ""));
        std::vector<std::string> tokens = oneEmitter();
        // Removes the sorting mode of oneEmitter so that the case's tail takes its place.
        tokens.pop_back();
        tokens.insert(tokens.end(), c.tail.begin(), c.tail.end());
        const auto source = read(tokens);
        ASSERT_EQ(source != nullptr, c.read);
        // Refused cases get past the ASSERT with a null source, so the fields are looked at only
        // when there is one.
        if (source) {
            EXPECT_EQ(source->desc().sortingMode, c.mode);
            EXPECT_EQ(source->desc().maxSortingAge, c.age);
        }
    }
}

TEST(EffectSource, FormatVersionOneReadsNoLifetime)
{
    std::vector<std::string> tokens = oneEmitter();
    tokens[0] = "1";
    EXPECT_FALSE(read(tokens)); // the lifetime token (-1) is read as the sorting mode
    // 11 + 21 = 32 is the position of the lifetime token, the emitter's last, right before the
    // sorting mode.
    tokens.erase(tokens.begin() + 11 + static_cast<long>(emitterTokens().size()));
    const auto source = read(tokens);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->desc().emitters[0].lifetimeOffset, -1);
}

TEST(EffectSource, EmptyTokensReadAsZero)
{
    std::vector<std::string> tokens = oneEmitter();
    // The line then holds ";;" at this place: an empty token still counts as one, so the tokens
    // behind it keep their positions.
    tokens[3] = ""; // presimulation rate
    const auto source = read(tokens);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->desc().presimRate, 0.0f);
}

// Numbers read as atoi and atof read them.
TEST(EffectSource, Numbers)
{
    struct Case {
        const char* token;
        int32_t asInt;
        float asFloat;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each text is read both ways: "1e3" stops at the "e" as an integer but gives 1000 as a float,
    // and "0x10" gives 0 and 16. Integers out of range clamp to the int32_t limits, and 1e39,
    // above the largest float, becomes infinity.
    const Case cases[] = {
        {"12", 12, 12.0f},       {" 12", 12, 12.0f},        {"+7", 7, 7.0f},         {"12abc", 12, 12.0f},
        {"abc", 0, 0.0f},        {"29.97", 29, 29.97f},     {"-3", -3, -3.0f},       {".5", 0, 0.5f},
        {"1e3", 1, 1000.0f},     {"0x10", 0, 16.0f},        {"inf", 0, inf},         {"1e39", 1, inf},
        {"99999999999", std::numeric_limits<int32_t>::max(), 99999999999.0f},
        {"-99999999999", std::numeric_limits<int32_t>::min(), -99999999999.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::vector<std::string> tokens = oneEmitter();
        tokens[1] = c.token; // the update rate, an integer
        tokens[2] = c.token; // the presimulation time, a float
        const auto source = read(tokens);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->desc().fixedUpdateRate, c.asInt);
        EXPECT_EQ(source->desc().presimTime, c.asFloat);
    }
}

// A decimal comma in the program's locale changes nothing.
TEST(EffectSource, GlobalLocaleChangesNothing)
{
    // Has to outlive the call to read. Under this locale "." separates thousands, so a stream that
    // picked up the global locale would not read "2.5" as 2.5.
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    std::vector<std::string> tokens = oneEmitter();
    tokens[2] = "2.5";
    const auto source = read(tokens);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->desc().presimTime, 2.5f);
}

// Numbers that cannot fit together are refused; the exporter never writes them.
TEST(EffectSource, RefusesNumbersThatDoNotFit)
{
    // Gives 12: the 11 head tokens and the emitter count come first, so `e - 1` is the count
    // itself.
    const size_t e = headTokens().size() + 1; // first token of the emitter
    struct Case {
        const char* name;
        size_t index;
        std::string value;
    };
    // Limits come from the base line. The image has 4 rows, so row 4 is outside; the particles
    // start at row 1 of a 64-wide image, so state offset 63 leaves a single texel before them. A
    // property holds at most four values. Only two tokens follow the attached count, so a count of
    // 5 cannot be met.
    const Case cases[] = {
        {"five property components", e + 11, "5"},
        {"negative property components", e + 11, "-1"},
        {"five attribute components", e + 16, "5"},
        {"negative attribute components", e + 16, "-2"},
        {"rows outside the image", e, "4"},
        {"negative row", e, "-1"},
        {"state beyond the rows before the particles", e + 1, "63"},
        {"negative state offset", e + 1, "-4"},
        {"velocity outside the state record", e + 5, "3"},
        {"time outside the state record", e + 7, "3"},
        {"negative capacity", e + 3, "-100"},
        {"a property count the line cannot hold", e + 9, "1000000000"},
        {"an attribute count the line cannot hold", e + 14, "2147483647"},
        {"an attached count the line cannot hold", e + 19, "5"},
        {"an emitter count the line cannot hold", e - 1, "2147483647"},
        {"negative image width", 7, "-64"},
        {"negative activity height", 10, "-1"},
    };
    // Shows that the unchanged line reads, so each refusal below comes from the one token
    // replaced.
    ASSERT_TRUE(read(oneEmitter()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tokens = oneEmitter();
        tokens[c.index] = c.value;
        EXPECT_FALSE(read(tokens));
    }
}

// Two emitters: attached indices inside the list, rows increasing, capacities that do not wrap.
TEST(EffectSource, EmittersFitTogether)
{
    const auto twoEmitters = [](const std::vector<std::string>& second, const std::string& attached,
                                const std::string& firstCapacity) {
        std::vector<std::string> tokens = headTokens();
        tokens.push_back("2");
        std::vector<std::string> first = emitterTokens();
        first[3] = firstCapacity;
        if (!attached.empty()) {
            // The attached count goes from 0 to 1 and the index is inserted behind it, ahead of
            // the lifetime token, which moves from 20 to 21.
            first[19] = "1";
            first.insert(first.begin() + 20, attached);
        }
        tokens.insert(tokens.end(), first.begin(), first.end());
        tokens.insert(tokens.end(), second.begin(), second.end());
        tokens.push_back("0");
        return read(tokens);
    };
    const auto attachedEmitter = [](const std::string& row, const std::string& capacity) {
        // The third token is 0, so this emitter is not a root; it has no properties, attributes or
        // attached emitters, which leaves 13 tokens.
        return std::vector<std::string>{row, "6", "0", capacity, "0", "-1", "-1", "-1", "1", "0", "0", "0", "-1"};
    };
    EXPECT_TRUE(twoEmitters(attachedEmitter("2", "10"), "1", "100"));
    EXPECT_TRUE(twoEmitters(attachedEmitter("3", "10"), "0", "100")); // attached to itself: inside the list
    // With two emitters the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(twoEmitters(attachedEmitter("2", "10"), "2", "100"));
    EXPECT_FALSE(twoEmitters(attachedEmitter("2", "10"), "-1", "100"));
    // Both emitters would start at row 1; an equal row is refused as well as a smaller one.
    EXPECT_FALSE(twoEmitters(attachedEmitter("1", "10"), "1", "100")); // rows not increasing
    // 100 + 2147483600 is 53 above the int32_t maximum of 2147483647. The next line's 100 +
    // 2147483547 reaches exactly that maximum and is still accepted.
    EXPECT_FALSE(twoEmitters(attachedEmitter("2", "2147483600"), "1", "100")); // capacities wrap
    EXPECT_TRUE(twoEmitters(attachedEmitter("2", "2147483547"), "1", "100"));
}

} // namespace
