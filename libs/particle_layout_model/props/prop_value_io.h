/*
 * Declares the matching save and load overloads through which property values enter and leave
 * stored data. The argument type alone selects the encoding, so a value type without an overload
 * here cannot be stored this way, and a new one needs both halves.
 */
#pragma once

#include <boost/uuid/uuid.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

// The value classes are only passed by reference, so declarations are enough here. Plot and Path
// are global while Area belongs to Plm.
class Plot;
template <typename T>
class Path;

namespace Plm {

class Area;

// The stored encoding of one property value (its "default" or its override), per value type.
void savePropValue(const char* name, Sl::Saver& saver, bool value);
void savePropValue(const char* name, Sl::Saver& saver, uint16_t value);
// A plain int such as 5 is ambiguous between the numeric overloads; give the value its exact type.
void savePropValue(const char* name, Sl::Saver& saver, uint32_t value);
void savePropValue(const char* name, Sl::Saver& saver, float value);
// A string literal would convert to bool rather than std::string, so pass a real std::string.
void savePropValue(const char* name, Sl::Saver& saver, const std::string& value);
void savePropValue(const char* name, Sl::Saver& saver, const boost::uuids::uuid& value);
void savePropValue(const char* name, Sl::Saver& saver, const glm::vec2& value);
void savePropValue(const char* name, Sl::Saver& saver, const glm::vec3& value);
void savePropValue(const char* name, Sl::Saver& saver, const glm::quat& value);
void savePropValue(const char* name, Sl::Saver& saver, const Plot& value);
void savePropValue(const char* name, Sl::Saver& saver, const Area& value);
void savePropValue(const char* name, Sl::Saver& saver, const Path<glm::vec2>& value);

void loadPropValue(Sl::Loader& loader, bool& value);
void loadPropValue(Sl::Loader& loader, uint16_t& value);
void loadPropValue(Sl::Loader& loader, uint32_t& value);
void loadPropValue(Sl::Loader& loader, float& value);
void loadPropValue(Sl::Loader& loader, std::string& value);
void loadPropValue(Sl::Loader& loader, boost::uuids::uuid& value);
void loadPropValue(Sl::Loader& loader, glm::vec2& value);
void loadPropValue(Sl::Loader& loader, glm::vec3& value);
void loadPropValue(Sl::Loader& loader, glm::quat& value);
// Reads into a value made by its default constructor.
void loadPropValue(Sl::Loader& loader, Plot& value);
void loadPropValue(Sl::Loader& loader, Area& value);
void loadPropValue(Sl::Loader& loader, Path<glm::vec2>& value);

} // namespace Plm
