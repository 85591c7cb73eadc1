// The GLSL of the baked lookups: painted areas, curves and paths.
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/tests/source/func_effects.h"
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_path.h"

#include "utils/area/area.h"
#include "utils/curves/plot.h"

#include <gtest/gtest.h>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;
using Gpu33Test::addCurves;
using Gpu33Test::linearCurve;

// Checks the GLSL text that the curve, path and area blocks write for a particle's init, by adding
// a block to the fixture's emitter, linking its input to an interpolation of constants and
// comparing what the writer puts out. Consumers stand for the code that reads an output, and the
// name given to each turns up in the text as "_p", "_l" and so on. Some tests compare the whole
// text, which then opens with the line below because the input is written first; others look for
// the one statement they are about. The test of factor 0 builds its own effects and does without
// the shared input.
const char* const Lerp = "\tfloat lrp = _Math_lerp(0.0, 0.0, 0.0);\n";

// Holds the emitter under test through the fixture. Each call of written() adds one more
// interpolation block, so a test that calls it twice on the same emitter has two of them there.
struct LookupWriters : Gpu33Test::WriterFixture {
    // The float that feeds the lookup: an interpolation between constants, named "lrp".
    BlockFuncLerp<float>& input()
    {
        auto& lerp = add<BlockFuncLerp<float>>(emitter);
        // The three values are kept in the block instead of coming through links, so they are
        // written as literals. No value is set here: the 0.0 in the expected line is what a new
        // block holds. The connectors are updated once the properties are changed.
        lerp.fromProp().setExternal(false);
        lerp.toProp().setExternal(false);
        lerp.interpProp().setExternal(false);
        lerp.updateConnectors();
        return lerp;
    }

    // The init section in which the input and then the block at the sub-step are written, and
    // then the readers.
    std::string written(const Block& block, unsigned int subStep, std::initializer_list<const Block*> readers = {})
    {
        const auto& source = input();
        // The link goes to connector 0 of whatever block is tested, so that connector has to be
        // its lookup input. It is made before write(), so that the writer is built for an effect
        // that already has it.
        emitter.connectBlocks(source, BlockFuncLerp<float>::OutputKey, block, 0);
        EmitterExportWriter& writer = write();
        // The order matters: the block's text uses "lrp", which the source declares, and the
        // readers use variables that the block declares. The lambda ignores its stream because the
        // blocks write through the writer.
        return section(writer, Section::Init, [&](std::ostream&) {
            source.writeExport(writer, 0);
            block.writeExport(writer, subStep);
            for (const Block* reader : readers) {
                reader->writeExport(writer, 0);
            }
        });
    }
};

TEST_F(LookupWriters, OneTrackGivesAFloat)
{
    // Each segment takes three entries (start, end, end again), so the second one starts at index
    // 3. Time 2.0 gives 3 + (2.0 - 1.0) / 2.0, so entries 3 and 4 (2.0 and 1.0) mix by half to
    // 1.5. At time 3.0 the index is 4 and entry 5 is read as its neighbour; without the repeated
    // value that read would pass the end of the array.
    const auto& block = addCurves(emitter, {linearCurve({{0.0f, 0.0f}, {1.0f, 2.0f}, {3.0f, 1.0f}})});
    const auto& user = consumer<float>(block, BlockFuncCurves::OutputKey);
    // Each segment's last value once more; times outside the span are clamped to it.
    EXPECT_EQ(written(block, 0, {&user}), std::string(Lerp)
                                              + "\tfloat gr_out_;\n"
                                                "\tfloat[6] gr_val_ = float[6](0.0,2.0,2.0,2.0,1.0,1.0);\n"
                                                "\tfloat gr_in_0 = (lrp < 0.0 ? 0.0:(lrp>3.0?3.0:lrp));\n"
                                                "\tbool gr_inside_ = gr_in_0 >= 0.0 && gr_in_0 <= 3.0;\n"
                                                "\tgr_in_0 = gr_inside_ ? gr_in_0 : 0.0;\n"
                                                "\tvec2 gr_idx_ = gr_in_0<=1.0?vec2(0.0, (gr_in_0 - 0.0) / 1.0 * 1.0):"
                                                "vec2(3.0, (gr_in_0 - 1.0) / 2.0 * 1.0);\n"
                                                "\tint gr_at_ = int(gr_idx_.x) + int(gr_idx_.y);\n"
                                                "\tgr_out_ = gr_inside_ ? _Math_lerp(gr_val_[gr_at_], "
                                                "gr_val_[gr_at_ + 1], gr_idx_.y - floor(gr_idx_.y)) : 1.0;\n"
                                                "\t_c = gr_out_;\n");
}

