/*
 * Reads typed members of a parsed JSON object and reports a missing or mistyped one by a single
 * exception type. Each getter goes through member, which finds the value or throws, and then
 * checks the type before reading, because rapidjson's Get calls require a value of the matching
 * type. A member that is present but null therefore counts as mistyped, not as missing.
 */
#include "utils/io/json.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

namespace utils {

namespace {

const rapidjson::Value& member(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* value = findJsonValue(object, name);
    if (!value) {
        throw rapidjson::JsonException{std::string("Can't find \"") + name + "\" value"};
    }
    return *value;
}

[[noreturn]] void throwWrongType(const char* name)
{
    throw rapidjson::JsonException{std::string("Value \"") + name + "\" has wrong type"};
}

} // namespace

const rapidjson::Value* findJsonValue(const rapidjson::Value& object, const char* name)
{
    // FindMember on anything but an object is undefined; a reply of another shape has no members.
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool getJsonBool(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value& value = member(object, name);
    if (!value.IsBool()) {
        throwWrongType(name);
    }
    return value.GetBool();
}

float getJsonFloat(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value& value = member(object, name);
    if (!value.IsNumber()) {
        throwWrongType(name);
    }
    // GetDouble also converts integers, so a member written as 3 reads as 3.0.
    return static_cast<float>(value.GetDouble());
}

int getJsonInt(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value& value = member(object, name);
    if (value.IsInt()) {
        return value.GetInt();
    }
    if (value.IsDouble()) {
        // 2.0 is an integer written as a double; 2.5 and values beyond int are refused.
        const double d = value.GetDouble();
        // The range test comes before the cast, since converting a double beyond int is undefined.
        // 3e9 is integral but too large; NaN already fails the first comparison, as it equals
        // nothing.
        if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) {
            return static_cast<int>(d);
        }
    }
    throwWrongType(name);
}

const char* getJsonString(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value& value = member(object, name);
    if (!value.IsString()) {
        throwWrongType(name);
    }
    return value.GetString();
}

} // namespace utils
