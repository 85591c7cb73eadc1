#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Sl {

class RevisionLoader;
class RevisionSaver;
class SaverBinFlex;
class SaverLoaderManager;

// Undo history of one resource: numbered generations (root snapshots) and the bodies of shared
// objects, stored once per (id, revision) and shared by every generation that names them.
// A commit whose writing ends by an exception leaves the store as it was before the commit.
// A snapshot is kept as its difference from the generation before it, a body as its difference
// from the body of the same id written before it, where that is clearly shorter.
class RevisionStore {
public:
    static constexpr uint32_t NoGeneration = 0xFFFFFFFF;

    explicit RevisionStore(std::unique_ptr<SaverLoaderManager> manager);
    ~RevisionStore();
    RevisionStore(const RevisionStore&) = delete;
    RevisionStore& operator=(const RevisionStore&) = delete;

    // Starts the next generation (dropping any generations after the current one) and returns
    // the saver of its snapshot; the snapshot is stored when the saver is released.
    std::shared_ptr<RevisionSaver> commit();
    // A saver for a new body, or null when the pair already has a record.
    std::shared_ptr<RevisionSaver> objectSaver(const boost::uuids::uuid& id, const boost::uuids::uuid& revision);
    // A loader over the recorded body; CorruptedDataException when the pair has none.
    std::shared_ptr<RevisionLoader> objectLoader(const boost::uuids::uuid& id, const boost::uuids::uuid& revision);
    // A loader over the current generation's snapshot, or null when there is none.
    std::shared_ptr<RevisionLoader> currentLoader();
    // Move to the next or previous generation and read it; CorruptedDataException (and no move)
    // when that generation is not stored.
    std::shared_ptr<RevisionLoader> nextLoader();
    std::shared_ptr<RevisionLoader> previousLoader();

    bool hasRevisions() const { return !generations_.empty(); }
    bool hasNext() const;
    bool hasPrevious() const;
    void clear();
    // Drops the generations older than the last `keep` up to the current one. Object records are
    // kept, since kept snapshots may name bodies written in dropped generations.
    void trimHistory(uint32_t keep);

    uint32_t currentGeneration() const { return current_; }
    size_t objectCount() const { return objects_.size(); }
    // Bytes the stored snapshots and bodies take.
    size_t storedBytes() const;

private:
    using Uuid = boost::uuids::uuid;
    using Bytes = std::vector<uint8_t>;
    // Mixes all 16 bytes: ids of tests and of older files may differ in one byte only.
    struct UuidHash {
        size_t operator()(const Uuid& id) const
        {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, id.data, sizeof(a));
            std::memcpy(&b, id.data + sizeof(a), sizeof(b));
            const uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
            return static_cast<size_t>(h ^ (h >> 31));
        }
    };
    template <typename T>
    using UuidMap = std::unordered_map<Uuid, T, UuidHash>;
    // A snapshot or body: its bytes in full (depth 0), or their difference from its base (the
    // generation before it; for a body, the record of revision `base` of its id), which is at
    // depth - 1.
    struct Stored {
        Bytes bytes;
        uint32_t depth = 0;
        Uuid base{};
    };
    struct ObjectRevision {
        uint32_t generation;
        Stored stored;
        bool finished = false;
    };
    struct RemovedRecord {
        Uuid id;
        Uuid revision;
        ObjectRevision record;
    };
    // What an unfinished commit displaced, to put back when its writing fails.
    struct PendingCommit {
        uint32_t previousCurrent;
        std::map<uint32_t, Stored> removedGenerations;
        std::vector<RemovedRecord> removedRecords;
        bool failed = false;
    };

    std::shared_ptr<RevisionSaver> makeSaver();
    // Keeps a released saver's inner saver for the next saver, unless it holds much memory.
    void recycle(std::unique_ptr<SaverBinFlex>& inner);
    std::shared_ptr<RevisionLoader> makeLoader(std::shared_ptr<const Bytes> bytes);
    std::shared_ptr<RevisionLoader> generationLoader(uint32_t generation);
    void finishCommit(uint32_t generation, Bytes&& bytes, bool failed);
    void finishObject(const Uuid& id, const Uuid& revision, Bytes&& bytes, bool failed);
    // The whole bytes of a generation or a body.
    Bytes generationBytes(uint32_t generation) const;
    static Bytes objectBytes(const UuidMap<ObjectRevision>& revisions, const Uuid& revision);
    // bytes stored in full (moved into the record) or as their difference from the base's whole
    // bytes (left as they are).
    static Stored stored(Bytes& bytes, const Bytes* base, uint32_t baseDepth, const Uuid& baseRevision);

    std::unique_ptr<SaverLoaderManager> manager_;
    // The records of one id, and the body finished last, the base of the next one: its
    // revision (while hasLatest, always one of the records) and, when it is stored as a
    // difference, its whole bytes.
    struct ObjectRecords {
        UuidMap<ObjectRevision> revisions;
        Uuid latest{};
        bool hasLatest = false;
        Bytes latestWhole;

        // Forgets the latest body when its record is no longer there.
        void forgetLatestIfGone();
    };
    UuidMap<ObjectRecords> objects_;
    std::map<uint32_t, Stored> generations_;
    // The whole bytes of the generation finished last, the base of the next one.
    std::optional<std::pair<uint32_t, Bytes>> lastGeneration_;
    // Inner savers of released savers, reused by the next ones.
    std::vector<std::unique_ptr<SaverBinFlex>> spareSavers_;
    uint32_t current_ = NoGeneration;
    std::optional<PendingCommit> pending_;
    // Savers hold a weak reference, so one released after the store is gone does nothing.
    std::shared_ptr<RevisionStore*> self_;
};

} // namespace Sl
