/*
 * Replaces the global operator new and delete with versions over malloc and free, so that heap
 * requests can be counted while a callable runs; a flag keeps those made before and after it out
 * of the total.
 */
#include "particle_system/tests/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would look like a failure here.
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

long allocationsDuring(const std::function<void()>& f)
{
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

} // namespace PsTest
