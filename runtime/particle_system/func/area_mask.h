#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

namespace Ps {

// A painted coverage mask of columns x rows cells over a scene rectangle, with the running sums
// of its coverage bytes. Sums are 64-bit so that any mask size keeps them exact.
class AreaMask {
public:
    // Running sums of `count` coverage bytes into `cumulative`; returns the total.
    static uint64_t accumulate(const uint8_t* coverage, uint32_t count, uint64_t* cumulative);

    AreaMask() = default;
    // columns and rows at least 1; cumulative holds columns x rows sums (kept, not copied).
    AreaMask(glm::vec2 origin, glm::vec2 size, uint32_t columns, uint32_t rows, const uint64_t* cumulative);

    // The cell selector s (clamped to [0, 1], NaN counts as 1) picks, with a chance proportional
    // to its coverage; an unpainted mask is picked from as if evenly painted. Always a valid cell.
    uint32_t pickCell(float s) const;
    // A point of cell `cell`: u2 across its width, u1 down its height, both in [0, 1).
    glm::vec2 pointInCell(uint32_t cell, float u1, float u2) const;

    uint64_t total() const { return total_; }
    uint32_t cellCount() const { return columns_ * rows_; }

private:
    glm::vec2 origin_{0.0f};
    glm::vec2 size_{0.0f};
    glm::vec2 cellSize_{0.0f};
    uint32_t columns_ = 0;
    uint32_t rows_ = 0;
    const uint64_t* cumulative_ = nullptr;
    uint64_t total_ = 0;
};

} // namespace Ps