TEST_F(LookupWriters, TwoTracksGiveAVec2)
{
    // Each track fills one component and has its own table and its own clamp, the second with the
    // suffix "a". The spans differ on purpose: at 1.5 the first track is held at its end, 1.0,
    // while the second is three quarters through its span and gives 4.75.
    const auto& block = addCurves(
        emitter, {linearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}), linearCurve({{0.0f, 4.0f}, {2.0f, 5.0f}})});
    EXPECT_EQ(written(block, 0), std::string(Lerp)
                                     + "\tvec2 gr_out_;\n"
                                       "\tfloat[3] gr_val_ = float[3](0.0,1.0,1.0);\n"
                                       "\tfloat gr_in_0 = (lrp < 0.0 ? 0.0:(lrp>1.0?1.0:lrp));\n"
                                       "\tbool gr_inside_ = gr_in_0 >= 0.0 && gr_in_0 <= 1.0;\n"
                                       "\tgr_in_0 = gr_inside_ ? gr_in_0 : 0.0;\n"
                                       "\tvec2 gr_idx_ = vec2(0.0, (gr_in_0 - 0.0) / 1.0 * 1.0);\n"
                                       "\tint gr_at_ = int(gr_idx_.x) + int(gr_idx_.y);\n"
                                       "\tgr_out_.x = gr_inside_ ? _Math_lerp(gr_val_[gr_at_], "
                                       "gr_val_[gr_at_ + 1], gr_idx_.y - floor(gr_idx_.y)) : 1.0;\n"
                                       "\tfloat[3] gr_val_a = float[3](4.0,5.0,5.0);\n"
                                       "\tfloat gr_in_1 = (lrp < 0.0 ? 0.0:(lrp>2.0?2.0:lrp));\n"
                                       "\tbool gr_inside_a = gr_in_1 >= 0.0 && gr_in_1 <= 2.0;\n"
                                       "\tgr_in_1 = gr_inside_a ? gr_in_1 : 0.0;\n"
                                       "\tvec2 gr_idx_a = vec2(0.0, (gr_in_1 - 0.0) / 2.0 * 1.0);\n"
                                       "\tint gr_at_a = int(gr_idx_a.x) + int(gr_idx_a.y);\n"
                                       "\tgr_out_.y = gr_inside_a ? _Math_lerp(gr_val_a[gr_at_a], "
                                       "gr_val_a[gr_at_a + 1], gr_idx_a.y - floor(gr_idx_a.y)) : 5.0;\n");
}

TEST_F(LookupWriters, RepeatingCurvesFoldTheTimeIntoTheirSpan)
{
    // The span runs from -1 to 1, so its length is 2. A time of 1.5 is 0.5 past the end and
    // becomes -1.0 + 0.5 = -0.5; a time of -1.5 is 0.5 before the start and becomes 1.0 - 0.5 =
    // 0.5.
    const auto& block = addCurves(emitter, {linearCurve({{-1.0f, 0.0f}, {1.0f, 1.0f}}, true, true)});
    const std::string text = written(block, 0);
    // Folded by the distance beyond the end they leave, as the runtime folds.
    EXPECT_NE(text.find("\tfloat gr_in_0 = (lrp < -1.0 ? (1.0-(_Math_fmod(-1.0-lrp, 2.0))):"
                        "(lrp>1.0?(-1.0+(_Math_fmod(lrp-1.0,2.0))):lrp));\n"),
              std::string::npos)
        << text;
    // The start is negative, and subtracting it without a space or brackets would put two minus
    // signs together, which GLSL reads as the decrement operator.
    EXPECT_EQ(text.find("--"), std::string::npos) << text;
}

