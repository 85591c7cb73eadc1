#pragma once

#include <chrono>
#include <string>

namespace Ple::Preview {

// Measures the time from its construction to its destruction and records it under its label in
// the process-wide profiling registry.
class ScopedProfileTimer {
public:
    explicit ScopedProfileTimer(const char* label);
    ~ScopedProfileTimer();

    ScopedProfileTimer(const ScopedProfileTimer&) = delete;
    ScopedProfileTimer& operator=(const ScopedProfileTimer&) = delete;

private:
    std::string label_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace Ple::Preview
