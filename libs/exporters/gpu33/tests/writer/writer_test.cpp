// The GPU33 writers from their text makers up: the helpers the block writers share, the emitter
// writer's state, the GLSL functions of one emitter, the records one effect source shares, and the
// whole effect source read back by the runtime.
//
// Sections and their suites:
//   1. Text makers the block writers share  GlslHelpers
//   2. The emitter writer's state           EmitterWriter
//   3. The functions of one emitter         EmitterFunctions
//   4. The records of one effect source     Builder, Layout
//   5. The whole effect source              EffectSourceText

#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/testing/sample_effects.h"
#include "exporters/gpu33/tests/writer/writer_fixture.h"
#include "exporters/gpu33/writer/effect_source_writer.h"
#include "exporters/gpu33/writer/glsl_helpers.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "utils/geometry/bounding_circles.h"

#include <boost/uuid/uuid_io.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Text makers the block writers share ----
// The text makers that the block writers share: baked sample positions, area picks, the path's
// intersection tree and the attribute type names.

namespace GlslHelperTests {

using namespace Plm::GPU33;

// Collects what SignedFloat streams, so that the tests compare the exact characters its stream
// operator writes, blanks included.
std::string signedText(float value)
{
    std::ostringstream out;
    out << SignedFloat{value};
    return out.str();
}

// The blank keeps the value's own sign apart from a minus written right before it. Without it, a
// subtraction written as "t-" followed by "-0.5" would contain "--", which GLSL reads as the
// decrement operator. Zero counts as not negative and keeps its ".0", so that it stays a float
// literal.
TEST(GlslHelpers, SignedFloatPutsABlankBeforeANegativeValue)
{
    EXPECT_EQ(signedText(0.5f), "0.5");
    EXPECT_EQ(signedText(-0.5f), " -0.5");
    EXPECT_EQ(signedText(0.0f), "0.0");
}

TEST(GlslHelpers, SegmentPositionOfOnePiece)
{
    // A piece holds its start, its length and its number of samples; its base is the index of its
    // first sample. The slope spans the steps between samples, not the samples: (16 - 1) / 0.25 =
    // 60 per unit of t. At the end of the piece, t = 0.75, the position is 16 + 0.25 * 60 = 31,
    // the last of the 16 samples.
    const std::vector<uint32_t> bases = {16};
    EXPECT_EQ(segmentPositionExpr({{0.5f, 0.25f, 16}}, bases, "t", 0, 0), "16.0+(t - 0.5) * 60.0");
    // The two blanks after the minus are one from the subtraction and one from the sign rule for
    // negative values.
    EXPECT_EQ(segmentPositionExpr({{-0.5f, 0.25f, 16}}, bases, "t", 0, 0), "16.0+(t -  -0.5) * 60.0");
    // A piece without length is its first sample: no slope divides by it.
    EXPECT_EQ(segmentPositionExpr({{0.5f, 1e-7f, 16}}, bases, "t", 0, 0), "16.0");
    // An exact zero length takes the same way as the tiny length above. Both are caught before the
    // slope is computed, because 15 / 0 would put an infinite number into the shader's text.
    EXPECT_EQ(segmentPositionExpr({{0.5f, 0.0f, 16}}, bases, "t", 0, 0), "16.0");
}

TEST(GlslHelpers, SegmentPositionSplitsThePiecesInHalves)
{
    // The pieces follow each other without gaps: 0 to 1, 1 to 2 and 2 to 2.5. Their bases are
    // running sums of the sample counts, 0, 3 and 3 + 5 = 8, and their slopes are (3 - 1) / 1 = 2,
    // (5 - 1) / 1 = 4 and (2 - 1) / 0.5 = 2.
    const std::vector<SamplePiece> pieces = {{0.0f, 1.0f, 3}, {1.0f, 1.0f, 5}, {2.0f, 0.5f, 2}};
    const std::vector<uint32_t> bases = {0, 3, 8};
    const std::string p0 = segmentPositionExpr(pieces, bases, "t", 0, 0);
    const std::string p1 = segmentPositionExpr(pieces, bases, "t", 1, 1);
    const std::string p2 = segmentPositionExpr(pieces, bases, "t", 2, 2);
    EXPECT_EQ(p0, "0.0+(t - 0.0) * 2.0");
    EXPECT_EQ(p1, "3.0+(t - 1.0) * 4.0");
    EXPECT_EQ(p2, "8.0+(t - 2.0) * 2.0");
    // The last two arguments are the first and last piece of the range, both included. Pieces 0 to
    // 2 split after piece 1, and the bound is the start of the first piece of the upper half: t
    // below 2.0 goes on to the test against 1.0, while the rest is piece 2. GLSL needs no
    // parentheses here, since each "?" pairs with its own ":".
    EXPECT_EQ(segmentPositionExpr(pieces, bases, "t", 0, 2), "t<2.0?t<1.0?" + p0 + ":" + p1 + ":" + p2);
    EXPECT_EQ(segmentPositionExpr(pieces, bases, "t", 1, 2), "t<2.0?" + p1 + ":" + p2);
}

// One grid of cell weights with the expression that picks a cell by the number t. In the expected
// text the first component of a uvec2 is the offset of a rectangle's first cell, row by row, and
// the second is the index of the rectangle's size in the list of sizes.
struct AreaCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    // One digit per cell, row by row.
    const char* weights;
    const char* pick;
    // The sizes the pick must leave in the list, as width and height. Their order counts, because
    // the expression refers to them by index.
    AreaSizes sizes;
};

// A rectangle whose cells weigh the same is one pick with its whole size; any other is split, and
// the bound is the weight that lies before the second half. For "1234" in two rows the first row
// weighs 1 + 2 = 3, so t = 4 fails t<3, passes t<6 (3 + 3) and picks cell 2. A half without weight
// gets no test, since no t could fall into it.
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
            // A digit's character code minus that of '0' is its value, so the table can hold
            // weights from 0 to 9.
            grid.weights.push_back(static_cast<uint8_t>(*weight - '0'));
        }
        AreaSizes sizes;
        // The corners are inclusive cell coordinates, hence width - 1 and height - 1. The list of
        // sizes starts empty for each case and is filled by the call, so it can be compared only
        // afterwards.
        EXPECT_EQ(areaPickExpr(grid, sizes, "t", 0, 0, c.width - 1, c.height - 1, 0), c.pick);
        EXPECT_EQ(sizes, c.sizes);
    }
}

