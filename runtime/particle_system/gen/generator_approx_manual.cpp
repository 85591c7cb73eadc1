/*
 * Fires bursts at listed key times within a period that can repeat after an interval. Two
 * generators share generateManual: one keeps its settings and keys as constants in the object, the
 * other reads them through input pointers held in a per-emitter record, which initEmitterData must
 * fill before generate runs. A step becomes a window in period time, and a key inside it spawns a
 * randomly rounded percentage of the capacity at the matching fraction of the movement.
 */
#include "particle_system/gen/generator_approx_manual.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/gen/generation_helpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ps {

namespace {

// The fields both records hold after the period's settings.
struct ManualTail {
    bool looped = false;
    uint32_t capacity = 0;
    uint32_t keyCount = 0;
};

// Both create functions call this between the period's settings and the keys, so the read order
// here is part of both record layouts.
ManualTail readTail(Sl::Loader& loader)
{
    ManualTail tail;
    loader.readBool(&tail.looped);
    loader.readUInt32(&tail.capacity);
    loader.readUInt32(&tail.keyCount);
    return tail;
}

} // namespace

GeneratorApproxManual* GeneratorApproxManual::create(Sl::Loader& loader, EmitterBuildContext&, BlockAllocator& allocator)
{
    float startTime = 0.0f;
    float periodLength = 0.0f;
    float periodsInterval = 0.0f;
    loader.readFloat(&startTime);
    loader.readFloat(&periodLength);
    loader.readFloat(&periodsInterval);
    // The names bind by position, so they depend on the order of ManualTail's members.
    const auto [looped, capacity, keyCount] = readTail(loader);
    auto* keys = allocator.allocateTable<Key>(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        loader.readFloat(&keys[i].time);
        loader.readFloat(&keys[i].value);
    }
    return allocator.construct<GeneratorApproxManual>(allocator, startTime, periodLength, periodsInterval, looped,
        capacity, keys, keyCount);
}

// Walks the record in the order create reads it. The key count has to be read rather than skipped,
// since it sets both the number of floats to pass over and the size of the table.
uint32_t GeneratorApproxManual::measure(Sl::Loader& loader)
{
    loader.skipFloat();
    loader.skipFloat();
    loader.skipFloat();
    loader.skipBool();
    loader.skipUInt32();
    uint32_t keyCount = 0;
    loader.readUInt32(&keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        loader.skipFloat();
        loader.skipFloat();
    }
    return addSizes(tableSize(keyCount, sizeof(Key)), roundUpToGranularity(sizeof(GeneratorApproxManual)));
}

GeneratorApproxManual::GeneratorApproxManual(BlockAllocator& allocator, float startTime, float periodLength,
    float periodsInterval, bool looped, uint32_t capacity, const Key* keys, uint32_t keyCount)
    : Generator(0, 0, 0, allocator)
    , startTime_(startTime)
    , periodLength_(periodLength)
    , periodsInterval_(periodsInterval)
    , looped_(looped)
    , capacity_(capacity)
    , keys_(keys)
    , keyCount_(keyCount)
{
}

namespace {

// The settings of one step: the period's start, length and interval, and the keys.
struct ManualStep {
    float startTime;
    float periodLength;
    float periodsInterval;
    bool looped;
    uint32_t capacity;
    uint32_t keyCount;
};

// keyAt hides where a key comes from, a constant table or linked inputs, so both generators time
// their bursts alike.
template <typename KeyAt>
void generateManual(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt,
    const ManualStep& step, KeyAt keyAt)
{
    const float time = inst.time();
    if (time >= step.startTime) {
        const float length = step.periodLength;
        const float cycle = length + step.periodsInterval;
        const glm::vec3 p0 = inst.previousPosition();
        const glm::quat r0 = inst.previousRotation();
        // The window (t, o] of this step in period time; it wraps around the cycle end when t > o.
        float o = time - step.startTime;
        float t = 0.0f;
        if (step.looped) {
            // With length 2, interval 1 and dt 0.2, a time 6.1 after the start gives o = 0.1 and t
            // = -0.1, moved to 2.9. As t > o, the window covers the end of one cycle and the
            // beginning of the next.
            o = std::fmod(o, cycle);
            t = o - dt;
            if (t < 0.0f) {
                t += cycle;
            }
        } else {
            t = o - dt;
        }
        const bool wraps = step.looped && t > o;
        // With both ends past the period's length the window lies in the pause between periods,
        // and no key is looked at.
        if (!(length < t && length < o)) {
            for (uint32_t k = 0; k < step.keyCount; ++k) {
                const GeneratorApproxManual::Key key = keyAt(k);
                const float kt = key.time;
                // Open at t and closed at o, so a key on the border of two adjoining windows
                // counts in one of them. When the window wraps, this part stops at the period's
                // length.
                const bool beforeWrap = t < kt && kt <= (wraps ? length : o);
                // Takes in 0 itself, because the new cycle begins there.
                const bool afterWrap = wraps && 0.0f <= kt && kt <= o;
                if (!beforeWrap && !afterWrap) {
                    continue;
                }
                // A key's value is a percentage of the capacity: capacity 50 and value 25 give
                // 12.5, so 12 particles, or 13 when u is below 0.5.
                const float x = static_cast<float>(step.capacity) * key.value / 100.0f;
                const float u = inst.random();
                const uint32_t n = generation::roundedCount(x, u, generation::shotLimit(inst));
                if (n == 0) {
                    continue;
                }
                // A key after the wrap is moved on by one cycle to be measured from t: with t =
                // 2.9, cycle 3 and dt 0.2, a key at 0.05 gives 0.75. A step with dt 0 has an empty
                // window and does not get this far.
                float fraction = (afterWrap ? kt + cycle - t : kt - t) / dt;
                // Rounding can put the quotient slightly outside [0, 1]; the negated test also
                // turns NaN into 0.
                if (!(fraction >= 0.0f)) {
                    fraction = 0.0f;
                } else if (fraction > 1.0f) {
                    fraction = 1.0f;
                }
                generation::moveToFraction(inst, p0, r0, position, rotation, fraction);
                // These generators declare no outputs, so the burst position goes into a local
                // instead of the emitter record.
                float place = 0.0f;
                inst.spawn(n, (1.0f - fraction) * dt, &place);
            }
        }
    }
    // Also runs before startTime is reached, otherwise the clock would never get there.
    inst.setTime(time + dt);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

// The linked generator's inputs before its keys: start time, period length, periods interval.
constexpr uint32_t PeriodInputs = 3;

} // namespace

void GeneratorApproxManual::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt)
{
    generateManual(inst, position, rotation, dt,
        {startTime_, periodLength_, periodsInterval_, looped_, capacity_, keyCount_},
        [this](uint32_t k) { return keys_[k]; });
}

