#include "particle_system/gen/generator_approx_manual.h"

#include "particle_system/block_allocator.h"
#include "particle_system/gen/generation_helpers.h"

#include <cmath>

namespace Ps {

GeneratorApproxManual* GeneratorApproxManual::create(Sl::Loader& loader, EmitterBuildContext&, BlockAllocator& allocator)
{
    float startTime = 0.0f;
    float periodLength = 0.0f;
    float periodsInterval = 0.0f;
    bool looped = false;
    uint32_t capacity = 0;
    uint32_t keyCount = 0;
    loader.readFloat(&startTime);
    loader.readFloat(&periodLength);
    loader.readFloat(&periodsInterval);
    loader.readBool(&looped);
    loader.readUInt32(&capacity);
    loader.readUInt32(&keyCount);
    auto* keys = allocator.allocateTable<Key>(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        loader.readFloat(&keys[i].time);
        loader.readFloat(&keys[i].value);
    }
    return allocator.construct<GeneratorApproxManual>(allocator, startTime, periodLength, periodsInterval, looped,
        capacity, keys, keyCount);
}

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

void GeneratorApproxManual::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt)
{
    const float time = inst.time();
    if (time >= startTime_) {
        const float length = periodLength_;
        const float cycle = length + periodsInterval_;
        const glm::vec3 p0 = inst.previousPosition();
        const glm::quat r0 = inst.previousRotation();
        // The window (t, o] of this step in period time; it wraps around the cycle end when t > o.
        float o = time - startTime_;
        float t = 0.0f;
        if (looped_) {
            o = std::fmod(o, cycle);
            t = o - dt;
            if (t < 0.0f) {
                t += cycle;
            }
        } else {
            t = o - dt;
        }
        const bool wraps = looped_ && t > o;
        if (!(length < t && length < o)) {
            for (uint32_t k = 0; k < keyCount_; ++k) {
                const float kt = keys_[k].time;
                const bool beforeWrap = t < kt && kt <= (wraps ? length : o);
                const bool afterWrap = wraps && 0.0f <= kt && kt <= o;
                if (!beforeWrap && !afterWrap) {
                    continue;
                }
                const float x = static_cast<float>(capacity_) * keys_[k].value / 100.0f;
                const float u = inst.random();
                const uint32_t n = generation::roundedCount(x, u, generation::shotLimit(inst));
                if (n == 0) {
                    continue;
                }
                float fraction = (afterWrap ? kt + cycle - t : kt - t) / dt;
                if (!(fraction >= 0.0f)) {
                    fraction = 0.0f;
                } else if (fraction > 1.0f) {
                    fraction = 1.0f;
                }
                generation::moveToFraction(inst, p0, r0, position, rotation, fraction);
                float place = 0.0f;
                inst.spawn(n, (1.0f - fraction) * dt, &place);
            }
        }
    }
    inst.setTime(time + dt);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

} // namespace Ps
