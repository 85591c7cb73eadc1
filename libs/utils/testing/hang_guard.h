#pragma once

namespace utils::testing {

// How long a test waits for what it expects to happen (a frame decoded, a window shown, a listing
// ended, a program gone) before it fails: a guard against a hang only, far above what the most
// loaded machine takes, and below the time-out of a whole suite (300 s).
inline constexpr int HangGuardMs = 120000;

} // namespace utils::testing
