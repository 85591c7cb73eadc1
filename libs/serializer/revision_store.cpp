#include "serializer/revision_store.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver_loader_manager.h"

#include <stdexcept>

namespace Sl {

RevisionStore::RevisionStore(std::unique_ptr<SaverLoaderManager> manager)
    : manager_(std::move(manager))
    , self_(std::make_shared<RevisionStore*>(this))
{
}

RevisionStore::~RevisionStore() = default;

std::shared_ptr<RevisionSaver> RevisionStore::makeSaver()
{
    return makeRevisionSaver(nullptr, EnumTypeTags::Off, this);
}

std::shared_ptr<RevisionLoader> RevisionStore::makeLoader(const std::vector<uint8_t>& bytes)
{
    return makeRevisionLoader(bytes.data(), bytes.size(), this);
}

std::shared_ptr<RevisionSaver> RevisionStore::commit()
{
    if (pending_) {
        throw std::logic_error("RevisionStore: commit while the previous commit's saver is alive");
    }
    PendingCommit pending{current_, {}, {}};
    if (current_ != NoGeneration) {
        auto first = generations_.upper_bound(current_);
        for (auto it = first; it != generations_.end(); ++it) {
            pending.removedGenerations.emplace(it->first, std::move(it->second));
        }
        generations_.erase(first, generations_.end());
    }
    if (!pending.removedGenerations.empty()) {
        for (auto obj = objects_.begin(); obj != objects_.end();) {
            auto& revisions = obj->second;
            for (auto rev = revisions.begin(); rev != revisions.end();) {
                if (rev->second.generation > current_) {
                    pending.removedRecords.push_back({obj->first, rev->first, std::move(rev->second)});
                    rev = revisions.erase(rev);
                } else {
                    ++rev;
                }
            }
            obj = revisions.empty() ? objects_.erase(obj) : std::next(obj);
        }
    }
    current_ += 1;
    generations_[current_].clear();
    pending_ = std::move(pending);

    auto saver = makeSaver();
    saver->onRelease_ = [self = std::weak_ptr<RevisionStore*>(self_), generation = current_](
                            std::vector<uint8_t>&& bytes, bool failed) {
        if (auto store = self.lock()) {
            (*store)->finishCommit(generation, std::move(bytes), failed);
        }
    };
    return saver;
}

void RevisionStore::finishCommit(uint32_t generation, std::vector<uint8_t>&& bytes, bool failed)
{
    if (!pending_ || generation != current_) {
        return; // cleared meanwhile
    }
    PendingCommit pending = std::move(*pending_);
    pending_.reset();
    if (!failed && !pending.failed) {
        generations_[generation] = std::move(bytes);
        return;
    }
    // Roll back: every record stamped with this generation was written by this commit, since
    // older records of that number were moved aside above.
    generations_.erase(generation);
    for (auto obj = objects_.begin(); obj != objects_.end();) {
        auto& revisions = obj->second;
        std::erase_if(revisions, [&](const auto& entry) { return entry.second.generation == generation; });
        obj = revisions.empty() ? objects_.erase(obj) : std::next(obj);
    }
    for (auto& [number, snapshot] : pending.removedGenerations) {
        generations_.emplace(number, std::move(snapshot));
    }
    for (auto& removed : pending.removedRecords) {
        objects_[removed.id].emplace(removed.revision, std::move(removed.record));
    }
    current_ = pending.previousCurrent;
}

std::shared_ptr<RevisionSaver> RevisionStore::objectSaver(const Uuid& id, const Uuid& revision)
{
    auto& revisions = objects_[id];
    if (revisions.count(revision) != 0) {
        return nullptr;
    }
    revisions.emplace(revision, ObjectRevision{current_, {}});
    auto saver = makeSaver();
    saver->onRelease_ = [self = std::weak_ptr<RevisionStore*>(self_), id, revision](std::vector<uint8_t>&& bytes,
                                                                                      bool failed) {
        if (auto store = self.lock()) {
            (*store)->finishObject(id, revision, std::move(bytes), failed);
        }
    };
    return saver;
}

void RevisionStore::finishObject(const Uuid& id, const Uuid& revision, std::vector<uint8_t>&& bytes, bool failed)
{
    auto obj = objects_.find(id);
    if (obj == objects_.end()) {
        return;
    }
    auto rev = obj->second.find(revision);
    if (rev == obj->second.end()) {
        return;
    }
    if (!failed) {
        rev->second.bytes = std::move(bytes);
        return;
    }
    // A half-written body must never serve a later generation.
    obj->second.erase(rev);
    if (obj->second.empty()) {
        objects_.erase(obj);
    }
    if (pending_) {
        pending_->failed = true;
    }
}

std::shared_ptr<RevisionLoader> RevisionStore::objectLoader(const Uuid& id, const Uuid& revision)
{
    auto obj = objects_.find(id);
    if (obj == objects_.end()) {
        throw CorruptedDataException();
    }
    auto rev = obj->second.find(revision);
    if (rev == obj->second.end()) {
        throw CorruptedDataException();
    }
    return makeLoader(rev->second.bytes);
}

std::shared_ptr<RevisionLoader> RevisionStore::generationLoader(uint32_t generation)
{
    auto it = generations_.find(generation);
    if (it == generations_.end()) {
        throw CorruptedDataException();
    }
    return makeLoader(it->second);
}

std::shared_ptr<RevisionLoader> RevisionStore::currentLoader()
{
    auto it = generations_.find(current_);
    if (it == generations_.end()) {
        return nullptr;
    }
    return makeLoader(it->second);
}

std::shared_ptr<RevisionLoader> RevisionStore::nextLoader()
{
    auto loader = generationLoader(current_ + 1);
    current_ += 1;
    return loader;
}

std::shared_ptr<RevisionLoader> RevisionStore::previousLoader()
{
    auto loader = generationLoader(current_ - 1);
    current_ -= 1;
    return loader;
}

bool RevisionStore::hasNext() const
{
    return generations_.count(current_ + 1) != 0;
}

bool RevisionStore::hasPrevious() const
{
    return generations_.count(current_ - 1) != 0;
}

void RevisionStore::clear()
{
    objects_.clear();
    generations_.clear();
    current_ = NoGeneration;
    pending_.reset();
}

size_t RevisionStore::storedBytes() const
{
    size_t total = 0;
    for (const auto& [number, snapshot] : generations_) {
        total += snapshot.size();
    }
    for (const auto& [id, revisions] : objects_) {
        for (const auto& [revision, record] : revisions) {
            total += record.bytes.size();
        }
    }
    return total;
}

void RevisionStore::trimHistory(uint32_t keep)
{
    if (current_ == NoGeneration || current_ < keep) {
        return;
    }
    const uint32_t cut = current_ + 1 - keep;
    generations_.erase(generations_.begin(), generations_.lower_bound(cut));
}

} // namespace Sl
