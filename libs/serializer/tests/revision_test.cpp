/*
 * Tests how versioned objects travel through revision savers, a revision store and the binary
 * saver and loader manager. Thing is the sample object: save() asks its parent for an object saver
 * and writes the body only when it gets one, and load() mirrors this. commitThings() and
 * loadThings() carry lists of Things into and out of a store, and the undo, redo, trimming and
 * failure tests build on them. Bytes reach an output or a record when the saver is released, so
 * the scopes and reset() calls are part of what is tested. previousLoader() and nextLoader() move
 * the store's current generation, so their order matters.
 */
#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/revision_store.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/value_helpers.h"

#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>

using namespace SlTest;
using boost::uuids::uuid;

namespace {

uuid makeId(uint8_t n)
{
    uuid id{};
    id.data[15] = n;
    return id;
}

// A shared object written through the per-object protocol: identifying fields, then the body
// (only when the object saver asks for it), then a trailer written on every save.
struct Thing {
    uuid id;
    // Together with id this is the key of the body: a store that already holds the pair keeps its
    // old text, even if body has changed since.
    uuid revision;
    std::string body;
    uint32_t trailer = 0;

    void save(Sl::RevisionSaver& parent) const
    {
        Sl::SaverGroup group("thing", parent, 2);
        Sl::saveUuid("id", parent, id);
        Sl::saveUuid("revision", parent, revision);
        // Null means the pair is already stored, so the body is skipped. The object saver is
        // released at the end of this block; when bodies go inline, the body has to stand between
        // revision and trailer, where load() reads it.
        if (auto body_saver = parent.objectSaver(id, revision)) {
            Sl::saveString("body", *body_saver, body);
        }
        parent.writeUInt32("trailer", trailer);
    }

    void load(Sl::RevisionLoader& parent)
    {
        Sl::LoaderGroup group(parent, 2);
        Sl::loadUuid(parent, id);
        Sl::loadUuid(parent, revision);
        // Id and revision have to be read first because they select the body. There is no null
        // check as in save(): a missing record is reported by an exception.
        auto body_loader = parent.objectLoader(id, revision);
        body = Sl::loadString(*body_loader);
        parent.readUInt32(&trailer);
    }
};

std::vector<Thing> loadThings(Sl::RevisionLoader& loader)
{
    uint32_t count = 0;
    loader.readUInt32(&count);
    std::vector<Thing> things(count);
    for (Thing& t : things) {
        t.load(loader);
    }
    return things;
}

void commitThings(Sl::RevisionStore& store, const std::vector<Thing>& things)
{
    // The record gets its bytes when this saver goes out of scope, so callers can load the
    // generation as soon as the function returns.
    auto saver = store.commit();
    saver->writeUInt32("count", static_cast<uint32_t>(things.size()));
    for (const Thing& t : things) {
        t.save(*saver);
    }
}

std::unique_ptr<Sl::RevisionStore> newStore()
{
    return std::make_unique<Sl::RevisionStore>(std::make_unique<Sl::SaverLoaderBinManager>());
}

} // namespace

TEST(RevisionSaver, InlineModeWritesBodiesInPlace)
{
    const Thing thing{makeId(1), makeId(2), "body text", 7};
    Bytes viaProtocol;
    {
        const auto saver = Sl::makeRevisionSaver(&viaProtocol);
        viaProtocol = {1, 2, 3}; // replaced, not appended to
        thing.save(*saver);
        thing.save(*saver); // written twice, body twice
    }
    // Reference stream from a plain saver. Equal bytes show that the protocol adds no marks of its
    // own when bodies go in place.
    const Bytes plain = bytesOf([&](Sl::Saver& s) {
        for (int i = 0; i < 2; ++i) {
            Sl::SaverGroup group("thing", s, 2);
            Sl::saveUuid("id", s, thing.id);
            Sl::saveUuid("revision", s, thing.revision);
            Sl::saveString("body", s, thing.body);
            s.writeUInt32("trailer", thing.trailer);
        }
    });
    EXPECT_EQ(viaProtocol, plain);

    const auto loader = Sl::makeRevisionLoader(viaProtocol.data(), viaProtocol.size());
    for (int i = 0; i < 2; ++i) {
        Thing back;
        back.load(*loader);
        EXPECT_EQ(back.body, thing.body);
        EXPECT_EQ(back.trailer, 7u);
    }
}

