// Feeds arbitrary bytes to the GPU33 exporter's text work: as a formula to the expression converter
// (with a fixed set of typed inputs), and as GLSL to the comment and blank-line passes. A formula
// either fails or gives text of a known type; the passes never grow a text beyond their rules.
#include "exporters/gpu33/expression_converter.h"
#include "exporters/gpu33/glsl_cleanup.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Type = Ps::ExpressionValueType;

const std::vector<Plm::ExprInput> Inputs = {
    {"a", Type::Float, "inA"}, {"b", Type::Float, "inB"}, {"v", Type::Vec3, "inV"},
    {"p", Type::Vec2, "inP"},  {"q", Type::Quat, "inQ"},  {"dt", Type::Float, "inDt"},
};

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto converted = Plm::GPU33::ExpressionConverter::convert(text, Inputs)) {
        check(!converted->second.empty());
        check(static_cast<int32_t>(converted->first) >= 0 && static_cast<int32_t>(converted->first) <= 3);
        check(converted->second.find("--") == std::string::npos);
    }
    check(Plm::GPU33::stripGlslComments(text).size() <= text.size());
    check(Plm::GPU33::collapseBlankLines(text).size() <= text.size());
    return 0;
}
