#pragma once

// One model effect on both simulations: written as the CPU runtime's binary description and as the
// GPU33 effect source, stepped with the same frames under the same camera, and its particles read
// back from each: how many are alive, and the values of their parameters, particle by particle.
#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class Block;
class EmitterExportCompilerBase;
class Emitter;
class System;
class SystemExportCompiler;
} // namespace Plm

namespace Ps {
class MemManagedRegistryShell;
class MemManagedSystemShell;
class MemManagedSystemInstShell;
class SystemInst;
} // namespace Ps

namespace GPU33 {
class EffectInst;
}

namespace DiffTest {

// What a target's compile of an emitter found: its messages, the kinds of its invalid blocks, its
// unconnected inputs and circular links.
std::string problems(const Plm::EmitterExportCompilerBase& compiler);

// The words of one parameter of every live particle of an emitter, per component, particle by
// particle; the order of the particles is each simulation's own.
struct ParticleValues {
    uint32_t components = 0;
    // particles × components floats.
    std::vector<float> values;
};

// The camera both simulations step under: the CPU runtime's updates read the camera of its last
// geometry build, GPU33's the camera last set.
struct Camera {
    // Looking neither along an axis nor along the runtime's default (+z).
    glm::vec3 viewDirection{0.6f, 0.0f, 0.8f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 right{-0.8f, 0.0f, 0.6f};
};

class Simulations {
public:
    // Both simulations of the effect at the origin, unturned; ready() is false, with a failure
    // added, when either refuses it or refuses one of its emitters.
    explicit Simulations(Plm::System& effect, const Camera& camera = {});
    ~Simulations();

    Simulations(const Simulations&) = delete;
    Simulations& operator=(const Simulations&) = delete;

    bool ready() const { return cpu_ && gpu_; }
    // The text the GPU33 target wrote.
    const std::string& gpuText() const { return text_; }
    Ps::SystemInst& cpu() const;
    GPU33::EffectInst& gpu() const { return *gpu_; }

    // Both step by the frame time to the effect's new place and rotation.
    void step(float frameTime, const glm::vec3& position,
              const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    // The live particles of a stand-alone emitter on each simulation.
    uint32_t cpuCount(const Plm::Emitter& emitter) const;
    uint32_t gpuCount(const Plm::Emitter& emitter) const;
    // The value of a parameter block of a stand-alone emitter in each of its live particles: on
    // the CPU by the block's operation, newest first; on the GPU by the parameter's name, in slot
    // order.
    ParticleValues cpuValues(const Plm::Emitter& emitter, const Plm::Block& param, uint32_t components) const;
    ParticleValues gpuValues(const std::string& name, uint32_t components) const;

private:
    // The GPU33 emitter whose particles carry the named attribute, or the emitter count.
    uint32_t gpuEmitterOf(const std::string& name) const;
    uint32_t cpuRootOf(const Plm::Emitter& emitter) const;
    // The words of the GPU33 effect's latest data image, read once a step.
    const std::vector<uint32_t>& gpuWords() const;

    Camera camera_;
    std::string text_;
    std::shared_ptr<Plm::SystemExportCompiler> gpuCompiler_;
    std::unique_ptr<Ps::MemManagedRegistryShell> registry_;
    std::unique_ptr<Ps::MemManagedSystemShell> system_;
    std::unique_ptr<Ps::MemManagedSystemInstShell> cpu_;
    std::unique_ptr<GPU33::EffectInst> gpu_;
    // Per stand-alone emitter of the effect: its operations' parameter blocks, by operation index.
    std::vector<std::vector<const void*>> operationBlocks_;
    std::vector<const Plm::Emitter*> roots_;
    mutable std::vector<uint32_t> words_;
};

} // namespace DiffTest