TEST(RevisionSaver, UnfinishedStreamLeavesTheOutputAsItWas)
{
    struct WriteFailure {};
    // Released while an exception unwinds (the scope has closed its group, so the stream would
    // look whole), or with a group still open: no partial stream reaches the output.
    for (const bool throwMidway : {true, false}) {
        Bytes output{1, 2, 3};
        try {
            const auto saver = Sl::makeRevisionSaver(&output);
            saver->writeUInt32("count", 1);
            if (throwMidway) {
                // Unwinding destroys group before saver, as it was declared later, so an open
                // group cannot be what tells the saver that the stream is unfinished.
                Sl::SaverGroup group("thing", *saver, 2);
                throw WriteFailure();
            }
            // Nothing is thrown in this round: the saver is released normally at the end of the
            // try block, and only the open group marks the stream as unfinished.
            saver->beginGroup("thing", 2);
        } catch (const WriteFailure&) {
        }
        EXPECT_EQ(output, (Bytes{1, 2, 3})) << throwMidway;
    }
    // A saver made while another exception is in flight still delivers its bytes.
    Bytes output;
    try {
        // The destructor runs while WriteFailure unwinds, so an exception is in flight both when
        // the saver is made and when it is released. Asking merely whether one is in flight would
        // lose the bytes; what counts is whether one began during the saver's life.
        struct SavesOnUnwind {
            Bytes& out;
            ~SavesOnUnwind()
            {
                const auto saver = Sl::makeRevisionSaver(&out);
                saver->writeUInt8("v", 7);
            }
        } guard{output};
        throw WriteFailure();
    } catch (const WriteFailure&) {
    }
    EXPECT_EQ(toHex(output), "04 07");
}

TEST(RevisionSaver, WithoutOutputTheBytesStayWithInner)
{
    const auto saver = Sl::makeRevisionSaver(nullptr, Sl::EnumTypeTags::On);
    saver->writeUInt8("v", 5);
    // 06 is the flags byte with tags on, CB the tag of a uint8 and 05 the value.
    EXPECT_EQ(toHex(saver->saver().bytes()), "06 CB 05");
}

TEST(RevisionSaver, NotOwnedBySharedPtrCannotHandItselfOut)
{
    Sl::RevisionSaver saver(nullptr, new Sl::SaverBinFlex(Sl::EnumByteOrder::Host, true), nullptr);
    // Without a store the saver itself serves as the object saver, and an object on the stack has
    // no shared owner to share it with.
    EXPECT_THROW(saver.objectSaver(makeId(1), makeId(1)), std::bad_weak_ptr);
}

TEST(RevisionStore, NewStoreHasNothing)
{
    auto store = newStore();
    EXPECT_FALSE(store->hasRevisions());
    EXPECT_FALSE(store->hasNext());
    EXPECT_FALSE(store->hasPrevious());
    EXPECT_EQ(store->currentLoader(), nullptr);
}

