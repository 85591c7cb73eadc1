// The text makers that the block writers share: baked sample positions, area picks, the path's
// intersection tree and the attribute type names.
#include "exporters/gpu33/writer/glsl_helpers.h"

#include "utils/geometry/bounding_circles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Plm::GPU33;

// Streams the value through SignedFloat, so the test sees the exact characters that end up in the
// shader text.
std::string signedText(float value)
{
    std::ostringstream out;
    out << SignedFloat{value};
    return out.str();
}

// The blank keeps a minus sign written before the value from joining the value's own into GLSL's
// "--" token. Zero gets no blank and keeps its decimal point.
TEST(GlslHelpers, SignedFloatPutsABlankBeforeANegativeValue)
{
    EXPECT_EQ(signedText(0.5f), "0.5");
    EXPECT_EQ(signedText(-0.5f), " -0.5");
    EXPECT_EQ(signedText(0.0f), "0.0");
}

TEST(GlslHelpers, SegmentPositionOfOnePiece)
{
    const std::vector<uint32_t> bases = {16};
    // The slope is (samples - 1) / length, here 15 / 0.25 = 60. So t = 0.5 gives the base 16, and
    // t = 0.75 gives 31, the last of the 16 samples.
    EXPECT_EQ(segmentPositionExpr({{0.5f, 0.25f, 16}}, bases, "t", 0, 0), "16.0+(t - 0.5) * 60.0");
    EXPECT_EQ(segmentPositionExpr({{-0.5f, 0.25f, 16}}, bases, "t", 0, 0), "16.0+(t -  -0.5) * 60.0");
    // A piece without length is its first sample: no slope divides by it.
    EXPECT_EQ(segmentPositionExpr({{0.5f, 1e-7f, 16}}, bases, "t", 0, 0), "16.0");
    EXPECT_EQ(segmentPositionExpr({{0.5f, 0.0f, 16}}, bases, "t", 0, 0), "16.0");
}

TEST(GlslHelpers, SegmentPositionSplitsThePiecesInHalves)
{
    // The bases are the running sums of the sample counts: 3 samples put the second piece at 3,
    // and 5 more put the third at 8.
    const std::vector<SamplePiece> pieces = {{0.0f, 1.0f, 3}, {1.0f, 1.0f, 5}, {2.0f, 0.5f, 2}};
    const std::vector<uint32_t> bases = {0, 3, 8};
    const std::string p0 = segmentPositionExpr(pieces, bases, "t", 0, 0);
    const std::string p1 = segmentPositionExpr(pieces, bases, "t", 1, 1);
    const std::string p2 = segmentPositionExpr(pieces, bases, "t", 2, 2);
    EXPECT_EQ(p0, "0.0+(t - 0.0) * 2.0");
    EXPECT_EQ(p1, "3.0+(t - 1.0) * 4.0");
    EXPECT_EQ(p2, "8.0+(t - 2.0) * 2.0");
    // The range is split at the start of the upper half's first piece. With three pieces the lower
    // half takes two, so t<2.0 is asked first and t<1.0 inside it.
    EXPECT_EQ(segmentPositionExpr(pieces, bases, "t", 0, 2), "t<2.0?t<1.0?" + p0 + ":" + p1 + ":" + p2);
    EXPECT_EQ(segmentPositionExpr(pieces, bases, "t", 1, 2), "t<2.0?" + p1 + ":" + p2);
}

struct AreaCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    // One digit per cell, row by row.
    const char* weights;
    // The first number of each uvec2 is the area's first cell and the second its index in sizes.
    // In the 2 by 2 grid the second row's cells are 2 and 3.
    const char* pick;
    AreaSizes sizes;
};