// Rectangles are given by their left, top, right and bottom cells, all inclusive. The whole grid
// sums to 21, and the last two cells of the second row to 5 + 6 = 11.
TEST(GlslHelpers, AreaSumsAndSizes)
{
    const AreaGrid grid{3, 2, {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(sumAreaRect(grid, 0, 0, 2, 1), 21u);
    EXPECT_EQ(sumAreaRect(grid, 1, 1, 2, 1), 11u);
    // The top row lies below the bottom row, so the rectangle holds no cell. The sum is then 0 and
    // the loop does not wrap around on the unsigned coordinates.
    EXPECT_EQ(sumAreaRect(grid, 0, 1, 2, 0), 0u);
    AreaSizes sizes;
    // A size is appended on its first use and found again later: 2 by 1 takes index 0, 1 by 2 is a
    // different size and takes index 1, and asking for 2 by 1 again returns 0 without making the
    // list longer.
    EXPECT_EQ(sizeIndex(sizes, 2, 1), 0u);
    EXPECT_EQ(sizeIndex(sizes, 1, 2), 1u);
    EXPECT_EQ(sizeIndex(sizes, 2, 1), 0u);
    EXPECT_EQ(sizes.size(), 2u);
}

// Writes the tree from its first level and first node on. The writer takes the indentation by
// reference and changes it while it descends, so the check that it comes back empty shows that
// each level entered was also left; otherwise the code written after the tree would be shifted.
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
    // The root is itself a leaf here, so the diagonal segment is tested at once, without a box
    // test around it. The last argument of the call tells the direction of the diagonal: false for
    // this falling segment.
    utils::BoundingCircle leaf;
    leaf.type = utils::BoundingCircle::FallingSegment;
    leaf.center = {1.0f, 2.0f};
    leaf.axis = {0.6f, 0.8f};
    leaf.radius = 5.0f;
    EXPECT_EQ(treeText({{leaf}}),
              "\tif (IntersectTree_intersectAabbDiagonalSegment(vec2(1.0, 2.0), vec2(0.6, 0.8), 5.0, "
              "a, b, abLength, false))\n\t\treturn true;\n");
    // A tree without nodes tests nothing: its function only returns false.
    EXPECT_EQ(treeText({}), "");
    // A tree with a level that holds no nodes is as empty as a tree without levels; the writer
    // must not touch a first node in either case.
    EXPECT_EQ(treeText({{}}), "");
}

TEST(GlslHelpers, IntersectTreeEntersABoxOnlyWhenTheSegmentTouchesIt)
{
    // The first segment rises and the second falls, which becomes true and false at the end of
    // their tests. Each spans a box of 2 by 2, so its radius is half the diagonal, sqrt(2) =
    // 1.4142135, and its axis points along that diagonal.
    const utils::BoundingCircle first = utils::segmentCircle({0.0f, 0.0f}, {2.0f, 2.0f});
    const utils::BoundingCircle second = utils::segmentCircle({2.0f, 2.0f}, {4.0f, 0.0f});
    // The merged box is 4 wide and 2 high around (2, 1): half its diagonal is sqrt(4 + 1) =
    // 2.236068, and the axis is (2, 1) divided by that. A segment that misses this box skips both
    // leaf tests, which is what the tree saves.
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

// The dispatch over branches whose ranges start at the given values, each branch one statement.
std::string rangeDispatch(const std::vector<std::string>& starts, const BranchStyle& style)
{
    // The body of a branch reads the indentation by reference, at the time it is written, so its
    // text moves in with the nesting. The dispatch starts one tab deep, as inside a function, and
    // must leave that tab as it was.
    std::ostringstream out;
    std::string indentation = "\t";
    writeRangeDispatch(out, indentation, "x", starts, style,
                       [&](size_t i) { out << indentation << "return " << i << "u;\n"; });
    EXPECT_EQ(indentation, "\t");
    return out.str();
}

// The three texts of a style follow a condition, follow an "else", and close a branch. The second
// style has nothing to close, so a branch written with it must be a single statement.
const BranchStyle Braces{" {\n", " {\n", "}\n"};
const BranchStyle Statements{"\n", " \n", ""};

// The start of the first range is never compared: whatever lies below the second start belongs to
// branch 0, and the last branch is a plain "else". That leaves one condition fewer than branches,
// and a single branch is written without a condition at all.
TEST(GlslHelpers, RangeDispatchOfUpToThreeBranchesIsAChain)
{
    EXPECT_EQ(rangeDispatch({"0u"}, Braces), "\treturn 0u;\n");
    EXPECT_EQ(rangeDispatch({"0u", "10u"}, Braces),
              "\tif (x < 10u) {\n\t\treturn 0u;\n\t}\n\telse {\n\t\treturn 1u;\n\t}\n");
    EXPECT_EQ(rangeDispatch({"0u", "10u", "30u"}, Statements),
              "\tif (x < 10u)\n\t\treturn 0u;\n\telse if (x < 30u)\n\t\treturn 1u;\n\telse \n\t\treturn 2u;\n");
}

TEST(GlslHelpers, RangeDispatchSplitsTheBranchesInHalves)
{
    // Five branches split after two, at the start of the third, 20u. The lower half goes into its
    // own braces even in the style without braces, as it holds a whole if and else. The upper half
    // has three branches left, few enough to continue the chain behind the "else".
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
    // The bound belongs to a condition and has no meaning in a leaf.
    uint64_t bound = 0;
    // The number of the branch, or -1 in a node that is a condition. A node with -1 must have both
    // children, because depth() and branchOf() follow them without a check.
    int leaf = -1;
    std::unique_ptr<DispatchNode> below;
    std::unique_ptr<DispatchNode> above;

    // How deep its conditions nest; an "if" after "else" is one level deeper, as GLSL parses it.
    size_t depth() const { return leaf >= 0 ? 0 : 1 + std::max(below->depth(), above->depth()); }
    // Walks down like the shader would: a value below the bound goes to the first branch, a value
    // equal to it to the second. With starts 0, 7 and 14, the value 7 fails x < 7, passes x < 14
    // and ends in branch 1.
    int branchOf(uint64_t x) const { return leaf >= 0 ? leaf : (x < bound ? below : above)->branchOf(x); }
};

// A small recursive-descent reader for the text of writeRangeDispatch: it splits the text into
// tokens and builds the tree of conditions from them, so that the tests can check depth and result
// without comparing thousands of lines. It accepts both branch styles, and it expects an "else"
// for each "if", as a shader function must return on each way.
class DispatchReader {
public:
    explicit DispatchReader(const std::string& text)
    {
        // Blanks around the punctuation let the stream split the text at white space alone.
        // "return 2u;" becomes the tokens "return", "2u" and ";". The "<" needs no blanks added,
        // since the dispatch writes them itself.
        std::string spaced;
        for (const char c : text) {
            const bool apart = c == '{' || c == '}' || c == '(' || c == ')' || c == ';';
            spaced += apart ? std::string(" ") + c + " " : std::string(1, c);
        }
        std::istringstream in(spaced);
        for (std::string token; in >> token;) {
            tokens_.push_back(token);
        }
    }

    // Reads one statement, which is either a branch's return or a condition with both its
    // branches. An "else if" needs no case of its own: the branch after "else" is simply another
    // condition, so a chain comes back as nested nodes and each link adds to the depth.
    std::unique_ptr<DispatchNode> statement()
    {
        auto node = std::make_unique<DispatchNode>();
        const std::string word = take();
        if (word == "return") {
            // The conversion stops at the first character that is no digit, so the "u" of a GLSL
            // literal does no harm here or at the bound.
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
    // Skips a pair of braces around the statement if there is one. Both styles therefore give the
    // same tree, and the braces around a nested half are accepted in either.
    std::unique_ptr<DispatchNode> branch()
    {
        if (tokens_.at(next_) != "{") {
            return statement();
        }
        ++next_;
        std::unique_ptr<DispatchNode> inner = statement();
        expect("}");
        return inner;
    }
    // The checked access throws when the text ends too early, which fails the test instead of
    // reading past the tokens.
    std::string take() { return tokens_.at(next_++); }
    // The message is built after the token was taken, so the number printed counts from one. A
    // wrong token is reported but the reading goes on behind it.
    void expect(const std::string& token) { EXPECT_EQ(take(), token) << "token " << next_; }

    std::vector<std::string> tokens_;
    size_t next_ = 0;
};

// Drivers bound how deep conditions nest (Mesa's llvmpipe ignores those past 80 levels): a
// dispatch over many branches nests them log2(count) deep, and each value still reaches the
// branch of its range.
TEST(GlslHelpers, RangeDispatchOfManyBranchesNestsLogarithmically)
{
    // The counts cover the chain (2 and 3), the first split (5), one more than the nesting limit
    // of 80 (81), and one more than a power of two (4097), where the depth bound has just grown
    // from 12 to 13.
    for (const size_t count : {2u, 3u, 5u, 81u, 100u, 1000u, 4097u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> starts;
        for (size_t i = 0; i < count; ++i) {
            // Ranges of seven values give each of them a start, inner values and an end, so a
            // bound that is off by one shows up in the loop below.
            starts.push_back(std::to_string(i * 7) + "u");
        }
        for (const BranchStyle& style : {Braces, Statements}) {
            // Each text is parsed once and then asked for many values. That the reader is done
            // after one statement shows that nothing follows the dispatch, such as a second
            // condition after the first.
            DispatchReader reader(rangeDispatch(starts, style));
            const std::unique_ptr<DispatchNode> root = reader.statement();
            EXPECT_TRUE(reader.done());
            size_t log2 = 0;
            // Rounds the logarithm up: for 5 branches the loop stops at 3, as 4 is too few and 8
            // is enough. Fewer levels than this cannot tell the branches apart, so the bound asks
            // for the flattest tree that two-way conditions allow.
            while ((size_t{1} << log2) < count) {
                ++log2;
            }
            EXPECT_LE(root->depth(), log2);
            // The values run past the last start, to show that the last branch has no upper end.
            // For two branches the loop reaches 23, where 23 / 7 = 3 is cut to branch 1. The
            // assertion stops at the first wrong value rather than reporting thousands.
            for (uint64_t x = 0; x < count * 7 + 10; ++x) {
                ASSERT_EQ(root->branchOf(x), static_cast<int>(std::min<uint64_t>(x / 7, count - 1))) << x;
            }
        }
    }
}

TEST(GlslHelpers, AttributeTypesAndAccessors)
{
    // The last two rows are counts that GLSL has no vector for: 0 and 7 fall back to the scalar
    // type, and both functions have to fall back alike, or a value would be read by an accessor of
    // another type.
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

} // namespace GlslHelperTests

// ---- The emitter writer's state ----
// The emitter writer's state: the particle and emitter state layouts of the layout pass, the
// reads of emitter values, the wiring of outputs to inputs and the per-block data.

namespace EmitterWriterTests {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

struct EmitterWriter : Gpu33Test::WriterFixture {
    // A float global parameter, read by a user parameter so that it is compiled.
    BlockGlobParamTyped<float>& globParam(const std::string& name)
    {
        // The reader is named after the parameter with a prefix, so that several parameters in one
        // emitter get readers with different names. The returned reference stays valid because the
        // emitter owns the block.
        auto param = BlockGlobParamTyped<float>::create();
        param->setName(name);
        auto& result = add(emitter, std::move(param));
        consumer<float>(result, BlockGlobParam::OutputKey, "for " + name);
        return result;
    }
};

TEST_F(EmitterWriter, PositionFlagsAndLifetimeOnlyWithAgeSorting)
{
    const std::pair<ParticlesSorting, bool> cases[] = {
        {ParticlesSorting::None, false},
        {ParticlesSorting::OlderFirst, true},
        {ParticlesSorting::YoungerFirst, true},
        {ParticlesSorting::DepthCorrect, false},
    };
    // Only with this override do the emitters' own settings count; the end of the test shows the
    // opposite case.
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    for (const auto& [sorting, withLifetime] : cases) {
        emitter.setSorting(sorting);
        // write() compiles the effect anew and drops the previous result, so a writer from an
        // earlier round must not be used after this line.
        const EmitterExportWriter& writer = write();
        ASSERT_EQ(writer.attributes().size(), withLifetime ? 3u : 2u) << static_cast<int>(sorting);
        // The positioner puts the position first.
        EXPECT_EQ(writer.attributes()[0]->name, "Position");
        EXPECT_TRUE(writer.ownsPositionAttribute());
        const ParticleAttribute& flags = *writer.attributes()[1];
        EXPECT_EQ(flags.name, "flags");
        EXPECT_EQ(flags.size, 1u);
        EXPECT_TRUE(flags.isUint);
        EXPECT_EQ(writer.flagsAttribute(), &flags);
        // The position takes words 0 to 2, the flags word 3 and the age, where there is one, word
        // 4. The age comes behind the flags, so its presence does not move them.
        EXPECT_EQ(writer.flagsAttributeOffset(), 3u);
        EXPECT_EQ(writer.describedAttributeCount(), withLifetime ? 3 : 2);
        if (withLifetime) {
            EXPECT_EQ(writer.lifetimeAttribute(), writer.attributes()[2].get());
            EXPECT_EQ(writer.lifetimeAttribute()->name, "Lifetime");
            EXPECT_EQ(writer.lifetimeAttribute()->offset, 4u);
            EXPECT_FALSE(writer.lifetimeAttribute()->isUint);
        } else {
            EXPECT_EQ(writer.lifetimeAttribute(), nullptr);
        }
    }
    // The effect's depth sorting makes every emitter's sorting depth.
    builder.effect().setSortingOverride(SystemSorting::DepthCorrect);
    // The emitter asks for sorting by age, but the effect overrules it, so no age is kept.
    emitter.setSorting(ParticlesSorting::OlderFirst);
    EXPECT_EQ(write().lifetimeAttribute(), nullptr);
}

TEST_F(EmitterWriter, AttributesGetUniqueIdentifiersAndRunningOffsets)
{
    // Only the first request carries a block's key and can be found again by it. The others are
    // bound to no block, and their equal names must not be mixed up with the keyed one.
    const boost::uuids::uuid key{{9}};
    Gpu33Test::addLayoutProbe(emitter, [&](EmitterExportWriter& writer) {
        writer.addAttribute(key, "Position", 3, false, false);
        writer.addAttribute(boost::none, "Position", 3, false, false);
        writer.addAttribute(boost::none, "Position", 2, true, true);
        writer.addAttribute(boost::none, "2nd speed", 1, false, false);
    });
    // Names become identifiers that are unique in the record. The second and third "Position" get
    // the suffixes a and b, and the positioner, asked last, gets c. A leading digit gets an
    // underscore before it and the blank becomes 0, which turns "2nd speed" into "_2nd0speed". The
    // offsets add up the sizes 3, 1, 3, 3, 2 and 1 to a record of 13 words.
    const EmitterExportWriter& writer = write();
    std::vector<std::pair<std::string, uint32_t>> layout;
    for (const auto& attribute : writer.attributes()) {
        layout.emplace_back(attribute->name, attribute->offset);
    }
    // The positioner's own "Position", asked for last, comes first.
    EXPECT_EQ(layout, (std::vector<std::pair<std::string, uint32_t>>{{"Positionc", 0},
                                                                     {"flags", 3},
                                                                     {"Position", 4},
                                                                     {"Positiona", 7},
                                                                     {"Positionb", 10},
                                                                     {"_2nd0speed", 12}}));
    EXPECT_EQ(writer.particleDataSize(), 13u);
    // The attribute of an attached emitter's state is not described.
    EXPECT_EQ(writer.describedAttributeCount(), 5);
    ASSERT_NE(writer.attributeOfBlock(key), nullptr);
    EXPECT_EQ(writer.attributeOfBlock(key)->name, "Position");
}

TEST_F(EmitterWriter, MovingAnAttributeRecomputesTheOffsets)
{
    // Attributes may still be added after the compile. They join the end of the record, behind the
    // position and the flags.
    EmitterExportWriter& writer = write();
    writer.addAttribute(boost::none, "b", 1, false, false);
    writer.addAttribute(boost::none, "c", 2, false, false);
    writer.addAttribute(boost::none, "d", 3, false, false);
    std::vector<uint32_t> sizes;
    for (const auto& attribute : writer.attributes()) {
        sizes.push_back(attribute->size);
    }
    ASSERT_EQ(sizes, (std::vector<uint32_t>{3, 1, 1, 2, 3}));

    // Moving d to the front shifts all that follows by its three words: the position to 3, the
    // flags to 6, b to 7 and c to 8. The size of the record stays 10, and the flags offset must
    // follow the move, because shader code is written from it.
    writer.moveAttribute(4, 0);
    std::vector<std::pair<std::string, uint32_t>> layout;
    for (const auto& attribute : writer.attributes()) {
        layout.emplace_back(attribute->name, attribute->offset);
    }
    EXPECT_EQ(layout, (std::vector<std::pair<std::string, uint32_t>>{
                          {"d", 0}, {"Position", 3}, {"flags", 6}, {"b", 7}, {"c", 8}}));
    EXPECT_EQ(writer.particleDataSize(), 10u);
    EXPECT_EQ(writer.flagsAttributeOffset(), 6u);

    // Forward: the index is read in the list without the moved attribute.
    writer.moveAttribute(0, 2);
    // This time d goes back from the front to the place right before the flags. The position is
    // first again with its three words, so d stands at index 1 and starts at offset 3.
    EXPECT_EQ(writer.attributes()[0]->name, "Position");
    EXPECT_EQ(writer.attributes()[1]->name, "d");
    EXPECT_EQ(writer.attributes()[1]->offset, 3u);
}

TEST_F(EmitterWriter, WithoutRequestsTheStateHoldsTheGlobalParametersOnly)
{
    // Velocity, distance and time take no words unless a block asks for them in the layout pass.
    // What remains is the one float of the parameter, hence a size of 1.
    globParam("speed");
    const EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.state().velocityOffset);
    EXPECT_FALSE(writer.state().traveledDistOffset);
    EXPECT_FALSE(writer.state().timeOffset);
    EXPECT_EQ(writer.state().size, 1u);
}

TEST_F(EmitterWriter, StateLayoutHasAFixedOrder)
{
    BlockGlobParamTyped<float>& first = globParam("first");
    BlockGlobParamTyped<float>& second = globParam("second");
    // Time before velocity, twice: the layout order stays.
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) {
        writer.requestEmitterTime();
        writer.requestEmitterVelocity();
        writer.requestEmitterTime();
    });
    const EmitterExportWriter& writer = write();
    // The velocity takes words 0 to 2 although the time was asked for first, the time takes word
    // 3, and asking twice adds nothing. The two floats of the parameters bring the size to 6.
    EXPECT_EQ(writer.state().velocityOffset, 0u);
    EXPECT_FALSE(writer.state().traveledDistOffset);
    EXPECT_EQ(writer.state().timeOffset, 3u);
    // The global parameters by block id (byte order), whatever their operation order.
    const bool firstIsLower = first.id() < second.id();
    EXPECT_EQ(writer.state().props.at(first.id()).offset, firstIsLower ? 4u : 5u);
    EXPECT_EQ(writer.state().props.at(second.id()).offset, firstIsLower ? 5u : 4u);
    EXPECT_EQ(writer.state().size, 6u);
}

TEST_F(EmitterWriter, TraveledDistanceLiesBetweenVelocityAndTime)
{
    // The requests come in another order than the layout: velocity at 0 with three words, distance
    // at 3, time at 4, five words in all. The fixed order means that a block's request never
    // depends on which block came before it.
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) {
        writer.requestEmitterTime();
        writer.requestEmitterTraveledDist();
        writer.requestEmitterVelocity();
    });
    const EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().velocityOffset, 0u);
    EXPECT_EQ(writer.state().traveledDistOffset, 3u);
    EXPECT_EQ(writer.state().timeOffset, 4u);
    EXPECT_EQ(writer.state().size, 5u);
}

TEST_F(EmitterWriter, FunctionNamesCarryTheEmitterIndex)
{
    // Together with the fixture's own emitter this makes thirteen, so that an index of two digits
    // is covered too.
    for (int i = 0; i < 12; ++i) {
        Gpu33Test::addEmitter(builder, "more");
    }
    write();
    EXPECT_EQ(compiled->writer(0).updateFunctionName(), "emitter0Update");
    EXPECT_EQ(compiled->writer(12).emitterIndex(), 12u);
    EXPECT_EQ(compiled->writer(12).updateFunctionName(), "emitter12Update");
    EXPECT_EQ(compiled->writer(12).constructionFunctionName(), "emitter12Construction");
}

TEST_F(EmitterWriter, EmitterStateUsedWidensTheEffectStateOfAStandaloneEmitter)
{
    // Only a standalone emitter reads its state from the effect's block, so only its use can widen
    // that block. The child's use is recorded in its own writer and leaves the block narrow, since
    // the child's state lies in its parent's particles.
    Emitter& child = Gpu33Test::addEmitter(builder, "child");
    child.setStandalone(false);
    auto& attach = add<BlockParamEmitter>(emitter);
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    Gpu33Test::addLayoutProbe(child, [](EmitterExportWriter& writer) { writer.markEmitterStateUsed(); });
    write();
    // The attached child is compiled first.
    ASSERT_EQ(compiled->builder->numWriters(), 2u);
    EXPECT_TRUE(compiled->writer(0).state().usesEmitterState);
    EXPECT_FALSE(compiled->builder->wideEffectState());

    // The probe added to the parent takes effect with the next write(). The child's probe is still
    // there, so the only difference between the two results is the parent's use.
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) { writer.markEmitterStateUsed(); });
    write();
    EXPECT_TRUE(compiled->builder->wideEffectState());
}

TEST_F(EmitterWriter, StatesOfAttachedEmittersFollowEachOther)
{
    Emitter& first = Gpu33Test::addEmitter(builder, "first");
    Emitter& second = Gpu33Test::addEmitter(builder, "second");
    // Each particle of the parent carries the states of both children in its record, one behind
    // the other in the order of attaching. The children are compiled before the parent, which
    // makes them writers 0 and 1 and the parent writer 2.
    for (Emitter* child : {&first, &second}) {
        child->setStandalone(false);
        auto& attach = add<BlockParamEmitter>(emitter);
        attach.setEmitterId(boost::make_optional(boost::make_optional(child->id())));
    }
    Gpu33Test::addLayoutProbe(first, [](EmitterExportWriter& writer) { writer.requestEmitterVelocity(); });
    Gpu33Test::addLayoutProbe(second, [](EmitterExportWriter& writer) { writer.requestEmitterTime(); });
    write();
    ASSERT_EQ(compiled->builder->numWriters(), 3u);
    const EmitterExportWriter& parent = compiled->writer(2);
    ASSERT_EQ(parent.attachedEmitters().size(), 2u);
    EXPECT_EQ(parent.attachedEmitters()[0].emitterIndex, 0u);
    EXPECT_EQ(parent.attachedEmitters()[1].emitterIndex, 1u);
    EXPECT_FALSE(parent.attachedEmitters()[0].onTerminate);
    // The first child's velocity takes three words and the second child's time one, so the second
    // state starts at 3. The offset for index 2, one past the last child, is the end of all
    // states, at 4.
    EXPECT_EQ(parent.attachedStateOffset(0), parent.attachedStateBase());
    EXPECT_EQ(parent.attachedStateOffset(1), parent.attachedStateBase() + 3u);
    EXPECT_EQ(parent.attachedStateOffset(2), parent.attachedStateBase() + 4u);
}

