/*
 * Checks typed reads of JSON members, first with values that fit the requested type, then with
 * members that are absent or of another type. Literal text is parsed into a document, which the
 * utils functions then read. The failing reads are stored as calls, so one loop can turn the
 * JsonException of each into its message and compare the exact text. findJsonValue is checked
 * separately because it answers absence with a null pointer rather than an exception.
 */
#include "utils/io/json.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

rapidjson::Document parse(const char* text)
{
    rapidjson::Document doc;
    doc.Parse(text);
    // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a function
    // returning a document does not allow.
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The message of the JsonException that `call` throws, or "<no throw>".
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const rapidjson::JsonException& e) {
        return e.message;
    }
    return "<no throw>";
}

} // namespace

TEST(Json, ReturnsTypedValues)
{
    // 2.0 reads as an int because nothing is lost, while 3000000000 exceeds a 32-bit int and is
    // read here only as a float.
    const auto doc = parse(R"({"result":"OK","n":2,"big":3000000000,"d":2.0,"f":0.5,"neg":-7,"t":true,"no":false})");
    EXPECT_STREQ(utils::getJsonString(doc, "result"), "OK");
    EXPECT_EQ(utils::getJsonFloat(doc, "n"), 2.0f);
    EXPECT_EQ(utils::getJsonInt(doc, "n"), 2);
    EXPECT_EQ(utils::getJsonInt(doc, "d"), 2);
    EXPECT_EQ(utils::getJsonInt(doc, "neg"), -7);
    EXPECT_EQ(utils::getJsonFloat(doc, "big"), 3e9f);
    EXPECT_EQ(utils::getJsonFloat(doc, "f"), 0.5f);
    EXPECT_TRUE(utils::getJsonBool(doc, "t"));
    EXPECT_FALSE(utils::getJsonBool(doc, "no"));
    ASSERT_NE(utils::findJsonValue(doc, "result"), nullptr);
    EXPECT_TRUE(utils::findJsonValue(doc, "result")->IsString());
}

TEST(Json, ReportsMissingAndMistypedMembers)
{
    const auto doc = parse(R"({"result":"OK","nul":null,"f":2.5,"big":3000000000,"n":1})");
    const auto empty = parse("{}");
    // The name is an element here, not a member, so looking it up must report it as absent.
    const auto array = parse(R"(["auth_key"])");

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"bool of a string", [&] { utils::getJsonBool(doc, "result"); }, R"(Value "result" has wrong type)"},
        {"string of empty", [&] { utils::getJsonString(empty, "auth_key"); }, R"(Can't find "auth_key" value)"},
        {"names are case-sensitive", [&] { utils::getJsonString(doc, "Result"); }, R"(Can't find "Result" value)"},
        {"null bool", [&] { utils::getJsonBool(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"null float", [&] { utils::getJsonFloat(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"null int", [&] { utils::getJsonInt(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"null string", [&] { utils::getJsonString(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"string of a number", [&] { utils::getJsonString(doc, "n"); }, R"(Value "n" has wrong type)"},
        {"int of a fraction", [&] { utils::getJsonInt(doc, "f"); }, R"(Value "f" has wrong type)"},
        {"int beyond int", [&] { utils::getJsonInt(doc, "big"); }, R"(Value "big" has wrong type)"},
        {"name kept unescaped", [&] { utils::getJsonInt(empty, "a\"b"); }, R"(Can't find "a"b" value)"},
        {"array has no members", [&] { utils::getJsonString(array, "auth_key"); }, R"(Can't find "auth_key" value)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(c.call), c.message) << c.what;
    }

    EXPECT_EQ(utils::findJsonValue(empty, "auth_key"), nullptr);
    EXPECT_EQ(utils::findJsonValue(array, "auth_key"), nullptr);
    // A member holding null is present: the pointer is valid and leads to a null value, unlike the
    // nullptr for an absent name.
    ASSERT_NE(utils::findJsonValue(doc, "nul"), nullptr);
    EXPECT_TRUE(utils::findJsonValue(doc, "nul")->IsNull());
}