TEST(RevisionStore, UnchangedObjectsShareOneBody)
{
    auto store = newStore();
    Thing a{makeId(1), makeId(10), "A body", 1};
    Thing b{makeId(2), makeId(20), "B body", 2};
    {
        // The same pair twice in one save: one body, the second occurrence without it.
        auto saver = store->commit();
        // The returned saver is dropped at once without a write. Asking is enough to claim the
        // pair, so the next call returns null.
        EXPECT_NE(store->objectSaver(makeId(9), makeId(9)), nullptr);
        EXPECT_EQ(store->objectSaver(makeId(9), makeId(9)), nullptr);
    }
    commitThings(*store, {a, b, a});
    EXPECT_EQ(store->currentGeneration(), 1u);
    a.trailer = 5; // outside the body: same revision
    b.body = "B changed";
    b.revision = makeId(21);
    commitThings(*store, {a, b});
    EXPECT_EQ(store->currentGeneration(), 2u);
    EXPECT_TRUE(store->hasPrevious());

    auto loader = store->currentLoader();
    auto now = loadThings(*loader);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].body, "A body");
    EXPECT_EQ(now[0].trailer, 5u);
    EXPECT_EQ(now[1].body, "B changed");

    // previousLoader() also makes generation 1 current. Its b still names revision 20, whose body
    // stays stored beside that of revision 21.
    auto before = loadThings(*store->previousLoader());
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[1].body, "B body");
    EXPECT_EQ(before[2].body, "A body");
    EXPECT_EQ(before[0].trailer, 1u);
}

TEST(RevisionStore, UndoRedoAndCommitAfterUndo)
{
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "first", 0}});
    EXPECT_FALSE(store->hasPrevious());
    commitThings(*store, {{makeId(1), makeId(2), "second", 0}});
    EXPECT_FALSE(store->hasNext());

    EXPECT_EQ(loadThings(*store->previousLoader())[0].body, "first");
    EXPECT_TRUE(store->hasNext());
    EXPECT_EQ(loadThings(*store->nextLoader())[0].body, "second"); // nothing removed by moving
    EXPECT_EQ(store->currentGeneration(), 1u);

    store->previousLoader();
    // Committed from generation 0, so it takes number 1 and replaces "second".
    commitThings(*store, {{makeId(1), makeId(3), "third", 0}});
    EXPECT_EQ(store->currentGeneration(), 1u);
    EXPECT_FALSE(store->hasNext());
    // The record of the discarded generation is gone: its pair can be written anew.
    EXPECT_THROW(store->objectLoader(makeId(1), makeId(2)), Sl::CorruptedDataException);
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "third");
    EXPECT_EQ(loadThings(*store->previousLoader())[0].body, "first");
}

TEST(RevisionStore, ABodyDroppedWithTheRedoHistoryIsWrittenAgainWhenNamedAgain)
{
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "first", 0}});
    commitThings(*store, {{makeId(1), makeId(2), "second", 0}});
    store->previousLoader();
    // The pair written last went with the redo history; naming it again writes its body anew.
    commitThings(*store, {{makeId(1), makeId(2), "again", 0}});
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "again");
    // The pair is stored by now, so save() gets no object saver and this text is never written;
    // both generations read the body "again".
    commitThings(*store, {{makeId(1), makeId(2), "unchanged pair", 0}});
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "again");
    EXPECT_EQ(loadThings(*store->previousLoader())[0].body, "again");
}

TEST(RevisionStore, CommitAfterUndoRemovesObjectsWithoutRecords)
{
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "kept", 0}});
    // Both objects use revision 1. Bodies are keyed by id and revision together, so the second
    // still gets its own.
    commitThings(*store, {{makeId(1), makeId(1), "kept", 0}, {makeId(2), makeId(1), "later", 0}});
    EXPECT_EQ(store->objectCount(), 2u);
    store->previousLoader();
    commitThings(*store, {{makeId(1), makeId(1), "kept", 0}});
    EXPECT_EQ(store->objectCount(), 1u);
}

TEST(RevisionStore, RecordsAreEmptyUntilTheirSaversAreReleased)
{
    auto store = newStore();
    auto root = store->commit();
    auto body = store->objectSaver(makeId(1), makeId(1));
    Sl::saveString("b", *body, "text");
    // The record exists from the moment its saver is handed out, hence the end-of-buffer error; a
    // pair without a record gives CorruptedDataException instead.
    EXPECT_THROW(store->objectLoader(makeId(1), makeId(1)), Sl::EndOfBufferException); // empty bytes
    body.reset();
    EXPECT_EQ(Sl::loadString(*store->objectLoader(makeId(1), makeId(1))), "text");
    EXPECT_THROW(store->currentLoader(), Sl::EndOfBufferException);
    root.reset();
    EXPECT_NE(store->currentLoader(), nullptr);
}