struct StateReadCase {
    const char* name;
    // Reads from the start of the instance's record when true, and from the emitter's own values
    // behind it when false. The generated functions set the second pointer to the base plus a
    // displacement.
    bool useBasePtr;
    uint32_t components;
    uint32_t offset;
    // Blends the value of the last frame with that of this frame by frameInterp. Up to three
    // components are mixed linearly; four are taken as a quaternion and blended with the slerp
    // function.
    bool interpolate;
    const char* text;
};

TEST_F(EmitterWriter, EmitterStateReadsTheirExactTexts)
{
    const StateReadCase cases[] = {
        {"v", false, 1, 5, false, "\tfloat v = dataFloat(pdiEmitterStatePtr + 5u);\n"},
        {"v", true, 2, 0, false, "\tvec2 v = dataVec2(pdiEmitterStateBasePtr + 0u);\n"},
        {"v", false, 3, 7, true,
         "\tvec3 v = mix(\n\t\tprevDataVec3(pdiEmitterStatePtr + 7u), \n\t\tdataVec3(pdiEmitterStatePtr + 7u),\n"
         "\t\tframeInterp);\n"},
        {"q", true, 4, 3, true,
         "\tvec4 q = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStateBasePtr + 3u), "
         "\n\t\tdataVec4(pdiEmitterStateBasePtr "
         "+ 3u),\n\t\tframeInterp);\n"},
        {"q", false, 4, 1, false, "\tvec4 q = dataVec4(pdiEmitterStatePtr + 1u);\n"},
    };
    EmitterExportWriter& writer = write();
    // Each case runs in a section of its own. Names are unique within a section, so in a shared
    // one the second "v" would come back with a suffix and its text would differ.
    for (const StateReadCase& c : cases) {
        std::string name;
        const std::string text = section(writer, Section::Init, [&](std::ostream& out) {
            name = writer.writeEmitterStateRead(c.name, c.useBasePtr, c.components, c.offset, out, c.interpolate);
        });
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(EmitterWriter, EmitterValuesAreDeclaredOncePerSection)
{
    EmitterExportWriter& writer = write();
    std::string first;
    std::string again;
    // The first call writes the declaration and remembers its name; the second only returns the
    // name. The form of the first use wins, so the request without interpolation still gets the
    // blended position.
    const std::string init = section(writer, Section::Init, [&](std::ostream& out) {
        first = writer.emitterPositionVar(out, true);
        again = writer.emitterPositionVar(out, false);
    });
    EXPECT_EQ(first, "emitterPosition");
    EXPECT_EQ(again, first);
    EXPECT_EQ(init, "\tvec3 emitterPosition = mix(\n\t\tprevDataVec3(pdiEmitterStateBasePtr + 0u), \n"
                    "\t\tdataVec3(pdiEmitterStateBasePtr + 0u),\n\t\tframeInterp);\n");

    // A new section declares it again, in the form of its first use there.
    const std::string update = section(writer, Section::Update,
                                       [&](std::ostream& out) { writer.emitterPositionVar(out, false); });
    EXPECT_EQ(update, "\tvec3 emitterPosition = dataVec3(pdiEmitterStateBasePtr + 0u);\n");
}

TEST_F(EmitterWriter, RotationIsBlendedOnTheSphere)
{
    // The rotation lies behind the three words of the position, at words 3 to 6 of the base. A
    // linear mix of quaternions would lose their unit length, which is why this read does not use
    // mix().
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Init, [&](std::ostream& out) {
        EXPECT_EQ(writer.emitterRotationVar(out, true), "emitterRotation");
    });
    EXPECT_EQ(text, "\tvec4 emitterRotation = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStateBasePtr + 3u), \n"
                    "\t\tdataVec4(pdiEmitterStateBasePtr + 3u),\n\t\tframeInterp);\n");
}

TEST_F(EmitterWriter, FrameTraveledDistanceDeclaresThePositionsItNeeds)
{
    EmitterExportWriter& writer = write();
    // Asking for the distance declares both positions first, since a GLSL variable must be
    // declared before its use. The two later calls add nothing: the previous position is already
    // known in this section, and so is the distance.
    const std::string text = section(writer, Section::Update, [&](std::ostream& out) {
        EXPECT_EQ(writer.emitterFrameTraveledDistVar(out, false), "emitterFrameTraveledDist");
        EXPECT_EQ(writer.prevEmitterPositionVar(out), "prevEmitterPosition");
        EXPECT_EQ(writer.emitterFrameTraveledDistVar(out, false), "emitterFrameTraveledDist");
    });
    EXPECT_EQ(text, "\tvec3 emitterPosition = dataVec3(pdiEmitterStateBasePtr + 0u);\n"
                    "\tvec3 prevEmitterPosition = prevDataVec3(pdiEmitterStateBasePtr + 0u); \n"
                    "\tfloat emitterFrameTraveledDist = _Math_length(emitterPosition - prevEmitterPosition);\n");
}

TEST_F(EmitterWriter, SystemTimeIsTheUniformOrTheTimeOfBirth)
{
    EmitterExportWriter& writer = write();
    // The uniform is returned as it is when drawing, so there is nothing to declare and the
    // section stays empty.
    const std::string drawn = section(writer, Section::Construction, [&](std::ostream& out) {
        EXPECT_EQ(writer.systemTimeVar(out, false), "uniSystemTime");
        EXPECT_EQ(writer.systemTimeVar(out, false), "uniSystemTime");
    });
    EXPECT_EQ(drawn, "");
    // The update reads the time its step starts at, declared once.
    const std::string update = section(writer, Section::Update, [&](std::ostream& out) {
        EXPECT_EQ(writer.systemTimeVar(out, false), "systemTime");
        EXPECT_EQ(writer.systemTimeVar(out, false), "systemTime");
    });
    EXPECT_EQ(update, "\tfloat systemTime = uniSystemTime - uniDt;\n");
    // A particle born within a step gets the time of its birth: its own _dt is the part of the
    // step it still has to live. With uniSystemTime = 10 and _dt = 0.25 that is 9.75.
    const std::string init = section(
        writer, Section::Init, [&](std::ostream& out) { EXPECT_EQ(writer.systemTimeVar(out, true), "systemTime"); });
    EXPECT_EQ(init, "\tfloat systemTime = uniSystemTime - _dt;\n");
}

TEST_F(EmitterWriter, EmitterStateValuesReadTheirOffsets)
{
    // The requests put the velocity at word 0 and the time at word 3, and the reads below must use
    // exactly these offsets.
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) {
        writer.requestEmitterTime();
        writer.requestEmitterVelocity();
    });
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Generate, [&](std::ostream& out) {
        // A local of the same name declared before makes the cached one unique.
        writer.writeEmitterStateRead("emitterTime", false, 1, 9, out, false);
        EXPECT_EQ(writer.emitterTimeVar(out, false), "emitterTimea");
        EXPECT_EQ(writer.emitterVelocityVar(out, false), "emitterVelocity");
    });
    // The local declared by hand holds the plain name, so the cached variable becomes
    // "emitterTimea". Without this the shader would declare one name twice in the same scope.
    EXPECT_EQ(text, "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 9u);\n"
                    "\tfloat emitterTimea = dataFloat(pdiEmitterStatePtr + 3u);\n"
                    "\tvec3 emitterVelocity = dataVec3(pdiEmitterStatePtr + 0u);\n");
}

TEST_F(EmitterWriter, UnrequestedEmitterStateValueFailsTheShader)
{
    // No block asked for the distance in the layout pass, so the state has no word for it. The
    // writer puts _export_error in the place of the read, which makes the mistake visible in the
    // shader instead of reading some other value's word.
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update,
                                     [&](std::ostream& out) { writer.emitterTraveledDistVar(out, false); });
    EXPECT_EQ(text, "\tfloat emitterTraveledDist = _export_error;\n");
}

TEST_F(EmitterWriter, OutputsReachTheLinkedInputsWithinTheirSection)
{
    auto source = BlockFuncLerp<float>::create();
    auto& from = add(emitter, std::move(source));
    auto& to = add<BlockFuncLerp<float>>(emitter);
    // The link joins two blocks in the model; what passes between them when writing is the name of
    // a GLSL variable. The source stores it with setOutputName(), and the target gets it from
    // inputExpr() under its own key.
    emitter.connectBlocks(from, BlockFuncLerp<float>::OutputKey, to, BlockFuncLerp<float>::FromKey);
    EmitterExportWriter& writer = write();

    std::ostringstream out;
    writer.beginSection(Section::Update, out);
    EXPECT_TRUE(writer.isInputLinked(to, BlockFuncLerp<float>::FromKey));
    EXPECT_FALSE(writer.isInputLinked(to, BlockFuncLerp<float>::ToKey));
    // Linked, but the source wrote nothing yet.
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::FromKey), "_export_error");
    // The first name given to an output stays; the second call changes nothing. A block that is
    // written again in the same section therefore keeps the variable that others already refer to.
    writer.setOutputName(from, BlockFuncLerp<float>::OutputKey, "first");
    writer.setOutputName(from, BlockFuncLerp<float>::OutputKey, "second");
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::FromKey), "first");
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::ToKey), "_export_error");
    // A key the block has no connector for.
    EXPECT_EQ(writer.inputExpr(to, 77), "_export_error");
    writer.endSection();

    // Names end with their section, because a local variable of one GLSL function does not exist
    // in the next. A source block has to be written again in each section that reads it.
    writer.beginSection(Section::Init, out);
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::FromKey), "_export_error");
    writer.endSection();
}

TEST_F(EmitterWriter, SectionsSetTheirKindAndIndent)
{
    // The kind of the section decides how values are read, for instance the system time. The state
    // must be closed again afterwards, as the next beginSection() starts from it.
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.isSectionOpen());
    std::ostringstream out;
    writer.beginSection(Section::Construction, out);
    EXPECT_TRUE(writer.isSectionOpen());
    EXPECT_EQ(writer.section(), Section::Construction);
    EXPECT_EQ(writer.indent(), "\t");
    writer.endSection();
    EXPECT_FALSE(writer.isSectionOpen());
}

TEST_F(EmitterWriter, BlockDataIsTyped)
{
    const auto& param = globParam("speed");
    EmitterExportWriter& writer = write();
    // The layout pass stored the global parameter's own record.
    EXPECT_THROW(writer.getBlockData<std::string>(param.id()), boost::bad_any_cast);
    // An id without any data fails in the same way as data of another type. A caller cannot tell
    // the two apart by the exception.
    EXPECT_THROW(writer.getBlockData<std::string>(boost::uuids::uuid{{5}}), boost::bad_any_cast);

    // Storing under an id that is in use replaces the record together with its type. Reading works
    // only with exactly the type that was stored last.
    writer.setBlockData<std::string>(param.id(), "text");
    EXPECT_EQ(writer.getBlockData<std::string>(param.id()), "text");
    writer.setBlockData<std::string>(param.id(), "other");
    EXPECT_EQ(writer.getBlockData<std::string>(param.id()), "other");
    // Its writer reads its record back in a section.
    std::ostringstream out;
    writer.beginSection(Section::Update, out);
    // The parameter's record was replaced by a string above, so its own writer now fails on the
    // cast. This shows that the block really reads its data from the writer and not from itself.
    EXPECT_THROW(param.writeExport(writer, 0), boost::bad_any_cast);
}

} // namespace EmitterWriterTests

// ---- The functions of one emitter ----
// The GLSL functions of one emitter: the state pointer and activity cell of a slot through the
// emitter's instance paths, the particle variables, and generate, init, update and construction
// around the code of the emitter's chains.

namespace EmitterFunctionTests {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;
using Gpu33Test::attach;

// The writer's record attribute of that name, or its attributes' end.
auto attributeNamed(const EmitterExportWriter& writer, const std::string& name)
{
    // The callers compare the iterator with attributes().end() and take its distance from begin()
    // as the index of the attribute. Both need attributes() to hand out the same list on each
    // call.
    const auto& attributes = writer.attributes();
    return std::find_if(attributes.begin(), attributes.end(),
                        [&](const auto& attribute) { return attribute->name == name; });
}

struct EmitterFunctions : Gpu33Test::WriterFixture {
    // Only collects the text and opens no section, unlike section(): the functions passed here
    // write a whole GLSL function each, and not a part of one.
    static std::string text(const std::function<void(std::ostream&)>& write)
    {
        std::ostringstream out;
        write(out);
        return out.str();
    }

    // A stand-alone emitter of the capacity.
    Emitter& standalone(const std::string& name, uint32_t capacity)
    {
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setMaxNumParticles(capacity);
        return result;
    }
};

TEST_F(EmitterFunctions, StatePointerOfAStandaloneEmitter)
{
    // Eight words of global parameters in the first emitter's state put the second's at 12.
    for (const char* name : {"a", "b"}) {
        auto& param = add<BlockGlobParamTyped<glm::quat>>(emitter);
        param.setName(std::string(name));
        consumer<glm::quat>(param, BlockGlobParam::OutputKey, std::string("for ") + name);
    }
    // The effect's own block takes the first 4 words. Two quaternions of 4 words each follow for
    // the first emitter, which puts the second emitter's state at 4 + 8 = 12. Its slots all share
    // that state, and only the last argument, the slot's number within the emitter, differs.
    standalone("second", 100);
    write();
    EmitterExportWriter& second = compiled->writer(1);
    EXPECT_EQ(compiled->builder->emitterStateBases(), (std::vector<uint32_t>{4, 12}));
    EXPECT_EQ(text([&](std::ostream& out) { second.writeCalcEmitterStatePtr(out); }),
              "EmitterStatePtr calcEmitterStatePtr1(uint index)\n{\n"
              "\treturn EmitterStatePtr(0u, 12u, 3u, _Math_modu(index - 0u, 100u)); \n"
              "}\n\n");
}

TEST_F(EmitterFunctions, StatePointerOfAnAttachedEmitterLiesInItsParentsRecord)
{
    Emitter& child = standalone("child", 4);
    child.setStandalone(false);
    emitter.setMaxNumParticles(10);
    attach(emitter, child);
    write();
    // The child is compiled first.
    const EmitterExportWriter& parent = compiled->writer(1);
    // The base is the word where the parent's records start. An index of 9 with four slots per
    // instance belongs to parent particle 9 / 4 = 2 and is slot 9 % 4 = 1 there, so the pointer
    // skips two whole records of the parent and then goes on to the attached state.
    const uint32_t base = compiled->builder->pdiWidth() * compiled->builder->instancing(1).firstRow;
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeCalcEmitterStatePtr(out); }),
              "EmitterStatePtr calcEmitterStatePtr0(uint index)\n{\n"
              "\treturn EmitterStatePtr("
                  + std::to_string(base) + "u + (index) / 4u * " + std::to_string(parent.particleDataSize()) + "u, "
                  + std::to_string(parent.attachedStateBase()) + "u, 3u, _Math_modu(index - 0u, 4u)); \n"
                  + "}\n\n");
}

