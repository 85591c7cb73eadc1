/*
 * Collects rectangles and tells whether a candidate overlaps one of them. Adding stores the
 * rectangle once and files its index either under each grid cell it covers or in the list of large
 * ones, never in both. A query looks through the candidate's own cells and then the large list; a
 * candidate that does not fit the grid is compared with every stored rectangle instead.
 */
#include "common/scheme/label_areas.h"

#include <cmath>

namespace Ple {

namespace {

constexpr double CellSize = 64.0;
// A rectangle spanning more cells than this across or down is kept out of the grid.
constexpr int32_t MaxSpan = 16;
// Coordinates beyond this are kept out of the grid (cell numbers stay far from overflow).
constexpr double MaxCoordinate = 1e8;

} // namespace

void LabelAreas::clear()
{
    rects_.clear();
    cells_.clear();
    large_.clear();
}

uint64_t LabelAreas::key(int32_t x, int32_t y)
{
    // Going through uint32_t stops a negative y from sign-extending over x: cell (0, -1) gives
    // 0x00000000FFFFFFFF, while (-1, -1) gives all ones.
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

bool LabelAreas::cellsOf(const QRectF& rect, CellRange& range)
{
    const QRectF r = rect.normalized();
    // Written as a negated "all within" test because comparisons with NaN are false, so a NaN edge
    // is refused too.
    if (!(std::fabs(r.left()) < MaxCoordinate && std::fabs(r.right()) < MaxCoordinate
          && std::fabs(r.top()) < MaxCoordinate && std::fabs(r.bottom()) < MaxCoordinate)) {
        return false;
    }
    // floor puts -10 in cell -1; plain truncation would merge it with +10 in cell 0.
    range.x0 = static_cast<int32_t>(std::floor(r.left() / CellSize));
    range.x1 = static_cast<int32_t>(std::floor(r.right() / CellSize));
    range.y0 = static_cast<int32_t>(std::floor(r.top() / CellSize));
    range.y1 = static_cast<int32_t>(std::floor(r.bottom() / CellSize));
    // From 0 to 1023 is cells 0 to 15 and fits; an edge at 1024 reaches cell 16 and does not.
    return range.x1 - range.x0 < MaxSpan && range.y1 - range.y0 < MaxSpan;
}

void LabelAreas::add(const QRectF& rect)
{
    const auto index = static_cast<uint32_t>(rects_.size());
    rects_.push_back(rect);
    CellRange range{};
    if (!cellsOf(rect, range)) {
        large_.push_back(index);
        return;
    }
    for (int32_t x = range.x0; x <= range.x1; ++x) {
        for (int32_t y = range.y0; y <= range.y1; ++y) {
            cells_[key(x, y)].push_back(index);
        }
    }
}

bool LabelAreas::intersectsAny(const QRectF& rect) const
{
    CellRange range{};
    if (!cellsOf(rect, range)) {
        for (const QRectF& taken : rects_) {
            if (taken.intersects(rect)) {
                return true;
            }
        }
        return false;
    }
    for (int32_t x = range.x0; x <= range.x1; ++x) {
        for (int32_t y = range.y0; y <= range.y1; ++y) {
            const auto cell = cells_.find(key(x, y));
            if (cell == cells_.end()) {
                continue;
            }
            for (const uint32_t index : cell->second) {
                if (rects_[index].intersects(rect)) {
                    return true;
                }
            }
        }
    }
    for (const uint32_t index : large_) {
        if (rects_[index].intersects(rect)) {
            return true;
        }
    }
    return false;
}

} // namespace Ple
