// Writing the GPU33 effect source, which the preview does (minified, without the clean-up) after
// every compile of a GPU33 effect. Goals: the minified text of 40 emitters within 12 times that of
// 4 emitters (BM_EffectSource 40 against 4), and the minified text within 3 times the unminified
// text of the same effect (BM_EffectSource form 1 against form 0). Form 2 adds the clean-up.
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

using PlmTest::add;

// Emitters of a dozen blocks each, all written: a generator, a positioner at the emitter, a
// lifetime that ends the particle, a chain of interpolations from the emitter time into a user
// parameter, and a quad.
void buildEffect(PlmTest::EffectBuilder& builder, int emitters)
{
    using Lerp = Plm::BlockFuncLerp<float>;
    for (int i = 0; i < emitters; ++i) {
        Plm::Emitter& e = builder.addEmitter(true);
        e.setMaxNumParticles(100u);
        add(e, Plm::BlockGenApproxRate::create());
        auto& positioner = add(e, Plm::BlockPositioner::create());
        e.connectBlocks(add(e, Plm::BlockGlobEmitterPos::create()), 0, positioner, Plm::BlockPositioner::PositionKey);
        auto& lifetime = add(e, Plm::BlockParamLifetime::create());
        auto& less = add(e, Plm::BlockTermLess::create());
        e.connectBlocks(lifetime, Plm::BlockParamLifetime::OutputKey, less, Plm::BlockTermLess::LesserKey);
        const Plm::Block* previous = &add(e, Plm::BlockGlobTime::create());
        for (int b = 0; b < 5; ++b) {
            auto lerp = Lerp::create();
            lerp->toProp().setExternal(false);
            lerp->interpProp().setExternal(false);
            Lerp& current = add(e, std::move(lerp));
            e.connectBlocks(*previous, b == 0 ? 0 : Lerp::OutputKey, current, Lerp::FromKey);
            previous = &current;
        }
        auto& user = add(e, Plm::BlockParamUserTyped<float>::create());
        e.connectBlocks(*previous, Lerp::OutputKey, user, Plm::BlockParamUser::InitKey);
        add(e, Plm::BlockConstructQuads::create());
    }
}

// Form 0: unminified; 1: minified, as the preview writes it; 2: cleaned and minified.
void BM_EffectSource(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    const auto emitters = static_cast<int>(state.range(0));
    buildEffect(builder, emitters);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    if (compiler->numEmitters() != static_cast<uint32_t>(emitters)) {
        state.SkipWithError("an emitter was refused");
        return;
    }
    const int64_t form = state.range(1);
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        Plm::GPU33::writeEffectSource(out, *compiler, form == 0, form != 2);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Arguments: emitters, form.
BENCHMARK(BM_EffectSource)
    ->Args({4, 1})
    ->Args({40, 1})
    ->Args({4, 0})
    ->Args({40, 0})
    ->Args({4, 2})
    ->Args({40, 2})
    ->Unit(benchmark::kMicrosecond);
