/*
 * Builds GLSL as text: type names, nested conditional expressions that pick a baked sample or mask
 * cell, if/else dispatches over ranges, and the tests of a segment against a tree of boxes. The
 * range makers share one pattern: cut the range near its middle, write a comparison, and recurse
 * into both halves. Nothing is kept between calls: the stream, the indentation string and the list
 * of sizes belong to the caller and are changed in place. Each tab pushed on the indentation is
 * popped before the function that pushed it returns.
 */
#include "exporters/gpu33/writer/glsl_helpers.h"

#include "exporters/gpu33/glsl_literals.h"

#include <sstream>

namespace Plm::GPU33 {

namespace {

// Pieces shorter than this have no slope to speak of.
constexpr float MinPieceLength = 1e-6f;

// Counts 2, 3 and 4 give 1, 2 and 3; any other count, 0 and 5 included, gives 0, so a lookup
// cannot leave the four-entry tables.
size_t componentIndex(uint32_t components)
{
    return components >= 2 && components <= 4 ? components - 1 : 0;
}

// A branch's statements one tab deeper than the dispatch.
void writeBranch(std::ostream& out, std::string& indentation, const char* open, const BranchStyle& style,
                 const std::function<void(size_t)>& branch, size_t index)
{
    out << open;
    indentation += '\t';
    branch(index);
    indentation.pop_back();
    // The tab is already popped here, so the closing text lines up with the dispatch. An empty
    // text must skip the indentation too, or stray tabs would precede the "else".
    if (*style.close != '\0') {
        out << indentation << style.close;
    }
}

// The branches first..last - 1 (two or more), from an "if" written at the indentation on.
void writeRangeSplit(std::ostream& out, std::string& indentation, const std::string& variable,
                     const std::vector<std::string>& starts, const BranchStyle& style,
                     const std::function<void(size_t)>& branch, size_t first, size_t last)
{
    // With at least two branches, mid lies strictly between first and last, so neither half is
    // empty and the recursion ends. For branches 0 to 2 mid is 1: branch 0 stands under the "if",
    // and 1 and 2 follow as "else if". The text of starts[0] is never written.
    const size_t mid = (first + last) / 2;
    out << "if (" << variable << " < " << starts[mid] << ")";
    if (mid - first == 1) {
        writeBranch(out, indentation, style.afterIf, style, branch, first);
    } else {
        out << "\n" << indentation << "{\n";
        indentation += '\t';
        // A split begins with its "if" and no indentation of its own, so the caller places it,
        // here and at the first call.
        out << indentation;
        writeRangeSplit(out, indentation, variable, starts, style, branch, first, mid);
        indentation.pop_back();
        out << indentation << "}\n";
    }
    out << indentation << "else";
    if (last - mid == 1) {
        writeBranch(out, indentation, style.afterElse, style, branch, mid);
    } else {
        // The upper half continues on the "else" line at the same indentation, which is what makes
        // the chain of "else if".
        out << " ";
        writeRangeSplit(out, indentation, variable, starts, style, branch, mid, last);
    }
}

} // namespace

void writeRangeDispatch(std::ostream& out, std::string& indentation, const std::string& variable,
                        const std::vector<std::string>& starts, const BranchStyle& style,
                        const std::function<void(size_t)>& branch)
{
    // A single branch needs no condition, so it is written without the style's opening and closing
    // text. An empty list writes nothing.
    if (starts.size() == 1) {
        branch(0);
    } else if (starts.size() > 1) {
        out << indentation;
        writeRangeSplit(out, indentation, variable, starts, style, branch, 0, starts.size());
    }
}

const char* glslTypeName(uint32_t components, bool isUint)
{
    static const char* const floats[] = {"float", "vec2", "vec3", "vec4"};
    static const char* const uints[] = {"uint", "uvec2", "uvec3", "uvec4"};
    return (isUint ? uints : floats)[componentIndex(components)];
}

const char* dataAccessorSuffix(uint32_t components, bool isUint)
{
    static const char* const floats[] = {"Float", "Vec2", "Vec3", "Vec4"};
    static const char* const uints[] = {"Uint", "UVec2", "UVec3", "UVec4"};
    return (isUint ? uints : floats)[componentIndex(components)];
}

std::ostream& operator<<(std::ostream& out, SignedFloat value)
{
    if (value.value < 0.0f) {
        out << ' ';
    }
    return out << floatLiteral(value.value);
}

std::string segmentPositionExpr(const std::vector<SamplePiece>& pieces, const std::vector<uint32_t>& bases,
                                const std::string& variable, size_t first, size_t last)
{
    std::ostringstream out;
    // Here `last` is inclusive, unlike in the range dispatch. `first` must not exceed it, since
    // only equality ends the recursion. For pieces 0 to 3 mid is 1, and the variable is compared
    // with the start of piece 2. The nested conditionals need no parentheses among themselves, but
    // a caller that puts the result into a larger expression must add them.
    if (first != last) {
        const size_t mid = (first + last) / 2;
        const std::string lower = segmentPositionExpr(pieces, bases, variable, first, mid);
        const std::string upper = segmentPositionExpr(pieces, bases, variable, mid + 1, last);
        out << variable << "<" << floatLiteral(pieces[mid + 1].start) << "?" << lower << ":" << upper;
        return out.str();
    }
    const SamplePiece& piece = pieces[first];
    const std::string base = floatLiteral(static_cast<float>(bases[first]));
    // Written as a negation so that a NaN length also takes the constant path. The count of 0 is
    // caught because 0 - 1 would wrap to a huge unsigned value.
    if (!(piece.length >= MinPieceLength) || piece.sampleCount == 0) {
        return base;
    }
    // Five samples over a length of 2 give a slope of 2, so the end of the piece lands on base +
    // 4, its last sample. One sample gives a slope of 0.
    const float slope = static_cast<float>(piece.sampleCount - 1) / piece.length;
    out << base << "+(" << variable << " - " << SignedFloat{piece.start} << ") * " << floatLiteral(slope);
    return out.str();
}

uint32_t sumAreaRect(const AreaGrid& grid, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    uint32_t sum = 0;
    for (uint32_t y = y0; y <= y1; ++y) {
        for (uint32_t x = x0; x <= x1; ++x) {
            sum += grid.at(x, y);
        }
    }
    return sum;
}

uint32_t sizeIndex(AreaSizes& sizes, uint32_t width, uint32_t height)
{
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].first == width && sizes[i].second == height) {
            return static_cast<uint32_t>(i);
        }
    }
    // Only ever appended: the returned indices are written into the GLSL text, so the entries must
    // keep their places. 3 by 2 and 2 by 3 are different sizes.
    sizes.emplace_back(width, height);
    return static_cast<uint32_t>(sizes.size() - 1);
}