// Ours: keys that all share one time span nothing; the track holds its first value.
TEST_F(LookupWriters, ATrackWithoutSegmentsHoldsItsValue)
{
    // The first track is an ordinary one, so the second must still land in the y component
    // although it has no segment to look up. Dividing by its span would be a division by zero.
    const auto& block = addCurves(
        emitter, {linearCurve({{0.0f, 1.0f}, {2.0f, 3.0f}}), linearCurve({{1.0f, 5.0f}, {1.0f, 7.0f}})});
    const std::string text = written(block, 0);
    EXPECT_NE(text.find("\tgr_out_.y = 5.0;\n"), std::string::npos) << text;
    // The suffix "a" belongs to the second track, so its absence shows that no table is written
    // for a track that is constant.
    EXPECT_EQ(text.find("gr_val_a"), std::string::npos) << text;
}

// Joins the points in the given order with straight pieces, so n points give n - 1 pieces.
Path<glm::vec2> polyline(std::initializer_list<glm::vec2> points)
{
    Path<glm::vec2> path;
    for (const glm::vec2& point : points) {
        path.pushBackLinear({false, point});
    }
    return path;
}

BlockFuncPath& pathBlock(Emitter& emitter, const Path<glm::vec2>& path)
{
    auto& block = add<BlockFuncPath>(emitter);
    block.setPath(path);
    return block;
}

TEST_F(LookupWriters, PathPointsAndDirections)
{
    // The corner is stored twice, as the end of one piece and the start of the next, so the
    // direction switches there instead of blending around it. An input of 0.75 gives index 2.0 +
    // 0.25 * 2.0 = 2.5, halfway between entries 2 and 3, which is (10, 5). At 1.0 the index is 3,
    // and the min() keeps the neighbour's index at 3 as well.
    const auto& block = pathBlock(emitter, polyline({{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}}));
    const auto& position = consumer<glm::vec2>(block, BlockFuncPath::PointKey, "p");
    const auto& direction = consumer<glm::vec2>(block, BlockFuncPath::DirectionKey, "d");
    // Two polylines of two points each; the last point of each repeats the direction before it.
    EXPECT_EQ(written(block, BlockFuncPath::SampleOperation, {&position, &direction}),
              std::string(Lerp)
                  + "\tvec2[4] pth_pos_ = vec2[4](vec2(0.0, 0.0),vec2(10.0, 0.0),vec2(10.0, 0.0),vec2(10.0, 10.0));\n"
                    "\tvec2[4] pth_dir_ = vec2[4](vec2(1.0, 0.0),vec2(1.0, 0.0),vec2(0.0, 1.0),vec2(0.0, 1.0));\n"
                    "\tfloat pth_u_ = lrp;\n"
                    "\tfloat pth_in_ = pth_u_ <= 1.0 ? (pth_u_ < 0.0 ? 0.0 : pth_u_) : 1.0;\n"
                    "\tfloat pth_idx_ = pth_in_<0.5?0.0+(pth_in_ - 0.0) * 2.0:2.0+(pth_in_ - 0.5) * 2.0;\n"
                    "\tvec2 pth_out_pos_ = _Math_lerp(pth_pos_[int(pth_idx_)], pth_pos_[min(int(pth_idx_) + 1, 3)], "
                    "fract(pth_idx_));\n"
                    "\tvec2 pth_out_dir_ = _Math_lerp(pth_dir_[int(pth_idx_)], pth_dir_[min(int(pth_idx_) + 1, 3)], "
                    "fract(pth_idx_));\n"
                    "\t_p = pth_out_pos_;\n"
                    "\t_d = pth_out_dir_;\n");
}