GeneratorApproxManualLinked* GeneratorApproxManualLinked::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    // Held in a local array first, because the size of the final table depends on the key count,
    // which follows these inputs in the record.
    const InputDesc<float>* period[PeriodInputs] = {};
    for (const InputDesc<float>*& input : period) {
        input = context.readInput<float>(loader, allocator);
    }
    const auto [looped, capacity, keyCount] = readTail(loader);
    // Three period inputs and then a time and a value per key: 2 keys make 7 inputs.
    const uint32_t inputCount = addSizes(PeriodInputs, addSizes(keyCount, keyCount));
    auto* inputs = allocator.allocateTable<const InputDesc<float>*>(inputCount);
    std::copy(std::begin(period), std::end(period), inputs);
    for (uint32_t i = 0; i < 2 * keyCount; ++i) {
        inputs[PeriodInputs + i] = context.readInput<float>(loader, allocator);
    }
    return allocator.construct<GeneratorApproxManualLinked>(allocator, inputs, looped, capacity, keyCount);
}

uint32_t GeneratorApproxManualLinked::measure(Sl::Loader& loader)
{
    uint32_t size = 0;
    for (uint32_t i = 0; i < PeriodInputs; ++i) {
        size = addSizes(size, EmitterBuildContext::measureInput(loader));
    }
    loader.skipBool();
    loader.skipUInt32();
    uint32_t keyCount = 0;
    loader.readUInt32(&keyCount);
    const uint32_t inputCount = addSizes(PeriodInputs, addSizes(keyCount, keyCount));
    for (uint32_t i = PeriodInputs; i < inputCount; ++i) {
        size = addSizes(size, EmitterBuildContext::measureInput(loader));
    }
    size = addSizes(size, tableSize(inputCount, sizeof(const InputDesc<float>*)));
    return addSizes(size, roundUpToGranularity(sizeof(GeneratorApproxManualLinked)));
}

// The emitter record holds one pointer per input. The count is widened to 64 bits so that doubling
// keyCount cannot wrap.
GeneratorApproxManualLinked::GeneratorApproxManualLinked(BlockAllocator& allocator,
    const InputDesc<float>* const* inputs, bool looped, uint32_t capacity, uint32_t keyCount)
    : Generator(tableSize(PeriodInputs + 2 * uint64_t{keyCount}, sizeof(const float*)), 0, 0, allocator)
    , inputs_(inputs)
    , looped_(looped)
    , capacity_(capacity)
    , keyCount_(keyCount)
{
}

void GeneratorApproxManualLinked::initEmitterData(EmitterInst& inst)
{
    // Stores pointers, not values, in the order of inputs_; generate reads through them anew in
    // each step.
    auto* values = &inst.emitterRecord<const float*>(*this);
    for (uint32_t i = 0; i < PeriodInputs + 2 * keyCount_; ++i) {
        values[i] = inputs_[i]->data(inst);
    }
}

void GeneratorApproxManualLinked::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation,
    float dt)
{
    const float* const* values = &inst.emitterRecord<const float*>(*this);
    generateManual(inst, position, rotation, dt,
        {*values[0], *values[1], *values[2], looped_, capacity_, keyCount_}, [values](uint32_t k) {
            // Key k has its time at 3 + 2k and its value right after it, so key 1 uses entries 5
            // and 6.
            return GeneratorApproxManual::Key{*values[PeriodInputs + 2 * k], *values[PeriodInputs + 2 * k + 1]};
        });
}

} // namespace Ps
