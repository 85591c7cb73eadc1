#include "exporters/gpu33/writer/effect_source_builder.h"

#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include <stdexcept>

namespace Plm::GPU33 {

EffectSourceBuilder::EffectSourceBuilder(const Plm::SystemExportCompiler& compiler, bool noMinify, bool skipTextCleanup)
    : compiler_(&compiler)
    , noMinify_(noMinify ? 1 : 0)
    , skipTextCleanup_(skipTextCleanup ? 1 : 0)
    , minifier_(std::make_unique<GlslMinifier>())
{
    // The marker of the render fragment stage keeps its name through minification.
    minifier_->addReservedWord("makeFragColor");
    for (uint32_t i = 0; i < compiler.numEmitters(); ++i) {
        const auto* emitterCompiler = dynamic_cast<const EmitterExportCompiler*>(compiler.emitterCompiler(i));
        if (!emitterCompiler) {
            throw std::invalid_argument("The effect was not compiled for the GPU33 target.");
        }
        writers_.push_back(std::make_unique<EmitterExportWriter>(*this, *emitterCompiler, i));
    }
}

EffectSourceBuilder::~EffectSourceBuilder() = default;

uint32_t EffectSourceBuilder::renderSortingMode() const
{
    const System& effect = compiler_->system();
    switch (effect.sorting()) {
    case SystemSorting::DepthCorrect:
        return effect.blending() == SystemBlending::PerEmitter ? DepthPerEmitterBlending : Depth;
    case SystemSorting::PerEmitter: {
        uint32_t ageMode = Unsorted;
        bool depth = false;
        for (const Plm::SystemExportCompiler::EmitterEntry& entry : compiler_->emitterEntries()) {
            switch (entry.emitter->effectiveSorting()) {
            case ParticlesSorting::OlderFirst:
                ageMode = OlderFirst;
                break;
            case ParticlesSorting::YoungerFirst:
                ageMode = YoungerFirst;
                break;
            case ParticlesSorting::DepthCorrect:
                depth = true;
                break;
            case ParticlesSorting::None:
                break;
            }
        }
        if (ageMode != Unsorted) {
            return ageMode;
        }
        return depth ? DepthPerEmitterBlending : Unsorted;
    }
    case SystemSorting::None:
        break;
    }
    return Unsorted;
}

} // namespace Plm::GPU33
