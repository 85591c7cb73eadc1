/*
 * Writes and reads glm vectors, quaternions and matrices as groups of floats, and finds the
 * nearest point on a segment. A matrix is built from the vec3 functions, so each column is a
 * nested group of its own. Loading goes by position and passes no names, so both directions must
 * keep the same member order.
 */
#include "serializer/vector_serializers.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

#include <cmath>

namespace Sl {

void saveVec2(const char* name, Saver& saver, const glm::vec2& value)
{
    SaverGroup group(name, saver, 0);
    saver.writeFloat("x", value.x);
    saver.writeFloat("y", value.y);
}

void saveVec3(const char* name, Saver& saver, const glm::vec3& value)
{
    SaverGroup group(name, saver, 0);
    saver.writeFloat("x", value.x);
    saver.writeFloat("y", value.y);
    saver.writeFloat("z", value.z);
}

void saveQuat(const char* name, Saver& saver, const glm::quat& value)
{
    SaverGroup group(name, saver, 0);
    // Goes through the named members, so the stored order does not depend on how glm lays out a
    // quaternion in memory.
    saver.writeFloat("x", value.x);
    saver.writeFloat("y", value.y);
    saver.writeFloat("z", value.z);
    saver.writeFloat("w", value.w);
}

void saveMat3(const char* name, Saver& saver, const glm::mat3& value)
{
    SaverGroup group(name, saver, 0);
    // Indexing a glm matrix yields a column, not a row.
    saveVec3("colx", saver, value[0]);
    saveVec3("coly", saver, value[1]);
    saveVec3("colz", saver, value[2]);
}

void loadVec2(Loader& loader, glm::vec2& value)
{
    LoaderGroup group(loader, 0);
    loader.readFloat(&value.x);
    loader.readFloat(&value.y);
}

void loadVec3(Loader& loader, glm::vec3& value)
{
    LoaderGroup group(loader, 0);
    loader.readFloat(&value.x);
    loader.readFloat(&value.y);
    loader.readFloat(&value.z);
}

void loadQuat(Loader& loader, glm::quat& value)
{
    LoaderGroup group(loader, 0);
    loader.readFloat(&value.x);
    loader.readFloat(&value.y);
    loader.readFloat(&value.z);
    loader.readFloat(&value.w);
}

void loadMat3(Loader& loader, glm::mat3& value)
{
    LoaderGroup group(loader, 0);
    loadVec3(loader, value[0]);
    loadVec3(loader, value[1]);
    loadVec3(loader, value[2]);
}

} // namespace Sl

// Measures how far along the segment the point lies and clamps that distance to the ends. For a =
// (1, 1, 0), b = (5, 1, 0) and the point (3, 4, 0) the length is 4 and t is 2, which gives (3, 1,
// 0).
glm::vec3 projectOntoSegment(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Must come before the division by length below.
    if (length == 0.0f) {
        return a;
    }
    const glm::vec3 u = d / length;
    const glm::vec3 p = point - a;
    // u has length 1, so t is a distance in the same unit as length and can be compared with it.
    const float t = p.x * u.x + p.y * u.y + p.z * u.z;
    if (t <= 0.0f) {
        return a;
    }
    if (t >= length) {
        // Returns b itself, where a + u * length could differ from it by rounding.
        return b;
    }
    return a + u * t;
}
