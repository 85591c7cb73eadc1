// The GLSL of the terminator blocks, written into update(): the particle ends (or, when the
// emitter attaches emitters, waits for their particles to end) when "lesser" exceeds "greater",
// or when its step crosses the path in the xy plane.
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/glsl_helpers.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/export/psbin/path_sampling.h"

#include "utils/geometry/bounding_circles.h"
#include "utils/geometry/sampled_path.h"

namespace Plm::GPU33 {

template <>
void EmitterExportWriter::writeBlock(const BlockTermPath& block, unsigned int)
{
    if (section_ == Section::Layout) {
        builder_->markUsesIntersectTree();
        const std::string function = globalNames_.uniqueName("termPath");
        setBlockData(block.id(), function);
        // The place last tested (xy) and whether there is one (z), as the runtime keeps them: an
        // attribute of the particle's own, before the attached emitters' state.
        zeroedAtBirth_.push_back(addAttribute(block.id(), "TermPath", 3, false, false));
        moveAttribute(attributes_.size() - 1, static_cast<size_t>(describedAttributeCount_ - 1));
        const std::unique_ptr<utils::BoundingCircleLevels> tree =
            utils::buildBoundingCircles(samplePath(block.path(), block.subdiv()));
        updateGlobalsText_ << "bool " << function << "(vec2 a, vec2 b, float abLength)" << "\n" << "{\n";
        std::string indentation;
        writeIntersectTree(indentation, *tree, updateGlobalsText_, 0, 0);
        updateGlobalsText_ << "\t return false;\n}\n";
        return;
    }
    if (section_ != Section::Update) {
        return;
    }
    const auto function = getBlockData<std::string>(block.id());
    const ParticleAttribute* state = attributeOfBlock(block.id());
    if (!state) {
        return;
    }
    const std::string& position = attributes_.front()->name;
    const std::string last = "_" + state->name;
    // As the runtime: the first update only records the particle's place; later ones test the move
    // from the place last tested, once it is 1e-3 long (shorter moves add up), in the xy plane.
    const std::string move = localNames_.uniqueName("termPathMove");
    const std::string squared = localNames_.uniqueName("termPathSquared");
    out() << indent_ << "vsout" << state->name << " = " << last << ";\n";
    out() << indent_ << "vec2 " << move << " = vsout" << position << ".xy - " << last << ".xy;\n";
    out() << indent_ << "float " << squared << " = " << move << ".x * " << move << ".x + " << move << ".y * " << move
          << ".y;\n";
    out() << indent_ << "if (" << last << ".z == 0.0)\n"
          << indent_ << "\tvsout" << state->name << " = vec3(vsout" << position << ".xy, 1.0);\n"
          << indent_ << "else if (isnan(" << squared << ") || " << squared << " >= 1e-6)\n"
          << indent_ << "{\n"
          << indent_ << "\tvsout" << state->name << " = vec3(vsout" << position << ".xy, 1.0);\n"
          << indent_ << "\tif (" << function << "(vsout" << position << ".xy, " << last << ".xy, sqrt(" << squared
          << ")))\n"
          << indent_ << "\t\tsetParticleState(" << terminatedState() << ");\n"
          << indent_ << "}\n";
}

template <>
void EmitterExportWriter::writeBlock(const BlockTermLess& block, unsigned int)
{
    if (section_ != Section::Update) {
        return;
    }
    // Strictly greater ends it: at equal values the particle lives on, as in the runtime.
    out() << indent_ << "if (" << PropOrInput<float>{*this, block.lesserProp(), block, BlockTermLess::LesserKey}
          << " > " << PropOrInput<float>{*this, block.greaterProp(), block, BlockTermLess::GreaterKey} << ")\n"
          << indent_ << "\tsetParticleState(" << terminatedState() << ");\n";
}

} // namespace Plm::GPU33
