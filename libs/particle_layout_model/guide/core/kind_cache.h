#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

class EmitterGuide;

namespace Eg {

class Base;

// The saved bodies of the kinds a section switched away from, by kind number (one entry per
// kind, ascending). Each body is a complete untagged serializer stream of the object's save.
class KindCache {
public:
    // Stores the object's saved body under the kind number (truncated to 8 bits), replacing an
    // entry of that kind.
    void cacheKind(uint32_t kind, const Base& object);
    bool contains(uint32_t kind) const;
    // The stored bytes of the kind, or null.
    const std::vector<uint8_t>* find(uint32_t kind) const;
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::map<uint8_t, std::vector<uint8_t>>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

    // Runs restore with a loader over the kind's stored body and marks the guide's structure
    // changed; false, and nothing done, without an entry. The entry stays. When restore throws
    // (a body that cannot be read), the entry is dropped and the exception passes on, so that a
    // later switch to the kind builds it new.
    bool restoreKind(uint32_t kind, EmitterGuide& guide, const std::function<void(Sl::Loader&)>& restore);

    // uint32 "cache_size", then per entry in kind order uint8 "type" and blob "data".
    void save(Sl::Saver& saver) const;
    // Replaces the entries by the stored ones; a repeated kind keeps the later bytes.
    void load(Sl::Loader& loader);
    // Becomes a copy of the source's entries.
    void syncReflection(const KindCache& source);

private:
    std::map<uint8_t, std::vector<uint8_t>> entries_;
};

// The kind switch of a section with a kind cache, under one update lock: the current object is
// cached under oldKind, the new object is built (restore(loader) over the cached body, else
// makeNew()), then the current object's blocks are removed and the new object takes its place;
// setKind stores the new kind number. The new object is built before the old blocks go, so that a
// cached body that cannot be read leaves the current kind and its blocks as they were (the
// exception passes on). The caller has ruled out newKind == oldKind.
template <typename T, typename Restore, typename MakeNew, typename SetKind>
void switchCachedKind(EmitterGuide& guide, KindCache& cache, std::unique_ptr<T>& current, uint32_t oldKind,
                      uint32_t newKind, Restore&& restore, MakeNew&& makeNew, SetKind&& setKind);

// A kind object of class K rebuilt from a cached body: made from args and RestoreTag, then filled
// by its loadAndRebuild.
template <typename K, typename... Args>
std::unique_ptr<K> restoredKind(Sl::Loader& loader, Args&&... args);

} // namespace Eg
} // namespace Plm

#include "particle_layout_model/guide/core/kind_cache_impl.h"
