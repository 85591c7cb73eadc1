// The GLSL of the function blocks that bake their data into constant arrays: the painted area
// (cell sizes and a decision tree from a random number to a cell), the curves (samples per track)
// and the path (points and directions). A lookup finds the fractional array position of its input
// with segmentPositionExpr and blends the two samples around it; no lookup reads past its array.
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/glsl_helpers.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/export/psbin/path_sampling.h"

#include "utils/area/area.h"
#include "utils/curves/plot.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace Plm::GPU33 {

namespace {

// Samples per curved curve segment.
constexpr uint32_t CurveSamples = 15;

// The directions of a polyline's points as the runtime builds them when it loads the path: each
// step's unit vector, a step without length (or of no finite length) taking the direction
// before it (the first defined one at the start), the last point the direction before it; all
// zero when no step has a direction.
std::vector<glm::vec2> pathDirections(const std::vector<glm::vec2>& points)
{
    const size_t n = points.size();
    std::vector<glm::vec2> directions(n, glm::vec2(0.0f));
    if (n < 2) {
        return directions;
    }
    bool anyDefined = false;
    for (size_t j = 0; j + 1 < n; ++j) {
        const glm::vec2 step = points[j + 1] - points[j];
        const float length = glm::length(step);
        if (length > 0.0f && std::isfinite(length)) {
            directions[j] = step / length;
            anyDefined = true;
        }
    }
    if (!anyDefined) {
        return directions;
    }
    const auto isZero = [](const glm::vec2& v) { return v == glm::vec2(0.0f); };
    size_t firstDefined = 0;
    while (isZero(directions[firstDefined])) {
        ++firstDefined;
    }
    for (size_t j = 0; j < firstDefined; ++j) {
        directions[j] = directions[firstDefined];
    }
    for (size_t j = firstDefined + 1; j + 1 < n; ++j) {
        if (isZero(directions[j])) {
            directions[j] = directions[j - 1];
        }
    }
    directions[n - 1] = directions[n - 2];
    return directions;
}

// The place of `variable` in a curve's baked array, found as the runtime finds it: the first piece
// (of first to last) whose end is not below it, and within it (variable - start) / (end - start) *
// (samples - 1), as vec2(base index, position in the piece). A piece without length gives its last
// sample, as the runtime's division by its length does.
std::string curvePlaceExpr(const std::vector<SamplePiece>& pieces, const std::vector<uint32_t>& bases,
                           const std::string& variable, size_t first, size_t last)
{
    std::ostringstream out;
    if (first != last) {
        const size_t mid = (first + last) / 2;
        const float end = pieces[mid].start + pieces[mid].length;
        out << variable << "<=" << floatLiteral(end) << "?" << curvePlaceExpr(pieces, bases, variable, first, mid)
            << ":" << curvePlaceExpr(pieces, bases, variable, mid + 1, last);
        return out.str();
    }
    const SamplePiece& piece = pieces[first];
    const std::string base = floatLiteral(static_cast<float>(bases[first]));
    const float samples = static_cast<float>(piece.sampleCount > 0 ? piece.sampleCount - 1 : 0);
    const float length = (piece.start + piece.length) - piece.start;
    if (!(length > 0.0f) || !std::isfinite(length)) {
        out << "vec2(" << base << ", " << floatLiteral(samples) << ")";
        return out.str();
    }
    out << "vec2(" << base << ", (" << variable << " - " << SignedFloat{piece.start} << ") / " << floatLiteral(length)
        << " * " << floatLiteral(samples) << ")";
    return out.str();
}

// The mask reduced for export; a factor of 0 reduces like 1.
float reducedArea(const BlockFuncArea& block, Area& reduced)
{
    return block.area().downsample(reduced, std::max(block.optPixSize(), 1u));
}

} // namespace

