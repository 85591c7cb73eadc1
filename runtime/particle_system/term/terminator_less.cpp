/*
 * Ends particles whose first input exceeds their second. Loading reads the two input descriptions,
 * and initEmitterData resolves them to data pointers in the emitter instance's record, which has
 * to happen before any test. isTerminated then judges one particle, while terminateBatch compares
 * four at a time and sets bits in a mask of 64 particles to a word. Both use the same strict
 * comparison, so they agree on equal values and on NaN.
 */
#include "particle_system/term/terminator_less.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/particle_batch.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Ps {

TerminatorLess* TerminatorLess::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    // The inputs are read in separate statements because the stream holds them in this order, and
    // the arguments of a single call may be evaluated in any order.
    const InputDesc<float>* lesser = context.readInput<float>(loader, allocator);
    const InputDesc<float>* greater = context.readInput<float>(loader, allocator);
    return allocator.construct<TerminatorLess>(allocator, lesser, greater);
}

uint32_t TerminatorLess::measure(Sl::Loader& loader)
{
    // Has to walk the same two inputs as create and add the object itself, or the measured size
    // would not match what create allocates.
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
    // The pointers belong to this emitter instance, so they go into its record; the terminator
    // object keeps only the descriptions.
    auto& d = inst.emitterRecord<Data>(*this);
    d.lesser = lesser_->data(inst);
    d.greater = greater_->data(inst);
}

bool TerminatorLess::isTerminated(EmitterInst& inst, float)
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    return inst.input(d.lesser) > inst.input(d.greater);
}

namespace {

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));

// Bit k set for each lane k of the mask that is set.
uint32_t laneBits(Mask4 m)
{
#if defined(__SSE__)
    // A comparison fills a lane with ones or zeros, so its sign bit tells the result, and the
    // nonzero test below gives the same. With lanes 0 and 2 set, the value is 5.
    return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    return (m[0] != 0 ? 1u : 0u) | (m[1] != 0 ? 2u : 0u) | (m[2] != 0 ? 4u : 0u) | (m[3] != 0 ? 8u : 0u);
#endif
}

// Sets the bit of each particle of the batch whose lesser value exceeds its greater one (false
// for NaN), four particles to a comparison: lesser(k) and greater(k) read the values of the k-th
// particle from the current one, advance(k) moves on.
template <typename Lesser, typename Greater, typename Advance>
void markTerminated(const ParticleBatch& batch, uint64_t* terminated, Lesser&& lesser, Greater&& greater,
                    Advance&& advance)
{
    const uint32_t count = batch.count;
    for (uint32_t first = 0; first < count; first += 64) {
        // For 70 particles the blocks hold 64 and 6. The mask must have a word for each block,
        // including a partly filled last one.
        const uint32_t end = count - first < 64 ? count - first : 64;
        // Each four particles' bits enter the word from the top, moving the earlier ones down.
        uint64_t bits = 0;
        uint32_t k = 0;
        for (; k + 4 <= end; k += 4) {
            batch.fetchAhead();
            const Float4 a{lesser(0), lesser(1), lesser(2), lesser(3)};
            const Float4 b{greater(0), greater(1), greater(2), greater(3)};
            bits = (bits >> 4) | uint64_t{laneBits(a > b)} << 60;
            advance(4);
        }
        // Moves the groups down to bit 0. After one group of four, its bits sit at 60 to 63 and
        // shift down by 60. Without any group the shift would be 64, which is undefined for a
        // 64-bit value, hence the separate case.
        bits = k == 0 ? 0 : bits >> (64 - k);
        for (; k < end; ++k) {
            bits |= static_cast<uint64_t>(lesser(0) > greater(0) ? 1u : 0u) << k;
            advance(1);
        }
        // Combined with OR, so bits already set in the word stay set.
        terminated[first / 64] |= bits;
    }
}

template <typename Cursor>
float floatAt(const Cursor& cursor, uint32_t k)
{
    return *reinterpret_cast<const float*>(cursor.address(k));
}

} // namespace

void TerminatorLess::terminateBatch(EmitterInst& inst, float, const ParticleBatch& batch, uint64_t* terminated)
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    const BatchInput lesser = batch.input(d.lesser);
    const BatchInput greater = batch.input(d.greater);
    // The count is tested first because reading the bound takes the value of particle 0, which an
    // empty batch does not have. A shared lesser input alone still takes the general path below.
    if (batch.count != 0 && batch.shared(greater)) {
        // A bound shared by the batch is read once.
        const float bound = batch.value<float>(greater, 0);
        // The cursor type is left to the generic lambda, so the loop is compiled separately for
        // each kind of cursor it is called with.
        batch.stepped(
            [&](auto lesserAt) {
                markTerminated(
                    batch, terminated, [&](uint32_t k) __attribute__((always_inline)) { return floatAt(lesserAt, k); },
                    [&](uint32_t) __attribute__((always_inline)) { return bound; },
                    [&](uint32_t k) __attribute__((always_inline)) { lesserAt.advance(k); });
            },
            lesser);
        return;
    }
    batch.stepped(
        [&](auto lesserAt, auto greaterAt) {
            markTerminated(
                batch, terminated, [&](uint32_t k) __attribute__((always_inline)) { return floatAt(lesserAt, k); },
                [&](uint32_t k) __attribute__((always_inline)) { return floatAt(greaterAt, k); },
                [&](uint32_t k) __attribute__((always_inline)) {
                    // Both cursors have to move by the same amount, or values of different
                    // particles would be compared.
                    lesserAt.advance(k);
                    greaterAt.advance(k);
                });
        },
        lesser, greater);
}

} // namespace Ps
