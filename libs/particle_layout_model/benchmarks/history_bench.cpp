// The undo history on every edit: one property of one emitter changes and the effect resource
// commits a generation. Reported as commits per second and the bytes each commit adds to the
// history (history_bytes), for the effect a new project starts with, grown to four emitters.

#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "serializer/revision_store.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_CommitOneValueEdit(benchmark::State& state)
{
    const int emitters = static_cast<int>(state.range(0));
    std::unique_ptr<Plm::System> effect = Plm::createDefaultSystem(Plm::RendererType::Cpu);
    for (int i = 1; i < emitters; ++i) {
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(
            Plm::createEmitter("Emitter" + std::to_string(i), Plm::RendererType::Cpu)));
    }
    auto handler = std::make_shared<Plm::ProjectResourceHandler>(nullptr, nullptr, "/p/fx.cved",
        std::make_unique<Plm::ProjectResourceSystem>(std::move(effect)));
    Plm::ProjectResourceSystem& resource = *handler->resource()->asSystemResource();
    resource.commit();
    Plm::Emitter& edited = resource.system().emitters().get(0);
    const size_t before = resource.revisionStore().storedBytes();
    uint32_t particles = edited.maxNumParticles();
    for (auto _ : state) {
        edited.setMaxNumParticles(++particles);
        resource.commit();
    }
    const size_t added = resource.revisionStore().storedBytes() - before;
    state.counters["history_bytes"] = static_cast<double>(added) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_CommitOneValueEdit)->Arg(4)->Unit(benchmark::kMicrosecond);
