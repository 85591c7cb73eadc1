/*
 * Picks cells of a coverage mask by weight and turns a cell into a scene point. accumulate must
 * fill the running sums before an AreaMask is built on them, since the constructor takes the total
 * from the last entry. pickCell then searches the sums, and pointInCell places a point in the
 * chosen cell.
 */
#include "particle_system/func/area_mask.h"

namespace Ps {

uint64_t AreaMask::accumulate(const uint8_t* coverage, uint32_t count, uint64_t* cumulative)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += coverage[i];
        // Coverage 0, 3, 0, 5 gives 0, 3, 3, 8; an uncovered cell repeats the sum before it.
        cumulative[i] = sum;
    }
    return sum;
}

AreaMask::AreaMask(glm::vec2 origin, glm::vec2 size, uint32_t columns, uint32_t rows, const uint64_t* cumulative)
    : origin_(origin)
    , size_(size)
    , cellSize_(size.x / static_cast<float>(columns), size.y / static_cast<float>(rows))
    , columns_(columns)
    , rows_(rows)
    , cumulative_(cumulative)
    , total_(cumulative[columns * rows - 1])
{
}

uint32_t AreaMask::pickCell(float s) const
{
    // Written as a negated test so that NaN takes this branch too.
    if (!(s <= 1.0f)) {
        s = 1.0f;
    } else if (s < 0.0f) {
        s = 0.0f;
    }
    const uint32_t count = cellCount();
    // Handled apart because total_ - 1 would wrap around. An s of 1 gives count, hence the limit
    // to the last cell.
    if (total_ == 0) {
        const auto cell = static_cast<uint32_t>(static_cast<double>(s) * count);
        return cell < count ? cell : count - 1;
    }
    // g runs from 1 to total; the first cell whose running sum reaches g.
    const uint64_t g = static_cast<uint64_t>(static_cast<double>(s) * static_cast<double>(total_ - 1)) + 1;
    // Binary search for the lowest index whose sum is at least g. With sums 0, 3, 3, 8 and s =
    // 0.5, g is 4 and cell 3 is picked. Uncovered cells are passed over, as their sum is reached
    // earlier or is 0.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (cumulative_[mid] < g) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < count ? lo : count - 1;
}

glm::vec2 AreaMask::pointInCell(uint32_t cell, float u1, float u2) const
{
    // Cells are numbered row by row: with 5 columns, cell 7 is column 2 of row 1.
    const uint32_t column = cell % columns_;
    const uint32_t row = cell / columns_;
    return glm::vec2(origin_.x + static_cast<float>(column) / static_cast<float>(columns_) * size_.x + u2 * cellSize_.x,
        origin_.y + static_cast<float>(row) / static_cast<float>(rows_) * size_.y + u1 * cellSize_.y);
}

} // namespace Ps
