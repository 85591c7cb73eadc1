/*
 * Assembles particle effects for the benchmarks by adding blocks to emitters and connecting them
 * by key. Each builder appends to the caller's EffectBuilder and returns nothing, so the caller
 * goes on with the effect that the builder holds. A block is added first and then connected
 * through the reference that add returns, since connections are made between blocks of the
 * emitter. One function scales the number of identical emitters; the other makes a single emitter
 * whose generator and load vary.
 */
#include "exporters/gpu33/benchmarks/bench_effects.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

namespace Gpu33Bench {

using PlmTest::add;

// Each emitter gets 13 blocks, five of them interpolations, so 4 emitters make 52 blocks. The
// Greater side of the lifetime test is not set here and keeps the block's default.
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
            // Only From is connected in the chain, so the other two inputs are made non-external
            // before the block is moved into the emitter.
            lerp->toProp().setExternal(false);
            lerp->interpProp().setExternal(false);
            Lerp& current = add(e, std::move(lerp));
            // The first link reads output 0 of the time block; the later ones read the
            // interpolation before them.
            e.connectBlocks(*previous, b == 0 ? 0 : Lerp::OutputKey, current, Lerp::FromKey);
            previous = &current;
        }
        auto& user = add(e, Plm::BlockParamUserTyped<float>::create());
        e.connectBlocks(*previous, Lerp::OutputKey, user, Plm::BlockParamUser::InitKey);
        add(e, Plm::BlockConstructQuads::create());
    }
}

void buildGeneratorEffect(PlmTest::EffectBuilder& builder, Generator generator, uint32_t slots, float shotsPerSecond,
                          float burst, float lifetime)
{
    Plm::Emitter& e = builder.addEmitter(true);
    e.setMaxNumParticles(slots);
    // Rates are in percent of the slots a second.
    const float percent = 100.0f / static_cast<float>(slots);
    if (generator == Generator::EvenPeriodic) {
        auto& periodic = add(e, Plm::BlockGenEvenPeriodic::create());
        periodic.setFixedRate(shotsPerSecond * percent);
        periodic.setBurst(burst);
    } else {
        add(e, Plm::BlockGenApproxRate::create()).setFixedRate(shotsPerSecond * burst * percent);
    }
    auto& positioner = add(e, Plm::BlockPositioner::create());
    e.connectBlocks(add(e, Plm::BlockGlobEmitterPos::create()), 0, positioner, Plm::BlockPositioner::PositionKey);
    auto& lifetimeBlock = add(e, Plm::BlockParamLifetime::create());
    auto& less = add(e, Plm::BlockTermLess::create());
    less.setGreater(lifetime);
    e.connectBlocks(lifetimeBlock, Plm::BlockParamLifetime::OutputKey, less, Plm::BlockTermLess::LesserKey);
    add(e, Plm::BlockConstructQuads::create());
}

} // namespace Gpu33Bench