TEST_F(EmitterFunctions, SeveralPathsDispatchOnTheIndexAndEndInAPlainElse)
{
    // Parents of one, two and one particles: the child's paths start at 0, 100 and 300.
    Emitter& child = standalone("child", 100);
    child.setStandalone(false);
    // The second and third parents are added below with different ways of starting the child: the
    // last one starts it at the end of its particles.
    emitter.setMaxNumParticles(1);
    attach(emitter, child);
    attach(standalone("two", 2), child);
    attach(standalone("one", 1), child, true);
    write();
    EmitterExportWriter& writer = compiled->writer(0);
    ASSERT_EQ(&writer.emitter(), &child);
    // The child has one cell per instance, so its paths start at cells 0, 1 and 1 + 2 = 3. Index
    // 250 lies in the second path and gives cell 1 + (250 - 100) / 100 = 2. With one cell for each
    // of the three parents there are 7 cells, which need an image of 3 by 3; the added 0.5 aims at
    // the middle of a pixel.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); }),
              "void setupTargetActivity()\n{\n\tuint globActivityIndex;\n\tuint index = uint(gl_VertexID);\n\n"
              "\tif (index < 100u)\n"
              "\t\tglobActivityIndex = 0u + (index - 0u) / 100u * 1u + (index - 0u) % 100u % 1u;\n"
              "\telse if (index < 300u)\n"
              "\t\tglobActivityIndex = 1u + (index - 100u) / 100u * 1u + (index - 100u) % 100u % 1u;\n"
              "\telse \n"
              "\t\tglobActivityIndex = 3u + (index - 300u) / 100u * 1u + (index - 300u) % 100u % 1u;\n\n"
              "\t_targetActivityPos = uvec2(globActivityIndex % 3u, globActivityIndex / 3u);\n"
              "\tgl_Position = vec4((float(_targetActivityPos.x) + 0.5) / float(3u) * 2.0 - 1.0, "
              "(float(_targetActivityPos.y) + 0.5) / float(3u) * 2.0 - 1.0,  0, 1);\n"
              "}\n\n");
    // The state a parent particle must have to let the child generate depends on the path: a
    // living parent for the first two, and one that waits for death for the path that starts at
    // the end.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeParticleStateToGenerate(out); }),
              "uint particleStateToGenerate()\n{\n\tuint index = uint(gl_VertexID);\n\n"
              "\tif (index < 100u)\n\t\treturn PARTICLE_STATE_ALIVE;\n"
              "\telse if (index < 300u)\n\t\treturn PARTICLE_STATE_ALIVE;\n"
              "\telse \n\t\treturn PARTICLE_STATE_WAITING_FOR_DEATH;\n"
              "}\n\n");
    // The bases here depend on the layout of the records, so only the fixed parts are compared:
    // the first test, the plain else and the start of the last path at 300.
    const std::string pointer = text([&](std::ostream& out) { writer.writeCalcEmitterStatePtr(out); });
    EXPECT_NE(pointer.find("\tif (index < 100u)\n\t\treturn EmitterStatePtr("), std::string::npos) << pointer;
    EXPECT_NE(pointer.find("\telse \n\t\treturn EmitterStatePtr("), std::string::npos) << pointer;
    EXPECT_NE(pointer.find("_Math_modu(index - 300u, 100u)); \n"), std::string::npos) << pointer;
}

TEST_F(EmitterFunctions, OnePathUsesThePlainIndex)
{
    EmitterExportWriter& writer = write();
    // With a single path there is nothing to choose, so the function consists of its return, and
    // the index is used without subtracting a start.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeParticleStateToGenerate(out); }),
              "uint particleStateToGenerate()\n{\n\treturn PARTICLE_STATE_ALIVE;\n}\n\n");
    const std::string activity = text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); });
    EXPECT_NE(activity.find("\n\tglobActivityIndex = 0u + (index) / 100u * 1u + (index) % 100u % 1u;\n"),
              std::string::npos)
        << activity;
    EXPECT_EQ(activity.find("if ("), std::string::npos);
}

TEST_F(EmitterFunctions, ActivityIndexOfAPath)
{
    EmitterExportWriter& writer = write();
    // The records are made by hand, so the numbers do not depend on a layout. With 100 slots and
    // two cells per instance, index 251 is slot 51 of instance 2 and falls into cell 40 + 2 * 2 +
    // 51 % 2 = 45.
    InstancePath path;
    path.activityBase = 40;
    EmitterInstancing instancing;
    instancing.activityCellsPerInstance = 2;
    const std::string text = section(writer, Section::Layout, [&](std::ostream& out) {
        writer.writeGlobActivityIndex(out, instancing, path, "index");
    });
    EXPECT_EQ(text, "\tglobActivityIndex = 40u + (index) / 100u * 2u + (index) % 100u % 2u;\n");
}

// The activity cells of an instance count its live particles, slot i in cell i % cells; the
// generators take the free slots by their rank among the instance's free slots, whatever the cells.
TEST_F(EmitterFunctions, ActivityCellsDealTheSlotsOfAnInstance)
{
    struct Case {
        uint32_t capacity;
        uint32_t cells;
    };
    // One cell serves up to 1023 slots, and 1024 need a second one. The slots then alternate
    // between the cells, so with 2001 slots the even ones count in cell 0 and the odd ones in cell
    // 1.
    const Case cases[] = {{1000, 1}, {2001, 2}, {1023, 1}, {1024, 2}};
    for (const Case& c : cases) {
        emitter.setMaxNumParticles(c.capacity);
        EmitterExportWriter& writer = write();
        EXPECT_EQ(compiled->builder->instancing(0).activityCellsPerInstance, c.cells) << c.capacity;
        const std::string activity = text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); });
        const std::string dealt = "(index) % " + std::to_string(c.capacity) + "u % " + std::to_string(c.cells) + "u;";
        EXPECT_NE(activity.find(dealt), std::string::npos) << activity;
        const std::string generate = text([&](std::ostream& out) { writer.writeGenerate(out); });
        EXPECT_NE(generate.find("\tuint freeRank = _freeRank(globPartIndex(), pdiEmitterState.localIndex);\n"),
                  std::string::npos)
            << generate;
        // The generator must not read the cells itself: the free rank already counts over the
        // whole instance, so splitting the counts into several cells leaves the choice of slots
        // unchanged.
        EXPECT_EQ(generate.find("readActivity"), std::string::npos) << generate;
    }
}

TEST_F(EmitterFunctions, GenerateAroundTheGeneratorsText)
{
    // All slots of an instance must agree on the number of shots, so its random number is seeded
    // from the instance's state pointer, and the slot's own random state is put back afterwards.
    // At a rate of 50 and a frame time of 0.1 there are 5 shots: the free slots with ranks 0 to 4
    // fire, and the others subtract 5 from their rank before a further generator would look at it.
    EmitterExportWriter& writer = write();
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeGenerate(out); }),
              "\n"
              "bool generate(EmitterStatePtr pdiEmitterState, float frameTime, out float frameInterp, bool held)\n{\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\tuint freeRank = _freeRank(globPartIndex(), pdiEmitterState.localIndex);\n"
              "\tbool fired = held;\n"
              "\tbool drawsInterp = false;\n"
              "\tframeInterp = 0.0;\n\n"
              "\tuvec3 slotRandom = RandomTauss88_state();\n"
              "\tRandomTauss88_seedFromKey(uniRandomBase ^ (pdiEmitterStatePtr * 0x9E3779B1u) ^ 0u);\n"
              "\t{\n"
              "\t\tfloat genRate = 50.0;\n"
              "\t\tuint shots = genRate > 1.1920929e-07 ? _roundedCount(100.0 * genRate / 100.0 * frameTime, "
              "RandomTauss88_genFloat(), 101u) : 0u;\n"
              "\t\tif (!fired)\n\t\t{\n"
              "\t\t\tif (freeRank < shots)\n\t\t\t{\n"
              "\t\t\t\tfired = true;\n"
              "\t\t\t\tdrawsInterp = true;\n"
              "\t\t\t}\n"
              "\t\t\telse\n"
              "\t\t\t\tfreeRank -= shots;\n"
              "\t\t}\n"
              "\t}\n"
              "\tRandomTauss88_restore(slotRandom);\n"
              "\tif (drawsInterp)\n\t\tframeInterp = RandomTauss88_genFloat();\n"
              "\treturn fired && !held;\n}\n\n"
              "void setParticleState(uint state)\n{\n\t_flags = (_flags & 0xFFFFFFFCu) | state;\n}\n\n"
              "EmitterStatePtr calcEmitterStatePtr()\n{\n\treturn calcEmitterStatePtr0(uint(gl_VertexID));\n}\n\n");
}

TEST_F(EmitterFunctions, AnEmitterWithoutParticlesGeneratesNothingAndDividesByNothing)
{
    // A capacity of zero has to be handled wherever the texts divide by the slots: the generator
    // returns false at once, the slot number and the activity index become the constant 0u, and no
    // cells are laid out.
    emitter.setMaxNumParticles(0);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(compiled->builder->instancing(0).activityCellsPerInstance, 0u);
    const std::string generate = text([&](std::ostream& out) { writer.writeGenerate(out); });
    EXPECT_NE(generate.find("bool generate(EmitterStatePtr pdiEmitterState, float frameTime, out float frameInterp, "
                            "bool held)\n{\n\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
                            "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
                            "\treturn false;\n}\n"),
              std::string::npos)
        << generate;
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeCalcEmitterStatePtr(out); }),
              "EmitterStatePtr calcEmitterStatePtr0(uint index)\n{\n"
              "\treturn EmitterStatePtr(0u, 4u, 3u, 0u); \n}\n\n");
    const std::string activity = text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); });
    EXPECT_NE(activity.find("\tglobActivityIndex = 0u;\n"), std::string::npos) << activity;
    const std::string pointer = text([&](std::ostream& out) { writer.writeCalcEmitterStatePtr(out); });
    // No slots: the seeds divide by one.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeInitRandomGenerator(out); }),
              "void initRandomGenerator(uint globPartIndex)\n{\n"
              "\tRandomTauss88_seedFromKey((0xFFFFFFFFu / 1u * globPartIndex) ^ uniRandomBase ^ _flags);\n}\n");
    // These are the forms in which a zero capacity would show up as a divisor: a division, a
    // remainder and the second argument of the modulo function.
    for (const char* divide : {"/ 0u", "% 0u", ", 0u))"}) {
        EXPECT_EQ((generate + activity + pointer).find(divide), std::string::npos) << divide;
    }
}

TEST_F(EmitterFunctions, GlobalParticleIndexAndSeeds)
{
    // The second emitter's slots follow the 100 of the first, so its index gets 100 added. The
    // seeds divide the 32-bit range by all 150 slots of the effect, which keeps them apart across
    // emitters as well.
    standalone("second", 50);
    write();
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeGlobPartIndex(out); }),
              "uint globPartIndex()\n{\n\treturn uint(gl_VertexID);\n}\n");
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(1).writeGlobPartIndex(out); }),
              "uint globPartIndex()\n{\n\treturn uint(gl_VertexID) + 100u;\n}\n");
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(1).writeInitRandomGenerator(out); }),
              "void initRandomGenerator(uint globPartIndex)\n{\n"
              "\tRandomTauss88_seedFromKey((0xFFFFFFFFu / 150u * globPartIndex) ^ uniRandomBase ^ _flags);\n}\n");
}

TEST_F(EmitterFunctions, ParticleVariablesAndTheirOutputs)
{
    userParam<glm::vec2>("offset", glm::vec2(1.0f, 2.0f));
    EmitterExportWriter& writer = write();
    // Each attribute has a variable to work on and an output to store it, both built from its name
    // in the order of the record. The outputs are flat, as GLSL demands for integers, and a stored
    // value must not be interpolated.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeParticleVariables(out); }),
              "\nvec3 _Position;\nuint _flags;\nvec2 _offset;\n\n"
              "flat out vec3 vsoutPosition;\nflat out uint vsoutflags;\nflat out vec2 vsoutoffset;\n");
}

TEST_F(EmitterFunctions, InitUpdateAndTheirPlainForms)
{
    userParam<float>("size", 3.0f);
    EmitterExportWriter& writer = write();
    // A slot without a newborn particle runs noInit() instead, which loads the previous record:
    // the position from word 0 and the size from word 4. Word 3 between them holds the flags,
    // which none of these lines load, so they have to be set before.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeInit(out); }),
              "void init(EmitterStatePtr pdiEmitterState, float frameInterp)\n{\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\t_size = 3.0;\n\t_Position = vec3(0.0, 0.0, 0.0);\n}\n\n"
              "void noInit()\n{\n\t_dt = uniDt;\n\n"
              "\t_Position = prevDataVec3(_pdiPtr + 0u);\n\t_size = prevDataFloat(_pdiPtr + 4u);\n}\n");
    // update() lets the blocks write the outputs, while noUpdate() passes all variables on
    // unchanged, the flags included. Only there do the flags appear, so their output in the normal
    // case is not written by this function.
    EXPECT_EQ(
        text([&](std::ostream& out) { writer.writeUpdate(out); }),
        "void update(EmitterStatePtr pdiEmitterState)\n{\n"
        "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
        "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
        "\tvsoutsize = _size;\n\tvsoutPosition = vec3(0.0, 0.0, 0.0);\n}\n\n"
        "void noUpdate()\n{\n\tvsoutPosition = _Position; \n\tvsoutflags = _flags; \n\tvsoutsize = _size; \n}\n\n");
}

