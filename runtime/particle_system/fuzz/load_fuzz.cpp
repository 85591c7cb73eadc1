// Feeds arbitrary bytes to the effect loader; an effect that loads is instantiated, stepped with
// fixed, variable, empty and long steps, and drawn with every debug overlay. Every input must end
// normally or with a serializer exception (the loader's limit exceptions included), without
// reading outside the blocks. The loader's own limits, lowered, keep each input quick.
#include "particle_system/load_limits.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/render_types.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include "serializer/exceptions.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

Ps::LoadLimits fuzzLimits()
{
    Ps::LoadLimits limits;
    limits.maxInstanceBytes = 16u << 20;
    limits.maxPresimSteps = 2000;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Ps::MemManagedRegistryShell registry;
    const auto length = static_cast<uint32_t>(size);
    try {
        Ps::MemManagedSystemShell shell(data, length, registry.registry(), fuzzLimits());
        const Ps::System& system = *shell.system();
        const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
        Ps::MemManagedSystemInstShell instance(shell.system(), glm::vec3(0.0f), identity);
        Ps::SystemInst& inst = *instance.instance();

        Ps::EmitterRenderSettings shown;
        shown.points = {true, 0xFFFFFFFFu};
        shown.wireframe = {true, 0xFF0000FFu};
        const std::vector<Ps::EmitterRenderSettings> settings(system.emitterCount(), shown);
        const glm::quat turned = glm::angleAxis(0.5f, glm::vec3(0.0f, 0.0f, 1.0f));
        const float steps[] = {1.0f / 60.0f, 0.0f, 0.25f, 1.0f / 60.0f, 1.0f / 30.0f};
        float x = 0.0f;
        for (float dt : steps) {
            x += 0.5f;
            inst.update(glm::vec3(x, 0.0f, 0.0f), turned, dt);
            inst.buildGeometry({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, &settings);
        }
        inst.updateVariable(glm::vec3(x, 1.0f, 0.0f), identity, 0.0f);
        inst.buildGeometry({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    } catch (const Sl::Exception&) {
    }
    return 0;
}
