#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Sl {

class Saver;
class Loader;

// Each value is one version-0 group of floats "x", "y", "z", "w" (w last, as glm keeps a
// quaternion); a matrix is a group of the column groups "colx", "coly", "colz".
void saveVec2(const char* name, Saver& saver, const glm::vec2& value);
void saveVec3(const char* name, Saver& saver, const glm::vec3& value);
void saveQuat(const char* name, Saver& saver, const glm::quat& value);
void saveMat3(const char* name, Saver& saver, const glm::mat3& value);
void loadVec2(Loader& loader, glm::vec2& value);
void loadVec3(Loader& loader, glm::vec3& value);
void loadQuat(Loader& loader, glm::quat& value);
void loadMat3(Loader& loader, glm::mat3& value);

} // namespace Sl

// The point of the segment a-b nearest to point; a when the segment has no length.
glm::vec3 projectOntoSegment(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b);
