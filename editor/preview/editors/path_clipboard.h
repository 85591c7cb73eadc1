#pragma once

#include "utils/curves/path.h"

#include <glm/vec2.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Ple::Preview {

// A key read from the clipboard, relative to the first copied key, with the segment that leaves
// it (the last key's segment is linear and unused).
struct PastedKey {
    glm::vec2 position{0.0f};
    bool corner = false;
    PathSegmentType segmentType = PathSegmentType::Linear;
    glm::vec2 inControl{0.0f};
    glm::vec2 outControl{0.0f};
};

// Where pasted keys go: joined to the front or the end of the path at its end key, or into a
// segment at t; anchor is where the joining key lands.
struct PastePlacement {
    enum EnumKind { AtFront, AtEnd, IntoSegment };
    EnumKind kind = AtEnd;
    uint32_t segment = 0;
    float t = 0.0f;
    glm::vec2 anchor{0.0f};
};

namespace PathClipboard {

inline constexpr int MaxKeys = 10000;
inline constexpr int LineLength = 49;
extern const char* const BeginLine;
extern const char* const EndLine;

// The text of keys lo..hi of the path (all keys between, selected or not); lo <= hi < keys.
QString copyText(const Path<glm::vec2>& path, uint32_t lo, uint32_t hi);
// The keys of a clipboard text; none for any text that is not a whole, sane block.
std::optional<std::vector<PastedKey>> readText(const QString& text);
// Puts the keys into the path at the placement; the index of the first pasted key. The keys land
// at indexes first .. first + keys.size() - 1.
uint32_t apply(Path<glm::vec2>& path, const std::vector<PastedKey>& keys, const PastePlacement& placement);

} // namespace PathClipboard

} // namespace Ple::Preview
