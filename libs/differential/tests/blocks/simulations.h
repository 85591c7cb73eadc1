#pragma once

// One model effect on both simulations: written as the CPU runtime's binary description and as the
// GPU33 effect source, stepped with the same frames, and the values of its particles' parameters
// read back from each, particle by particle.
#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class BlockParamUser;
class EmitterExportCompilerBase;
class Emitter;
class System;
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

class Simulations {
public:
    // Both simulations of the effect; ready() is false, with a failure added, when either refuses it.
    explicit Simulations(Plm::System& effect);
    ~Simulations();

    bool ready() const { return cpu_ && gpu_; }
    // The text the GPU33 target wrote.
    const std::string& gpuText() const { return text_; }

    // Both step by the frame time to the effect's new place and rotation.
    void step(float frameTime, const glm::vec3& position,
              const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    // The live particles of the emitter on each simulation.
    uint32_t cpuCount(const Plm::Emitter& emitter) const;
    uint32_t gpuCount(const Plm::Emitter& emitter) const;
    // The parameter's value of each live particle of its emitter (found by the parameter's name on
    // the GPU, by its operation on the CPU).
    ParticleValues cpuValues(const Plm::Emitter& emitter, const Plm::BlockParamUser& param, uint32_t components) const;
    ParticleValues gpuValues(const std::string& name, uint32_t components) const;

private:
    // The GPU33 emitter whose particles carry the named attribute, or the emitter count.
    uint32_t gpuEmitterOf(const std::string& name) const;
    uint32_t cpuRootOf(const Plm::Emitter& emitter) const;
    // The words of the GPU33 effect's latest data image, read once a step.
    const std::vector<uint32_t>& gpuWords() const;

    Plm::System* effect_;
    std::string text_;
    std::unique_ptr<Ps::MemManagedRegistryShell> registry_;
    std::unique_ptr<Ps::MemManagedSystemShell> system_;
    std::unique_ptr<Ps::MemManagedSystemInstShell> cpu_;
    std::unique_ptr<GPU33::EffectInst> gpu_;
    // Per standalone emitter of the effect: its operations' parameter blocks, by operation index.
    std::vector<std::vector<const void*>> operationBlocks_;
    std::vector<const Plm::Emitter*> roots_;
    mutable std::vector<uint32_t> words_;
};

} // namespace DiffTest
