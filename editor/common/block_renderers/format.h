#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QString>

namespace Ple::Br {

// The notation of values in block faces; numbers with six significant digits.

// A number alone: 1.5.
QString formatNumber(float x);
// {1.5}
QString formatFloat(float x);
// {1; 0.25}
QString formatVec2(const glm::vec2& v);
// {1; 0.25; 3}
QString formatVec3(const glm::vec3& v);
// The rotation axis as formatVec3, then " α" and the angle in radians; the identity gives
// "{0; 0; 1} α0".
QString formatQuat(const glm::quat& q);
// Appends a line feed to a text that is not empty.
void appendLineBreak(QString& text);
// appendLineBreak, then the line.
void appendLine(QString& text, const QString& line);

// A value in the notation of its type: formatFloat, formatVec2, formatVec3 or formatQuat.
inline QString formatValue(float x)
{
    return formatFloat(x);
}
inline QString formatValue(const glm::vec2& v)
{
    return formatVec2(v);
}
inline QString formatValue(const glm::vec3& v)
{
    return formatVec3(v);
}
inline QString formatValue(const glm::quat& q)
{
    return formatQuat(q);
}

} // namespace Ple::Br
