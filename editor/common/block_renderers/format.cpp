/*
 * Builds the text of values shown on block faces. The vector and rotation forms are all put
 * together from formatNumber, so a change of precision there reaches each of them.
 */
#include "common/block_renderers/format.h"

#include <cmath>

namespace Ple::Br {

QString formatNumber(float x)
{
    // The 'g' form drops trailing zeros and turns to an exponent for large values: 1234567 reads
    // 1.23457e+06.
    return QString::number(x, 'g', 6);
}

QString formatFloat(float x)
{
    return QStringLiteral("{") + formatNumber(x) + QStringLiteral("}");
}

QString formatVec2(const glm::vec2& v)
{
    return QStringLiteral("{") + formatNumber(v.x) + QStringLiteral("; ") + formatNumber(v.y) + QStringLiteral("}");
}

QString formatVec3(const glm::vec3& v)
{
    return QStringLiteral("{") + formatNumber(v.x) + QStringLiteral("; ") + formatNumber(v.y) + QStringLiteral("; ") +
        formatNumber(v.z) + QStringLiteral("}");
}

QString formatQuat(const glm::quat& q)
{
    // cos 0.5: below it the angle comes from the sine part, which is the more precise there.
    constexpr float AsinLimit = 0.87758255f;
    // Expects a unit quaternion. At w = 1, or slightly past it by rounding, there is no axis to
    // divide out, so z stands in. A quarter turn about z has w = 0.7071: sinSquared is 0.5, and
    // the text reads "{0; 0; 1} α1.5708".
    const float sinSquared = 1.0f - q.w * q.w;
    const glm::vec3 axis =
        sinSquared <= 0.0f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(q.x, q.y, q.z) / std::sqrt(sinSquared);
    const float angle = std::fabs(q.w) > AsinLimit ? 2.0f * std::asin(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z))
                                                   : 2.0f * std::acos(q.w);
    return formatVec3(axis) + QStringLiteral(" \u03B1") + formatNumber(angle);
}

void appendLineBreak(QString& text)
{
    if (!text.isEmpty()) {
        text += QLatin1Char('\n');
    }
}

void appendLine(QString& text, const QString& line)
{
    appendLineBreak(text);
    text += line;
}

} // namespace Ple::Br