TEST(RevisionStore, FailedCommitLeavesTheStoreAsItWas)
{
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "one", 0}});
    commitThings(*store, {{makeId(1), makeId(2), "two", 0}});
    store->previousLoader(); // generation 0 current, generation 1 redoable

    struct WriteFailure {};
    // With false the body saver is released normally before the commit fails, so a finished body
    // has to be taken back too; with true the body saver itself is released by the unwinding.
    for (const bool failInBody : {false, true}) {
        try {
            auto saver = store->commit();
            saver->writeUInt32("count", 1);
            Sl::SaverGroup group("thing", *saver, 2);
            auto body = saver->objectSaver(makeId(1), makeId(3));
            Sl::saveString("body", *body, "half");
            if (failInBody) {
                throw WriteFailure();
            }
            body.reset();
            throw WriteFailure();
        } catch (const WriteFailure&) {
        }
        EXPECT_EQ(store->currentGeneration(), 0u);
        ASSERT_TRUE(store->hasNext()) << "the redo generation survives";
        EXPECT_THROW(store->objectLoader(makeId(1), makeId(3)), Sl::CorruptedDataException);
        EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "one");
        EXPECT_EQ(loadThings(*store->nextLoader())[0].body, "two");
        // nextLoader() above moved to generation 1; stepping back gives the second round the same
        // starting state.
        store->previousLoader();
    }
    // A later commit works normally.
    commitThings(*store, {{makeId(1), makeId(4), "four", 0}});
    EXPECT_EQ(store->currentGeneration(), 1u);
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "four");
}

TEST(RevisionStore, MissingGenerationsAndRecordsAreReportedNotRead)
{
    auto store = newStore();
    EXPECT_THROW(store->nextLoader(), Sl::CorruptedDataException);
    EXPECT_THROW(store->previousLoader(), Sl::CorruptedDataException);
    EXPECT_THROW(store->objectLoader(makeId(1), makeId(1)), Sl::CorruptedDataException);
    commitThings(*store, {});
    EXPECT_THROW(store->previousLoader(), Sl::CorruptedDataException);
    EXPECT_EQ(store->currentGeneration(), 0u);
}

TEST(RevisionStore, ClearAndTrim)
{
    auto store = newStore();
    for (uint8_t i = 0; i < 5; ++i) {
        commitThings(*store, {{makeId(1), makeId(i), "gen", i}});
    }
    // Five commits made generations 0 to 4, with 4 current. Keeping two leaves 3 and 4, so one
    // step back is possible and no more.
    store->trimHistory(2);
    EXPECT_TRUE(store->hasPrevious());
    store->previousLoader();
    EXPECT_FALSE(store->hasPrevious());
    EXPECT_EQ(loadThings(*store->nextLoader())[0].trailer, 4u);
    store->clear();
    EXPECT_FALSE(store->hasRevisions());
    EXPECT_EQ(store->objectCount(), 0u);
    commitThings(*store, {});
    EXPECT_EQ(store->currentGeneration(), 0u);
}

