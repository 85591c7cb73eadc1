/*
 * Keeps the kinds a section has left as serialized bytes and brings them back by running a loader
 * over those bytes. cacheKind fills an entry through the object's own save, and restoreKind hands
 * the bytes to a callback that rebuilds the object. The whole cache can itself be saved, loaded or
 * copied.
 */
#include "particle_layout_model/guide/core/kind_cache.h"

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver.h"

#include "utils/scope/scope_guard.h"

namespace Plm::Eg {

void KindCache::cacheKind(uint32_t kind, const Base& object)
{
    std::vector<uint8_t> bytes;
    {
        // The saver ends with this scope, before the bytes are moved into the map.
        auto saver = Sl::makeRevisionSaver(&bytes);
        object.save(*saver);
    }
    // Keys have 8 bits, so 258 would share the entry of 2; the look-ups truncate in the same way.
    entries_[static_cast<uint8_t>(kind)] = std::move(bytes);
}

bool KindCache::contains(uint32_t kind) const
{
    return find(kind) != nullptr;
}

const std::vector<uint8_t>* KindCache::find(uint32_t kind) const
{
    const auto it = entries_.find(static_cast<uint8_t>(kind));
    return it == entries_.end() ? nullptr : &it->second;
}

bool KindCache::restoreKind(uint32_t kind, EmitterGuide& guide, const std::function<void(Sl::Loader&)>& restore)
{
    const auto it = entries_.find(static_cast<uint8_t>(kind));
    if (it == entries_.end()) {
        return false;
    }
    // The loader reads a copy, so that dropping a bad entry cannot pull the bytes from under it.
    const std::vector<uint8_t> bytes = it->second;
    // Armed before the restore, so an exception on the way erases the entry.
    auto dropEntry = utils::onScopeExit([this, kind] { entries_.erase(static_cast<uint8_t>(kind)); });
    {
        auto loader = Sl::makeRevisionLoader(bytes.data(), bytes.size());
        restore(*loader);
    }
    // The body was read in full, so the entry is kept.
    dropEntry.release();
    guide.markStructureChanged();
    return true;
}

void KindCache::save(Sl::Saver& saver) const
{
    saver.writeUInt32("cache_size", static_cast<uint32_t>(entries_.size()));
    for (const auto& [kind, bytes] : entries_) {
        saver.writeUInt8("type", kind);
        saver.writeBlob("data", bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
}

void KindCache::load(Sl::Loader& loader)
{
    entries_.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        loader.readUInt8(&kind);
        // The size has to be read before the data, to give the buffer its length.
        std::vector<uint8_t> bytes(loader.readBlobSize());
        loader.readBlobData(bytes.data());
        entries_[kind] = std::move(bytes);
    }
}

void KindCache::syncReflection(const KindCache& source)
{
    if (&source != this) {
        entries_ = source.entries_;
    }
}

} // namespace Plm::Eg
