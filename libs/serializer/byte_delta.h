#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Sl {

// The bytes of a target as a difference from a base it mostly repeats: the common start and
// end, then the middle as runs that repeat the base at the same place and runs of new bytes.
// Null when the difference would not be clearly shorter than the target.
std::optional<std::vector<uint8_t>> encodeDelta(const std::vector<uint8_t>& base, const std::vector<uint8_t>& target);
// The target of a difference over its base; CorruptedDataException when the difference does not
// fit the base.
std::vector<uint8_t> applyDelta(const std::vector<uint8_t>& base, const std::vector<uint8_t>& delta);

} // namespace Sl