TEST_F(EmitterFunctions, TheSortingAgeCountsUnlessALifetimeBlockDoes)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    emitter.setSorting(ParticlesSorting::OlderFirst);
    EmitterExportWriter& counting = write();
    // With no lifetime block the emitter writer itself starts the age at zero and advances it, as
    // the last line of each function. Sorting by age would otherwise compare values that nobody
    // writes.
    EXPECT_NE(text([&](std::ostream& out) { counting.writeInit(out); }).find("\t_Lifetime = 0.0;\n}\n"),
              std::string::npos);
    EXPECT_NE(
        text([&](std::ostream& out) { counting.writeUpdate(out); }).find("\tvsoutLifetime = _Lifetime + _dt;\n}\n"),
        std::string::npos);

    // From here on the earlier writer is gone, since write() replaces the compiled effect.
    add<BlockParamLifetime>(emitter);
    EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.lifetimeWritten());
    const std::string init = text([&](std::ostream& out) { writer.writeInit(out); });
    const std::string update = text([&](std::ostream& out) { writer.writeUpdate(out); });
    // The block's own lines, once.
    EXPECT_EQ(init.find("\t_Lifetime = 0.0;\n"), init.rfind("\t_Lifetime = 0.0;\n"));
    // The two sources differ by a blank at the end of the line: the block writes one after the
    // semicolon and the sorting's own line has none. That is how the test tells that the age is
    // advanced by the block and not a second time.
    EXPECT_NE(update.find("\tvsoutLifetime = _Lifetime + _dt; \n"), std::string::npos);
    EXPECT_EQ(update.find("\tvsoutLifetime = _Lifetime + _dt;\n"), std::string::npos);
}

TEST_F(EmitterFunctions, WaitingForDeathOnlyWithAttachedEmitters)
{
    Emitter& child = standalone("child", 3);
    child.setStandalone(false);
    write();
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeUpdate(out); }).find("wfdUpdate"),
              std::string::npos);

    // Once attached, the child is compiled first, so the parent becomes writer 1 and its function
    // has to look at the cells of writer 0.
    attach(emitter, child);
    emitter.setMaxNumParticles(5);
    write();
    // Each particle of the parent waits while one of its child's cells counts a particle.
    const std::string update = text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); });
    const size_t wfd = update.find("void wfdUpdate()\n");
    ASSERT_NE(wfd, std::string::npos) << update;
    // The parent's particle first keeps its values, then looks at the cells of its own child
    // instance, one here, so particle 3 checks cell 3. A cell that still counts a particle ends
    // the function and leaves the state as it is; the last line is reached only when all are
    // empty.
    EXPECT_EQ(update.substr(wfd),
              "void wfdUpdate()\n{\n\tnoUpdate();\n\n\n\tuint emitterPartIndex = uint(gl_VertexID);\n\n"
              "\t{ \n\t\tuint indexInSection = emitterPartIndex - 0u;\n"
              "\t\t{\n\t\t\tuint startIndex = 0u + indexInSection * 1u;\n"
              "\t\t\tuint endIndex = startIndex + 1u;\n"
              "\t\t\tfor (uint i = startIndex; i < endIndex; ++i)\n"
              "\t\t\t\tif (readActivity(i) > 0u) return;\n\n\t\t}\n\t}\n"
              "\tsetParticleState(PARTICLE_STATE_DEAD);\n}\n\n");
}

// An emitter its carrier's end starts also keeps the carrier while its generator has not ended:
// the carrier reads the flag in its instance's first slot, as the last step left it.
TEST_F(EmitterFunctions, WaitingForAnEmitterStartedByTheEndWhileItGenerates)
{
    Emitter& child = standalone("child", 3);
    child.setStandalone(false);
    emitter.setMaxNumParticles(5);
    attach(emitter, child, true);
    write();
    const EmitterExportWriter& started = compiled->writer(0);
    ASSERT_TRUE(started.reportsGenerationEnd());
    // The declaration stands directly behind the globals of the generators. The added one is the
    // line break that the function's text contains besides them.
    EXPECT_EQ(text([&](std::ostream& out) {
                  compiled->writer(0).writeGenerate(out);
              }).find("// Whether the generator has ended, as this step leaves it.\nbool _generationEnded = false;\n"),
              started.generateGlobalsText().size() + 1);
    const std::string update = text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); });
    // Computes the word that the carrier must read: the start of the child's records, the records
    // before this path, and the flags within the first slot. The product is taken in 64 bits, so
    // that large layouts do not overflow while multiplying.
    const uint64_t firstSlot = uint64_t{compiled->builder->pdiWidth()} * compiled->builder->instancing(0).firstRow
                               + uint64_t{started.particleDataSize()}
                                     * compiled->builder->instancing(0).paths.at(0).localBase
                               + started.flagsAttributeOffset();
    // The next carrier's instance lies three records further, as the child has three slots. The
    // read uses the previous data, because this step's records are just being written. A missing
    // flag means that the generator may still shoot, and the carrier goes on waiting.
    const std::string flagRead = "\t\t\t\tif (readActivity(i) > 0u) return;\n\n"
                                 "\t\t\tif ((prevDataUint("
                                 + std::to_string(firstSlot) + "u + indexInSection * "
                                 + std::to_string(started.particleDataSize() * 3)
                                 + "u) & GENERATION_ENDED_FLAG) == 0u) "
                                   "return;\n\t\t}\n";
    EXPECT_NE(update.find(flagRead), std::string::npos) << update;

    // The carrier itself, started by nothing, tells nothing; an emitter started at the birth
    // stops generating at the end, and only its particles keep the carrier.
    EXPECT_FALSE(compiled->writer(1).reportsGenerationEnd());
    // Takes out the block that attached the child, which was added last, and attaches the child
    // again with a start at the birth.
    emitter.removeBlock(emitter.paramBlocks().get(emitter.paramBlocks().size() - 1).id());
    attach(emitter, child, false);
    write();
    EXPECT_FALSE(compiled->writer(0).reportsGenerationEnd());
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); }).find("GENERATION_ENDED_FLAG"),
              std::string::npos);
}

// Started by the end with an even generator, the emitter counts its delay and phase by its own
// clock, which its slots keep with the generator's state: the waiting carrier keeps no start for it
// and reads no more than the flag that the generator has ended.
TEST_F(EmitterFunctions, WaitingCarrierReadsOnlyTheEndOfAnEvenGenerator)
{
    Emitter& child = standalone("child", 3);
    child.setStandalone(false);
    // The emitters made by the test helper come with a generator, which has to go so that the even
    // one is the only one.
    child.removeBlock(child.generatorBlocks().at(0));
    add<BlockGenEvenPeriodic>(child).setStartDelay(0.5f);
    emitter.setMaxNumParticles(5);
    attach(emitter, child, true);
    write();
    const EmitterExportWriter& started = compiled->writer(0);
    // The state of the generator lives in the child's own records, and the list of properties
    // stays empty. Nothing about the delay of 0.5 is passed through the carrier, so the searches
    // below must not find any trace of it in its update.
    EXPECT_TRUE(started.keepsGenerationState());
    EXPECT_TRUE(started.state().props.empty());
    const std::string generate = text([&](std::ostream& out) { compiled->writer(0).writeGenerate(out); });
    EXPECT_EQ(generate.find("_delayPending"), std::string::npos) << generate;
    EXPECT_NE(generate.find("\t_generationEnded = (evenState.w & GENERATION_STOPPED) != 0u;\n"), std::string::npos)
        << generate;
    const std::string update = text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); });
    EXPECT_EQ(update.find("DELAY_PENDING"), std::string::npos) << update;
    EXPECT_EQ(update.find("_generationStart"), std::string::npos) << update;
    EXPECT_NE(update.find("& GENERATION_ENDED_FLAG) == 0u) return;\n"), std::string::npos) << update;
}

// An even generator keeps its state in every slot: a word of four in the record, read before the
// slot's generator runs (anew for a carrier born in the step), written by the generator and by the
// update; a slot that holds a particle runs the generator's inputs and the generator to keep it,
// and shoots nothing. A constant burst of no particle needs none.
TEST_F(EmitterFunctions, EvenGeneratorKeepsItsStateInEverySlot)
{
    emitter.removeBlock(emitter.generatorBlocks().at(0));
    auto& periodic = add<BlockGenEvenPeriodic>(emitter);
    // Half a particle counts as none here, so no state is kept and the effect source does not
    // define the switch for it. A burst of 1 turns both on.
    periodic.setBurst(0.5f);
    EXPECT_FALSE(write().keepsGenerationState());
    EXPECT_EQ(Gpu33Test::effectSource(builder.effect(), true, true).find("#define _EMITTER_KEEPS_GENERATION_STATE"),
              std::string::npos);
    periodic.setBurst(1.0f);
    auto& delay = add<BlockGlobParamTyped<float>>(emitter);
    delay.setName(std::string("delay"));
    // The delay is fed by a link, so the generator now depends on an input that the shader has to
    // compute. The property is set to external and the connectors are updated before the link is
    // made.
    periodic.startDelayProp().setExternal(true);
    periodic.updateConnectors();
    emitter.connectBlocks(delay, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::StartDelayKey);
    const EmitterExportWriter& kept = write();
    ASSERT_TRUE(kept.keepsGenerationState());
    const auto state = attributeNamed(kept, "GenerationState");
    ASSERT_NE(state, kept.attributes().end());
    EXPECT_TRUE((*state)->isUint);
    EXPECT_EQ((*state)->size, 4u);
    // The state lies within the attributes that the description lists, so the runtime learns of
    // its four words like of any other attribute.
    EXPECT_LT(state - kept.attributes().begin(), kept.describedAttributeCount());
    // A slot whose carrier was born in this step starts from zeros, because the previous record
    // belongs to an earlier carrier. The output is written right here, so that the state survives
    // even if no generator writes it later in the step.
    const std::string read = "void readGenerationState()\n{\n\t_GenerationState = _parentNewborn ? uvec4(0u) : "
                             "prevDataUVec4(_pdiPtr + "
                             + std::to_string((*state)->offset)
                             + "u);\n\tvsoutGenerationState = _GenerationState;\n}\n";
    const std::string generate = text([&](std::ostream& out) { compiled->writer(0).writeGenerate(out); });
    EXPECT_NE(generate.find(read), std::string::npos) << generate;
    // A held slot enters generate() as one that has fired: it takes no shot, and returns none.
    EXPECT_NE(generate.find("\tbool fired = held;\n"), std::string::npos) << generate;
    EXPECT_NE(generate.find("\treturn fired && !held;\n"), std::string::npos) << generate;
    EXPECT_NE(generate.find("\tfloat emitterProp_delay = dataFloat(pdiEmitterStatePtr + "), std::string::npos)
        << generate;
    EXPECT_NE(generate.find("\t_GenerationState = evenState;\n\tvsoutGenerationState = evenState;"), std::string::npos)
        << generate;
    EXPECT_NE(generate.find("if (!fired && burst > 0u)"), std::string::npos) << generate;
    // The generator keeps its state within generate() itself; there is no second function for held
    // slots, and it draws no random number.
    EXPECT_EQ(generate.find("keepGenerationState"), std::string::npos) << generate;
    EXPECT_EQ(generate.find("rnd"), std::string::npos) << generate;
    EXPECT_NE(Gpu33Test::effectSource(builder.effect(), true, true).find("#define _EMITTER_KEEPS_GENERATION_STATE\n"),
              std::string::npos);
    const std::string update = text([&](std::ostream& out) { compiled->writer(0).writeUpdate(out); });
    EXPECT_NE(update.find("\tvsoutGenerationState = _GenerationState;\n}\n"), std::string::npos) << update;
}

TEST_F(EmitterFunctions, ConstructionDiscardsWithoutADrawnConstructor)
{
    EmitterExportWriter& bare = write();
    // A constructor that writes no vertex would leave the position undefined, so the function
    // discards the vertex instead. It still exists, because the main function of the render shader
    // calls one per emitter.
    const std::string discard = "void emitter0Construction(uint globalPartIndex, uint vertexIndex)\n{\n"
                                "\tdiscardVertex();\n}\n";
    EXPECT_EQ(text([&](std::ostream& out) { bare.writeConstruction(out); }), discard);

    auto& quads = add<BlockConstructQuads>(emitter);
    // A block that is present but not exported must give the same text as no block at all.
    quads.setExportable(false);
    EmitterExportWriter& hidden = write();
    EXPECT_EQ(text([&](std::ostream& out) { hidden.writeConstruction(out); }), discard);

    quads.setExportable(true);
    EmitterExportWriter& drawn = write();
    // The index is global when drawing, so the emitter's first particle, 0 here, is subtracted
    // before the state pointer is computed. The particle's values come from its stored record and
    // not from the variables that the update uses.
    EXPECT_EQ(text([&](std::ostream& out) { drawn.writeConstruction(out); }),
              "void emitter0Construction(uint globalPartIndex, uint vertexIndex)\n{\n"
              "\tEmitterStatePtr pdiEmitterState = calcEmitterStatePtr0(globalPartIndex - 0u);\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\tvec3 position = dataVec3(_pdiPtr + 0u);\n"
              "\tvsoutTexIndex = 0u;\n"
              "\tmakeGeometryVertexFacedNoRot(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), vec2(30.0, 30.0), "
              "vec4(vec3(1.0, 1.0, 1.0), 1.0), wholeQuadTexRange);\n"
              "}\n");
}

TEST_F(EmitterFunctions, DescriptionFields)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    builder.effect().setBlendingOverride(SystemBlending::PerEmitter);
    emitter.setSorting(ParticlesSorting::YoungerFirst);
    auto& speed = add<BlockGlobParamTyped<glm::vec2>>(emitter);
    speed.setName(std::string("wind speed"));
    speed.setDefaultValue(glm::vec2(1.5f, -2.0f));
    consumer<glm::vec2>(speed, BlockGlobParam::OutputKey, "gust");
    add<BlockConstructQuads>(emitter);
    emitter.setMaterial(Ps::EnumMaterial::Multiply);
    EmitterExportWriter& writer = write();
    // Reads as: standalone, 100 slots, blend mode 2, no velocity, distance or time (-1 each), 6
    // vertices per particle, one property with its name, size and initial values, four attributes
    // with their sizes, no attached emitter, and the age at word 4, behind three words of position
    // and one of flags.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeDescription(out); }),
              "1;100;2;-1;-1;-1;6;1;wind0speed;2;1.5;-2.0;4;Position;3;flags;1;Lifetime;1;gust;2;0;4;");
}