TEST(GlslHelpers, AreaPickExpressions)
{
    // Each threshold is the weight summed before the upper half: 1234 has row sums 3 and 7, so the
    // rows part at 3 and the second row's cells at 3 + 3 = 6.
    const AreaCase cases[] = {
        {"empty half dropped", 2, 1, "30", "uvec2(0,0)", {{1, 1}}},
        {"two cells", 2, 1, "35", "t<3?uvec2(0,0):uvec2(1,0)", {{1, 1}}},
        {"uniform grid", 4, 4, "7777777777777777", "uvec2(0,0)", {{4, 4}}},
        {"empty grid", 4, 4, "0000000000000000", "uvec2(0,0)", {{4, 4}}},
        {"uniform halves", 4, 1, "1122", "t<2?uvec2(0,0):uvec2(2,0)", {{2, 1}}},
        // Not wider than tall: split by rows, then each row by cells, the second from offset 3.
        {"rows then cells", 2, 2, "1234", "t<3?t<1?uvec2(0,0):uvec2(1,0):t<6?uvec2(2,0):uvec2(3,0)", {{1, 1}}},
        // Sizes in order of first use, depth first.
        {"sizes in order", 3, 1, "221", "t<4?uvec2(0,0):uvec2(2,1)", {{2, 1}, {1, 1}}},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        AreaGrid grid{c.width, c.height, {}};
        for (const char* weight = c.weights; *weight; ++weight) {
            grid.weights.push_back(static_cast<uint8_t>(*weight - '0'));
        }
        AreaSizes sizes;
        // The corners are inclusive, hence the - 1. The last argument is the weight that lies
        // before this rectangle, 0 for the whole grid.
        EXPECT_EQ(areaPickExpr(grid, sizes, "t", 0, 0, c.width - 1, c.height - 1, 0), c.pick);
        // The order counts as well as the content, because the pick refers to sizes by index.
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST(GlslHelpers, AreaSumsAndSizes)
{
    const AreaGrid grid{3, 2, {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(sumAreaRect(grid, 0, 0, 2, 1), 21u);
    // Columns 1 to 2 of row 1 hold 5 and 6.
    EXPECT_EQ(sumAreaRect(grid, 1, 1, 2, 1), 11u);
    // The first row lies after the last one, which makes the rectangle empty and its sum 0.
    EXPECT_EQ(sumAreaRect(grid, 0, 1, 2, 0), 0u);
    AreaSizes sizes;
    // A new size is appended and a known one returns its old index. Width and height are not
    // interchangeable: 2 by 1 and 1 by 2 are two entries.
    EXPECT_EQ(sizeIndex(sizes, 2, 1), 0u);
    EXPECT_EQ(sizeIndex(sizes, 1, 2), 1u);
    EXPECT_EQ(sizeIndex(sizes, 2, 1), 0u);
    EXPECT_EQ(sizes.size(), 2u);
}

std::string treeText(const utils::BoundingCircleLevels& tree)
{
    std::ostringstream out;
    std::string indentation;
    writeIntersectTree(indentation, tree, out, 0, 0);
    // The writer changes the caller's indentation while it nests and must hand it back as it was.
    EXPECT_EQ(indentation, "");
    return out.str();
}

TEST(GlslHelpers, IntersectTreeOfOneLeaf)
{
    // Axis times radius is half the box's extent, here 3 by 4. The falling diagonal shows up as
    // the final false in the call.
    utils::BoundingCircle leaf;
    leaf.type = utils::BoundingCircle::FallingSegment;
    leaf.center = {1.0f, 2.0f};
    leaf.axis = {0.6f, 0.8f};
    leaf.radius = 5.0f;
    EXPECT_EQ(treeText({{leaf}}), "\tif (IntersectTree_intersectAabbDiagonalSegment(vec2(1.0, 2.0), vec2(0.6, 0.8), 5.0, "
                                  "a, b, abLength, false))\n\t\treturn true;\n");
    // A tree without nodes tests nothing: its function only returns false.
    EXPECT_EQ(treeText({}), "");
    EXPECT_EQ(treeText({{}}), "");
}

TEST(GlslHelpers, IntersectTreeEntersABoxOnlyWhenTheSegmentTouchesIt)
{
    const utils::BoundingCircle first = utils::segmentCircle({0.0f, 0.0f}, {2.0f, 2.0f});
    const utils::BoundingCircle second = utils::segmentCircle({2.0f, 2.0f}, {4.0f, 0.0f});
    // The bound spans x 0 to 4 and y 0 to 2: centre (2, 1), radius sqrt(4 + 1) = 2.236068, axis
    // (2, 1) divided by that radius.
    const utils::BoundingCircle bound = utils::mergeCircles(first, second);
    // Levels go from the root down. The inner node only opens a block, and just the leaves return
    // true. Both leaves print the same positive axis, so only the last argument tells rising from
    // falling.
    EXPECT_EQ(treeText({{bound}, {first, second}}),
              "\tif (IntersectTree_intersectAabbSegment(vec2(2.0, 1.0), vec2(0.8944272, 0.4472136), 2.236068, a, b, "
              "abLength)) {\n"
              "\t\tif (IntersectTree_intersectAabbDiagonalSegment(vec2(1.0, 1.0), vec2(0.70710677, 0.70710677), "
              "1.4142135, a, b, abLength, true))\n"
              "\t\t\treturn true;\n"
              "\t\tif (IntersectTree_intersectAabbDiagonalSegment(vec2(3.0, 1.0), vec2(0.70710677, 0.70710677), "
              "1.4142135, a, b, abLength, false))\n"
              "\t\t\treturn true;\n"
              "\t}\n");
}

// The dispatch over branches whose ranges start at the given values, each branch one statement.
std::string rangeDispatch(const std::vector<std::string>& starts, const BranchStyle& style)
{
    std::ostringstream out;
    std::string indentation = "\t";
    // The callback captures indentation by reference, so each branch body is written at the depth
    // the dispatch has reached by then.
    writeRangeDispatch(out, indentation, "x", starts, style,
                       [&](size_t i) { out << indentation << "return " << i << "u;\n"; });
    EXPECT_EQ(indentation, "\t");
    return out.str();
}

// The three texts follow a condition, follow an else and close a branch.
const BranchStyle Braces{" {\n", " {\n", "}\n"};
const BranchStyle Statements{"\n", " \n", ""};

TEST(GlslHelpers, RangeDispatchOfUpToThreeBranchesIsAChain)
{
    // The first start is never compared: a single branch needs no condition, and with more
    // branches any value below the second start goes to the first.
    EXPECT_EQ(rangeDispatch({"0u"}, Braces), "\treturn 0u;\n");
    EXPECT_EQ(rangeDispatch({"0u", "10u"}, Braces),
              "\tif (x < 10u) {\n\t\treturn 0u;\n\t}\n\telse {\n\t\treturn 1u;\n\t}\n");
    EXPECT_EQ(rangeDispatch({"0u", "10u", "30u"}, Statements),
              "\tif (x < 10u)\n\t\treturn 0u;\n\telse if (x < 30u)\n\t\treturn 1u;\n\telse \n\t\treturn 2u;\n");
}

TEST(GlslHelpers, RangeDispatchSplitsTheBranchesInHalves)
{
    // Five branches split at index 2, so x < 20u guards two of them and the other three form a
    // chain. The nested half gets braces even in the style that has none.
    EXPECT_EQ(rangeDispatch({"0u", "10u", "20u", "30u", "40u"}, Statements),
              "\tif (x < 20u)\n"
              "\t{\n"
              "\t\tif (x < 10u)\n\t\t\treturn 0u;\n\t\telse \n\t\t\treturn 1u;\n"
              "\t}\n"
              "\telse if (x < 30u)\n\t\treturn 2u;\n"
              "\telse if (x < 40u)\n\t\treturn 3u;\n"
              "\telse \n\t\treturn 4u;\n");
}

// The dispatch read back: an "if (x < bound)" with its two branches, or a branch's return.
struct DispatchNode {
    uint64_t bound = 0;
    // The index of the branch returned, or -1 for a condition. Only a condition uses bound, and it
    // needs both below and above set.
    int leaf = -1;
    std::unique_ptr<DispatchNode> below;
    std::unique_ptr<DispatchNode> above;

    // How deep its conditions nest; an "if" after "else" is one level deeper, as GLSL parses it.
    size_t depth() const { return leaf >= 0 ? 0 : 1 + std::max(below->depth(), above->depth()); }
    int branchOf(uint64_t x) const { return leaf >= 0 ? leaf : (x < bound ? below : above)->branchOf(x); }
};

// Splits the text into tokens, then reads them by recursive descent. Call statement() once for the
// whole dispatch, then done() to see that no text is left over.
class DispatchReader {
public:
    explicit DispatchReader(const std::string& text)
    {
        std::string spaced;
        for (const char c : text) {
            // The comparison sign is not in this list because the dispatch already writes blanks
            // around it.
            const bool apart = c == '{' || c == '}' || c == '(' || c == ')' || c == ';';
            spaced += apart ? std::string(" ") + c + " " : std::string(1, c);
        }
        std::istringstream in(spaced);
        for (std::string token; in >> token;) {
            tokens_.push_back(token);
        }
    }

    std::unique_ptr<DispatchNode> statement()
    {
        auto node = std::make_unique<DispatchNode>();
        const std::string word = take();
        if (word == "return") {
            // stoi stops at the first character that is no digit, so "12u;" gives 12 once the
            // semicolon is split off.
            node->leaf = std::stoi(take());
            expect(";");
            return node;
        }
        EXPECT_EQ(word, "if");
        expect("(");
        expect("x");
        expect("<");
        node->bound = std::stoull(take());
        expect(")");
        node->below = branch();
        expect("else");
        node->above = branch();
        return node;
    }

    bool done() const { return next_ == tokens_.size(); }

private:
    std::unique_ptr<DispatchNode> branch()
    {
        // Braces hold exactly one statement. An "else if" needs no case of its own: the if is
        // simply read as the else's statement.
        if (tokens_.at(next_) != "{") {
            return statement();
        }
        ++next_;
        std::unique_ptr<DispatchNode> inner = statement();
        expect("}");
        return inner;
    }
    // at() throws when the text ends too early, so a cut-off dispatch fails the test instead of
    // reading past the tokens.
    std::string take() { return tokens_.at(next_++); }
    // take() has already moved next_ on, so the message counts tokens from 1.
    void expect(const std::string& token) { EXPECT_EQ(take(), token) << "token " << next_; }

    std::vector<std::string> tokens_;
    size_t next_ = 0;
};

// Drivers bound how deep conditions nest (Mesa's llvmpipe ignores those past 80 levels): a
// dispatch over many branches nests them log2(count) deep, and each value still reaches the
// branch of its range.
TEST(GlslHelpers, RangeDispatchOfManyBranchesNestsLogarithmically)
{
    // 81 is just past the 80 levels, and 4097 is one more than a power of two, where the depth
    // allowed rises to 13.
    for (const size_t count : {2u, 3u, 5u, 81u, 100u, 1000u, 4097u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> starts;
        // Branch i covers the seven values from 7 * i to 7 * i + 6.
        for (size_t i = 0; i < count; ++i) {
            starts.push_back(std::to_string(i * 7) + "u");
        }
        for (const BranchStyle& style : {Braces, Statements}) {
            DispatchReader reader(rangeDispatch(starts, style));
            const std::unique_ptr<DispatchNode> root = reader.statement();
            EXPECT_TRUE(reader.done());
            // Ends as the logarithm rounded up: 3 for five branches.
            size_t log2 = 0;
            while ((size_t{1} << log2) < count) {
                ++log2;
            }
            EXPECT_LE(root->depth(), log2);
            // Runs past the last start because the last branch has no upper end. With two
            // branches, x = 14 would be index 2 and is clamped to 1.
            for (uint64_t x = 0; x < count * 7 + 10; ++x) {
                // ASSERT stops at the first wrong value, where EXPECT could report thousands.
                ASSERT_EQ(root->branchOf(x), static_cast<int>(std::min<uint64_t>(x / 7, count - 1))) << x;
            }
        }
    }
}

TEST(GlslHelpers, AttributeTypesAndAccessors)
{
    // The last two rows pin the fallback: a component count outside 1 to 4 gives the scalar type,
    // still chosen by isUint.
    const struct {
        uint32_t components;
        bool isUint;
        const char* type;
        const char* accessor;
    } cases[] = {
        {1, false, "float", "Float"}, {2, false, "vec2", "Vec2"},   {3, false, "vec3", "Vec3"},
        {4, false, "vec4", "Vec4"},   {1, true, "uint", "Uint"},    {2, true, "uvec2", "UVec2"},
        {3, true, "uvec3", "UVec3"},  {4, true, "uvec4", "UVec4"},  {0, false, "float", "Float"},
        {7, true, "uint", "Uint"},
    };
    for (const auto& c : cases) {
        // STREQ compares the characters; EXPECT_EQ would compare the pointers.
        EXPECT_STREQ(glslTypeName(c.components, c.isUint), c.type) << c.components;
        EXPECT_STREQ(dataAccessorSuffix(c.components, c.isUint), c.accessor) << c.components;
    }
}

} // namespace
