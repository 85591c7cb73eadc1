#pragma once

#include "utils/geometry/bounding_circles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace Plm::GPU33 {

// Text makers that the block writers share: lookups in baked sample arrays and area masks, the
// path intersection test, and the GLSL names of attribute types.

// The GLSL type of an attribute of 1 to 4 words, float or unsigned ("float", "uvec3"); any other
// count is taken as 1.
const char* glslTypeName(uint32_t components, bool isUint);
// The suffix of its data accessors ("Float", "UVec3"), as dataFloat or prevDataUVec3 take it.
const char* dataAccessorSuffix(uint32_t components, bool isUint);

// A float literal with a blank in front when it is negative, for a place after " - ".
struct SignedFloat {
    float value;
};
std::ostream& operator<<(std::ostream& out, SignedFloat value);

// One piece of a baked sample array: a curve segment or a path polyline that starts at `start`,
// runs over `length` and has `sampleCount` samples.
struct SamplePiece {
    float start = 0.0f;
    float length = 0.0f;
    size_t sampleCount = 0;
};

// The fractional position in the baked array of the value of `variable`, over the pieces first to
// last (in ascending start order; bases[i] is the index of piece i's first sample): the pieces are
// split in halves by comparing the variable with the start of the upper half, and a piece gives
// base + (variable - start) * ((samples - 1) / length). A piece shorter than 1e-6 gives its base.
std::string segmentPositionExpr(const std::vector<SamplePiece>& pieces, const std::vector<uint32_t>& bases,
                                const std::string& variable, size_t first, size_t last);

// A downsampled area mask: width x height cells, one weight per cell, row by row.
struct AreaGrid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> weights;

    uint8_t at(uint32_t x, uint32_t y) const { return weights[x + static_cast<size_t>(y) * width]; }
};

// Rectangle sizes (width, height) in cells, in order of first use.
using AreaSizes = std::vector<std::pair<uint32_t, uint32_t>>;

// The summed weights of the cells x0..x1 by y0..y1 (inclusive); 0 when y1 < y0.
uint32_t sumAreaRect(const AreaGrid& grid, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// The index of the size in the list, appended when it is new.
uint32_t sizeIndex(AreaSizes& sizes, uint32_t width, uint32_t height);
// The rectangle of equal cells that the value of `variable` (below the total weight, counted from
// `offset`) picks within x0..x1 by y0..y1, as "uvec2(first cell, size index)": the rectangle is
// split in halves until its cells are equal, empty halves are dropped, and the variable is
// compared with the weight of the first half. The sizes met are added to the list.
std::string areaPickExpr(const AreaGrid& grid, AreaSizes& sizes, const std::string& variable, uint32_t x0,
                         uint32_t y0, uint32_t x1, uint32_t y1, uint32_t offset);

// The tests of node (level, index) of the path's box tree and of its subtree, for a function of
// the segment a-b of length abLength: a box is entered only when the segment touches it, a segment
// leaf returns true. Each level is indented by one more tab than `indentation`, which comes back
// unchanged. A node that the tree does not hold writes nothing.
void writeIntersectTree(std::string& indentation, const utils::BoundingCircleLevels& tree, std::ostream& out,
                        size_t level, size_t index);

// How the branches of a range dispatch are written: the text after "if (<condition>)" and after
// "else" that opens a branch, and the text that closes it (written at the branch's indentation;
// empty for a branch of one statement without braces).
struct BranchStyle {
    const char* afterIf;
    const char* afterElse;
    const char* close;
};

// Writes the branches of a dispatch on the value of `variable`: branch i takes the values from
// starts[i] up to starts[i + 1] (the first branch all below, the last all above), and `branch`
// writes the statements of branch i at the indentation it is given. The branches are split in
// halves at the start of the upper half, the lower half nested in braces and the upper one after
// "else": up to three branches read as a chain of "else if", and the conditions nest log2(count)
// deep, never a level per branch (drivers bound that nesting: Mesa's llvmpipe ignores conditions
// nested past 80 levels, and each branch then runs). The indentation comes back unchanged.
void writeRangeDispatch(std::ostream& out, std::string& indentation, const std::string& variable,
                        const std::vector<std::string>& starts, const BranchStyle& style,
                        const std::function<void(size_t)>& branch);

} // namespace Plm::GPU33
