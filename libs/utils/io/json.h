#pragma once

#include <rapidjson/fwd.h>

#include <string>

namespace rapidjson {

// A missing or mistyped member of a JSON object. Has no base class: catch it by its own type.
struct JsonException {
    std::string message;
};

} // namespace rapidjson

namespace utils {

// Typed getters for the members of a JSON object. A missing member throws
// rapidjson::JsonException "Can't find "<name>" value", a member of another type
// "Value "<name>" has wrong type". A value that is not an object has no members.
bool getJsonBool(const rapidjson::Value& object, const char* name);
// Any number, narrowed to single precision.
float getJsonFloat(const rapidjson::Value& object, const char* name);
// Any number with an integral value that fits an int; other numbers have the wrong type.
int getJsonInt(const rapidjson::Value& object, const char* name);
// The characters belong to the document and live as long as it does.
const char* getJsonString(const rapidjson::Value& object, const char* name);
// The member's value, or null when there is none; never throws.
const rapidjson::Value* findJsonValue(const rapidjson::Value& object, const char* name);

} // namespace utils