TEST(RevisionStore, SimilarGenerationsAndBodiesAreKeptAsDifferencesAndReadBackWhole)
{
    // Many things, one of which changes per commit: snapshots and bodies repeat the ones before
    // them. Undo, redo, commits after undo, failed commits and trimming cut the chains of
    // differences anywhere; every generation must still read back exactly as it was written.
    std::mt19937 rng(5);
    // The fixed seed also matters for the first step: a first draw of op 2 or 3 would commit
    // nothing, and the check for revisions after the step would fail.
    auto store = newStore();
    std::vector<Thing> things;
    for (uint8_t i = 0; i < 30; ++i) {
        things.push_back({makeId(i), makeId(0), std::string(200, static_cast<char>('a' + i % 26)), i});
    }
    // Expected content by generation number. A commit after undo reuses a number and overwrites
    // its entry; entries above it are stale but out of reach of redo. Trimming leaves the map
    // alone, so the store has to keep its numbering when old generations go.
    std::map<uint32_t, std::vector<Thing>> written;
    size_t wholeBytes = 0;
    uint8_t revision = 1;
    for (int step = 0; step < 300; ++step) {
        const uint32_t op = rng() % 10;
        // An undo or redo with nowhere to go falls through to the last branch and commits instead.
        if (op == 0 && store->hasPrevious()) {
            store->previousLoader();
        } else if (op == 1 && store->hasNext()) {
            store->nextLoader();
        } else if (op == 2) {
            try {
                auto saver = store->commit();
                things[0].save(*saver);
                throw std::runtime_error("write failure");
            } catch (const std::runtime_error&) {
            }
        } else if (op == 3) {
            store->trimHistory(1 + rng() % 12);
        } else {
            Thing& changed = things[rng() % things.size()];
            // The revision has to move with the text: under an already stored pair the old body
            // would be kept and the comparison below would fail.
            changed.revision = makeId(revision++);
            changed.body[rng() % changed.body.size()] = static_cast<char>('A' + rng() % 26);
            changed.trailer = static_cast<uint32_t>(step);
            commitThings(*store, things);
            written[store->currentGeneration()] = things;
            // A flat figure per commit, not a measured size. The final bound thus allows 500
            // stored bytes per commit, for instance 100000 after 200 commits.
            wholeBytes += 2000;
        }
        ASSERT_TRUE(store->hasRevisions());
        const std::vector<Thing> current = loadThings(*store->currentLoader());
        const std::vector<Thing>& expected = written.at(store->currentGeneration());
        ASSERT_EQ(current.size(), expected.size());
        for (size_t i = 0; i < current.size(); ++i) {
            ASSERT_EQ(current[i].body, expected[i].body) << "step " << step << ", thing " << i;
            ASSERT_EQ(current[i].trailer, expected[i].trailer) << "step " << step;
        }
    }
    // Each commit changed 1 of 30 things: far less than the whole snapshots and bodies is kept.
    EXPECT_LT(store->storedBytes(), wholeBytes / 4);
}

TEST(SaverLoaderBinManager, MakesBinarySaversAndLoaders)
{
    Sl::SaverLoaderBinManager manager;
    auto saver = manager.createSaver();
    auto nested = manager.createNestedSaver();
    EXPECT_NE(saver.get(), nested.get());
    saver->writeUInt8("v", 3);

    std::vector<uint8_t> out{9, 9, 9, 9, 9};
    manager.takeBytes(saver.get(), out);
    EXPECT_EQ(toHex(out), "04 03");

    auto target = manager.createSaver();
    // A nested stream is written as a length and its bytes: 01, then the flags byte 04, which is
    // all an unused saver holds.
    manager.writeNested(*target, nested.get());
    std::vector<uint8_t> targetBytes;
    manager.takeBytes(target.get(), targetBytes);
    EXPECT_EQ(toHex(targetBytes), "04 01 04");

    auto loader = manager.createLoaderFor(out);
    uint8_t v = 0;
    loader->readUInt8(&v);
    EXPECT_EQ(v, 3);
    // Even a stream without values has its flags byte, so zero bytes are refused on creation;
    // createLoader() below starts with none and fails at the first read.
    EXPECT_THROW(manager.createLoaderFor({}), Sl::EndOfBufferException);

    auto empty = manager.createLoader();
    EXPECT_THROW(empty->readUInt8(&v), Sl::EndOfBufferException);
}
