/*
 * Keeps a numbered history of saved models with undo and redo, storing a shared object once per
 * (id, revision) and, where possible, as a difference against an earlier record. commit opens a
 * generation and returns its saver; meanwhile objectSaver hands out savers for bodies not yet
 * held. On release, finishObject stores a body, and finishCommit keeps the generation or rolls it
 * back. Object savers have to be released before the commit's saver, since a failed body is noted
 * in pending_. The loaders rebuild whole bytes from the differences, while previousLoader and
 * nextLoader move current_ through the history.
 */
#include "serializer/revision_store.h"

#include "serializer/byte_delta.h"
#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/saver_loader_manager.h"

#include <stdexcept>

namespace Sl {

namespace {
// Differences stacked on one record in full at most: reading one back applies as many.
constexpr uint32_t MaxDepth = 8;
} // namespace

// Release handlers hold a weak reference to self_, so a saver that outlives the store finds it
// expired and drops its bytes.
RevisionStore::RevisionStore(std::unique_ptr<SaverLoaderManager> manager)
    : manager_(std::move(manager))
    , self_(std::make_shared<RevisionStore*>(this))
{
}

RevisionStore::~RevisionStore() = default;

namespace {
// Inner savers kept for reuse, and the memory one may hold to be kept.
constexpr size_t MaxSpareSavers = 4;
// 64 << 10 is 65536 bytes, so four spare savers hold at most 256 KiB when kept.
constexpr size_t MaxSpareSaverBytes = 64 << 10;
} // namespace

std::shared_ptr<RevisionSaver> RevisionStore::makeSaver()
{
    if (spareSavers_.empty()) {
        // There is no output vector: the bytes leave only through onRelease_, which commit and
        // objectSaver set on the result.
        return makeRevisionSaver(nullptr, EnumTypeTags::Off, this);
    }
    std::unique_ptr<SaverBinFlex> inner = std::move(spareSavers_.back());
    spareSavers_.pop_back();
    inner->reset();
    return std::make_shared<RevisionSaver>(this, inner.release(), nullptr);
}

// Takes inner only when it is kept; otherwise the pointer stays with the RevisionSaver being
// destroyed, which frees it.
void RevisionStore::recycle(std::unique_ptr<SaverBinFlex>& inner)
{
    if (inner && spareSavers_.size() < MaxSpareSavers && inner->heldBytes() <= MaxSpareSaverBytes) {
        spareSavers_.push_back(std::move(inner));
    }
}

std::shared_ptr<RevisionLoader> RevisionStore::makeLoader(std::shared_ptr<const Bytes> bytes)
{
    return makeRevisionLoader(std::move(bytes), this);
}

// Stores a difference when there is a base below MaxDepth and encodeDelta returns one, else the
// full bytes. A base at depth 7 gives a record at depth 8; the record after that is full, at depth
// 0. Callers rely on bytes being moved from only when the result has depth 0.
RevisionStore::Stored RevisionStore::stored(Bytes& bytes, const Bytes* base, uint32_t baseDepth,
                                            const Uuid& baseRevision)
{
    if (base != nullptr && baseDepth < MaxDepth) {
        if (std::optional<Bytes> delta = encodeDelta(*base, bytes)) {
            return {std::move(*delta), baseDepth + 1, baseRevision};
        }
    }
    return {std::move(bytes), 0, {}};
}

// Called when a generation's records are taken out: a latest naming a removed record would make
// objectSaver skip a body the store no longer has.
void RevisionStore::ObjectRecords::forgetLatestIfGone()
{
    if (hasLatest && revisions.count(latest) == 0) {
        hasLatest = false;
        latestWhole.clear();
    }
}

std::shared_ptr<RevisionSaver> RevisionStore::commit()
{
    if (pending_) {
        throw std::logic_error("RevisionStore: commit while the previous commit's saver is alive");
    }
    // What this commit displaces is kept here so that a failure can put the redo history back.
    // With current_ 3 and generations 4 and 5 present, both are moved here and the new generation
    // is 4.
    PendingCommit pending{current_, {}, {}};
    if (current_ != NoGeneration) {
        auto first = generations_.upper_bound(current_);
        for (auto it = first; it != generations_.end(); ++it) {
            pending.removedGenerations.emplace(it->first, std::move(it->second));
        }
        generations_.erase(first, generations_.end());
    }
    // Cached bytes of a generation just moved aside would otherwise be taken for the new one of
    // the same number.
    if (lastGeneration_ && (current_ == NoGeneration || lastGeneration_->first > current_)) {
        lastGeneration_.reset();
    }
    if (!pending.removedGenerations.empty()) {
        for (auto obj = objects_.begin(); obj != objects_.end();) {
            auto& revisions = obj->second.revisions;
            for (auto rev = revisions.begin(); rev != revisions.end();) {
                if (rev->second.generation > current_) {
                    pending.removedRecords.push_back({obj->first, rev->first, std::move(rev->second)});
                    rev = revisions.erase(rev);
                } else {
                    ++rev;
                }
            }
            obj->second.forgetLatestIfGone();
            obj = revisions.empty() ? objects_.erase(obj) : std::next(obj);
        }
    }
    // The number is raised before any body is written, so that objectSaver stamps its records with
    // the new generation and a rollback can find them.
    current_ += 1;
    generations_[current_] = Stored{};
    pending_ = std::move(pending);

    auto saver = makeSaver();
    saver->onRelease_ = [self = std::weak_ptr<RevisionStore*>(self_), generation = current_](
                            std::vector<uint8_t>&& bytes, bool failed, std::unique_ptr<SaverBinFlex>& inner) {
        if (auto store = self.lock()) {
            (*store)->finishCommit(generation, std::move(bytes), failed);
            (*store)->recycle(inner);
        }
    };
    return saver;
}

void RevisionStore::finishCommit(uint32_t generation, Bytes&& bytes, bool failed)
{
    if (!pending_ || generation != current_) {
        return; // cleared meanwhile
    }
    PendingCommit pending = std::move(*pending_);
    pending_.reset();
    // finishObject sets pending.failed, so one failed body undoes the commit even if its own saver
    // ended normally.
    if (!failed && !pending.failed) {
        // The generation before is the base; it stays as long as this one (generations go from
        // the newest on, and trimming writes the oldest kept one in full).
        const auto before = generation == 0 ? generations_.end() : generations_.find(generation - 1);
        Bytes base;
        if (before != generations_.end()) {
            if (lastGeneration_ && lastGeneration_->first == generation - 1) {
                base = std::move(lastGeneration_->second);
            } else {
                base = generationBytes(generation - 1);
            }
        }
        Stored& record = generations_[generation];
        record = stored(bytes, before != generations_.end() ? &base : nullptr,
                        before != generations_.end() ? before->second.depth : 0, Uuid{});
        if (record.depth == 0) {
            lastGeneration_.reset(); // the record is the whole
        } else {
            // The record holds only the difference, so the whole is cached as the base for the
            // next commit.
            lastGeneration_.emplace(generation, std::move(bytes));
        }
        return;
    }
    // Roll back: every record stamped with this generation was written by this commit, since
    // older records of that number were moved aside above.
    generations_.erase(generation);
    for (auto obj = objects_.begin(); obj != objects_.end();) {
        auto& revisions = obj->second.revisions;
        std::erase_if(revisions, [&](const auto& entry) { return entry.second.generation == generation; });
        obj->second.forgetLatestIfGone();
        obj = revisions.empty() ? objects_.erase(obj) : std::next(obj);
    }
    for (auto& [number, snapshot] : pending.removedGenerations) {
        generations_.emplace(number, std::move(snapshot));
    }
    // An object whose records had all been moved aside has lost its entry, which operator[]
    // creates again.
    for (auto& removed : pending.removedRecords) {
        objects_[removed.id].revisions.emplace(removed.revision, std::move(removed.record));
    }
    current_ = pending.previousCurrent;
}

std::shared_ptr<RevisionSaver> RevisionStore::objectSaver(const Uuid& id, const Uuid& revision)
{
    ObjectRecords& object = objects_[id];
    // Most bodies are unchanged since they were last written.
    if (object.hasLatest && object.latest == revision) {
        return nullptr;
    }
    // The unfinished record goes in before the body is written, so a second reference to the same
    // object during this save, even from within its own body, gets null and is not written again.
    if (!object.revisions.try_emplace(revision, ObjectRevision{current_, {}, false}).second) {
        return nullptr;
    }
    auto saver = makeSaver();
    saver->onRelease_ = [self = std::weak_ptr<RevisionStore*>(self_), id, revision](
                            std::vector<uint8_t>&& bytes, bool failed, std::unique_ptr<SaverBinFlex>& inner) {
        if (auto store = self.lock()) {
            (*store)->finishObject(id, revision, std::move(bytes), failed);
            (*store)->recycle(inner);
        }
    };
    return saver;
}

void RevisionStore::finishObject(const Uuid& id, const Uuid& revision, Bytes&& bytes, bool failed)
{
    auto obj = objects_.find(id);
    if (obj == objects_.end()) {
        return;
    }
    ObjectRecords& object = obj->second;
    auto rev = object.revisions.find(revision);
    if (rev == object.revisions.end()) {
        return;
    }
    if (!failed) {
        // The base is the body of the id finished last, when it is still there and from this
        // generation or an earlier one: it is then dropped only together with this body (by the
        // generation's rollback or when redo history goes), never before it.
        const ObjectRevision* base = nullptr;
        const Bytes* baseBytes = nullptr;
        const auto last = object.hasLatest ? object.revisions.find(object.latest) : object.revisions.end();
        if (last != object.revisions.end() && last != rev && last->second.finished
            && last->second.generation <= rev->second.generation) {
            base = &last->second;
            // A full record serves as base itself; for a difference the whole body is in
            // latestWhole, so no chain has to be applied.
            baseBytes = base->stored.depth == 0 ? &base->stored.bytes : &object.latestWhole;
        }
        // This has to run before latest and latestWhole are replaced: they still describe the
        // base, and baseBytes may point to latestWhole.
        rev->second.stored = stored(bytes, baseBytes, base ? base->stored.depth : 0, object.latest);
        rev->second.finished = true;
        object.latest = revision;
        object.hasLatest = true;
        object.latestWhole = rev->second.stored.depth == 0 ? Bytes{} : std::move(bytes);
        return;
    }
    // A half-written body must never serve a later generation (it is not the latest: that one
    // is finished).
    object.revisions.erase(rev);
    if (object.revisions.empty()) {
        objects_.erase(obj);
    }
    if (pending_) {
        pending_->failed = true;
    }
}

// Recursion ends at a record of depth 0, and stored caps the depth, so at most MaxDepth
// differences are applied. A revision missing on the way throws.
RevisionStore::Bytes RevisionStore::objectBytes(const UuidMap<ObjectRevision>& revisions, const Uuid& revision)
{
    const auto rev = revisions.find(revision);
    if (rev == revisions.end()) {
        throw CorruptedDataException();
    }
    const Stored& s = rev->second.stored;
    if (s.depth == 0) {
        return s.bytes;
    }
    return applyDelta(objectBytes(revisions, s.base), s.bytes);
}

RevisionStore::Bytes RevisionStore::generationBytes(uint32_t generation) const
{
    const auto it = generations_.find(generation);
    if (it == generations_.end()) {
        throw CorruptedDataException();
    }
    if (it->second.depth == 0) {
        return it->second.bytes;
    }
    if (lastGeneration_ && lastGeneration_->first == generation) {
        return lastGeneration_->second;
    }
    // Each step goes one number down: generation 12 at depth 2 is rebuilt from 10 in full, then
    // the differences of 11 and 12.
    return applyDelta(generationBytes(generation - 1), it->second.bytes);
}

std::shared_ptr<RevisionLoader> RevisionStore::objectLoader(const Uuid& id, const Uuid& revision)
{
    auto obj = objects_.find(id);
    if (obj == objects_.end()) {
        throw CorruptedDataException();
    }
    return makeLoader(std::make_shared<const Bytes>(objectBytes(obj->second.revisions, revision)));
}

std::shared_ptr<RevisionLoader> RevisionStore::generationLoader(uint32_t generation)
{
    return makeLoader(std::make_shared<const Bytes>(generationBytes(generation)));
}

std::shared_ptr<RevisionLoader> RevisionStore::currentLoader()
{
    if (generations_.count(current_) == 0) {
        return nullptr;
    }
    return generationLoader(current_);
}

std::shared_ptr<RevisionLoader> RevisionStore::nextLoader()
{
    // Loading comes first because it throws when there is no such generation, and current_ must
    // then stay where it is.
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
    lastGeneration_.reset();
    current_ = NoGeneration;
    pending_.reset();
}

// Counts the bytes of stored records only, not the whole copies cached in latestWhole and
// lastGeneration_ or the spare savers.
size_t RevisionStore::storedBytes() const
{
    size_t total = 0;
    for (const auto& [number, snapshot] : generations_) {
        total += snapshot.bytes.size();
    }
    for (const auto& [id, object] : objects_) {
        for (const auto& [revision, record] : object.revisions) {
            total += record.stored.bytes.size();
        }
    }
    return total;
}

void RevisionStore::trimHistory(uint32_t keep)
{
    if (current_ == NoGeneration || current_ < keep) {
        return;
    }
    // With current_ 9 and keep 3 the cut is 7: generations 0 to 6 go, while 7 to 9 stay. Object
    // records are left alone, since a kept generation may refer to a body first written in a
    // trimmed one.
    const uint32_t cut = current_ + 1 - keep;
    // The oldest kept generation loses its base: it is written in full (the ones above it end
    // their chains there).
    const auto kept = generations_.lower_bound(cut);
    if (kept != generations_.end() && kept->second.depth != 0) {
        kept->second = Stored{generationBytes(kept->first), 0, {}};
    }
    // Erased last, because generationBytes above may still need the older records.
    generations_.erase(generations_.begin(), generations_.lower_bound(cut));
}

} // namespace Sl