template <>
void EmitterExportWriter::writeBlock(const BlockFuncArea& block, unsigned int subStep)
{
    using B = BlockFuncArea;
    if (section_ == Section::Layout) {
        return;
    }
    Area reduced;
    const float measure = reducedArea(block, reduced);
    if (subStep == B::SizeOperation) {
        setOutputName(block, B::SizeKey, floatLiteral(measure));
        return;
    }
    const Area& area = block.area();
    AreaGrid grid{reduced.width, reduced.height, reduced.pixels};
    if (grid.width == 0 || grid.height == 0) {
        // No mask to pick from (the compile refuses such an area): the point reads as an error.
        return;
    }
    const float cellWidth = static_cast<float>(area.width) / static_cast<float>(grid.width);
    const float cellHeight = static_cast<float>(area.height) / static_cast<float>(grid.height);
    const std::string a = localNames_.uniqueName("area");
    const std::string s = localNames_.uniqueName(a + "_sizes");
    const std::string i = localNames_.uniqueName("i");
    AreaSizes sizes;
    const std::string pick = areaPickExpr(grid, sizes, i, 0, 0, grid.width - 1, grid.height - 1, 0);

    const std::string count = uintLiteral(static_cast<uint32_t>(sizes.size()));
    out() << indent_ << "vec2[" << count << "] " << s << " = vec2[" << count << "](";
    for (size_t k = 0; k < sizes.size(); ++k) {
        out() << (k > 0 ? ", " : "")
              << vec2Literal(glm::vec2(static_cast<float>(sizes[k].first) * cellWidth,
                                       static_cast<float>(sizes[k].second) * cellHeight));
    }
    out() << ");\n";
    // The random input in [0, 1) becomes a position in the total weight. Integers meet floats
    // only through float(), which both GLSL versions accept.
    const uint32_t total = sumAreaRect(grid, 0, 0, grid.width - 1, grid.height - 1);
    out() << indent_ << "int " << i << " = int(" << inputExpr(block, B::InputKey) << " * float(" << total << "));\n";
    const std::string h = localNames_.uniqueName(a + "_srch");
    out() << indent_ << "uvec2 " << h << " = " << pick << ";\n";
    // A uniformly random point of the chosen rectangle of cells.
    out() << indent_ << "vec2 " << a << " = _Math_randPointInBox(vec2(" << floatLiteral(static_cast<float>(area.x))
          << " + float(" << h << ".x % " << uintLiteral(grid.width) << ") * " << floatLiteral(cellWidth) << ", "
          << floatLiteral(static_cast<float>(area.y)) << " + floor(float(" << h << ".x) / "
          << floatLiteral(static_cast<float>(grid.width)) << ") * " << floatLiteral(cellHeight) << "), " << s << "["
          << h << ".y]);\n";
    setOutputName(block, B::PointKey, a);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncCurves& block, unsigned int)
{
    using B = BlockFuncCurves;
    if (section_ == Section::Layout) {
        return;
    }
    // One component per track; a count outside 1 to 3 is a vec3 whose missing tracks read 0.
    const unsigned int tracks = block.numTracks();
    const unsigned int components = tracks == 1 || tracks == 2 ? tracks : 3;
    const std::string g = localNames_.uniqueName("gr_");
    const std::string o = localNames_.uniqueName(g + "out_");
    out() << indent_ << (components == 1 ? "float" : components == 2 ? "vec2" : "vec3") << " " << o << ";\n";
    const std::string x = inputExpr(block, B::InputKey);
    static const char* const Suffixes[] = {".x", ".y", ".z"};
    for (unsigned int k = 0; k < components; ++k) {
        const Plot track = k < tracks ? block.track(k) : Plot();
        const std::string target = components == 1 ? o : o + Suffixes[k];
        const std::vector<PlotSegmentSamples> segments = sampledPlot(track, CurveSamples);
        if (segments.empty()) {
            // Keys that all share one time span nothing: the track holds its first value.
            out() << indent_ << target << " = " << floatLiteral(track.key(0).outValue()) << ";\n";
            continue;
        }
        // Every segment's values with its last value repeated, so that the blend at the end of
        // a segment reads its own value.
        const std::string v = localNames_.uniqueName(g + "val_");
        std::vector<SamplePiece> pieces;
        std::vector<uint32_t> bases;
        std::string values;
        uint32_t total = 0;
        for (const PlotSegmentSamples& segment : segments) {
            pieces.push_back({segment.startTime, segment.duration, segment.values.size()});
            bases.push_back(total);
            for (const float value : segment.values) {
                values += floatLiteral(value) + ",";
            }
            values += floatLiteral(segment.values.back());
            values += ",";
            total += static_cast<uint32_t>(segment.values.size()) + 1;
        }
        values.pop_back();
        out() << indent_ << "float[" << total << "] " << v << " = float[" << total << "](" << values << ");\n";

        // The time folded into the curve's span when it repeats there (by the distance beyond the
        // end it leaves, as the runtime folds), else clamped to it.
        const float start = segments.front().startTime;
        const float end = segments.back().startTime + segments.back().duration;
        const float length = end - start;
        const std::string ti = localNames_.uniqueName(g + "in_" + std::to_string(k));
        std::string before = floatLiteral(start);
        if (track.loopedBack()) {
            before = "(" + floatLiteral(end) + "-(_Math_fmod(" + floatLiteral(start) + "-" + x + ", "
                     + floatLiteral(length) + ")))";
        }
        std::string after = floatLiteral(end);
        if (track.loopedFront()) {
            std::ostringstream folded;
            folded << "(" << floatLiteral(start) << "+(_Math_fmod(" << x << "-" << SignedFloat{end} << ","
                   << floatLiteral(length) << ")))";
            after = folded.str();
        }
        out() << indent_ << "float " << ti << " = (" << x << " < " << floatLiteral(start) << " ? " << before << ":("
              << x << ">" << floatLiteral(end) << "?" << after << ":" << x << "));\n";
        // A time that is not a number (one coming in, or an infinity folded) reads the curve's last
        // value, as in the runtime; the index is only taken within the span.
        const std::string inside = localNames_.uniqueName(g + "inside_");
        out() << indent_ << "bool " << inside << " = " << ti << " >= " << floatLiteral(start) << " && " << ti
              << " <= " << floatLiteral(end) << ";\n";
        out() << indent_ << ti << " = " << inside << " ? " << ti << " : " << floatLiteral(start) << ";\n";
        // The sample and the fraction from the position within the piece, as the runtime takes
        // them; the base index is added after, so that it costs the fraction no precision.
        const std::string j = localNames_.uniqueName(g + "idx_");
        const std::string i = localNames_.uniqueName(g + "at_");
        out() << indent_ << "vec2 " << j << " = " << curvePlaceExpr(pieces, bases, ti, 0, pieces.size() - 1) << ";\n";
        out() << indent_ << "int " << i << " = int(" << j << ".x) + int(" << j << ".y);\n";
        out() << indent_ << target << " = " << inside << " ? _Math_lerp(" << v << "[" << i << "], " << v << "[" << i
              << " + 1], " << j << ".y - floor(" << j << ".y)) : " << floatLiteral(segments.back().values.back())
              << ";\n";
    }
    setOutputName(block, B::OutputKey, o);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncPath& block, unsigned int subStep)
{
    using B = BlockFuncPath;
    if (section_ == Section::Layout) {
        return;
    }
    const SampledPath sampled = samplePath(block.path(), block.subdiv());
    if (subStep != B::SampleOperation) {
        setOutputName(block, B::LengthKey, floatLiteral(sampled.totalLength));
        return;
    }
    const std::string b = localNames_.uniqueName("pth_");
    const std::string p = localNames_.uniqueName(b + "out_pos_");
    const std::string d = localNames_.uniqueName(b + "out_dir_");
    const std::string pa = localNames_.uniqueName(b + "pos_");
    const std::string da = localNames_.uniqueName(b + "dir_");

    std::vector<SamplePiece> pieces;
    std::vector<uint32_t> bases;
    std::string points;
    std::string directions;
    uint32_t total = 0;
    for (const SampledPathSegment& polyline : sampled.segments) {
        pieces.push_back({polyline.startLength, polyline.endLength - polyline.startLength, polyline.points.size()});
        bases.push_back(total);
        const std::vector<glm::vec2> pointDirections = pathDirections(polyline.points);
        for (size_t k = 0; k < polyline.points.size(); ++k) {
            points += vec2Literal(polyline.points[k]) + ",";
            directions += vec2Literal(pointDirections[k]) + ",";
        }
        total += static_cast<uint32_t>(polyline.points.size());
    }
    if (total == 0) {
        // Nothing to sample (the sampling always gives points): the outputs read as errors.
        return;
    }
    points.pop_back();
    directions.pop_back();
    out() << indent_ << "vec2[" << total << "] " << pa << " = vec2[" << total << "](" << points << ");\n";
    out() << indent_ << "vec2[" << total << "] " << da << " = vec2[" << total << "](" << directions << ");\n";
    const std::string t = localNames_.uniqueName(b + "in_");
    // Clamped to [0, 1]; a parameter that is not a number reads the end, as in the runtime.
    const std::string in = localNames_.uniqueName(b + "u_");
    out() << indent_ << "float " << in << " = " << inputExpr(block, B::PositionKey) << ";\n";
    out() << indent_ << "float " << t << " = " << in << " <= 1.0 ? (" << in << " < 0.0 ? 0.0 : " << in
          << ") : 1.0;\n";
    const std::string j = localNames_.uniqueName(b + "idx_");
    out() << indent_ << "float " << j << " = " << segmentPositionExpr(pieces, bases, t, 0, pieces.size() - 1) << ";\n";
    // The end of the path has no point after it: the blend there reads the last point twice.
    const std::string next = "min(int(" + j + ") + 1, " + std::to_string(total - 1) + ")";
    out() << indent_ << "vec2 " << p << " = _Math_lerp(" << pa << "[int(" << j << ")], " << pa << "[" << next
          << "], fract(" << j << "));\n";
    out() << indent_ << "vec2 " << d << " = _Math_lerp(" << da << "[int(" << j << ")], " << da << "[" << next
          << "], fract(" << j << "));\n";
    setOutputName(block, B::PointKey, p);
    setOutputName(block, B::DirectionKey, d);
}

} // namespace Plm::GPU33