TEST_F(EmitterFunctions, AxesToQuaternion)
{
    auto& positioner = emitter.positionerBlocks().get(0);
    positioner.setPosition(glm::vec3(1.0f, 0.0f, 0.0f));
    EmitterExportWriter& writer = write();
    // Both directions use the same constant, as only the text is compared and nothing is
    // evaluated.
    const PropOrInput<glm::vec3> first{writer, positioner.positionProp(), positioner, BlockPositioner::PositionKey};
    const PropOrInput<glm::vec3> second{writer, positioner.positionProp(), positioner, BlockPositioner::PositionKey};
    const auto axes = [&](bool swapped) {
        return section(writer, Section::Init, [&](std::ostream& out) {
            writer.writeAxesToQuat(out, first, second, "r", "r_x", "r_y", "r_z", "r_y", "r_z", "r_x", swapped);
        });
    };
    // The first direction is kept and normalized; the second only helps to find the cross axis,
    // and the third axis is computed from those two, so that all are perpendicular. Swapping turns
    // the operands of both cross products around, while the final call takes the axes in the order
    // x, y, z either way.
    EXPECT_EQ(axes(false), "\tvec3 r_y = _Math_normalize(vec3(1.0, 0.0, 0.0));\n"
                           "\tvec3 r_x = _Math_cross(r_y, vec3(1.0, 0.0, 0.0));\n"
                           "\tr_x = _Math_normalize(r_x);\n"
                           "\tvec3 r_z = _Math_cross(r_x, r_y);\n"
                           "\tvec4 r = _Math_axes2quat(r_x, r_y, r_z);\n");
    EXPECT_EQ(axes(true), "\tvec3 r_y = _Math_normalize(vec3(1.0, 0.0, 0.0));\n"
                          "\tvec3 r_x = _Math_cross(vec3(1.0, 0.0, 0.0), r_y);\n"
                          "\tr_x = _Math_normalize(r_x);\n"
                          "\tvec3 r_z = _Math_cross(r_y, r_x);\n"
                          "\tvec4 r = _Math_axes2quat(r_x, r_y, r_z);\n");
}

} // namespace EmitterFunctionTests

// ---- The records of one effect source ----
// The records that one written effect source shares: writers, instancing, flags, sorting mode, and
// the layout of the particle data and activity images through the instance paths.

namespace BuilderTests {

using namespace Plm;
using namespace Plm::GPU33;

struct Builder : testing::Test {
    PlmTest::EffectBuilder builder;
    // Refers into the builder and must be declared after it, as members are initialized in the
    // order of their declaration.
    System& effect = builder.effect();
};

TEST_F(Builder, OneWriterPerCompiledEmitterInCompilerOrder)
{
    Emitter& first = Gpu33Test::addEmitter(builder, "first");
    // This emitter cannot be compiled and gets no writer. The index of a writer therefore counts
    // the compiled emitters, and the second good one has index 1 although it is the third in the
    // effect.
    builder.addEmitter(true, "refused");
    Emitter& second = Gpu33Test::addEmitter(builder, "second");
    const Gpu33Test::CompiledEffect compiled(effect);
    ASSERT_EQ(compiled.builder->numWriters(), 2u);
    EXPECT_EQ(&compiled.writer(0).emitter(), &first);
    EXPECT_EQ(&compiled.writer(1).emitter(), &second);
    EXPECT_EQ(compiled.writer(1).emitterIndex(), 1u);
    EXPECT_EQ(&compiled.writer(1).builder(), compiled.builder.get());
    EXPECT_EQ(&compiled.builder->compiler(), compiled.compiler.get());
    EXPECT_THROW(compiled.builder->writer(2), std::out_of_range);
}

TEST_F(Builder, RefusesAnEffectCompiledForAnotherTarget)
{
    Gpu33Test::addEmitter(builder);
    const auto other = PSBin::SystemExportWriter::create(effect);
    // The other target does compile the emitter, so the exception below comes from the wrong
    // target and not from an empty result.
    ASSERT_EQ(other->numEmitters(), 1u);
    EXPECT_THROW(EffectSourceBuilder(*other, false, false), std::invalid_argument);
}

TEST_F(Builder, FlagsStartAsNothingWasMarked)
{
    Gpu33Test::addEmitter(builder);
    const Gpu33Test::CompiledEffect compiled(effect);
    EffectSourceBuilder& records = *compiled.builder;
    EXPECT_FALSE(records.usesSystemTime());
    EXPECT_FALSE(records.usesIntersectTree());
    EXPECT_FALSE(records.wideEffectState());
    EXPECT_FALSE(records.unsortedDraw());
    EXPECT_TRUE(records.renderAsPoints());
    EXPECT_FALSE(records.noMinify());
    EXPECT_FALSE(records.skipTextCleanup());

    // Runs twice to show that marking again changes nothing. Blocks can set these marks in any
    // order and number; there is no way back within one builder, and drawing as points starts as
    // true and can only be cleared.
    for (int i = 0; i < 2; ++i) {
        records.markUsesSystemTime();
        records.markUsesIntersectTree();
        records.markWideEffectState();
        records.clearRenderAsPoints();
    }
    EXPECT_TRUE(records.usesSystemTime());
    EXPECT_TRUE(records.usesIntersectTree());
    EXPECT_TRUE(records.wideEffectState());
    EXPECT_FALSE(records.renderAsPoints());

    const EffectSourceBuilder unminified(*compiled.compiler, true, true);
    EXPECT_TRUE(unminified.noMinify());
    EXPECT_TRUE(unminified.skipTextCleanup());
}

TEST_F(Builder, MissingInstancingReadsAsNotLaidOut)
{
    Gpu33Test::addEmitter(builder);
    const Gpu33Test::CompiledEffect compiled(effect);
    ASSERT_EQ(compiled.builder->instancings().size(), 1u);
    // Asking for an index that is not laid out creates an entry with all numbers at the largest
    // 32-bit value and no paths. The size grows from one to two, so even a read changes the
    // records; a lookup through instancings().at() does not add anything.
    const EmitterInstancing& entry = compiled.builder->instancing(3);
    EXPECT_EQ(entry.particleCount, 0xFFFFFFFFu);
    EXPECT_EQ(entry.firstParticle, 0xFFFFFFFFu);
    EXPECT_EQ(entry.firstRow, 0xFFFFFFFFu);
    EXPECT_EQ(entry.activityCellsPerInstance, 0xFFFFFFFFu);
    EXPECT_TRUE(entry.paths.empty());
    EXPECT_EQ(compiled.builder->instancings().size(), 2u);
}

// One effect with its overrides and the sorting of each of its emitters, in order, with the mode
// number that the effect must get.
struct SortingCase {
    SystemSorting sorting;
    SystemBlending blending;
    std::vector<ParticlesSorting> emitters;
    uint32_t mode;
};

TEST_F(Builder, SortingModeOfTheEffect)
{
    using P = ParticlesSorting;
    // Sorting by depth depends on the blending: with additive blending for the whole effect the
    // mode is 1, and with blending per emitter it is 4. When the emitters decide, any age sorting
    // wins over depth, whatever their order: older first gives 6 and younger first gives 5.
    const SortingCase cases[] = {
        {SystemSorting::None, SystemBlending::Normal, {P::OlderFirst}, 0},
        {SystemSorting::DepthCorrect, SystemBlending::Add, {P::None}, 1},
        {SystemSorting::DepthCorrect, SystemBlending::PerEmitter, {P::None}, 4},
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::None, P::DepthCorrect}, 4},
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::None, P::None}, 0},
        // The last emitter that sorts by age decides.
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::YoungerFirst, P::DepthCorrect, P::OlderFirst}, 6},
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::OlderFirst, P::YoungerFirst, P::DepthCorrect}, 5},
    };
    for (const SortingCase& c : cases) {
        // A new builder for each case, so that no emitters or overrides are left over from the one
        // before.
        PlmTest::EffectBuilder fresh;
        fresh.effect().setSortingOverride(c.sorting);
        fresh.effect().setBlendingOverride(c.blending);
        for (const P sorting : c.emitters) {
            Gpu33Test::addEmitter(fresh).setSorting(sorting);
        }
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        EXPECT_EQ(compiled.builder->renderSortingMode(), c.mode)
            << static_cast<int>(c.sorting) << " " << static_cast<int>(c.blending) << " " << c.emitters.size();
    }
}

TEST_F(Builder, EffectWithoutEmittersIsUnsorted)
{
    // Leaves the decision to the emitters, of which there are none, so the mode must come from the
    // starting value.
    effect.setSortingOverride(SystemSorting::PerEmitter);
    const Gpu33Test::CompiledEffect compiled(effect);
    EXPECT_EQ(compiled.builder->numWriters(), 0u);
    EXPECT_EQ(compiled.builder->renderSortingMode(), 0u);
}

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;
using Gpu33Test::attach;

struct Layout : testing::Test {
    Emitter& emitter(const std::string& name, uint32_t capacity, bool standalone = true)
    {
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setMaxNumParticles(capacity);
        result.setStandalone(standalone);
        return result;
    }

    EffectSourceBuilder& build()
    {
        // The returned reference belongs to the stored result and ends with the next call of
        // build().
        compiled = std::make_unique<Gpu33Test::CompiledEffect>(builder.effect());
        return *compiled->builder;
    }

    PlmTest::EffectBuilder builder;
    std::unique_ptr<Gpu33Test::CompiledEffect> compiled;
};

TEST_F(Layout, TwoStandaloneEmitters)
{
    // Records of 6 and 4 words: position, flags and a vec2 parameter, or position and flags.
    auto& offset = add<BlockParamUserTyped<glm::vec2>>(emitter("first", 100));
    // With its own initial value the parameter needs no link to be complete, so the emitter
    // compiles.
    offset.setInitExternal(false);
    emitter("second", 50);
    EffectSourceBuilder& layout = build();
    ASSERT_EQ(layout.numWriters(), 2u);
    EXPECT_EQ(layout.writer(0).particleDataSize(), 6u);
    EXPECT_EQ(layout.writer(1).particleDataSize(), 4u);
    EXPECT_EQ(layout.emitterStateBases(), (std::vector<uint32_t>{4, 4}));
    // 4 + 600 + 200 words: rows of 28; the first records on row 1 for 22 rows, the second from 23.
    EXPECT_EQ(layout.pdiWidth(), 28u);
    EXPECT_EQ(layout.instancing(0).firstRow, 1u);
    EXPECT_EQ(layout.instancing(1).firstRow, 23u);
    // The width is the square root of 804, cut to 28. The first 600 words fill 21.4 rows and get
    // 22, the other 200 get 8, and the height is 23 + 8 = 31. Each emitter starts on a new row, so
    // the rest of its last row stays unused.
    EXPECT_EQ(layout.pdiHeight(), 31u);
    EXPECT_EQ(layout.instancing(0).firstParticle, 0u);
    EXPECT_EQ(layout.instancing(1).firstParticle, 100u);
    EXPECT_EQ(layout.instancing(0).particleCount, 100u);
    EXPECT_EQ(layout.instancing(1).particleCount, 50u);
    EXPECT_EQ(layout.totalParticleSlots(), 150u);
    EXPECT_EQ(layout.instancing(1).paths.at(0).activityBase, 1u);
    // One cell for each emitter makes two cells, which fit an image two wide and one high.
    EXPECT_EQ(layout.activityWidth(), 2u);
    EXPECT_EQ(layout.activityHeight(), 1u);
    EXPECT_EQ(layout.effectFlagsDisp(), 3u);
}

