/*
 * Builds the starting content of a new effect: an emitter with its guide, wrapped in a resource
 * and added to a system. The renderer type only affects the generation kind chosen for the
 * emitter.
 */
#include "particle_layout_model/effect/effect_template.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"

namespace Plm {

namespace {

constexpr int32_t GenerationApproxRate = 10;
constexpr int32_t GenerationEvenPeriodic = 12;

} // namespace

std::unique_ptr<Emitter> createEmitter(const std::string& name, int rendererType)
{
    auto emitter = std::make_unique<Emitter>(name);
    emitter->setGuide(std::make_shared<EmitterGuide>(*emitter));
    // The guide must be set before its generation can be reached; without a generation the kind is
    // left alone.
    if (Eg::Generation* generation = emitter->guide()->generation()) {
        // Type 1 gives 10; type 0, or an unknown one such as 7, gives 12.
        generation->setType(rendererType == RendererType::Gpu33 ? GenerationApproxRate : GenerationEvenPeriodic);
    }
    return emitter;
}

std::unique_ptr<System> createDefaultSystem(int rendererType)
{
    std::unique_ptr<System> system = System::create(std::string());
    system->addEmitterResource(
        std::make_unique<SystemResourceEmitter>(createEmitter("DefaultEmitter", rendererType)));
    return system;
}

} // namespace Plm
