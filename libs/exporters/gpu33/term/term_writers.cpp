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

void EmitterExportWriter::writeBlock(const BlockTermPath& block, unsigned int)
{
    if (section_ == Section::Layout) {
        builder_->markUsesIntersectTree();
        const std::string function = globalNames_.uniqueName("termPath");
        setBlockData(block.id(), function);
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
    const std::string& position = attributes_.front()->name;
    // The step's length in the xy plane, where the path lies (as the runtime measures it).
    const std::string distance = localNames_.uniqueName("termPathStep");
    out() << indent_ << "float " << distance << " = _Math_length(vsout" << position << ".xy - _" << position
          << ".xy);\n";
    out() << indent_ << "if (" << function << "(vsout" << position << ".xy, _" << position << ".xy, " << distance
          << "))\n"
          << indent_ << "\t"
          << (attachedEmitters_.empty() ? "setParticleState(PARTICLE_STATE_DEAD);\n"
                                        : "\tsetParticleState(PARTICLE_STATE_WAITING_FOR_DEATH);\n");
}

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
