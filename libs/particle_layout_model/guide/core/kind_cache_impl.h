/*
 * Switches a section between kinds by way of its cache, and rebuilds one kind object from cached
 * bytes. The switch holds the update lock from the first step until the new kind number is set.
 */
#pragma once

// Template bodies of kind_cache.h.

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include <utility>

namespace Plm::Eg {

template <typename T, typename Restore, typename MakeNew, typename SetKind>
void switchCachedKind(EmitterGuide& guide, KindCache& cache, std::unique_ptr<T>& current, uint32_t oldKind,
                      uint32_t newKind, Restore&& restore, MakeNew&& makeNew, SetKind&& setKind)
{
    const EmitterGuide::UpdateLock lock = guide.lockUpdates();
    if (current) {
        cache.cacheKind(oldKind, *current);
    }
    std::unique_ptr<T> next;
    // An exception leaves here before current is touched; the body cached above for oldKind stays
    // in the cache.
    const bool restored = cache.restoreKind(newKind, guide, [&](Sl::Loader& loader) { next = restore(loader); });
    if (!restored) {
        next = makeNew();
    }
    if (current) {
        current->removeBlocks();
    }
    current = std::move(next);
    setKind(newKind);
}

template <typename K, typename... Args>
std::unique_ptr<K> restoredKind(Sl::Loader& loader, Args&&... args)
{
    // RestoreTag goes last, so K needs a constructor that takes it after the given arguments.
    auto kind = std::make_unique<K>(std::forward<Args>(args)..., RestoreTag{});
    kind->loadAndRebuild(loader);
    return kind;
}

} // namespace Plm::Eg
