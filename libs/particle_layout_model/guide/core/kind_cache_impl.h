#pragma once

// Template bodies of kind_cache.h.

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include <utility>

namespace Plm::Eg {

template <typename T, typename MakeBare, typename MakeNew, typename SetKind>
void switchCachedKind(EmitterGuide& guide, KindCache& cache, std::unique_ptr<T>& current, uint32_t oldKind,
                      uint32_t newKind, MakeBare&& makeBare, MakeNew&& makeNew, SetKind&& setKind)
{
    const EmitterGuide::UpdateLock lock = guide.lockUpdates();
    if (current) {
        cache.cacheKind(oldKind, *current);
    }
    std::unique_ptr<T> next;
    const bool restored = cache.restoreKind(newKind, guide, [&](Sl::Loader& loader) {
        std::unique_ptr<T> bare = makeBare();
        bare->loadAndRebuild(loader);
        next = std::move(bare);
    });
    if (!restored) {
        next = makeNew();
    }
    if (current) {
        current->removeBlocks();
    }
    current = std::move(next);
    setKind(newKind);
}

} // namespace Plm::Eg
