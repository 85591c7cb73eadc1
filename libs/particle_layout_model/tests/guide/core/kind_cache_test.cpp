/*
 * Exercises the cache that keeps the saved body of a section's kind while another kind is in use,
 * so that coming back restores its settings. TestKind stands in for a real kind: one stored number
 * plus one block living in the emitter. Section holds the state a switch works on and passes it to
 * switchCachedKind with callbacks that restore a kind, build a new one and write the kind number
 * back. The tests then follow settings, block ids and cache bytes through switches, through a
 * failed restore and through saving and loading the cache.
 */
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// A switchable kind: one setting and one "func_random" block; its body is one group with the
// setting.
class TestKind final : public Base {
public:
    // Without block.
    TestKind(EmitterGuide& guide, RestoreTag)
        : Base(guide)
    {
    }
    // New: builds its block.
    TestKind(EmitterGuide& guide, uint32_t setting)
        : Base(guide)
        , setting(setting)
    {
        createBlock();
    }

    // Reads the group that save() writes, then adds a new block. The block id is not part of the
    // saved form, so a restored kind has the old setting but a different blockId.
    void loadAndRebuild(Sl::Loader& loader)
    {
        Sl::LoaderGroup group(loader, 0);
        // The read comes before createBlock(), so a body that throws here adds no block to the
        // emitter.
        loader.readUInt32(&setting);
        createBlock();
    }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override
    {
        // The lookup lets this run when the block is already gone, or when the kind came from the
        // RestoreTag constructor and has no block yet.
        if (guide().emitter().findBlock(blockId)) {
            guide().emitter().removeBlock(blockId);
        }
    }
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& saver) const override
    {
        Sl::SaverGroup group(saver, 0);
        saver.writeUInt32("setting", setting);
    }
    void syncReflection(const Base& /*source*/) override {}

    uint32_t setting = 0;
    uuid blockId{};

private:
    void createBlock()
    {
        auto block = BlockFuncRandom::create();
        // The id is taken before the move below, which leaves the pointer empty.
        blockId = block->id();
        guide().emitter().addBlock(std::move(block));
    }
};

struct Section {
    // Starts as kind 0 with setting 10. A newly built kind 0 would get 100, so the setting tells a
    // restored kind from a new one.
    explicit Section(EmitterGuide& guide)
        : guide(guide)
        , current(std::make_unique<TestKind>(guide, 10))
    {
    }

    void switchTo(uint32_t newKind)
    {
        // The cache, the current kind and the kind number belong to this Section. A kind built new
        // gets 100 plus its number: switching to 1 without an entry gives 101.
        switchCachedKind(
            guide, cache, current, kind, newKind,
            [&](Sl::Loader& loader) { return restoredKind<TestKind>(loader, guide); },
            [&] { return std::make_unique<TestKind>(guide, 100 + newKind); }, [&](uint32_t k) { kind = k; });
    }

    EmitterGuide& guide;
    KindCache cache;
    uint32_t kind = 0;
    std::unique_ptr<TestKind> current;
};

} // namespace

TEST(KindCache, SwitchingCachesTheLeftKindAndRestoresItWithNewBlocks)
{
    GuideFixture f;
    Section section(f.guide());
    // Copied by value, because the switch replaces the object that holds it.
    const uuid firstBlock = section.current->blockId;
    section.switchTo(1);
    EXPECT_EQ(section.kind, 1u);
    EXPECT_EQ(section.current->setting, 101u);
    // The left kind's block must go as the new one's arrives, which keeps the count below at one.
    EXPECT_FALSE(f.emitter().findBlock(firstBlock));
    EXPECT_TRUE(section.cache.contains(0));
    EXPECT_EQ(f.countBlocks("func_random"), 1u);
    // A new kind is no structure change; a restored one is.
    EXPECT_FALSE(f.guide().isStructureChanged());

    section.switchTo(0);
    EXPECT_EQ(section.current->setting, 10u);
    EXPECT_NE(section.current->blockId, firstBlock);
    EXPECT_TRUE(f.emitter().findBlock(section.current->blockId));
    EXPECT_EQ(f.countBlocks("func_random"), 1u);
    // The entry stays: restoring the same kind twice finds the same bytes.
    const std::vector<uint8_t> bytes = *section.cache.find(0);
    section.switchTo(1);
    section.switchTo(0);
    EXPECT_EQ(*section.cache.find(0), bytes);
    EXPECT_EQ(section.current->setting, 10u);
    // The write-back ran once per switch, after the structure check of the restore.
    EXPECT_FALSE(f.guide().isStructureChanged());
}

