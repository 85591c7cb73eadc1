#pragma once

#include <QRectF>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Ple {

// The scene rectangles taken by captions and connector labels during one link refresh, in the
// order they were taken, with a grid of 64-pixel cells over them so that a candidate is tested
// against its neighbours only. Rectangles too large for the grid (or not finite) are tested
// against every candidate.
class LabelAreas {
public:
    void clear();
    void add(const QRectF& rect);
    // Whether the rectangle intersects a taken one (QRectF::intersects).
    bool intersectsAny(const QRectF& rect) const;
    const std::vector<QRectF>& rects() const { return rects_; }

private:
    struct CellRange {
        int32_t x0, y0, x1, y1;
    };
    // The cells the rectangle covers; false when it is too large or not finite for the grid.
    static bool cellsOf(const QRectF& rect, CellRange& range);
    static uint64_t key(int32_t x, int32_t y);

    std::vector<QRectF> rects_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
    std::vector<uint32_t> large_;
};

} // namespace Ple
