#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter_inst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace PsTest;

std::vector<uint32_t> freeSlots(const Ps::EmitterInst& inst)
{
    std::vector<uint32_t> slots;
    if (inst.hasFree()) {
        for (uint32_t s = inst.freeHead();; s = inst.nextIndex(s)) {
            slots.push_back(s);
            if (inst.nextIndex(s) == s || slots.size() > 64) {
                break;
            }
        }
    }
    return slots;
}

// Every slot on exactly one of the two lists, and the alive count matching its list.
void expectEverySlotOnceOnOneList(const Ps::EmitterInst& inst, uint32_t capacity, const char* when)
{
    std::vector<uint32_t> all = aliveSlots(inst);
    EXPECT_EQ(inst.aliveCount(), all.size()) << when;
    const std::vector<uint32_t> free = freeSlots(inst);
    all.insert(all.end(), free.begin(), free.end());
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> expected(capacity);
    for (uint32_t s = 0; s < capacity; ++s) {
        expected[s] = s;
    }
    EXPECT_EQ(all, expected) << when;
}

TEST(ParticleLists, KillingInAFullEmitterThenSpawningKeepsEverySlotOnOneList)
{
    // The head, the middle and the tail of the alive list of a full pool.
    for (uint32_t victim : {2u, 1u, 0u}) {
        System sys;
        sys.addEmitter(3).generator(op::periodic().rate(0.0f));
        Running r(sys);
        Ps::EmitterInst& inst = r.root();
        inst.spawn(3, 0.0f, nullptr);
        ASSERT_FALSE(inst.hasFree());
        ASSERT_EQ(aliveSlots(inst), (std::vector<uint32_t>{2, 1, 0}));

        const std::vector<uint32_t> alive = aliveSlots(inst);
        const auto at = std::find(alive.begin(), alive.end(), victim);
        const uint32_t* previous = at == alive.begin() ? nullptr : &*(at - 1);
        ASSERT_TRUE(inst.kill(victim, previous));
        expectEverySlotOnceOnOneList(inst, 3, "after the kill");
        EXPECT_EQ(freeSlots(inst), std::vector<uint32_t>{victim});

        inst.spawn(2, 0.0f, nullptr);
        expectEverySlotOnceOnOneList(inst, 3, "after spawning into the freed slot");
        EXPECT_EQ(inst.aliveCount(), 3u);
        EXPECT_EQ(aliveSlots(inst).front(), victim);
        EXPECT_FALSE(inst.hasFree());
    }
}

} // namespace