namespace {

bool isUniform(const AreaGrid& grid, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    // Read before the loops, so the rectangle must hold at least one cell. A single cell is
    // uniform, which ends the recursion of areaPickExpr.
    const uint8_t weight = grid.at(x0, y0);
    for (uint32_t y = y0; y <= y1; ++y) {
        for (uint32_t x = x0; x <= x1; ++x) {
            if (grid.at(x, y) != weight) {
                return false;
            }
        }
    }
    return true;
}

std::string areaRect(uint32_t cell, uint32_t size)
{
    return "uvec2(" + std::to_string(cell) + "," + std::to_string(size) + ")";
}

} // namespace

std::string areaPickExpr(const AreaGrid& grid, AreaSizes& sizes, const std::string& variable, uint32_t x0,
                         uint32_t y0, uint32_t x1, uint32_t y1, uint32_t offset)
{
    // The row-by-row index in the whole grid, not in the rectangle: x 2, y 3 in a grid 8 wide
    // gives 26.
    const uint32_t cell = x0 + y0 * grid.width;
    if (isUniform(grid, x0, y0, x1, y1)) {
        return areaRect(cell, sizeIndex(sizes, x1 - x0 + 1, y1 - y0 + 1));
    }
    uint32_t fx1 = x1;
    uint32_t fy1 = y1;
    uint32_t sx0 = x0;
    uint32_t sy0 = y0;
    // The longer side is cut, and the rows on a tie. A rectangle that is not uniform has two cells
    // or more, so the side that is cut is at least 2 long and both halves hold cells.
    if (y1 - y0 < x1 - x0) {
        fx1 = (x0 + x1) / 2;
        sx0 = fx1 + 1;
    } else {
        fy1 = (y0 + y1) / 2;
        sy0 = fy1 + 1;
    }
    const uint32_t firstWeight = sumAreaRect(grid, x0, y0, fx1, fy1);
    const uint32_t secondWeight = sumAreaRect(grid, sx0, sy0, x1, y1);
    // A dropped half takes up no values, so the offset passes on unchanged. Both halves cannot
    // weigh 0, as the rectangle would then have been uniform.
    if (firstWeight == 0) {
        return areaPickExpr(grid, sizes, variable, sx0, sy0, x1, y1, offset);
    }
    if (secondWeight == 0) {
        return areaPickExpr(grid, sizes, variable, x0, y0, fx1, fy1, offset);
    }
    // Two statements rather than one expression, because both calls may append to the sizes and
    // their order decides the indices.
    const std::string first = areaPickExpr(grid, sizes, variable, x0, y0, fx1, fy1, offset);
    const std::string second = areaPickExpr(grid, sizes, variable, sx0, sy0, x1, y1, offset + firstWeight);
    // With an offset of 10 and halves weighing 3 and 5, this gives "v<13?first:second": 10 to 12
    // pick the first half, 13 to 17 the second.
    return variable + "<" + std::to_string(offset + firstWeight) + "?" + first + ":" + second;
}

void writeIntersectTree(std::string& indentation, const utils::BoundingCircleLevels& tree, std::ostream& out,
                        size_t level, size_t index)
{
    // Ends the recursion: a box node asks for both children without checking that they exist.
    if (level >= tree.size() || index >= tree[level].size()) {
        return;
    }
    indentation += '\t';
    const utils::BoundingCircle& node = tree[level][index];
    if (node.type != utils::BoundingCircle::Bound) {
        out << indentation << "if (IntersectTree_intersectAabbDiagonalSegment(" << vec2Literal(node.center) << ", "
            << vec2Literal(node.axis) << ", " << floatLiteral(node.radius) << ", a, b, abLength, "
            << (node.type == utils::BoundingCircle::RisingSegment ? "true" : "false") << "))\n"
            << indentation << "\treturn true;\n";
    } else {
        out << indentation << "if (IntersectTree_intersectAabbSegment(" << vec2Literal(node.center) << ", "
            << vec2Literal(node.axis) << ", " << floatLiteral(node.radius) << ", a, b, abLength" << ")) {\n";
        // Children are found by position alone: node 3 of a level has nodes 6 and 7 of the next.
        // No "return false" is written, so the enclosing GLSL function has to end with its own.
        writeIntersectTree(indentation, tree, out, level + 1, 2 * index);
        writeIntersectTree(indentation, tree, out, level + 1, 2 * index + 1);
        out << indentation << "}\n";
    }
    indentation.pop_back();
}

} // namespace Plm::GPU33