TEST_F(Layout, AnAttachedEmitterHasAPathPerParent)
{
    // The child has 5 slots for each particle of each parent: 100 * 5 = 500 on the first path and
    // 20 * 5 = 100 on the second, which starts at 500. Its 600 slots come first, then the parents'
    // own from 600 and 700.
    Emitter& child = emitter("child", 5, false);
    attach(emitter("big", 100), child);
    attach(emitter("small", 20), child, true);
    EffectSourceBuilder& layout = build();
    // The child is compiled first, with the first parent.
    const EmitterInstancing& instancing = layout.instancing(0);
    ASSERT_EQ(instancing.paths.size(), 2u);
    const InstancePath& first = instancing.paths[0];
    const InstancePath& second = instancing.paths[1];
    EXPECT_EQ(first.ancestors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(second.ancestors, (std::vector<uint32_t>{2}));
    EXPECT_FALSE(first.onTerminate);
    EXPECT_TRUE(second.onTerminate);
    EXPECT_EQ(first.instanceCount, 100u);
    EXPECT_EQ(second.instanceCount, 20u);
    EXPECT_EQ(first.localBase, 0u);
    EXPECT_EQ(second.localBase, 500u);
    EXPECT_EQ(first.globalBase, 0u);
    EXPECT_EQ(second.globalBase, 500u);
    EXPECT_EQ(instancing.particleCount, 600u);
    EXPECT_EQ(layout.instancing(1).firstParticle, 600u);
    EXPECT_EQ(layout.instancing(2).firstParticle, 700u);
    EXPECT_EQ(layout.totalParticleSlots(), 720u);
    // One activity cell per instance; then each parent's own.
    EXPECT_EQ(first.activityCells, 100u);
    // The cells run in the same order as the slots: 100 and 20 for the child, then one for each
    // parent at 120 and 121. The 122 cells need a width of 12, the square root rounded up, and 11
    // rows.
    EXPECT_EQ(second.activityBase, 100u);
    EXPECT_EQ(second.activityCells, 20u);
    EXPECT_EQ(layout.instancing(2).paths.at(0).activityBase, 121u);
    EXPECT_EQ(layout.activityWidth(), 12u);
    EXPECT_EQ(layout.activityHeight(), 11u);
    // An attached emitter keeps no state block of its own in the effect's rows.
    EXPECT_EQ(layout.emitterStateBases(), (std::vector<uint32_t>{4, 4, 4}));
}

TEST_F(Layout, NestedAttachmentsMultiplyTheInstances)
{
    Emitter& grandchild = emitter("grandchild", 3, false);
    Emitter& child = emitter("child", 2, false);
    attach(child, grandchild);
    attach(emitter("parent", 4), child);
    EffectSourceBuilder& layout = build();
    // The ancestors are listed from the outside in: parent 2, then child 1. Four parent particles
    // with two child particles each make 8 instances of the grandchild, and its 3 slots each make
    // 24.
    const InstancePath& path = layout.instancing(0).paths.at(0);
    EXPECT_EQ(path.ancestors, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(path.instanceCount, 8u);
    EXPECT_EQ(layout.instancing(0).particleCount, 24u);
}

TEST_F(Layout, AnEmitterThatNoPathReachesHasNoParticles)
{
    // The orphan compiles but does not stand alone, so only a parent could give it instances.
    // Without any, it has no paths and its capacity of 10 counts for nothing.
    Emitter& orphan = emitter("orphan", 10, false);
    // Its parent is refused, after the orphan was compiled.
    Emitter& refused = builder.addEmitter(true, "no generator");
    attach(refused, orphan);
    emitter("standalone", 10);
    EffectSourceBuilder& layout = build();
    ASSERT_EQ(layout.numWriters(), 2u);
    const EmitterInstancing& instancing = layout.instancing(0);
    EXPECT_TRUE(instancing.paths.empty());
    EXPECT_EQ(instancing.particleCount, 0u);
    EXPECT_EQ(instancing.firstParticle, 0u);
    // One row of its own after the state rows, and no activity cells.
    EXPECT_EQ(instancing.firstRow, 1u);
    EXPECT_EQ(layout.instancing(1).firstRow, 2u);
    EXPECT_EQ(layout.instancing(1).firstParticle, 0u);
    EXPECT_EQ(layout.instancing(1).paths.at(0).activityBase, 0u);
    EXPECT_EQ(layout.totalParticleSlots(), 10u);
}

TEST_F(Layout, InstancePathsStopAtAnEmitterAlreadyOnTheChain)
{
    Emitter& child = emitter("child", 2, false);
    Emitter& parent = emitter("parent", 3);
    BlockParamEmitter& block = attach(parent, child);
    build();
    // The compile never makes a cycle; one made by hand ends where it comes back.
    compiled->compiler->emitterCompiler(0)->addAttachedEmitter({&block, &parent});
    // A second builder over the changed compiler computes the paths anew. The walk towards the
    // parents must end when it meets an emitter it has already passed, or it would not end at all.
    // The result is that of the plain attachment: 3 slots for the parent and 3 * 2 for the child,
    // 9 in all.
    const EffectSourceBuilder layout(*compiled->compiler, false, false);
    ASSERT_EQ(layout.instancings().at(0).paths.size(), 1u);
    ASSERT_EQ(layout.instancings().at(1).paths.size(), 1u);
    EXPECT_EQ(layout.instancings().at(0).paths[0].ancestors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(layout.totalParticleSlots(), 9u);
}

TEST_F(Layout, AnEmitterWithoutParticlesHasNoActivityCells)
{
    emitter("none", 0);
    EffectSourceBuilder& layout = build();
    EXPECT_EQ(layout.instancing(0).activityCellsPerInstance, 0u);
    EXPECT_EQ(layout.instancing(0).paths.at(0).activityCells, 0u);
    // An image cannot have a size of zero, so it keeps one pixel although no cell uses it. The
    // emitter's records take a row as well, which makes the height 2 together with the row of the
    // state.
    EXPECT_EQ(layout.activityWidth(), 1u);
    EXPECT_EQ(layout.activityHeight(), 1u);
    EXPECT_EQ(layout.instancing(0).firstRow, 1u);
    EXPECT_EQ(layout.pdiHeight(), 2u);
}

TEST_F(Layout, TheEmittersRotationWidensTheEffectsBlock)
{
    auto& position = add<BlockParamPosition>(emitter("turned", 10));
    position.setInitExternal(false);
    // The position needs the emitter's rotation, whose four words go into the effect's block
    // between the position and the flags. The flags move from word 3 to word 7 and the emitters'
    // states from 4 to 8.
    position.setApplyRot(true);
    EffectSourceBuilder& layout = build();
    EXPECT_TRUE(layout.wideEffectState());
    EXPECT_EQ(layout.effectFlagsDisp(), 7u);
    EXPECT_EQ(layout.emitterStateBases(), (std::vector<uint32_t>{8}));
}

TEST_F(Layout, ParticlesBeyondThirtyTwoBitsAreRefused)
{
    // 100000 instances of 100000 slots are 10000000000, more than a 32-bit index can reach. A
    // product cut to 32 bits would be 1410065408 and look like a valid count, so the overflow has
    // to be noticed before the layout is used.
    Emitter& child = emitter("child", 100000, false);
    attach(emitter("parent", 100000), child);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    EXPECT_FALSE(compiler->canExport());
    EXPECT_THROW(EffectSourceBuilder(*compiler, false, false), std::length_error);
}

} // namespace BuilderTests

// ---- The whole effect source ----
// The whole effect source: the description lines, the sections of the body and their order, the
// clean-up and the minification, read back by the runtime's reader.

namespace EffectSourceTextTests {

using namespace Plm;
using Gpu33Test::add;

// One line break, three characters, 76 dashes and two line breaks: 82 characters, as a test below
// checks.
const std::string Separator = "\n// " + std::string(76, '-') + "\n\n";

// Counts matches that do not overlap, going on behind each one found. The part must not be empty,
// or the search would stay at the same place for ever.
size_t count(const std::string& text, const std::string& part)
{
    size_t result = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++result;
    }
    return result;
}

struct EffectSourceText : testing::Test {
    Emitter& emitter(const std::string& name, uint32_t capacity)
    {
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setMaxNumParticles(capacity);
        return result;
    }

    static BlockConstructQuads& quads(Emitter& e, const std::string& texture = "default.png")
    {
        auto& block = add<BlockConstructQuads>(e);
        block.setTexture(texture);
        return block;
    }

    // Passing true twice turns off both the minification and the clean-up, so the text is as the
    // writers made it; passing false twice applies both.
    std::string plain() { return Gpu33Test::effectSource(builder.effect(), true, true); }
    std::string minified() { return Gpu33Test::effectSource(builder.effect(), false, false); }

    // The two description lines.
    std::string header()
    {
        // Finds the second line break and keeps it, so the result ends with a complete line. The
        // inner search gives the first break, and the outer one starts behind it.
        const std::string text = plain();
        return text.substr(0, text.find('\n', text.find('\n') + 1) + 1);
    }

    PlmTest::EffectBuilder builder;
};

TEST_F(EffectSourceText, TwoStandaloneEmitters)
{
    builder.effect().setPresimFpsOverride(30.0f);
    auto& offset = add<BlockParamUserTyped<glm::vec2>>(emitter("first", 100));
    offset.setInitExternal(false);
    emitter("second", 50);
    const std::string text = plain();
    // Behind the first number come no fixed rate (-1), the presimulation time and rate, no fixed
    // seed (0), points (1), a narrow state (0), the particle data of 28 by 31, the activity image
    // of 2 by 1 and the count of two emitters. The first emitter follows: row 1, state at 4,
    // standalone, 100 slots.
    EXPECT_EQ(text.rfind("//DESC 2;-1;0.0;30.0;0;1;0;28;31;2;1;2;1;4;1;100;", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\n#define PDI_WIDTH 28u\n"), std::string::npos);
    EXPECT_NE(text.find("\n#define MAX_EMITTERS 2u\n"), std::string::npos);
    // The records start at row times width: 1 * 28 = 28 and 23 * 28 = 644. Particle 101 is the
    // second of its emitter and lies at 644 + 1 * 4 = 648. The function returns the emitter's
    // index and the offset of the flags within the record.
    EXPECT_NE(text.find("\nuvec2 initPdiPtr(uint globPartIndex)\n{\n"
                        "\tif (globPartIndex < 100u) { \n"
                        "\t\t_pdiPtr = 28u + (globPartIndex - 0u) * 6u; \n"
                        "\t\treturn uvec2(0u, 3u); \n"
                        "\t} \n"
                        "\telse { \n"
                        "\t\t_pdiPtr = 644u + (globPartIndex - 100u) * 4u; \n"
                        "\t\treturn uvec2(1u, 3u); \n"
                        "\t} \n"
                        "}\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n#if (_EMITTER_INDEX == 0) // first\n\n#define _EMITTER_GLOB_PART_INDEX_BASE 0u\n\n"
                        "void setupTargetActivity()"),
              std::string::npos);
    EXPECT_NE(text.find("\n#elif (_EMITTER_INDEX == 1) // second\n\n#define _EMITTER_GLOB_PART_INDEX_BASE 100u\n\n"),
              std::string::npos);
    EXPECT_EQ(text.find("#define _EMITTER_WITH_ATTACH"), std::string::npos);
}

TEST_F(EffectSourceText, OneEmitterFindsItsRecordWithoutBranches)
{
    emitter("only", 10);
    // Ten records of 4 words and the 4 words of the effect's block make 44 words, so a row has 6
    // and the records start at word 6. With one emitter there is nothing to compare and nothing to
    // subtract.
    EXPECT_NE(plain().find("uvec2 initPdiPtr(uint globPartIndex)\n{\n\t_pdiPtr = 6u + globPartIndex * 4u;\n"
                           "\treturn uvec2(0u, 3u); \n}\n\n"),
              std::string::npos);
}

TEST_F(EffectSourceText, SettingsOfTheDescriptionLine)
{
    struct Case {
        std::function<void(System&)> set;
        std::string start;
    };
    // The frame rate is written only when it is fixed, and -1 stands for a free one. A fixed seed
    // adds a field: its flag becomes 1 and the number follows, which moves all later fields by one
    // place.
    const Case cases[] = {
        {[](System&) {}, "//DESC 2;-1;0.0;10.0;0;1;"},
        {[](System& s) {
             s.setFixedFpsOverride(true);
             s.setFpsOverride(60.0f);
         },
         "//DESC 2;60;0.0;10.0;0;1;"},
        {[](System& s) {
             s.setFixedFpsOverride(true);
             s.setFpsOverride(29.97f);
             s.setPresimTimeOverride(1.25f);
         },
         "//DESC 2;29.97;1.25;10.0;0;1;"},
        {[](System& s) {
             s.setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
             s.setFixedSeedOverride(1234567u);
         },
         "//DESC 2;-1;0.0;10.0;1;1234567;1;"},
    };
    for (const Case& c : cases) {
        PlmTest::EffectBuilder fresh;
        Gpu33Test::addEmitter(fresh);
        c.set(fresh.effect());
        const std::string text = Gpu33Test::effectSource(fresh.effect(), true, true);
        // A reverse search limited to position 0 can match only at the beginning, so this asks
        // whether the text starts with the given one.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 80);
    }
}

TEST_F(EffectSourceText, TexturesLine)
{
    Emitter& e = emitter("e", 10);
    EXPECT_NE(header().find("\n//TEXTURES \n"), std::string::npos);
    // The line is written even without textures and keeps the blank behind its name, so the second
    // line of the source has a fixed place for the reader.
    EXPECT_NE(plain().find("\n//TEXTURES \n\n"), std::string::npos);
    quads(e, "sparks/a.png");
    quads(emitter("f", 10), "b.png");
    EXPECT_NE(plain().find("\n//TEXTURES sparks/a.png;b.png\n\nprecision highp float;\n"), std::string::npos);
    EXPECT_NE(plain().find("\n#define _NUM_TEXTURES 2u\n"), std::string::npos);
}

TEST_F(EffectSourceText, AgeSortingEndsTheLineWithTheMaximumAge)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    emitter("old", 10).setSorting(ParticlesSorting::OlderFirst);
    const std::string line = header();
    // The last eight characters are the sorting mode 6, for older first, and the largest age.
    // Other modes have no age behind them.
    EXPECT_EQ(line.substr(line.find("\n") - 8, 8), ";6;10.0;") << line;
    EXPECT_NE(plain().find("#ifdef CALC_AGE_LAYERS_VERTEX_SHADER\n\n"), std::string::npos);
    EXPECT_NE(plain().find("#ifdef CALC_AGE_LAYERS_FRAGMENT_SHADER\n\n"), std::string::npos);
    // The line break at the end matters: the name also appears in the list of stages that share
    // code, but there a parenthesis follows it.
    EXPECT_EQ(plain().find("CALC_DEPTH_LAYERS_VERTEX_SHADER\n"), std::string::npos);
}

TEST_F(EffectSourceText, SectionsAreSeparatedAndTheBodyEndsWithTheRenderFragment)
{
    emitter("e", 10);
    const std::string text = plain();
    EXPECT_EQ(Separator.size(), 82u);
    EXPECT_EQ(count(text, Separator), 5u);
    const std::string end = "\n#endif // RENDER_FRAGMENT_SHADER\n" + Separator;
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    // This marker has to stay at the end of the render fragment part, as the runtime puts its
    // texture code there.
    EXPECT_NE(text.find("\nin makeFragColor()\n\n#endif // RENDER_FRAGMENT_SHADER\n"), std::string::npos);
    // Without layers their part is empty: two separators meet.
    EXPECT_NE(text.find("#endif\n\n" + Separator + Separator + "#ifdef RENDER_VERTEX_SHADER\n\n"), std::string::npos);
    // The stages in their order.
    std::vector<size_t> places;
    for (const char* stage : {"#if defined(UPDATE_VERTEX_SHADER) || defined(RENDER_VERTEX_SHADER) || "
                              "defined(CALC_DEPTH_LAYERS_VERTEX_SHADER) || defined(CALC_AGE_LAYERS_VERTEX_SHADER)\n\n",
                              "#ifdef UPDATE_VERTEX_SHADER\n\n", "#endif //PARTICLE_UPDATE_VERTEX_SHADER\n",
                              "#ifdef UPDATE_FRAGMENT_SHADER\n\n", "#ifdef RENDER_VERTEX_SHADER\n\n",
                              "\n#endif //RENDER_VERTEX_SHADER\n\n#ifdef RENDER_FRAGMENT_SHADER\n\n"}) {
        // Collects the place where each part first appears. Since all were found, sorted places
        // mean that the parts follow each other in the order of the list.
        places.push_back(text.find(stage));
        EXPECT_NE(places.back(), std::string::npos) << stage;
    }
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
}

TEST_F(EffectSourceText, DescriptionLinesAreNeverMinified)
{
    quads(emitter("e", 10));
    const std::string plainText = plain();
    const std::string minifiedText = minified();
    // The first blank line ends the two description lines. The runtime reads these by their exact
    // form, so they must be equal character by character, while the rest shrinks to less than
    // half.
    const size_t body = plainText.find("\n\n") + 2;
    EXPECT_EQ(minifiedText.substr(0, body), plainText.substr(0, body));
    EXPECT_LT(minifiedText.size(), plainText.size() / 2);
    // The marker of the runtime's texture glue survives.
    EXPECT_NE(minifiedText.find("in makeFragColor()"), std::string::npos);
}

TEST_F(EffectSourceText, CleanUpRemovesCommentsUnusedFunctionsAndBlankRuns)
{
    quads(emitter("e", 10));
    const std::string uncleaned = plain();
    // Cleans up without minifying, which leaves the text readable enough to search for whole
    // declarations.
    const std::string cleaned = Gpu33Test::effectSource(builder.effect(), true, false);
    EXPECT_NE(uncleaned.find("_Math_randv2"), std::string::npos);
    EXPECT_NE(uncleaned.find("\n\n\n"), std::string::npos);
    // The description lines begin with comment signs themselves and would be found by the search
    // for comments, so they are cut off first.
    const std::string body = cleaned.substr(cleaned.find("\n\n") + 2);
    EXPECT_EQ(body.find("//"), std::string::npos);
    EXPECT_EQ(body.find("_Math_randv2"), std::string::npos);
    EXPECT_EQ(body.find("\n\n\n"), std::string::npos);
    // What the stages call stays.
    EXPECT_NE(body.find("uvec2 initPdiPtr(uint globPartIndex)"), std::string::npos);
    EXPECT_NE(body.find("void makeFragColor("), std::string::npos);
}

TEST_F(EffectSourceText, ParticleIndexByVertexNumberOrFromTheIndexBuffer)
{
    // Quads of this kind can be drawn as points, with one vertex for a particle, so the vertex
    // number is the particle's number.
    quads(emitter("points", 10));
    EXPECT_NE(
        plain().find("uvec2 particleIndex()\n{\n\treturn uvec2(uint(gl_VertexID) / 1u, uint(gl_VertexID) % 1u);\n}"),
        std::string::npos);

    // Rectangles are no points; an emitter that draws nothing still numbers its particles.
    quads(emitter("rects", 100)).setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    emitter("hidden", 20);
    // One emitter with rectangles takes the whole effect away from points, so the first emitter
    // also draws 6 vertices for each of its 10 particles, 60 in all, and the next 600. Vertex 75
    // is number 15 of the second emitter: particle 10 + 15 / 6 = 12 and corner 15 % 6 = 3. The
    // last emitter draws nothing and counts one vertex per particle.
    EXPECT_NE(plain().find("uvec2 particleIndex()\n{\n"
                           "\tif (uint(gl_VertexID) < 60u) {\n"
                           "\t\tuint localIndex = uint(gl_VertexID) - 0u;\n"
                           "\t\treturn uvec2(0u + localIndex / 6u, localIndex % 6u);\n\t}\n"
                           "\telse if (uint(gl_VertexID) < 660u) {\n"
                           "\t\tuint localIndex = uint(gl_VertexID) - 60u;\n"
                           "\t\treturn uvec2(10u + localIndex / 6u, localIndex % 6u);\n\t}\n"
                           "\telse {\n"
                           "\t\tuint localIndex = uint(gl_VertexID) - 660u;\n"
                           "\t\treturn uvec2(110u + localIndex / 1u, localIndex % 1u);\n\t}\n"
                           "}"),
              std::string::npos)
        << plain();

    // A sorted effect cannot compute the particle from the vertex number, as the order changes.
    // Each index now packs both: the particle in the upper 24 bits and the corner in the lower 8,
    // so 0x0C03 is corner 3 of particle 12.
    builder.effect().setSortingOverride(SystemSorting::DepthCorrect);
    const std::string sorted = plain();
    EXPECT_NE(
        sorted.find("uniform uint uniUpdateProcessDelay;\n\n\n\nin uint inPartIndex;\n\nuvec2 particleIndex()\n{\n"
                    "\treturn uvec2(inPartIndex >> 8, inPartIndex & 0xFFu);\n}\n\n"),
        std::string::npos);
    EXPECT_NE(sorted.find("\n\tif (((flags >> 2u) & 3u) < uniUpdateProcessDelay)\n\t{\n\t\tdiscardVertex();\n"
                          "\t\treturn;\n\t}\n\tif (emitterIndex < 1u)\n"),
              std::string::npos);
}

TEST_F(EffectSourceText, EmittersThatDrawNothingNumberOneVertexEach)
{
    emitter("a", 10);
    emitter("b", 20);
    // Both emitters have one vertex per particle, so a single division serves the whole effect and
    // no ranges are compared.
    EXPECT_NE(plain().find("\treturn uvec2(uint(gl_VertexID) / 1u, uint(gl_VertexID) % 1u);\n"), std::string::npos);
}

TEST_F(EffectSourceText, RenderMainCallsEachEmittersConstruction)
{
    quads(emitter("a", 10));
    emitter("b", 20);
    // A dispatch by halves, not a switch, which Mesa nests a level per case.
    EXPECT_NE(plain().find("\tif (emitterIndex < 1u)\n"
                           "\t\temitter0Construction(globPartIndex, vertexIndex);\n"
                           "\telse \n"
                           "\t\temitter1Construction(globPartIndex, vertexIndex);\n"
                           "}\n\n#endif //RENDER_VERTEX_SHADER\n"),
              std::string::npos)
        << plain();
}

TEST_F(EffectSourceText, WhatTheBlocksNeedIsDeclaredOnlyWhenUsed)
{
    Emitter& e = emitter("e", 10);
    const std::string without = plain();
    EXPECT_EQ(without.find("uniSystemTime"), std::string::npos);
    EXPECT_EQ(without.find("struct IntersectTree_Node"), std::string::npos);

    add<BlockTermPath>(e);
    auto& time = add<BlockGlobSystemTime>(e);
    auto& size = add<BlockConstructQuads>(e);
    // The size is fed from the time, so that the constructor itself needs the uniform. One number
    // drives both the width and the height, which is why it appears twice in the vec2.
    size.setSizeExternal(true);
    e.connectBlocks(time, BlockGlobSystemTime::OutputKey, size, BlockConstructQuads::SizeKey);
    const std::string with = plain();
    EXPECT_NE(with.find("// +<IntersectTree> "), std::string::npos);
    // The update shader and, for a constructor that reads it, the render shader.
    EXPECT_EQ(count(with, "uniform float uniSystemTime;\n\n"), 2u);
    EXPECT_NE(with.find("vec2(uniSystemTime, uniSystemTime)"), std::string::npos);
}

TEST_F(EffectSourceText, AttachingEmittersAreMarked)
{
    // The child is compiled first and has index 0. Only the part of the parent carries the switch,
    // since the child has nothing attached to it.
    Emitter& child = emitter("child", 2);
    child.setStandalone(false);
    Gpu33Test::attach(emitter("parent", 3), child);
    EXPECT_NE(plain().find("#elif (_EMITTER_INDEX == 1) // parent\n\n#define _EMITTER_WITH_ATTACH\n\n"),
              std::string::npos);
}

TEST_F(EffectSourceText, AnEmittersNameStaysInItsComment)
{
    // A line break in the name would end the comment early, and the rest of the name would be read
    // as GLSL. Both characters are replaced by blanks.
    emitter("two\nlines\r", 10);
    const std::string text = plain();
    EXPECT_NE(text.find("#if (_EMITTER_INDEX == 0) // two lines \n\n"), std::string::npos);
}

TEST_F(EffectSourceText, NumbersAreClassicWhateverTheGlobalLocale)
{
    // The numbers are picked so that a foreign locale would show: fractions would get a comma, and
    // values above 999 could get group separators. Either would break the fields of the
    // description or the syntax of the shader.
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(29.97f);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(1234567u);
    auto& speed = add<BlockGlobParamTyped<float>>(emitter("e", 2000));
    speed.setName(std::string("speed"));
    speed.setDefaultValue(1234.5f);
    quads(emitter("f", 1500));
    // The expected texts are taken before the global locale changes, so both sides of the
    // comparison come from the same effect.
    const std::string expected = plain();
    const std::string expectedMinified = minified();
    ::GPU33::Testing::CommaDecimalLocale comma;
    const std::string before = std::locale().name();
    EXPECT_EQ(plain(), expected);
    EXPECT_EQ(minified(), expectedMinified);
    // The global locale is the caller's throughout.
    EXPECT_EQ(std::locale().name(), before);
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
}

TEST_F(EffectSourceText, TheReaderReadsBackEveryNumber)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    builder.effect().setBlendingOverride(SystemBlending::PerEmitter);
    builder.effect().setPresimTimeOverride(2.5f);
    Gpu33Test::sampleEffects().at(2).make(builder);
    Emitter& sorted = emitter("sorted", 7);
    sorted.setSorting(ParticlesSorting::YoungerFirst);
    sorted.setMaterial(Ps::EnumMaterial::Multiply);
    quads(sorted);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    // The layout is computed from the same compiler that the text is written from, so that its
    // numbers can be compared with those the runtime's reader found in the text.
    const Plm::GPU33::EffectSourceBuilder layout(*compiler, true, true);
    std::ostringstream out;
    Plm::GPU33::writeEffectSource(out, *compiler, true, true);
    const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(out.str());
    ASSERT_TRUE(source);
    const ::GPU33::EffectDesc& desc = source->desc();
    EXPECT_EQ(desc.fixedUpdateRate, -1);
    EXPECT_EQ(desc.presimTime, 2.5f);
    EXPECT_EQ(desc.presimRate, 10.0f);
    EXPECT_FALSE(desc.hasFixedSeed);
    EXPECT_EQ(desc.pointSprites, layout.renderAsPoints());
    EXPECT_EQ(desc.globalStateRotation, layout.wideEffectState());
    EXPECT_EQ(desc.particleDataWidth, static_cast<int32_t>(layout.pdiWidth()));
    EXPECT_EQ(desc.particleDataHeight, static_cast<int32_t>(layout.pdiHeight()));
    EXPECT_EQ(desc.activityImageWidth, static_cast<int32_t>(layout.activityWidth()));
    EXPECT_EQ(desc.activityImageHeight, static_cast<int32_t>(layout.activityHeight()));
    EXPECT_EQ(desc.sortingMode, 5u);
    EXPECT_EQ(desc.maxSortingAge, builder.effect().maxAgeSorting());
    ASSERT_EQ(desc.emitters.size(), layout.numWriters());
    for (uint32_t i = 0; i < layout.numWriters(); ++i) {
        SCOPED_TRACE(i);
        const Plm::GPU33::EmitterExportWriter& writer = layout.writer(i);
        const ::GPU33::EffectDesc::Emitter& e = desc.emitters[i];
        const Plm::GPU33::EmitterInstancing& instancing = layout.instancings().at(i);
        EXPECT_EQ(e.firstDataRow, static_cast<int32_t>(instancing.firstRow));
        EXPECT_EQ(e.stateOffset, static_cast<int32_t>(layout.emitterStateBases()[i]));
        EXPECT_EQ(e.isRoot, writer.isStandalone());
        EXPECT_EQ(e.capacity, static_cast<int32_t>(instancing.particleCount));
        EXPECT_EQ(e.blendMode, static_cast<int32_t>(writer.emitter().effectiveMaterial()));
        // The text has no way to leave a field out, so a value that was not requested is written
        // as -1; a real offset is never negative.
        const auto offset = [](const boost::optional<uint32_t>& value) { return value ? int32_t(*value) : -1; };
        EXPECT_EQ(e.velocityOffset, offset(writer.state().velocityOffset));
        EXPECT_EQ(e.traveledDistOffset, offset(writer.state().traveledDistOffset));
        EXPECT_EQ(e.timeOffset, offset(writer.state().timeOffset));
        EXPECT_EQ(e.verticesPerParticle, static_cast<int32_t>(writer.verticesPerParticle()));
        ASSERT_EQ(e.properties.size(), writer.state().props.size());
        // The properties are stored by block id and the description lists them in that order, so a
        // running index over the reader's list matches them one by one.
        size_t p = 0;
        for (const auto& [id, prop] : writer.state().props) {
            EXPECT_EQ(e.properties[p].name, prop.name);
            EXPECT_EQ(e.properties[p].componentCount, static_cast<int32_t>(prop.size));
            for (uint32_t c = 0; c < prop.size; ++c) {
                EXPECT_EQ(e.properties[p].initialValues[c], prop.initial[c]);
            }
            ++p;
        }
        // Attributes that hold the states of attached emitters are not described, so the reader's
        // list is shorter than the writer's and is compared only as far as it goes.
        ASSERT_EQ(e.attributes.size(), static_cast<size_t>(writer.describedAttributeCount()));
        for (size_t a = 0; a < e.attributes.size(); ++a) {
            EXPECT_EQ(e.attributes[a].name, writer.attributes()[a]->name);
            EXPECT_EQ(e.attributes[a].componentCount, static_cast<int32_t>(writer.attributes()[a]->size));
        }
        ASSERT_EQ(e.attachedEmitters.size(), writer.attachedEmitters().size());
        for (size_t a = 0; a < e.attachedEmitters.size(); ++a) {
            EXPECT_EQ(e.attachedEmitters[a], static_cast<int32_t>(writer.attachedEmitters()[a].emitterIndex));
        }
        EXPECT_EQ(e.lifetimeOffset, writer.lifetimeAttribute() ? int32_t(writer.lifetimeAttribute()->offset) : -1);
    }
    EXPECT_EQ(source->textureNames(), compiler->textures());
}

TEST_F(EffectSourceText, EveryWrittenSampleIsRead)
{
    for (const Gpu33Test::SampleEffect& sample : Gpu33Test::sampleEffects()) {
        PlmTest::EffectBuilder fresh;
        sample.make(fresh);
        const auto compiler = Plm::GPU33::SystemExportCompiler::create(fresh.effect());
        // Some samples contain emitters that the target refuses on purpose. Their number must
        // match, or a sample could pass because its emitters were left out.
        EXPECT_EQ(compiler->failedEmitterCompilers().size(), sample.refused) << sample.name;
        // The same flag sets both switches, so each sample is read once as written and once
        // cleaned up and minified.
        for (const bool plainText : {true, false}) {
            const std::string text = Gpu33Test::effectSource(fresh.effect(), plainText, plainText);
            EXPECT_TRUE(::GPU33::EffectSource::fromText(text)) << sample.name << "\n" << text.substr(0, 400);
            // Neither text may appear in a sample that compiles: the first marks an input or state
            // value that nobody supplied, the second a division by a capacity of zero.
            EXPECT_EQ(text.find("_export_error"), std::string::npos) << sample.name;
            EXPECT_EQ(text.find("/ 0u"), std::string::npos) << sample.name;
        }
    }
}

} // namespace EffectSourceTextTests

} // namespace
