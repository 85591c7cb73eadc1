/*
 * Decides which of three classes may send its next waiting task to the workers. The constructor
 * derives the limits from the thread count; pick() compares them with the running counts that the
 * caller keeps current through started() and finished().
 */
#include "utils/tasks/priority_classes.h"

#include <cmath>

namespace ast {

PriorityClasses::PriorityClasses(uint32_t hardwareThreads)
    : n_(hardwareThreads)
{
    const float x = static_cast<float>(hardwareThreads) * 0.25f;
    // For 8 threads x is 2 and the limits are 6, 4 and 2; for 2 threads x is 0.5 and they are 1, 1
    // and 0, the last raised to 1 below, because pick() divides by them.
    limits_ = {static_cast<uint32_t>(x * 3.0), static_cast<uint32_t>(x + x), static_cast<uint32_t>(x)};
    for (int k = 0; k < Count; ++k) {
        if (limits_[k] == 0) {
            limits_[k] = 1;
        }
        floatLimits_[k] = static_cast<float>(limits_[k]);
    }
}

int PriorityClasses::pick(const std::array<bool, Count>& waiting, uint32_t inFlight) const
{
    std::array<bool, Count> eligible;
    int count = 0;
    int last = -1;
    for (int k = 0; k < Count; ++k) {
        eligible[k] = waiting[k] && (inFlight < n_ || running_[k] < limits_[k]);
        if (eligible[k]) {
            ++count;
            last = k;
        }
    }
    if (count <= 1) {
        return last;
    }

    // Distance of every eligible class from its limit, as it is and with one more task.
    std::array<float, Count> now;
    std::array<float, Count> withOneMore;
    for (int k = 0; k < Count; ++k) {
        if (eligible[k]) {
            now[k] = std::fabs(1.0f - static_cast<float>(running_[k]) / floatLimits_[k]);
            withOneMore[k] = std::fabs(1.0f - static_cast<float>(running_[k] + 1) / floatLimits_[k]);
        }
    }
    int best = -1;
    float bestCost = 0.0f;
    for (int k = 0; k < Count; ++k) {
        if (!eligible[k]) {
            continue;
        }
        float others = 0.0f;
        for (int j = 0; j < Count; ++j) {
            if (j != k && eligible[j]) {
                others += now[j];
            }
        }
        // With limits 6, 4 and 2 and nothing running, the costs are 2.83, 2.75 and 2.5, so class 2
        // goes first.
        const float cost = withOneMore[k] + others;
        if (best < 0 || cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return best;
}

} // namespace ast
