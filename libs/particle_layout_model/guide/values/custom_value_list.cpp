/*
 * Keeps the guide's custom values in one vector whose order gives the indices callers see, while
 * ids identify an entry across reorderings and guides. Reading, writing, collecting, events and
 * saving are passed to the entries in that order. Adding and removing run under the guide's update
 * lock, and indices after a removed entry move down by one.
 */
#include "particle_layout_model/guide/values/custom_value_list.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/custom_value.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

#include <algorithm>

namespace Plm::Eg {

namespace {

constexpr uint32_t ListRevision = 0;

} // namespace

CustomValueList::CustomValueList(EmitterGuide& guide)
    : guide_(guide)
{
}

CustomValueList::CustomValueList(EmitterGuide& guide, Sl::Loader& loader)
    : guide_(guide)
{
    Sl::LoaderGroup group(loader, ListRevision);
    loader.readBool(&collapsed_);
    uint8_t count = 0;
    // One byte is enough for the count because add() stops at MaxEntries, 255; save() writes the
    // same order of collapsed flag, count, entries.
    loader.readUInt8(&count);
    entries_.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        entries_.push_back(std::make_unique<CustomValue>(guide_, loader));
    }
}

CustomValueList::~CustomValueList() = default;

CustomValue* CustomValueList::findById(const boost::uuids::uuid& id) const
{
    const auto index = indexOf(id);
    return index ? entries_[*index].get() : nullptr;
}

boost::optional<uint32_t> CustomValueList::indexOf(const boost::uuids::uuid& id) const
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->id() == id) {
            return static_cast<uint32_t>(i);
        }
    }
    return boost::none;
}

boost::optional<uint32_t> CustomValueList::add()
{
    if (entries_.size() >= MaxEntries) {
        return boost::none;
    }
    auto lock = guide_.lockUpdates();
    entries_.push_back(std::make_unique<CustomValue>(guide_, 1));
    return static_cast<uint32_t>(entries_.size() - 1);
}

// The index must be below size(), as it is not checked here.
void CustomValueList::removeAt(size_t index)
{
    auto lock = guide_.lockUpdates();
    // Copied before the erase, which destroys the entry that holds the id; the event still needs
    // it afterwards.
    const boost::uuids::uuid id = entries_[index]->id();
    entries_[index]->removeBlocks();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    guide_.sendEvent(EventCustomValueRemoved(id));
}

void CustomValueList::readFromEmitter()
{
    for (const auto& entry : entries_) {
        entry->readFromEmitter();
    }
}

void CustomValueList::writeToEmitter()
{
    for (const auto& entry : entries_) {
        entry->writeToEmitter();
    }
}

void CustomValueList::collectValues(std::vector<Value*>& values) const
{
    for (const auto& entry : entries_) {
        entry->collectValues(values);
    }
}

void CustomValueList::onEvent(const Event& event)
{
    for (const auto& entry : entries_) {
        entry->onEvent(event);
    }
}

void CustomValueList::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, ListRevision);
    saver.writeBool(nullptr, collapsed_);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(entries_.size()));
    for (const auto& entry : entries_) {
        entry->save(saver);
    }
}

void CustomValueList::syncReflection(const CustomValueList& source)
{
    std::vector<std::unique_ptr<CustomValue>> synced;
    synced.reserve(source.entries_.size());
    for (const auto& sourceEntry : source.entries_) {
        // Entries already matched were moved out and left null in entries_, so the null test must
        // come before the id is read. With own entries A, B and source B, C, B is moved over, C is
        // made new, and A is destroyed with the old vector.
        const auto own = std::find_if(entries_.begin(), entries_.end(),
                                      [&](const auto& e) { return e && e->id() == sourceEntry->id(); });
        std::unique_ptr<CustomValue> entry =
            own != entries_.end() ? std::move(*own) : std::make_unique<CustomValue>(guide_, SyncTag{});
        entry->syncReflection(*sourceEntry);
        synced.push_back(std::move(entry));
    }
    // Entries the source does not have go with the old vector; their blocks stay.
    entries_ = std::move(synced);
}

} // namespace Plm::Eg
