#pragma once

#include <array>
#include <cstdint>

namespace ast {

// The three priority classes of a thread pool: their limits and running counts, and the rule
// that chooses the class whose next waiting task is dispatched. Not synchronised: the pool
// uses it under its own mutex.
class PriorityClasses {
public:
    static constexpr int Count = 3;

    // Limits 0.75n, 0.5n and 0.25n, truncated, each at least 1.
    explicit PriorityClasses(uint32_t hardwareThreads);

    uint32_t limit(int cls) const { return limits_[cls]; }
    uint32_t running(int cls) const { return running_[cls]; }

    // The class to dispatch from next, or -1 when none may. A class with waiting tasks may while
    // fewer than n tasks are in flight or while it runs fewer tasks than its limit; of several,
    // the one whose next task keeps the classes closest to their limits wins, the lower index
    // on equal cost.
    int pick(const std::array<bool, Count>& waiting, uint32_t inFlight) const;

    void started(int cls) { ++running_[cls]; }
    void finished(int cls) { --running_[cls]; }

private:
    uint32_t n_;
    std::array<uint32_t, Count> limits_;
    std::array<float, Count> floatLimits_;
    std::array<uint32_t, Count> running_ = {};
};

} // namespace ast
