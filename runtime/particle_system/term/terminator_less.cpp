#include "particle_system/term/terminator_less.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/particle_batch.h"

namespace Ps {

TerminatorLess* TerminatorLess::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    const InputDesc<float>* lesser = context.readInput<float>(loader, allocator);
    const InputDesc<float>* greater = context.readInput<float>(loader, allocator);
    return allocator.construct<TerminatorLess>(allocator, lesser, greater);
}

uint32_t TerminatorLess::measure(Sl::Loader& loader)
{
    const uint32_t lesser = EmitterBuildContext::measureInput(loader);
    const uint32_t greater = EmitterBuildContext::measureInput(loader);
    return lesser + greater + roundUpToGranularity(sizeof(TerminatorLess));
}

TerminatorLess::TerminatorLess(BlockAllocator& allocator, const InputDesc<float>* lesser, const InputDesc<float>* greater)
    : Terminator(roundUpToGranularity(sizeof(Data)), 0, 0, allocator)
    , lesser_(lesser)
    , greater_(greater)
{
}

void TerminatorLess::initEmitterData(EmitterInst& inst)
{
    auto& d = inst.emitterRecord<Data>(*this);
    d.lesser = lesser_->data(inst);
    d.greater = greater_->data(inst);
}

bool TerminatorLess::isTerminated(EmitterInst& inst, float)
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    return inst.input(d.lesser) > inst.input(d.greater);
}

void TerminatorLess::terminateBatch(EmitterInst& inst, float, const ParticleBatch& batch, uint8_t* terminated)
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    const BatchInput lesser = batch.input(d.lesser);
    const BatchInput greater = batch.input(d.greater);
    const uint32_t count = batch.count;
    if (count != 0 && batch.shared(greater)) {
        // A bound shared by the batch is read once.
        const float bound = batch.value<float>(greater, 0);
        batch.addressed(
            [&](auto lesserAt) {
                for (uint32_t j = 0; j < count; ++j) {
                    terminated[j] |= *reinterpret_cast<const float*>(lesserAt(j)) > bound ? 1 : 0;
                }
            },
            lesser);
        return;
    }
    batch.addressed(
        [&](auto lesserAt, auto greaterAt) {
            for (uint32_t j = 0; j < count; ++j) {
                terminated[j] |= *reinterpret_cast<const float*>(lesserAt(j)) > *reinterpret_cast<const float*>(greaterAt(j))
                    ? 1
                    : 0;
            }
        },
        lesser, greater);
}

} // namespace Ps
