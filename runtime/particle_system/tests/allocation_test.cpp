// Counts heap allocations while effects run: stepping and building geometry allocate nothing.

#include "psbin_builder.h"

#include "particle_system/render_types.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace PsTest {

// Allocations made by f.
template <typename F>
long allocationsDuring(F&& f)
{
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

void addAllocationTestEmitters(System& sys)
{
    sys.addEmitter(200).generator(op::periodic().rate(400.0f).burst(2));
    sys.addEmitter(200).generator(op::distance().distance(0.05f));
    sys.addEmitter(200).generator(op::approxRate().rate(300.0f).capacity(200));
    sys.addEmitter(200).generator(op::approxDistance().distance(1.0f).capacity(200));
    sys.addEmitter(200).generator(op::approxManual().looped(true).periodLength(0.5f).key(0.1f, 20.0f));
}

namespace {

TEST(Allocation, StepsAndGeometryAllocateNothing)
{
    for (bool depthSort : {false, true}) {
        System sys;
        sys.globalDepthSort = depthSort;
        sys.fps = 60.0f;
        addAllocationTestEmitters(sys);
        Running r(sys);
        Ps::EmitterRenderSettings shown;
        shown.points = {true, 0xFFFFFFFFu};
        shown.wireframe = {true, 0xFF0000FFu};
        const std::vector<Ps::EmitterRenderSettings> settings(sys.emitters.size(), shown);
        const long count = allocationsDuring([&] {
            for (int i = 0; i < 120; ++i) {
                const glm::vec3 at(0.1f * static_cast<float>(i), 0.0f, 0.0f);
                r.inst().update(at, identity, 1.0f / 60.0f);
                r.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, &settings);
            }
        });
        EXPECT_GT(r.inst().particleCount(), 100u);
        EXPECT_EQ(count, 0) << (depthSort ? "with" : "without") << " global depth sort";
    }
}

} // namespace
} // namespace PsTest