TEST(KindCache, RestoringAKindWithoutEntryChangesNothing)
{
    GuideFixture f;
    KindCache cache;
    bool ran = false;
    // With no entry for kind 3 the result is false and the callback does not run, so a caller can
    // go on to build the kind itself.
    EXPECT_FALSE(cache.restoreKind(3, f.guide(), [&](Sl::Loader&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(f.guide().isStructureChanged());
}

TEST(KindCache, AnUnreadableCachedBodyLeavesTheCurrentKindAndItsBlocks)
{
    GuideFixture f;
    Section section(f.guide());
    section.switchTo(1);
    TestKind* before = section.current.get();
    const uuid block = before->blockId;
    // Corrupt the cached body of kind 0: a stream cut short.
    KindCache corrupted;
    // The cache around the body is well formed: one entry of type 0 with one byte of data. That
    // byte is only the leading flags byte, so the body ends before the setting can be read.
    const Bytes truncated = bytesOf([](Sl::Saver& saver) {
        saver.writeUInt32("cache_size", 1);
        saver.writeUInt8("type", 0);
        const uint8_t flags = 0x04;
        saver.writeBlob("data", &flags, 1);
    });
    // Loading the cache takes the bad body without complaint; the failure appears only when a
    // switch reads it.
    readAll(truncated, [&](Sl::Loader& loader) { corrupted.load(loader); });
    section.cache = corrupted;

    EXPECT_THROW(section.switchTo(0), Sl::Exception);
    EXPECT_EQ(section.current.get(), before);
    EXPECT_EQ(section.kind, 1u);
    EXPECT_TRUE(f.emitter().findBlock(block));
    EXPECT_EQ(f.countBlocks("func_random"), 1u);
    // A lock taken for the switch must be released when the exception passes through.
    EXPECT_EQ(f.guide().lockCount(), 0);
    // The bad entry is gone: the next switch builds the kind new.
    EXPECT_FALSE(section.cache.contains(0));
    section.switchTo(0);
    // 100 is 100 + 0 from the build callback; a restored kind 0 would have shown 10.
    EXPECT_EQ(section.current->setting, 100u);
}

TEST(KindCache, SavedFormRoundTrips)
{
    GuideFixture f;
    const Bytes empty = bytesOf([](Sl::Saver& saver) { KindCache().save(saver); });
    EXPECT_EQ(empty, bytesOf([](Sl::Saver& saver) { saver.writeUInt32("cache_size", 0); }));

    KindCache cache;
    TestKind a(f.guide(), 1);
    TestKind b(f.guide(), 2);
    cache.cacheKind(0x105, a); // truncated to 5
    cache.cacheKind(2, b);
    ASSERT_TRUE(cache.contains(5));
    // The bytes are a complete untagged stream: flags byte first.
    EXPECT_EQ(cache.find(5)->front(), 0x04);

    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { cache.save(saver); });
    KindCache loaded;
    // An entry for kind 9 is put in first, so the equality below also shows that loading replaces
    // the old contents.
    loaded.cacheKind(9, a);
    readAll(bytes, [&](Sl::Loader& loader) { loaded.load(loader); });
    EXPECT_EQ(loaded.entries(), cache.entries());

    KindCache copy;
    copy.syncReflection(cache);
    EXPECT_EQ(copy.entries(), cache.entries());
    // Syncing a cache with itself must keep both entries; clearing before copying would lose them.
    copy.syncReflection(copy);
    EXPECT_EQ(copy.size(), 2u);
}
