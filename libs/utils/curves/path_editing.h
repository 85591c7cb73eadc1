#pragma once

// The editing operations of 2-D paths that the path editor calls.
#include "utils/curves/path.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace PathEditing {

using Path2 = Path<glm::vec2>;
// The function that gives a key its new position, and the one that gives a Bezier handle its new
// position from (old key, new key, old handle).
using KeyFunction = std::function<glm::vec2(const glm::vec2&)>;
using HandleFunction = std::function<glm::vec2(const glm::vec2&, const glm::vec2&, const glm::vec2&)>;

// The unit vector along v; none when v has no finite direction.
std::optional<glm::vec2> unitDirection(const glm::vec2& v);

// The Catmull-Rom tangent at t of the curve through p1 and p2, scaled to a third of |p2 − p1|;
// zero when the derivative is.
glm::vec2 catmullRomTangent(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3,
                            float t);

// Replaces segment s by one of the type; a new Bezier segment continues its neighbours' handles.
void setSegmentType(Path2& path, uint32_t s, PathSegmentType type);
// A smooth key at p before the first key or after the last one.
void appendKey(Path2& path, bool atEnd, const glm::vec2& p);
// Removes key i; a Bezier segment before an inner key takes over the handle arriving after it.
void removeKey(Path2& path, uint32_t i);
// Splits a linear or Bezier segment at t; the new key's index (s + 1).
uint32_t insertKeyInSegment(Path2& path, uint32_t s, float t);

// Sets the corner flag of the keys; at an inner key between two Bezier segments the leaving
// handle turns to continue the arriving one, keeping its length.
void setKeysCorner(Path2& path, const std::vector<uint32_t>& keys, bool corner);
// Puts handle 0 (the first) or 1 (the second) of Bezier segment s at the point. At a smooth key
// the handle of a Bezier neighbour on the other side turns to stay collinear, keeping its length.
void moveHandle(Path2& path, uint32_t s, int handle, const glm::vec2& point);
// The keys placed by keyFunction from their places in source, the Bezier handles at those keys
// by handleFunction; a result that is not finite leaves its key or handle where it is.
void transformKeys(Path2& path, const Path2& source, const std::vector<uint32_t>& keys, const KeyFunction& keyFunction,
                   const HandleFunction& handleFunction);

// The length of segment s; zero for a broken segment.
float segmentLength(const Path2& path, uint32_t s);
// The parameter of segment s nearest to q, a Bezier segment searched over that many chords; none
// for a broken segment.
std::optional<float> closestSegmentParam(const Path2& path, uint32_t s, const glm::vec2& q, int chords);

} // namespace PathEditing
