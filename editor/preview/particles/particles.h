#pragma once

#include "preview/particles/particle_renderer.h"
#include "preview/render/renderable.h"

#include <memory>
#include <vector>

namespace Ple::Preview {

class RendererContext;
class Texture;

// The renderable of one effect: it builds the particle renderer of the project's renderer kind
// and forwards to it.
class Particles : public Renderable {
public:
    // The renderer kind of the GPU33 renderer; any other kind runs on the CPU runtime.
    static constexpr int Gpu33Kind = 1;

    // Kind 1 needs the effect source (std::runtime_error "GPU33 effect source not available") and
    // a started GPU33 context of the renderer context ("GPU33 context init failed: " and its
    // text); any other kind runs the system shell on the CPU. The textures are the effect's in
    // its texture order. Needs the view's GL context current.
    Particles(RendererContext* context, int kind, std::shared_ptr<Ps::MemManagedSystemShell> systemShell,
              std::shared_ptr<GPU33::EffectSource> effectSource, const std::vector<std::shared_ptr<Texture>>& textures,
              const glm::vec3& position, const glm::quat& rotation);
    ~Particles() override;

    glm::vec3 position() const override;
    void setPosition(const glm::vec3& position) override;
    void render(const RenderParams& params) override;
    void renderDebug(const RenderParams& params) override;

    void update(float dt);
    void restart();
    void setRotation(const glm::quat& rotation);
    // Hands the configuration to the renderer; the argument is left unset.
    void setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config);
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell() const;
    std::shared_ptr<GPU33::EffectSource> effectSource() const;

    int kind() const { return kind_; }
    IParticleRenderer* renderer() const { return renderer_.get(); }

private:
    std::unique_ptr<IParticleRenderer> renderer_;
    int kind_;
};

} // namespace Ple::Preview