// As the runtime: a short step still has its direction; only points that meet have none.
TEST_F(LookupWriters, OnlyPointsThatMeetHaveNoDirection)
{
    // The step is only 0.0001 long, yet its direction must come out at full length, (1, 0), and
    // not be taken for zero.
    const auto& shortStep = pathBlock(emitter, polyline({{0.0f, 0.0f}, {1e-4f, 0.0f}}));
    const std::string text = written(shortStep, BlockFuncPath::SampleOperation);
    EXPECT_NE(text.find("\tvec2[2] pth_dir_ = vec2[2](vec2(1.0, 0.0),vec2(1.0, 0.0));\n"), std::string::npos) << text;
    // Two equal points have no length to divide by, so zero vectors are expected.
    const auto& meeting = pathBlock(emitter, polyline({{1.0f, 2.0f}, {1.0f, 2.0f}}));
    const std::string none = written(meeting, BlockFuncPath::SampleOperation);
    // The search leaves out the array's name, so it does not depend on what the second block's
    // variables are called. The positions here are (1, 2), so only the directions can match.
    EXPECT_NE(none.find("vec2[2](vec2(0.0, 0.0),vec2(0.0, 0.0));\n"), std::string::npos) << none;
}

TEST_F(LookupWriters, PathLengthAloneIsALiteral)
{
    // The distance is that of a 3-4-5 triangle. As the whole text is compared, a position or
    // direction table written for a reader of the length alone would fail the test.
    const auto& block = pathBlock(emitter, polyline({{0.0f, 0.0f}, {3.0f, 4.0f}}));
    const auto& length = consumer<float>(block, BlockFuncPath::LengthKey, "l");
    EXPECT_EQ(written(block, BlockFuncPath::LengthOperation, {&length}), std::string(Lerp) + "\t_l = 5.0;\n");
}

Area filledArea(int32_t x, int32_t y, uint32_t width, uint32_t height, uint8_t value)
{
    // The width is widened before the multiplication, so the product is not cut to 32 bits.
    const std::vector<uint8_t> pixels(size_t(width) * height, value);
    return Area(x, y, width, height, pixels.data());
}

BlockFuncArea& areaBlock(Emitter& emitter, const Area& area, unsigned int factor)
{
    auto& block = add<BlockFuncArea>(emitter);
    block.setArea(area);
    block.setOptPixSize(factor);
    return block;
}

TEST_F(LookupWriters, AreaMeasureAloneIsALiteral)
{
    const Area area = filledArea(-8, 4, 16, 8, 255);
    const auto& block = areaBlock(emitter, area, 4);
    const auto& size = consumer<float>(block, BlockFuncArea::SizeKey, "s");
    Area reduced;
    // The expected number comes from the same reduction with the same factor as the block's, so
    // the test holds the writer to that measure without fixing its value. The reduced area itself
    // is not needed.
    const float measure = area.downsample(reduced, 4);
    EXPECT_EQ(written(block, BlockFuncArea::SizeOperation, {&size}),
              std::string(Lerp) + "\t_s = " + floatLiteral(measure) + ";\n");
}

TEST_F(LookupWriters, AnEvenAreaIsOneRectangle)
{
    const auto& block = areaBlock(emitter, filledArea(-8, 4, 16, 8, 255), 16);
    const auto& point = consumer<glm::vec2>(block, BlockFuncArea::PointKey, "p");
    Area reduced;
    block.area().downsample(reduced, 16);
    // The expected text rests on this 2 by 1 grid, so the test stops here if the reduction gives
    // another one. The 16 by 8 area over 2 by 1 cells gives the cell size of 8, and two pixels of
    // 255 give the total weight of 510. Both cells merge into one rectangle of 16 by 8, so the
    // search is a constant.
    ASSERT_EQ(reduced.width, 2u);
    ASSERT_EQ(reduced.height, 1u);
    ASSERT_EQ(reduced.pixels, std::vector<uint8_t>(2, 255));
    // Cells of 8 by 8 units.
    EXPECT_EQ(written(block, BlockFuncArea::PointOperation, {&point}),
              std::string(Lerp)
                  + "\tvec2[1u] area_sizes = vec2[1u](vec2(16.0, 8.0));\n"
                    "\tint i = int(lrp * float(510));\n"
                    "\tuvec2 area_srch = uvec2(0,0);\n"
                    "\tvec2 area = _Math_randPointInBox(vec2(-8.0 + float(area_srch.x % 2u) * 8.0, "
                    "4.0 + floor(float(area_srch.x) / 2.0) * 8.0), area_sizes[area_srch.y]);\n"
                    "\t_p = area;\n");
}

