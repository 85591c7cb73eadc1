/*
 * Chooses between two particle renderers by the kind given at construction and forwards the work
 * to the chosen one. The constructor either leaves a renderer in place or throws, so the
 * forwarding methods use the pointer without a check. The choice is made once: another kind needs
 * a new object.
 */
#include "preview/particles/particles.h"

#include "preview/particles/gpu33_particle_renderer.h"
#include "preview/particles/psbin_particle_renderer.h"
#include "preview/render/renderer_context.h"

#include <stdexcept>
#include <string>

namespace Ple::Preview {

Particles::Particles(RendererContext* context, int kind, std::shared_ptr<Ps::MemManagedSystemShell> systemShell,
                     std::shared_ptr<GPU33::EffectSource> effectSource,
                     const std::vector<std::shared_ptr<Texture>>& textures, const glm::vec3& position,
                     const glm::quat& rotation)
    : kind_(kind)
{
    if (kind == Gpu33Kind) {
        if (!effectSource) {
            throw std::runtime_error("GPU33 effect source not available");
        }
        // Filled by the context when it cannot deliver; with a null renderer context it stays
        // empty and the message ends after the colon.
        std::string error;
        std::shared_ptr<GPU33::Context> gpu33 = context ? context->gpu33Context(error) : nullptr;
        if (!gpu33) {
            throw std::runtime_error("GPU33 context init failed: " + error);
        }
        renderer_ = std::make_unique<GPU33ParticleRenderer>(std::move(gpu33), std::move(effectSource),
                                                            std::move(systemShell), textures, position, rotation);
        // The shell has been moved from by now, so this path must not run on into the CPU renderer
        // below.
        return;
    }
    renderer_ = std::make_unique<PSBinParticleRenderer>(std::move(systemShell), textures, position, rotation);
}

Particles::~Particles() = default;

glm::vec3 Particles::position() const
{
    return renderer_->position();
}

void Particles::setPosition(const glm::vec3& position)
{
    renderer_->setPosition(position);
}

void Particles::render(const RenderParams& params)
{
    renderer_->render(params);
}

void Particles::renderDebug(const RenderParams& params)
{
    renderer_->renderDebug(params);
}

void Particles::update(float dt)
{
    renderer_->update(dt);
}

void Particles::restart()
{
    renderer_->restart();
}

void Particles::setRotation(const glm::quat& rotation)
{
    renderer_->setRotation(rotation);
}

void Particles::setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config)
{
    // Moving from a boost::optional empties its value but leaves it set, so the reset is what
    // keeps the promise that the argument comes back unset, whatever the renderer does with its
    // own.
    boost::optional<std::vector<EmitterRenderConfig>> taken = std::move(config);
    config.reset();
    renderer_->setEmittersRenderConfig(std::move(taken));
}

std::shared_ptr<Ps::MemManagedSystemShell> Particles::systemShell() const
{
    return renderer_->systemShell();
}

std::shared_ptr<GPU33::EffectSource> Particles::effectSource() const
{
    return renderer_->effectSource();
}

} // namespace Ple::Preview
