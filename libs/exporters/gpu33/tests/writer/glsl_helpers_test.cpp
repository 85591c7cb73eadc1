// The text makers that the block writers share: baked sample positions, area picks, the path's
// intersection tree and the attribute type names.
#include "exporters/gpu33/writer/glsl_helpers.h"

#include "utils/geometry/bounding_circles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace Plm::GPU33;

std::string signedText(float value)
{
    std::ostringstream out;
    out << SignedFloat{value};
    return out.str();
}

TEST(GlslHelpers, SignedFloatPutsABlankBeforeANegativeValue)
{
    EXPECT_EQ(signedText(0.5f), "0.5");
    EXPECT_EQ(signedText(-0.5f), " -0.5");
    EXPECT_EQ(signedText(0.0f), "0.0");
}

TEST(GlslHelpers, SegmentPositionOfOnePiece)
{
    const std::vector<uint32_t> bases = {16};
    EXPECT_EQ(segmentPositionExpr({{0.5f, 0.25f, 16}}, bases, "t", 0, 0), "16.0+(t - 0.5) * 60.0");
    EXPECT_EQ(segmentPositionExpr({{-0.5f, 0.25f, 16}}, bases, "t", 0, 0), "16.0+(t -  -0.5) * 60.0");
    // A piece without length is its first sample: no slope divides by it.
    EXPECT_EQ(segmentPositionExpr({{0.5f, 1e-7f, 16}}, bases, "t", 0, 0), "16.0");
    EXPECT_EQ(segmentPositionExpr({{0.5f, 0.0f, 16}}, bases, "t", 0, 0), "16.0");
}

TEST(GlslHelpers, SegmentPositionSplitsThePiecesInHalves)
{
    const std::vector<SamplePiece> pieces = {{0.0f, 1.0f, 3}, {1.0f, 1.0f, 5}, {2.0f, 0.5f, 2}};
    const std::vector<uint32_t> bases = {0, 3, 8};
    const std::string p0 = segmentPositionExpr(pieces, bases, "t", 0, 0);
    const std::string p1 = segmentPositionExpr(pieces, bases, "t", 1, 1);
    const std::string p2 = segmentPositionExpr(pieces, bases, "t", 2, 2);
    EXPECT_EQ(p0, "0.0+(t - 0.0) * 2.0");
    EXPECT_EQ(p1, "3.0+(t - 1.0) * 4.0");
    EXPECT_EQ(p2, "8.0+(t - 2.0) * 2.0");
    EXPECT_EQ(segmentPositionExpr(pieces, bases, "t", 0, 2), "t<2.0?t<1.0?" + p0 + ":" + p1 + ":" + p2);
    EXPECT_EQ(segmentPositionExpr(pieces, bases, "t", 1, 2), "t<2.0?" + p1 + ":" + p2);
}

struct AreaCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    // One digit per cell, row by row.
    const char* weights;
    const char* pick;
    AreaSizes sizes;
};

TEST(GlslHelpers, AreaPickExpressions)
{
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
        EXPECT_EQ(areaPickExpr(grid, sizes, "t", 0, 0, c.width - 1, c.height - 1, 0), c.pick);
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST(GlslHelpers, AreaSumsAndSizes)
{
    const AreaGrid grid{3, 2, {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(sumAreaRect(grid, 0, 0, 2, 1), 21u);
    EXPECT_EQ(sumAreaRect(grid, 1, 1, 2, 1), 11u);
    EXPECT_EQ(sumAreaRect(grid, 0, 1, 2, 0), 0u);
    AreaSizes sizes;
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
    EXPECT_EQ(indentation, "");
    return out.str();
}

TEST(GlslHelpers, IntersectTreeOfOneLeaf)
{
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
    const utils::BoundingCircle bound = utils::mergeCircles(first, second);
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

TEST(GlslHelpers, AttributeTypesAndAccessors)
{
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
        EXPECT_STREQ(glslTypeName(c.components, c.isUint), c.type) << c.components;
        EXPECT_STREQ(dataAccessorSuffix(c.components, c.isUint), c.accessor) << c.components;
    }
}

} // namespace