TEST_F(LookupWriters, AreaPicksByWeight)
{
    // The left half painted fully, the right half half as much.
    std::vector<uint8_t> pixels(4 * 2, 255);
    // Rows are stored one after another, four pixels each, so these are columns 2 and 3 of both
    // rows.
    for (size_t row = 0; row < 2; ++row) {
        pixels[row * 4 + 2] = 128;
        pixels[row * 4 + 3] = 128;
    }
    const Area area(0, 0, 4, 2, pixels.data());
    const auto& block = areaBlock(emitter, area, 1);
    const std::string text = written(block, BlockFuncArea::PointOperation);
    // With unequal weights there is more than one rectangle, so the search has to start with a
    // comparison of the drawn number and cannot be the constant of an even area.
    EXPECT_NE(text.find("\tuvec2 area_srch = i<"), std::string::npos) << text;
    // The reduced grid is 5 by 3 cells, each 4 / 5 = 0.8 wide and 2 / 3 = 0.6666667 high. Cell 7,
    // for example, is column 7 % 5 = 2 and row 1, so its corner lies at (1.6, 0.6666667).
    EXPECT_NE(text.find("\tvec2 area = _Math_randPointInBox(vec2(0.0 + float(area_srch.x % 5u) * 0.8, "
                        "0.0 + floor(float(area_srch.x) / 5.0) * 0.6666667), area_sizes[area_srch.y]);\n"),
              std::string::npos)
        << text;
}

// Ours: a reduction factor of 0 reduces like 1 in both operations.
TEST_F(LookupWriters, AreaFactorZeroReducesLikeOne)
{
    // The 18 pixels run from 0 to 221 in steps of 13, so none overflows a byte and no two are
    // alike; a reduction that differed between the factors would be likely to show in the text.
    std::vector<uint8_t> pixels(6 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 13);
    }
    const Area area(1, 2, 6, 3, pixels.data());
    // Per factor: the point, then the measure as its reader takes it.
    std::vector<std::string> texts[2];
    // The factor is also the index into the texts, so only 0 and 1 fit here. Each pass builds a
    // new effect, so that nothing from the first pass can change the text of the second.
    for (const unsigned int factor : {0u, 1u}) {
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        const auto& block = areaBlock(e, area, factor);
        const auto& size = reader<float>(e, block, BlockFuncArea::SizeKey, "s");
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        EmitterExportWriter& writer = compiled.writer();
        texts[factor].push_back(section(
            writer, Section::Init, [&](std::ostream&) { block.writeExport(writer, BlockFuncArea::PointOperation); }));
        // Written as a section of its own, apart from the point, so that the measure can be
        // checked from its first character.
        texts[factor].push_back(section(writer, Section::Init, [&](std::ostream&) {
            block.writeExport(writer, BlockFuncArea::SizeOperation);
            size.writeExport(writer, 0);
        }));
    }
    EXPECT_EQ(texts[0], texts[1]);
    // Two empty texts would be equal too, so this and the next check make sure that both
    // operations wrote something.
    EXPECT_NE(texts[0][0].find("_Math_randPointInBox"), std::string::npos) << texts[0][0];
    // Searching backwards from position 0 can match only at the very start, so nothing may come
    // before the reader's line.
    EXPECT_EQ(texts[0][1].rfind("\t_s = ", 0), 0u) << texts[0][1];
}

} // namespace
