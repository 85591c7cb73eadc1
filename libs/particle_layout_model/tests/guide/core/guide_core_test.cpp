// The emitter guide's core, from its values up: reflected values, the parts with their events and
// syncs, the guide's own blocks, the kind cache, the emitter guide with its locks and write-backs,
// its bookkeeping of places and shared blocks, then its stored body.
//
// Sections and their suites:
//   1. Reflected values                                Refl
//   2. Guide parts: events, values, syncs              GuideParts
//   3. The guide's blocks                              GuideBlocks
//   4. Kind caches                                     KindCache
//   5. The emitter guide: locks, write-backs, events   EmitterGuide
//   6. Bookkeeping: places, shared blocks, reflection  GuideBookkeeping, GuideReflection
//   7. The guide's stored body                         GuideStorage

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/core/kind_cache.h"
#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/testing/guide/guide_emitter.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Reflected values ----

namespace ReflTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace SlTest;

// An override wins over the source value in effective(). Starting from source 2 and override 5,
// resetOverride drops the 5 and leaves 2, while applyOverride moves the 5 into the source and
// leaves no override.
TEST(Refl, EffectiveResetApplyAndReflect)
{
    Refl<float> value(2.0f, boost::optional<float>(5.0f));
    EXPECT_EQ(value.effective(), 5.0f);
    // The reset is tried on a copy, because value must still hold its override of 5 for the
    // applyOverride that follows.
    Refl<float> reset = value;
    reset.resetOverride();
    EXPECT_EQ(reset.effective(), 2.0f);
    value.applyOverride();
    EXPECT_EQ(value.sourceValue(), 5.0f);
    EXPECT_FALSE(value.hasOverride());

    // Without override, reset and apply change nothing.
    Refl<float> plain(3.0f);
    plain.applyOverride();
    plain.resetOverride();
    EXPECT_EQ(plain.sourceValue(), 3.0f);
    EXPECT_FALSE(plain.hasOverride());

    // reflectFrom takes the source's effective value and keeps the own override.
    Refl<float> source(1.0f, boost::optional<float>(4.0f));
    // The target's own override differs from both numbers of the source. The result then shows
    // where each came from: its source value becomes 4, the source's effective value and not its
    // 1, while effective() still answers 9.
    Refl<float> target(0.0f, boost::optional<float>(9.0f));
    target.reflectFrom(source);
    EXPECT_EQ(target.sourceValue(), 4.0f);
    EXPECT_EQ(target.effective(), 9.0f);
    // Another type changes nothing.
    target.reflectFrom(Refl<bool>(true));
    EXPECT_EQ(target.sourceValue(), 4.0f);

    // The constructor moves the override in and leaves the argument empty.
    boost::optional<float> moved = 7.0f;
    // Moving from a boost::optional by itself leaves it engaged with a moved-from value. The empty
    // argument checked next is therefore something the constructor has to bring about.
    const Refl<float> taken(0.0f, std::move(moved));
    EXPECT_FALSE(moved);
    EXPECT_EQ(taken.effective(), 7.0f);
}

// The copy is made through the base class, so the cast below also proves that clone keeps the
// dynamic type. Dropping the override on the original afterwards must leave "b" in the copy.
TEST(Refl, CloneIsIndependent)
{
    Refl<std::string> value("a", boost::optional<std::string>("b"));
    std::unique_ptr<ReflBase> copy = value.clone();
    value.resetOverride();
    auto* typed = dynamic_cast<Refl<std::string>*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->sourceValue(), "a");
    EXPECT_EQ(typed->effective(), "b");
}

// readFrom takes the default and the override of a block property differently. While the property
// has an override of 7, that becomes the value's override and the source keeps its old 1, although
// the property's default is 3. Once the override is gone, the source takes the 3 and the value's
// override is dropped.
TEST(Refl, ReadsTheMirroredProperty)
{
    BlockFuncRandom block;
    block.startProp().setDefault(3.0f);
    block.startProp().setOverride(7.0f);
    Refl<float> value(1.0f);
    value.readFrom(block.startProp());
    EXPECT_EQ(value.sourceValue(), 1.0f);
    EXPECT_EQ(value.effective(), 7.0f);

    block.startProp().setOverride(boost::none);
    value.readFrom(block.startProp());
    EXPECT_EQ(value.sourceValue(), 3.0f);
    EXPECT_FALSE(value.hasOverride());
}

// Saves the value to bytes and loads them into target, which is then returned. The target is taken
// by value and may be filled beforehand, so a caller can check that loading replaces old content
// instead of adding to it.
template <typename T>
Refl<T> reflRoundTrip(const Refl<T>& value, Refl<T> target = Refl<T>())
{
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { saveRefl(saver, "value", value); }, Tags::On);
    readAll(bytes, [&](Sl::Loader& loader) { loadRefl(loader, target); });
    return target;
}

// Runs the round trip for each value type with its own content, with and without override. Source
// and override are given different numbers, so a mix-up of the two would show.
TEST(Refl, SavedFormRoundTrips)
{
    const Refl<float> f = reflRoundTrip(Refl<float>(1.5f, boost::optional<float>(2.5f)));
    EXPECT_EQ(f.sourceValue(), 1.5f);
    EXPECT_EQ(*f.overrideValue(), 2.5f);

    const Refl<std::string> s = reflRoundTrip(Refl<std::string>("name"));
    EXPECT_EQ(s.sourceValue(), "name");
    EXPECT_FALSE(s.hasOverride());

    const Refl<glm::vec3> v = reflRoundTrip(Refl<glm::vec3>({1, 2, 3}, boost::optional<glm::vec3>(glm::vec3(4, 5, 6))));
    EXPECT_EQ(v.effective(), glm::vec3(4, 5, 6));
    EXPECT_EQ(v.sourceValue(), glm::vec3(1, 2, 3));

    const Refl<std::vector<float>> list = reflRoundTrip(
        Refl<std::vector<float>>({1.0f, 2.0f}, boost::optional<std::vector<float>>(std::vector<float>{3.0f})));
    EXPECT_EQ(list.sourceValue(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(*list.overrideValue(), std::vector<float>{3.0f});

    // 200 lies above the range of a signed 8-bit number and the 70000 below above that of 16 bits,
    // so a stored form that is too narrow or signed would change them.
    const Refl<unsigned char> byte = reflRoundTrip(Refl<unsigned char>(200));
    EXPECT_EQ(byte.sourceValue(), 200);
    const Refl<unsigned int> count = reflRoundTrip(Refl<unsigned int>(70000u, boost::optional<unsigned int>(3u)));
    EXPECT_EQ(count.effective(), 3u);
    const Refl<bool> flag = reflRoundTrip(Refl<bool>(true));
    EXPECT_TRUE(flag.effective());
    const Refl<glm::vec2> pair = reflRoundTrip(Refl<glm::vec2>({1, 2}));
    EXPECT_EQ(pair.effective(), glm::vec2(1, 2));

    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, 1.0f));
    curve.addKey(PlotKeySmooth(1.0f, 0.0f));
    // Loading into a curve that has keys already gives the stored keys only.
    Plot stale;
    stale.addKey(PlotKeySmooth(0.5f, 9.0f));
    // The stale target has one key at 0.5. Two keys after loading mean it was cleared first;
    // adding the stored keys to it would give three.
    const Refl<Plot> plot = reflRoundTrip(Refl<Plot>(curve), Refl<Plot>(stale));
    EXPECT_EQ(plot.sourceValue().numKeys(), 2u);

    // A stored value without override drops the one the target had.
    const Refl<float> dropped = reflRoundTrip(Refl<float>(1.0f), Refl<float>(0.0f, boost::optional<float>(8.0f)));
    EXPECT_FALSE(dropped.hasOverride());
    EXPECT_EQ(dropped.effective(), 1.0f);
}

// Writes the body by hand with revision 1 on the outer group. loadRefl must refuse it by the
// revision, with OldLoaderVersionException, and not try to read what follows.
TEST(Refl, ALaterRevisionIsRefused)
{
    const Bytes bytes = bytesOf([](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 1);
        saver.writeFloat("source", 1.0f);
        Sl::SaverGroup overrideGroup("override", saver, 0);
        saver.writeBool(nullptr, false);
    });
    // The target is declared outside the reading lambda and captured by reference, so the expected
    // exception can come from loadRefl and not from setting up the value.
    Refl<float> target;
    EXPECT_THROW(readAll(bytes, [&](Sl::Loader& loader) { loadRefl(loader, target); }),
                 Sl::OldLoaderVersionException);
}

} // namespace ReflTests

// ---- Guide parts: events, values, syncs ----

namespace GuidePartTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;

// Two part classes that count their destructions, block removals and syncs.
struct Counters {
    // The counts live outside the parts, since the interesting events include a part's
    // destruction. A Counters object must outlive the parts that point to it, which is why the
    // test declares it before them.
    int destroyed = 0;
    int removed = 0;
    int synced = 0;
};

// Deliberately not final: PartB derives from it, so a member declared as a pointer to PartA can
// hold either class. That difference between static and dynamic type is what syncPart has to
// notice.
class PartA : public ReflectableBase {
public:
    PartA(EmitterGuide& guide, Counters& counters)
        : ReflectableBase(guide)
        , counters(&counters)
    {
    }
    // Runs for a PartB as well, so destroyed counts parts of both classes.
    ~PartA() override { ++counters->destroyed; }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    // Counted apart from the destructor. A rise of destroyed without a rise of removed tells that
    // a part was dropped while its blocks were left in the emitter.
    void removeBlocks() override { ++counters->removed; }
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& /*saver*/) const override {}
    void syncReflection(const Base& /*source*/) override { ++counters->synced; }
    // Gives a new part of the same dynamic class for another guide. It is the way for syncPart to
    // make the right class while it knows no more than the base type; the counters are handed on
    // so the new part reports to the same place.
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override
    {
        return std::make_unique<PartA>(guide, *counters);
    }

    Counters* counters;
};

// Differs from PartA in its dynamic type and its createEmpty; counting is inherited.
class PartB final : public PartA {
public:
    using PartA::PartA;
    // Without this override a PartB source would produce a plain PartA in the target, and the cast
    // to PartB in the sync test would fail.
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override
    {
        return std::make_unique<PartB>(guide, *counters);
    }
};

// A part without blocks or a stored body.
class StubPart : public Base {
public:
    // Gives the derived test parts an implementation of what Base requires, so that they can
    // define just the walk or the logging they are about.
    explicit StubPart(EmitterGuide& guide)
        : Base(guide)
    {
    }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override {}
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& /*saver*/) const override {}
    void syncReflection(const Base& /*source*/) override {}
};

// A part that holds no parts and logs the events and value requests it receives.
class Leaf final : public StubPart {
public:
    // The log belongs to the test and is kept as a pointer, so several leaves write to one vector
    // and their order across the whole tree can be compared. It must outlive them.
    Leaf(EmitterGuide& guide, std::string name, std::vector<std::string>& log)
        : StubPart(guide)
        , name(std::move(name))
        , log(&log)
    {
    }

    void onEvent(const Event& /*event*/) override { log->push_back("event " + name); }
    // Adds one null entry per call, a placeholder to count by. The test compares the number of
    // entries and does not look through the pointers.
    void collectValues(std::vector<Value*>& values) const override
    {
        log->push_back("values " + name);
        values.push_back(nullptr);
    }

    std::string name;
    std::vector<std::string>* log;
};

// A part that holds parts and leaves events and values to the default walks.
class Holder final : public StubPart {
public:
    using StubPart::StubPart;

    // The argument order is the order of the walk. The default onEvent and collectValues are built
    // on this visit, so listing the members here is what makes them reachable. The walk has to
    // pass over empty pointers.
    void forEachPart(const PartVisitor& visit) const override { visitParts(visit, first, missing, nested, last); }

    std::unique_ptr<Leaf> first;
    // Stays null in the tests, between two members that are set, so a walk that stops at or
    // follows an empty pointer would be caught.
    std::unique_ptr<Leaf> missing;
    std::unique_ptr<Holder> nested;
    std::unique_ptr<Leaf> last;
};

// Carries no data; receivers tell events apart by their dynamic type.
class Ping final : public Event {
};

// The tree is first, an empty slot, a nested holder with one leaf, then last. Delivery goes depth
// first, so "inner" comes between "first" and "last", and the same order holds for collecting
// values.
TEST(GuideParts, EventsAndValuesGoThroughThePartsThatAreThereInOrder)
{
    GuideFixture f;
    std::vector<std::string> log;
    Holder holder(f.guide());
    holder.first = std::make_unique<Leaf>(f.guide(), "first", log);
    holder.nested = std::make_unique<Holder>(f.guide());
    holder.nested->first = std::make_unique<Leaf>(f.guide(), "inner", log);
    holder.last = std::make_unique<Leaf>(f.guide(), "last", log);

    holder.onEvent(Ping());
    EXPECT_EQ(log, (std::vector<std::string>{"event first", "event inner", "event last"}));

    log.clear();
    std::vector<Value*> values;
    holder.collectValues(values);
    EXPECT_EQ(log, (std::vector<std::string>{"values first", "values inner", "values last"}));
    // One entry for each of the three leaves; the holders and the empty slot add none of their
    // own.
    EXPECT_EQ(values.size(), 3u);

    // A part without parts receives nothing more and lists no value.
    log.clear();
    values.clear();
    Holder empty(f.guide());
    empty.onEvent(Ping());
    empty.collectValues(values);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(values.empty());
}

// Takes a member through the three outcomes of syncPart in turn: replaced because the class
// differs, kept because it is the same, emptied because the source has no part. The counters are
// not cleared between the steps, so the expected numbers add up.
TEST(GuideParts, SyncingAPartReplacesItByTheSourcesClassOrEmptiesIt)
{
    GuideFixture source;
    GuideFixture target;
    Counters counters;
    // Created for the source's guide and passed as a pointer to PartA below. The static types of
    // both sides are then equal and only the dynamic class can reveal the difference.
    const PartB sourcePart(source.guide(), counters);
    std::unique_ptr<PartA> member = std::make_unique<PartA>(target.guide(), counters);

    // Another dynamic class: a new empty part of the source's class for the target guide, the
    // old one destroyed without removing its blocks, then the sync.
    syncPart(member, static_cast<const PartA*>(&sourcePart), target.guide());
    ASSERT_NE(dynamic_cast<PartB*>(member.get()), nullptr);
    // The replacement must belong to the target's guide. A part still tied to the source's guide
    // would look up blocks in the wrong emitter.
    EXPECT_EQ(&member->guide(), &target.guide());
    // The one destruction is that of the first PartA. Blocks are left alone, as removed still
    // being 0 shows, because a sync of the guide does not own the removal of blocks from the
    // emitter.
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(counters.removed, 0);
    EXPECT_EQ(counters.synced, 1);

    // The same class: kept and synced.
    PartA* kept = member.get();
    syncPart(member, static_cast<const PartA*>(&sourcePart), target.guide());
    // Comparing the address, not just the class, shows that the part was not rebuilt.
    EXPECT_EQ(member.get(), kept);
    EXPECT_EQ(counters.synced, 2);

    // No source part: the member empties.
    syncPart(member, static_cast<const PartA*>(nullptr), target.guide());
    EXPECT_EQ(member, nullptr);
    // The second destruction is that of the PartB made by the first sync. sourcePart is still
    // alive here and is not in the count.
    EXPECT_EQ(counters.destroyed, 2);
    EXPECT_EQ(counters.removed, 0);
}

} // namespace GuidePartTests

// ---- The guide's blocks ----

namespace GuideBlockTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using boost::uuids::uuid;

// The id alone finds a block of any class; with a class given, a block of another class counts as
// absent. Removal follows the same rule, so asking to remove the wrong class is a harmless no-op
// rather than a deletion.
TEST(GuideBlocks, LookUpsAndRemovalsTakeABlockOnlyWithTheClassAsked)
{
    GuideEmitter setup;
    EmitterGuide& guide = *setup.guide;
    const uuid id = addPlacedBlock(guide, BlockFuncRandom::create());
    EXPECT_NE(findBlock(guide, id), nullptr);
    EXPECT_NE(findBlock<BlockFuncRandom>(guide, id), nullptr);
    EXPECT_EQ(findBlock<BlockFuncConv2to3>(guide, id), nullptr);

    removeBlock<BlockFuncConv2to3>(guide, id);
    EXPECT_NE(findBlock(guide, id), nullptr) << "a block of another class stays";
    removeBlock<BlockFuncRandom>(guide, id);
    EXPECT_EQ(findBlock(guide, id), nullptr);
    // Gone already: nothing happens.
    removeBlock(guide, id);
    EXPECT_EQ(findBlock(guide, id), nullptr);
}

TEST(GuideBlocks, LinksJoinOnlyConnectorsThatAreThere)
{
    GuideEmitter setup;
    EmitterGuide& guide = *setup.guide;
    const uuid from = addBlock(guide, BlockFuncRandom::create());
    // "start" internal: the block has no input 0.
    const uuid to = addBlock(guide, BlockFuncRandom::create());
    // The guide brings blocks and links of its own, so the test compares against this number and
    // not against zero.
    const uint32_t links = setup.emitter.numLinks();
    // Both lambdas name the same pair of connectors, so one call can be repeated before and after
    // the input exists and the answers differ by the state of the block alone.
    const auto link = [&] {
        linkBlocks<BlockFuncRandom, BlockFuncRandom>(guide, from, BlockFuncRandom::OutputKey, to,
                                                     BlockFuncRandom::StartKey);
    };
    const auto linked = [&] {
        return blocksLinked<BlockFuncRandom, BlockFuncRandom>(guide, from, BlockFuncRandom::OutputKey, to,
                                                              BlockFuncRandom::StartKey);
    };

    // A missing input gets no link, not even one to a connector no block has.
    link();
    // With "start" internal the target connector does not exist. The request is dropped silently,
    // so callers may ask for a link without checking the connector first.
    EXPECT_EQ(setup.emitter.numLinks(), links);
    EXPECT_FALSE(linked());
    // Here the output is the missing end, where before it was the input. Neither case may add a
    // link.
    linkInto(guide, boost::none, findBlock(guide, to), BlockFuncRandom::EndKey);
    EXPECT_EQ(setup.emitter.numLinks(), links);

    // An external property becomes an input connector of the block. The same call that did nothing
    // above now adds exactly one link.
    findBlock<BlockFuncRandom>(guide, to)->startProp().setExternal(true);
    link();
    EXPECT_EQ(setup.emitter.numLinks(), links + 1);
    EXPECT_TRUE(linked());
    EXPECT_TRUE(linkedInto(guide, outputOf(findBlock(guide, from), BlockFuncRandom::OutputKey), findBlock(guide, to),
                           BlockFuncRandom::StartKey));
    // Either end of another class reads as missing.
    EXPECT_FALSE((blocksLinked<BlockFuncConv2to3, BlockFuncRandom>(guide, from, BlockFuncRandom::OutputKey, to,
                                                                   BlockFuncRandom::StartKey)));
    EXPECT_FALSE((blocksLinked<BlockFuncRandom, BlockFuncConv2to3>(guide, from, BlockFuncRandom::OutputKey, to,
                                                                   BlockFuncRandom::StartKey)));
}

} // namespace GuideBlockTests

// ---- Kind caches ----

namespace KindCacheTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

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
        // The block is made as part of construction here, unlike the RestoreTag constructor, which
        // leaves blockId nil until loadAndRebuild runs.
        createBlock();
    }

    // Reads the body before making the block. If reading throws, no block has been added to the
    // emitter that somebody would have to take out again.
    void loadAndRebuild(Sl::Loader& loader)
    {
        Sl::LoaderGroup group(loader, 0);
        loader.readUInt32(&setting);
        createBlock();
    }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override
    {
        // The block may already be gone from the emitter, and for a kind that was never rebuilt
        // the id is still nil, so its presence is checked before the removal.
        if (guide().emitter().findBlock(blockId)) {
            guide().emitter().removeBlock(blockId);
        }
    }
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    // Writes the setting in a group of revision 0, the form loadAndRebuild reads. The block id is
    // left out on purpose: a restored kind makes a new block, and equal settings give equal bytes.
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
        // The id is read before the block is moved into the emitter; afterwards the local pointer
        // is empty.
        blockId = block->id();
        guide().emitter().addBlock(std::move(block));
    }
};

// A minimal owner of a switchable kind, holding the state switchCachedKind works on: the cache,
// the number of the current kind and the current object. It starts as kind 0 with setting 10, a
// value the builder for new kinds does not produce for the kinds used here.
struct Section {
    explicit Section(EmitterGuide& guide)
        : guide(guide)
        , current(std::make_unique<TestKind>(guide, 10))
    {
    }

    // Hands switchCachedKind three ways to act: restore a kind from cached bytes, build a new one,
    // and store the new number. New kinds get the setting 100 + newKind, so the setting tells the
    // origin: 101 is a kind 1 built new, 100 a kind 0 built new, 10 the first kind 0 brought back
    // from the cache.
    void switchTo(uint32_t newKind)
    {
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

// Goes from 0 to 1 and back, then repeats it. Leaving a kind stores its body and removes its
// block; coming back reads the body and makes a fresh block, so the setting survives while the
// block id does not.
TEST(KindCache, SwitchingCachesTheLeftKindAndRestoresItWithNewBlocks)
{
    GuideFixture f;
    Section section(f.guide());
    // Copied before the switch, because the object holding it is replaced by then.
    const uuid firstBlock = section.current->blockId;
    section.switchTo(1);
    EXPECT_EQ(section.kind, 1u);
    EXPECT_EQ(section.current->setting, 101u);
    EXPECT_FALSE(f.emitter().findBlock(firstBlock));
    EXPECT_TRUE(section.cache.contains(0));
    // One block before, during and after: the old kind's block must leave as the new one arrives,
    // otherwise repeated switching would pile up blocks in the emitter.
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
    // Equal bytes hold although the block was replaced in between, because the stored body does
    // not contain the block id.
    EXPECT_EQ(*section.cache.find(0), bytes);
    EXPECT_EQ(section.current->setting, 10u);
    // The write-back ran once per switch, after the structure check of the restore.
    EXPECT_FALSE(f.guide().isStructureChanged());
}

// Without an entry restoreKind answers false, does not run the callback and leaves the structure
// flag alone. The caller can take false as the sign to build the kind new.
TEST(KindCache, RestoringAKindWithoutEntryChangesNothing)
{
    GuideFixture f;
    KindCache cache;
    bool ran = false;
    EXPECT_FALSE(cache.restoreKind(3, f.guide(), [&](Sl::Loader&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(f.guide().isStructureChanged());
}

// A failed restore must not cost the user the kind in use. The test makes the restore of kind 0
// throw while kind 1 is current, then checks that object, number, block and locks are as before.
TEST(KindCache, AnUnreadableCachedBodyLeavesTheCurrentKindAndItsBlocks)
{
    GuideFixture f;
    Section section(f.guide());
    section.switchTo(1);
    // Kept as a raw pointer to compare identity: the current object has to be the very same one,
    // not an equal replacement.
    TestKind* before = section.current.get();
    const uuid block = before->blockId;
    // Corrupt the cached body of kind 0: a stream cut short.
    KindCache corrupted;
    // Writes a cache in its stored form: a count of one, the kind number 0 and a blob with its
    // length. The blob holds the flags byte alone, so the cache itself loads well and the failure
    // comes later, when the kind's body is read and its group is missing.
    const Bytes truncated = bytesOf([](Sl::Saver& saver) {
        saver.writeUInt32("cache_size", 1);
        saver.writeUInt8("type", 0);
        const uint8_t flags = 0x04;
        saver.writeBlob("data", &flags, 1);
    });
    readAll(truncated, [&](Sl::Loader& loader) { corrupted.load(loader); });
    // Replaces the whole cache, so the good entry for kind 0 with setting 10 is gone too.
    section.cache = corrupted;

    EXPECT_THROW(section.switchTo(0), Sl::Exception);
    EXPECT_EQ(section.current.get(), before);
    EXPECT_EQ(section.kind, 1u);
    EXPECT_TRUE(f.emitter().findBlock(block));
    EXPECT_EQ(f.countBlocks("func_random"), 1u);
    // The exception passes through the switch, and no update lock may stay held after it. A lock
    // left behind would stop write-backs and re-reading from then on.
    EXPECT_EQ(f.guide().lockCount(), 0);
    // The bad entry is gone: the next switch builds the kind new.
    EXPECT_FALSE(section.cache.contains(0));
    section.switchTo(0);
    // 100 is 100 + 0, the setting of a newly built kind 0. Restoring the old entry would have
    // given 10.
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
    // 0x105 is 261, and its low byte is 5: kinds are stored by an 8-bit number, so two kinds that
    // agree in the low byte would share an entry.
    cache.cacheKind(0x105, a); // truncated to 5
    cache.cacheKind(2, b);
    ASSERT_TRUE(cache.contains(5));
    // The bytes are a complete untagged stream: flags byte first.
    EXPECT_EQ(cache.find(5)->front(), 0x04);

    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { cache.save(saver); });
    KindCache loaded;
    // An entry that the saved cache does not have. The comparison after loading holds only if load
    // discards earlier entries.
    loaded.cacheKind(9, a);
    readAll(bytes, [&](Sl::Loader& loader) { loaded.load(loader); });
    EXPECT_EQ(loaded.entries(), cache.entries());

    KindCache copy;
    copy.syncReflection(cache);
    EXPECT_EQ(copy.entries(), cache.entries());
    // Copying a cache onto itself must keep its entries; clearing the target before reading the
    // source would leave it empty here.
    copy.syncReflection(copy);
    EXPECT_EQ(copy.size(), 2u);
}

} // namespace KindCacheTests

// ---- The emitter guide: locks, write-backs, events ----

namespace EmitterGuideTests {

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

// The number tells one event from another, so the order of delivery can be recorded.
struct Tagged final : Eg::Event {
    explicit Tagged(int n)
        : tag(n)
    {
    }
    int tag;
};

// A guide built on an emitter starts complete: its own blocks exist, its references to them are
// valid, and no lock or write-back is left open. Later tests rely on this state.
TEST(EmitterGuide, NewGuideMakesItsOwnBlocksAndWritesBackOnce)
{
    GuideFixture f;
    EXPECT_EQ(f.countBlocks("param_lifetime"), 1u);
    EXPECT_EQ(f.countBlocks("positioner"), 1u);
    ASSERT_EQ(f.countBlocks("construct_quads"), 1u);
    auto* quads = dynamic_cast<BlockConstructQuads*>(f.emitter().findBlock(f.guide().constructBlockId()));
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->sizeProp().overrideValue(), boost::optional<float>(10.0f));
    EXPECT_TRUE(f.guide().hasConstructBlock());
    EXPECT_TRUE(f.guide().hasParticleTimeBlock());
    EXPECT_TRUE(f.guide().hasPositionerBlock());
    EXPECT_EQ(f.guide().lockCount(), 0);
    EXPECT_FALSE(f.guide().isWritingBack());
    // The constructor's write-back placed the life-time parameter.
    EXPECT_EQ(f.guide().placedParams().count(f.guide().particleTimeBlockId()), 1u);
    // The last placed parameter is a position within one write-back, used to chain placings. It is
    // empty again once the write-back is over, so the next one starts at the front.
    EXPECT_FALSE(f.guide().lastPlacedParam());
}

// Locks nest by counting. Releasing the inner one brings the count from 2 to 1 and does nothing
// more; the outer release brings it to 0 and runs the single write-back.
TEST(EmitterGuide, NestedLocksWriteBackOnceAtTheOuterReleaseAndSuppressRereading)
{
    GuideFixture f;
    {
        const EmitterGuide::UpdateLock outer = f.guide().lockUpdates();
        {
            const EmitterGuide::UpdateLock inner = f.guide().lockUpdates();
            EXPECT_EQ(f.guide().lockCount(), 2);
            // The removal happens under the locks, so the guide does not look at the emitter yet
            // and its flag for this block stays as it was until the explicit re-read at the end.
            f.emitter().removeBlock(f.guide().particleTimeBlockId());
        }
        f.guide().onEmitterChanged();
        EXPECT_EQ(f.probe->count("write"), 0);
        EXPECT_EQ(f.probe->count("read"), 0);
        // Not re-read while locked.
        EXPECT_TRUE(f.guide().hasParticleTimeBlock());
    }
    EXPECT_EQ(f.probe->count("write"), 1);
    EXPECT_EQ(f.probe->count("read"), 0);
    // The release wrote back but did not re-read, so the guide is told by hand. Now it sees that
    // the life-time block is gone.
    f.guide().onEmitterChanged();
    EXPECT_EQ(f.probe->count("read"), 1);
    EXPECT_FALSE(f.guide().hasParticleTimeBlock());
}

// The probe counts re-reads. Adding the block leaves the count at 0, setting its start value
// brings it to 1 and removing it to 2, each without an explicit call to the guide.
TEST(EmitterGuide, EmitterChangesReachTheGuideOutsideLocksOnly)
{
    GuideFixture f;
    // A function block added does not re-read; a removal, a link and a block change do.
    auto random = BlockFuncRandom::create();
    const uuid randomId = random->id();
    f.emitter().addBlock(std::move(random));
    EXPECT_EQ(f.probe->count("read"), 0);
    dynamic_cast<BlockFuncRandom*>(f.emitter().findBlock(randomId))->setStart(2.0f);
    EXPECT_EQ(f.probe->count("read"), 1);
    f.emitter().removeBlock(randomId);
    EXPECT_EQ(f.probe->count("read"), 2);
}

// No lock is held, so each removal makes the guide re-read and its answers are right at once.
// Blocks are taken out one by one to show that a missing block affects its own reference and not
// the others.
TEST(EmitterGuide, DeletedOwnBlocksMakeTheirReferencesInvalid)
{
    GuideFixture f;
    f.emitter().removeBlock(f.guide().constructBlockId());
    EXPECT_FALSE(f.guide().hasConstructBlock());
    EXPECT_TRUE(f.guide().hasParticleTimeBlock());
    f.emitter().removeBlock(f.guide().particleTimeBlockId());
    EXPECT_FALSE(f.guide().hasParticleTimeBlock());
    // The positioner is linked while the position change offers the particle position.
    EXPECT_TRUE(f.guide().hasPositionerBlock());
    // The positioner itself is not touched here. Its reference turns invalid because the block it
    // is connected with is gone, so validity covers the connection as well as the block's
    // presence.
    f.emitter().removeBlock(f.guide().positionStart()->positionBlockId());
    EXPECT_FALSE(f.guide().hasPositionerBlock());
}

// The lock is released by its destructor during unwinding. The write-back runs on this path too,
// so the emitter is brought in line even with a change that was half done.
TEST(EmitterGuide, ALockHeldByAThrowingChangeIsReleasedAndWritesBack)
{
    GuideFixture f;
    EXPECT_THROW(
        {
            const EmitterGuide::UpdateLock lock = f.guide().lockUpdates();
            throw std::runtime_error("setter failed");
        },
        std::runtime_error);
    EXPECT_EQ(f.guide().lockCount(), 0);
    EXPECT_EQ(f.probe->count("write"), 1);
}

TEST(EmitterGuide, ANestedWriteBackKeepsTheOuterWriteBackRunning)
{
    GuideFixture f;
    // The hook also runs for the write-back it starts itself. This flag limits it to one nested
    // run; without it the hook would call itself without end.
    bool nested = false;
    bool writingAfterNested = false;
    f.probe->onWrite = [&] {
        if (!nested) {
            nested = true;
            { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
            writingAfterNested = f.guide().isWritingBack();
        }
    };
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(f.probe->count("write"), 2);
    // The nested write-back has ended while the outer one is still going. A plain flag cleared by
    // the inner run would read false here, so the state before the nested run has to be put back.
    EXPECT_TRUE(writingAfterNested);
    EXPECT_FALSE(f.guide().isWritingBack());
}

// Follows a structure change through the release of a lock: the flag is cleared, the check sends
// its event, and changes made by its receivers join the one write-back at the end.
TEST(EmitterGuide, TheValueCheckIsBatchedIntoOneWriteBack)
{
    GuideFixture f;
    // A position change without velocity.
    ASSERT_TRUE(f.guide().positionChange()->setType(Eg::PositionChange::None));
    // Switching the type has caused write-backs and events already, so the counts are taken
    // afterwards and the expectations are relative to them.
    const int writes = f.probe->count("write");
    const int events = f.probe->count("event");
    // Starts at a number no count can have. If the hook never saw the velocity event, the
    // comparison below would fail instead of passing by chance.
    int writesDuringCheck = -1;
    f.probe->onEventHook = [&](const Eg::Event& event) {
        if (dynamic_cast<const Eg::EventVelocityChanged*>(&event)) {
            // A change made by the check takes and releases a lock of its own.
            { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
            writesDuringCheck = f.probe->count("write");
            // The flag is down before the check begins. If it were still set, the release of the
            // receiver's own lock could start the check again.
            EXPECT_FALSE(f.guide().isStructureChanged());
        }
    };
    f.guide().markStructureChanged();
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    // The lock taken inside the hook was released before this count was read, yet no write-back
    // had run: the check holds off nested write-backs until it is done.
    EXPECT_EQ(writesDuringCheck, writes);
    EXPECT_EQ(f.probe->count("write"), writes + 1);
    EXPECT_FALSE(f.guide().isStructureChanged());
    // Without a velocity that event is sent; the new guide's max-life terminator gives the
    // life-time connector.
    EXPECT_EQ(f.probe->count("event"), events + 1);
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(f.probe->count("event"), events + 1);
}

// Events sent by a receiver wait in a queue. While 1 is delivered, 2 and 3 are queued; while 2 is
// delivered, 4 goes behind 3. The result is 1, 2, 3, 4, where nested delivery would have given 1,
// 2, 4, 3.
TEST(EmitterGuide, EventsSentDuringADeliveryAreQueuedInOrder)
{
    GuideFixture f;
    std::vector<int> delivered;
    f.probe->onEventHook = [&](const Eg::Event& event) {
        const auto* tagged = dynamic_cast<const Tagged*>(&event);
        if (!tagged) {
            return;
        }
        delivered.push_back(tagged->tag);
        if (tagged->tag == 1) {
            f.guide().sendEvent(Tagged(2));
            f.guide().sendEvent(Tagged(3));
            // Not delivered before the first event is done.
            EXPECT_EQ(delivered, std::vector<int>{1});
        }
        if (tagged->tag == 2) {
            f.guide().sendEvent(Tagged(4));
        }
    };
    f.guide().sendEvent(Tagged(1));
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4}));
}

TEST(EmitterGuide, CustomValueChangesForgetTheCustomValueParameterPlacings)
{
    GuideFixture f;
    auto a = BlockParamUserTyped<float>::create();
    const uuid aId = a->id();
    f.emitter().addBlock(std::move(a));
    // Placing is done from the write-back hook, the phase in which sections place their
    // parameters. The block gets the flag false, since it was not placed by the custom values.
    f.probe->onWrite = [&] { f.guide().placeParamBlock(aId); };
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    ASSERT_EQ(f.guide().placedParams().count(aId), 1u);
    EXPECT_FALSE(f.guide().placedParams().at(aId));
    // The event makes the guide forget the placings flagged true. Both parameters checked below
    // have the flag false and must stay, even though one of them is a user parameter.
    f.guide().sendEvent(Eg::EventCustomValueChanged(uuid{}));
    // Placed outside the custom values: kept.
    EXPECT_EQ(f.guide().placedParams().count(aId), 1u);
    EXPECT_EQ(f.guide().placedParams().count(f.guide().particleTimeBlockId()), 1u);
}

// The first placing in a write-back goes to the front and each further new one behind the one
// before. From x a y b c, placing a gives a x y b c, placing b gives a b x y c, and placing c
// gives a b c x y.
TEST(EmitterGuide, ParameterPlacingChainsWithinAWriteBackAndKeepsEarlierPlaces)
{
    GuideFixture f;
    Emitter& emitter = f.emitter();
    // Only the test's parameters in the list.
    while (!emitter.paramBlocks().empty()) {
        // The id is copied out first, because the removal changes the list it came from. Taking
        // the first entry until the list is empty avoids stepping through it while it shrinks.
        const uuid id = emitter.paramBlocks().at(0);
        emitter.removeBlock(id);
    }
    const auto add = [&] {
        auto block = BlockParamUserTyped<float>::create();
        const uuid id = block->id();
        emitter.addBlock(std::move(block));
        return id;
    };
    const uuid x = add();
    const uuid a = add();
    const uuid y = add();
    const uuid b = add();
    const uuid c = add();
    ASSERT_EQ(emitter.paramBlocks().ids(), (std::vector<uuid>{x, a, y, b, c}));
    f.probe->onWrite = [&] {
        f.guide().placeParamBlock(a);
        f.guide().placeParamBlock(b);
        f.guide().placeParamBlock(c);
    };
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(emitter.paramBlocks().ids(), (std::vector<uuid>{a, b, c, x, y}));
    // Moved by hand after the placing: stays where the user put it.
    emitter.paramBlocks().move(0, 4);
    // Moving index 0 to 4 turns a b c x y into b c x y a. The hook still asks to place a, b and c
    // in the next write-back, but they count as placed already and keep these positions.
    const std::vector<uuid> moved = emitter.paramBlocks().ids();
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(emitter.paramBlocks().ids(), moved);
    // An id the list does not hold changes nothing.
    f.guide().placeParamBlock(uuid{});
    EXPECT_EQ(f.guide().placedParams().count(uuid{}), 0u);
    // Leaving the list forgets the placing.
    emitter.removeBlock(a);
    // Forgetting the id keeps the bookkeeping in step with the list, so it names no parameter that
    // has left the emitter.
    EXPECT_EQ(f.guide().placedParams().count(a), 0u);
}

// Users of a global block share a single one through a reference count: the first acquire makes
// it, further ones return the same id and add to the count, and the release that reaches zero
// removes it. Every acquire therefore needs its own release.
TEST(EmitterGuide, SharedBlocksAreCountedAndRemovedWithTheirLastUser)
{
    GuideFixture f;
    const uuid first = f.guide().acquireTimeBlock();
    const uuid second = f.guide().acquireTimeBlock();
    EXPECT_EQ(first, second);
    EXPECT_EQ(f.countBlocks("glob_time"), 1u);
    EXPECT_EQ(f.guide().timeBlock()->refCount, 2u);
    f.guide().releaseTimeBlock();
    EXPECT_EQ(f.countBlocks("glob_time"), 1u);
    f.guide().releaseTimeBlock();
    EXPECT_EQ(f.countBlocks("glob_time"), 0u);
    EXPECT_FALSE(f.guide().timeBlock());
    // A release without a user does nothing.
    f.guide().releaseTimeBlock();

    // The user deleted the block in between: the re-read marks it, the last release removes
    // nothing else.
    const uuid pos = f.guide().acquireEmitterPosBlock();
    f.guide().acquireEmitterPosBlock();
    f.emitter().removeBlock(pos);
    // The entry stays with valid set to false, because two users still hold it. Dropping it at
    // once would leave their releases without a count to lower.
    EXPECT_FALSE(f.guide().emitterPosBlock()->valid);
    f.guide().releaseEmitterPosBlock();
    f.guide().releaseEmitterPosBlock();
    EXPECT_FALSE(f.guide().emitterPosBlock());

    // A pair of member functions and the block's name, so the remaining shared blocks can run
    // through the same check.
    struct Case {
        uuid (EmitterGuide::*acquire)();
        void (EmitterGuide::*release)();
        const char* name;
    };
    for (const Case& c : {Case{&EmitterGuide::acquireEmitterDirBlock, &EmitterGuide::releaseEmitterDirBlock,
                               "glob_emitter_dir"},
                          Case{&EmitterGuide::acquireEmitterPosBlock, &EmitterGuide::releaseEmitterPosBlock,
                               "glob_emitter_pos"},
                          Case{&EmitterGuide::acquireEmitterRotBlock, &EmitterGuide::releaseEmitterRotBlock,
                               "glob_emitter_rot"},
                          Case{&EmitterGuide::acquireSystemTimeBlock, &EmitterGuide::releaseSystemTimeBlock,
                               "glob_system_time"}}) {
        // Taken anew for each case, as the acquire and release of the previous one have changed
        // the count.
        const int writes = f.probe->count("write");
        (f.guide().*c.acquire)();
        EXPECT_EQ(f.countBlocks(c.name), 1u) << c.name;
        EXPECT_EQ(f.probe->count("write"), writes + 1) << c.name;
        (f.guide().*c.release)();
        EXPECT_EQ(f.countBlocks(c.name), 0u) << c.name;
    }
}

// Checks the random source first and then the area it is spread over. The conversion has to stay
// below 1, so the upper edge of the area is excluded.
TEST(EmitterGuide, RandomPlacesStayInsideTheLayoutRange)
{
    EXPECT_LT(EmitterGuide::unitFromBits(0xFEFEFEFEu), 1.0f);
    // The bits are divided by 2 to the power of 32. 0xFEFEFEFE is 4278124286, which gives about
    // 0.996.
    EXPECT_FLOAT_EQ(EmitterGuide::unitFromBits(0xFEFEFEFEu), static_cast<float>(0xFEFEFEFEu) / 4294967296.0f);
    EXPECT_EQ(EmitterGuide::unitFromBits(0), 0.0f);
    for (int i = 0; i < 1000; ++i) {
        const float r = EmitterGuide::randomInRange(0.0f, 1.0f);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }

    GuideFixture f;
    // With these offsets, the width comes from the x values of parameters and globals, 0 and 200,
    // and the height from the y values of globals and constructs, 0 and 500. The y of the
    // parameters and the x of the constructs do not enter.
    f.emitter().setParamsLayoutDisp({0.0f, 200.0f});
    f.emitter().setGlobalsLayoutDisp({200.0f, 0.0f});
    f.emitter().setConstructsLayoutDisp({200.0f, 500.0f});
    auto block = BlockFuncRandom::create();
    for (int i = 0; i < 100; ++i) {
        f.guide().applyLayoutDisp(*block);
        // d = 200: x in [-200, 400), y in [0, 500).
        EXPECT_GE(block->position().x, -200.0f);
        EXPECT_LT(block->position().x, 400.0f);
        EXPECT_GE(block->position().y, 0.0f);
        EXPECT_LT(block->position().y, 500.0f);
    }
}

// A counterpart is matched by the ids a reflection copy carries, the system id first and the
// emitter id second. Adding the weaker match first and the stronger one later shows that the
// answer depends on the rank and not on the order of the blocks.
TEST(EmitterGuide, CounterpartsAreFoundBySystemIdThenEmitterId)
{
    GuideFixture source;
    GuideFixture target;
    auto original = BlockFuncRandom::create();
    const uuid originalId = original->id();
    source.emitter().addBlock(std::move(original));
    // Refers to the block inside the source emitter, which owns it after the move, and is used for
    // both copies below.
    const Block& sourceBlock = *source.emitter().findBlock(originalId);

    // By emitter id: a reflection copy keeps the emitter id and gets a new system id.
    std::unique_ptr<Block> byEmitter = sourceBlock.cloneForReflection(sourceBlock.emitterId(), boost::none);
    const uuid byEmitterId = byEmitter->id();
    target.emitter().addBlock(std::move(byEmitter));
    EXPECT_EQ(target.guide().counterpartBlockId(source.guide(), originalId), byEmitterId);

    // A block with the same system id wins.
    std::unique_ptr<Block> bySystem = sourceBlock.cloneForReflection(boost::none, sourceBlock.systemId());
    const uuid bySystemId = bySystem->id();
    target.emitter().addBlock(std::move(bySystem));
    // The copy that matches by emitter id is still in the target, so both matches are available
    // and the system id decides.
    EXPECT_EQ(target.guide().counterpartBlockId(source.guide(), originalId), bySystemId);

    // Unknown in the source, or without counterpart: nil.
    EXPECT_TRUE(target.guide().counterpartBlockId(source.guide(), uuid{}).is_nil());
    // The target has a positioner of its own, but it shares no id with the source's. Blocks are
    // not paired by class or role.
    EXPECT_TRUE(target.guide().counterpartBlockId(source.guide(), source.guide().positionerBlockId()).is_nil());
}

// The SyncTag constructor gives a guide without sections and blocks, to be filled by a reflection
// sync later. Until then the emitter may still call into it, so the general entry points must cope
// with empty sections.
TEST(EmitterGuide, WalksAreNullSafeOverABareGuide)
{
    Emitter emitter("bare");
    auto guide = std::make_shared<EmitterGuide>(emitter, Eg::SyncTag{});
    emitter.setGuide(guide);
    EXPECT_TRUE(emitter.allBlocks().empty());
    // Sets the flag so that releasing the lock also goes through the value check, not just the
    // plain write-back.
    guide->markStructureChanged();
    { const EmitterGuide::UpdateLock lock = guide->lockUpdates(); }
    guide->onEmitterChanged();
    guide->onReflectionDetached();
    guide->sendEvent(Eg::EventTerminationChanged());
    guide->prunePlacedParams();
    EXPECT_FALSE(guide->lifeTimeBlock());
    EXPECT_FALSE(guide->hasParticleTimeBlock());
    EXPECT_FALSE(guide->hasPositionerBlock());
    EXPECT_FALSE(guide->hasConstructBlock());
    EXPECT_EQ(guide->generation(), nullptr);
    EXPECT_EQ(guide->customValues(), nullptr);
    // Neither the write-back nor the re-read may create blocks for a guide that has no sections
    // yet.
    EXPECT_TRUE(emitter.allBlocks().empty());
}

} // namespace EmitterGuideTests

// ---- Bookkeeping: places, shared blocks, reflection ----

namespace GuideBookkeepingTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;
using boost::uuids::uuid;

// The tests use a life-time block simply as some parameter block; their interest is its place in
// the list. The id is read before the block is moved away.
uuid addParam(GuideEmitter& setup)
{
    auto block = BlockParamLifetime::create();
    const uuid id = block->id();
    setup.emitter.addBlock(std::move(block));
    return id;
}

std::vector<uuid> paramOrder(const GuideEmitter& setup)
{
    return setup.emitter.paramBlocks().ids();
}

// Blocks of the source emitter reflected into the target (same system and emitter ids) with the
// source's links, as the emitter's reflection sync leaves them.
void mirror(GuideEmitter& source, GuideEmitter& target)
{
    // Copies all blocks first and adds the links in a second pass, because both ends of a link
    // have to exist in the target before they can be joined.
    for (const uuid& id : source.emitter.allBlocks().ids()) {
        const Block& block = *source.emitter.findBlock(id);
        target.emitter.addBlock(block.cloneForReflection(block.emitterId(), block.systemId()));
    }
    // A link names block ids of the source emitter. They are translated through the system id,
    // which the copy shares with its original, while the connector is kept as it is. This relies
    // on every linked block having been copied already.
    const auto mapped = [&](const ConnectorRef& ref) {
        const Block& block = *source.emitter.findBlock(ref.blockId);
        return ConnectorRef(target.emitter.findBlockBySystemId(block.systemId())->id(), ref.connector);
    };
    for (const Link& link : source.emitter.links()) {
        target.emitter.addLink({mapped(link.output), mapped(link.input)});
    }
}

// Here the placings are made directly under one lock, on a bare guide whose sections add no
// parameters, so the list holds nothing but the test's own blocks.
TEST(GuideBookkeeping, ParametersFirstPlacedInOneWriteBackChainAtTheFront)
{
    GuideEmitter setup{SyncTag{}};
    const uuid x = addParam(setup);
    const uuid a = addParam(setup);
    const uuid y = addParam(setup);
    const uuid b = addParam(setup);
    const uuid c = addParam(setup);
    ASSERT_EQ(paramOrder(setup), (std::vector<uuid>{x, a, y, b, c}));
    {
        const auto lock = setup.guide->lockUpdates();
        setup.guide->placeParamBlock(a);
        setup.guide->placeParamBlock(b);
        setup.guide->placeParamBlock(c);
    }
    EXPECT_EQ(paramOrder(setup), (std::vector<uuid>{a, b, c, x, y}));

    // Placed blocks keep their places, also after the user moved one.
    setup.emitter.paramBlocks().move(0, 4);
    // The move puts a at the end, giving b c x y a. Placing the same three again must not pull
    // them back to the front.
    const std::vector<uuid> moved = paramOrder(setup);
    {
        const auto lock = setup.guide->lockUpdates();
        setup.guide->placeParamBlock(a);
        setup.guide->placeParamBlock(b);
        setup.guide->placeParamBlock(c);
    }
    EXPECT_EQ(paramOrder(setup), moved);
}

// Custom value parameters carry the flag true in placedParams and others false. The flag decides
// which placings a custom value change forgets, so that those blocks return to the front while the
// rest keep the order the user gave them.
TEST(GuideBookkeeping, CustomValueParametersComeFirstAndReturnThereWhenTheCustomValuesChange)
{
    GuideEmitter setup;
    CustomValueList& list = *setup.guide->customValues();
    Eg::CustomValue& custom = list.at(*list.add());
    const uuid param = *custom.value().valueAt(0).userParamId();
    const uuid lifeTime = setup.guide->particleTimeBlockId();
    std::vector<uuid> order = paramOrder(setup);
    // The next lines index the first two entries, so the size is checked with an assertion that
    // stops the test.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], param);
    EXPECT_EQ(order[1], lifeTime);
    EXPECT_EQ(setup.guide->placedParams().at(param), true);
    EXPECT_EQ(setup.guide->placedParams().at(lifeTime), false);

    // Moved by the user: it stays, write-back after write-back.
    setup.emitter.paramBlocks().move(0, static_cast<uint32_t>(order.size() - 1));
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(paramOrder(setup).back(), param);

    // A change of the custom values places it again, in front.
    setup.guide->sendEvent(EventCustomValueChanged(custom.id()));
    // The event alone forgets the placing and does not move the block. The move comes with the
    // write-back of the next lock, which finds the parameter unplaced and puts it in front again.
    EXPECT_EQ(setup.guide->placedParams().count(param), 0u);
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(paramOrder(setup).front(), param);
    EXPECT_EQ(setup.guide->placedParams().at(param), true);
}

TEST(GuideBookkeeping, AnIdThatIsNoParameterOfTheEmitterPlacesNothing)
{
    GuideEmitter setup{SyncTag{}};
    const uuid x = addParam(setup);
    const uuid a = addParam(setup);
    const uuid stranger = randomUuid();
    {
        const auto lock = setup.guide->lockUpdates();
        // The unknown id is placed before the real one on purpose. If it counted as the last
        // placed, the next block would have to line up behind something not in the list; a must
        // reach the front regardless.
        setup.guide->placeParamBlock(stranger);
        setup.guide->placeParamBlock(a);
    }
    EXPECT_EQ(paramOrder(setup), (std::vector<uuid>{a, x}));
    EXPECT_EQ(setup.guide->placedParams().count(stranger), 0u);
}

// A release without an earlier acquire must not let the count drop below zero or touch the
// emitter, so the number of blocks is compared with the one before.
TEST(GuideBookkeeping, ReleasingASharedBlockNobodyAcquiredDoesNothing)
{
    GuideEmitter setup{SyncTag{}};
    const size_t blocks = setup.emitter.allBlocks().size();
    setup.guide->releaseTimeBlock();
    setup.guide->releaseEmitterDirBlock();
    EXPECT_FALSE(setup.guide->timeBlock());
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);

    // Two users share one block; the second release removes it.
    const uuid time = setup.guide->acquireTimeBlock();
    EXPECT_EQ(setup.guide->acquireTimeBlock(), time);
    setup.guide->releaseTimeBlock();
    EXPECT_TRUE(setup.emitter.findBlock(time));
    setup.guide->releaseTimeBlock();
    EXPECT_FALSE(setup.emitter.findBlock(time));
    EXPECT_FALSE(setup.guide->timeBlock());
}

TEST(GuideBookkeeping, PlacedIdsThatLeftTheListAreForgotten)
{
    GuideEmitter setup{SyncTag{}};
    const uuid a = addParam(setup);
    {
        const auto lock = setup.guide->lockUpdates();
        setup.guide->placeParamBlock(a);
    }
    ASSERT_EQ(setup.guide->placedParams().count(a), 1u);
    // No lock is held, so the removal reaches the guide at once and the id is pruned without a
    // write-back being asked for.
    setup.emitter.removeBlock(a);
    EXPECT_EQ(setup.guide->placedParams().count(a), 0u);
}

TEST(GuideBookkeeping, FunctionBlocksAreScatteredBetweenTheLayoutOffsets)
{
    EXPECT_LT(EmitterGuide::unitFromBits(0xFEFEFEFEu), 1.0f);
    // As a float, 0xFFFFFFFF rounds up to 2 to the power of 32, so the division can give exactly
    // 1. The bound leaves room for that, unlike the one above.
    EXPECT_LT(EmitterGuide::unitFromBits(0xFFFFFFFFu), 1.0f + 1e-6f);
    for (int i = 0; i < 1000; ++i) {
        const float u = EmitterGuide::randomInRange(0.0f, 1.0f);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }

    GuideEmitter setup{SyncTag{}};
    setup.emitter.setParamsLayoutDisp(glm::vec2(100.0f, 0.0f));
    setup.emitter.setGlobalsLayoutDisp(glm::vec2(300.0f, 50.0f));
    setup.emitter.setConstructsLayoutDisp(glm::vec2(0.0f, 400.0f));
    // d = G.x - P.x = 200: x in [P.x - d, G.x + d], y in [G.y, C.y].
    for (int i = 0; i < 200; ++i) {
        // With parameters at x 100 and globals at x 300, the lower limit is 100 - 200 = -100 and
        // the upper one 300 + 200 = 500. In y the limits are the 50 of the globals and the 400 of
        // the constructs.
        auto block = BlockFuncExpression::create();
        setup.guide->applyLayoutDisp(*block);
        ASSERT_GE(block->position().x, -100.0f);
        ASSERT_LE(block->position().x, 500.0f);
        ASSERT_GE(block->position().y, 50.0f);
        ASSERT_LE(block->position().y, 400.0f);
    }
}

// Checks a block that the guide made by itself while it was built, the ratio block of the max-life
// terminator, and not one handed to applyLayoutDisp by the test.
TEST(GuideBookkeeping, TheGuidePlacesTheFunctionBlocksItMakes)
{
    GuideEmitter setup;
    const auto& maxLife = dynamic_cast<TerminationMaxLife&>(setup.guide->termination()->at(0));
    const auto* ratio = setup.blockOf<BlockFuncExpression>(maxLife.ratioBlockId());
    const glm::vec2 p = setup.emitter.paramsLayoutDisp();
    const glm::vec2 g = setup.emitter.globalsLayoutDisp();
    const glm::vec2 c = setup.emitter.constructsLayoutDisp();
    const float d = g.x - p.x;
    // The emitter's own offsets are used here, and their order is not assumed. With globals left
    // of parameters d is negative and the two limits change sides, hence min and max.
    EXPECT_GE(ratio->position().x, std::min(p.x - d, g.x + d));
    EXPECT_LE(ratio->position().x, std::max(p.x - d, g.x + d));
    EXPECT_GE(ratio->position().y, std::min(g.y, c.y));
    EXPECT_LE(ratio->position().y, std::max(g.y, c.y));
}

// Copies a guide onto an emitter that already holds the reflected blocks. The settings come over
// as they are, while every block id has to be replaced by that of the matching block in the target
// emitter.
TEST(GuideReflection, AGuideCopiedOntoReflectedBlocksDescribesThem)
{
    GuideEmitter source;
    // The source is given a chosen generation type, a custom value and a second terminator, so the
    // copied state can be told from that of a plain new guide.
    source.guide->generation()->setType(Generation::ApproxRate);
    source.guide->customValues()->add();
    source.guide->termination()->addTerminator(TerminationBase::PathType);

    GuideEmitter target{SyncTag{}};
    // The blocks have to be there before the guide is synced, because the sync looks up each
    // counterpart in the target emitter and gives the nil id where there is none.
    mirror(source, target);
    target.guide->syncReflection(*source.guide);

    ASSERT_TRUE(target.guide->customValues());
    ASSERT_EQ(target.guide->customValues()->size(), 1u);
    EXPECT_EQ(target.guide->customValues()->at(0).id(), source.guide->customValues()->at(0).id());
    ASSERT_TRUE(target.guide->generation());
    EXPECT_EQ(target.guide->generation()->type(), Generation::ApproxRate);
    ASSERT_TRUE(target.guide->termination());
    // The max-life terminator a new guide starts with, plus the path terminator added above.
    EXPECT_EQ(target.guide->termination()->size(), 2u);

    // Every id now names the reflected block of this emitter.
    const auto counterpart = [&](const uuid& id) {
        // Finds the expected id independently of the guide's own lookup, through the system id
        // shared by both blocks.
        return target.emitter.findBlockBySystemId(source.emitter.findBlock(id)->systemId())->id();
    };
    EXPECT_EQ(target.guide->particleTimeBlockId(), counterpart(source.guide->particleTimeBlockId()));
    EXPECT_EQ(target.guide->positionerBlockId(), counterpart(source.guide->positionerBlockId()));
    EXPECT_EQ(target.guide->generation()->current()->generatorBlockId(),
              counterpart(source.guide->generation()->current()->generatorBlockId()));
    EXPECT_EQ(target.guide->termination()->at(1).blockId(),
              counterpart(source.guide->termination()->at(1).blockId()));
    // The keys are block ids and must be translated as well; the flags are copied unchanged, so
    // custom value parameters keep their special treatment in the target.
    for (const auto& [id, flag] : source.guide->placedParams()) {
        EXPECT_EQ(target.guide->placedParams().at(counterpart(id)), flag);
    }

    // The re-read compares the copied sections with the target's blocks and links. They come out
    // valid only if the ids were mapped to blocks that are linked as in the source.
    target.guide->onEmitterChanged();
    EXPECT_TRUE(target.guide->generation()->isValid());
    EXPECT_TRUE(target.guide->termination()->at(0).isValid());
    EXPECT_TRUE(target.guide->termination()->at(1).isValid());
    EXPECT_TRUE(target.guide->customValues()->at(0).isValid());
    EXPECT_TRUE(target.guide->hasParticleTimeBlock());
}

TEST(GuideReflection, SharedReferencesAndUnknownBlocksMapToTheNilId)
{
    GuideEmitter source;
    source.guide->acquireTimeBlock();
    source.guide->acquireTimeBlock();
    // Copied now, since the id is needed after the block has been removed.
    const uuid time = source.guide->timeBlock()->id;
    source.guide->acquireSystemTimeBlock();

    GuideEmitter target{SyncTag{}};
    mirror(source, target);
    // The user deleted the time block in the source after the reflection copied it.
    source.emitter.removeBlock(time);
    // The block is gone but its two users are still counted, so the source has an entry marked
    // invalid for the sync to copy.
    ASSERT_FALSE(source.guide->timeBlock()->valid);
    target.guide->syncReflection(*source.guide);

    ASSERT_TRUE(target.guide->timeBlock());
    EXPECT_FALSE(target.guide->timeBlock()->valid);
    EXPECT_EQ(target.guide->timeBlock()->refCount, 2u);
    // The target does hold a copy of the time block, but the lookup begins with the source block,
    // whose ids are needed for the match. With that block deleted the answer is nil; the count and
    // the flag are copied all the same.
    EXPECT_TRUE(target.guide->timeBlock()->id.is_nil());
    ASSERT_TRUE(target.guide->systemTimeBlock());
    EXPECT_TRUE(target.guide->systemTimeBlock()->valid);
    EXPECT_FALSE(target.guide->systemTimeBlock()->id.is_nil());
    EXPECT_FALSE(target.guide->emitterPosBlock());

    // Nothing of an unrelated emitter has a counterpart here.
    GuideEmitter unrelated;
    EXPECT_TRUE(target.guide->counterpartBlockId(*unrelated.guide, unrelated.guide->particleTimeBlockId()).is_nil());
    EXPECT_TRUE(target.guide->counterpartBlockId(*source.guide, uuid{}).is_nil());
}

// The sync runs from a bare source onto a complete target. What the source lacks must be emptied
// in the target, otherwise the copy would keep sections that describe something else.
TEST(GuideReflection, ASourceWithoutCustomValuesOrSectionsEmptiesThem)
{
    GuideEmitter source{SyncTag{}};
    GuideEmitter target;
    target.guide->syncReflection(*source.guide);
    EXPECT_FALSE(target.guide->customValues());
    EXPECT_FALSE(target.guide->generation());
    EXPECT_FALSE(target.guide->termination());
    EXPECT_FALSE(target.guide->lifeTimeBlock());
}

} // namespace GuideBookkeepingTests

// ---- The guide's stored body ----
// The guide's stored body: round trips, the older bodies of revisions 0 to 5 and damaged streams.

namespace GuideStorageTests {

using namespace Plm;
using namespace Plm::Eg;
using SlTest::bytesOf;
using SlTest::readAll;

using Uuid = boost::uuids::uuid;

// The guide refers to the emitter, so the emitter is declared first and destroyed last. The guide
// is held here and not passed to setGuide, so tests call onEmitterChanged themselves where the
// guide has to notice a change.
struct GuideStorage : testing::Test {
    Emitter emitter{"emitter"};
    std::unique_ptr<EmitterGuide> guide = std::make_unique<EmitterGuide>(emitter);

    // Loads a second guide over the same emitter, so the stored block ids still name existing
    // blocks. If the constructor throws, the exception passes on to the caller and no guide is
    // returned.
    std::unique_ptr<EmitterGuide> reloaded(const SlTest::Bytes& bytes)
    {
        std::unique_ptr<EmitterGuide> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<EmitterGuide>(emitter, loader); });
        return loaded;
    }

    // The body an older editor wrote for this guide: revision r with the parts it had then.
    SlTest::Bytes olderBody(uint32_t r, const Uuid& legacyRatio = {}, const Uuid& legacyTermLess = {}) const
    {
        return bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, r);
            if (r >= 3) {
                guide->customValuesConst()->save(saver);
            }
            guide->generation()->save(saver);
            if (r < 5) {
                // The maximum life in the termination's place: a value list, group revision 2.
                Sl::SaverGroup maxLife(saver, 2);
                // The flag says that a value list follows and the false after it closes the
                // group's content. The values come from the max-life terminator, the place where
                // today's guide keeps what used to be the maximum life.
                saver.writeBool(nullptr, true);
                dynamic_cast<TerminationMaxLife&>(guide->termination()->at(0)).maxLife().save(saver);
                saver.writeBool(nullptr, false);
            } else {
                guide->termination()->save(saver);
            }
            guide->positionStartConst()->save(saver);
            guide->positionChangeConst()->save(saver);
            guide->rotation()->save(saver);
            guide->size()->save(saver);
            guide->transparency()->save(saver);
            guide->color()->save(saver);
            if (r < 6) {
                // In place of the texture mapping section the older form has a single flag, here
                // saying that nothing follows.
                saver.writeBool(nullptr, false);
            } else {
                guide->texMapping()->save(saver);
            }
            {
                Sl::SaverGroup lifeTime(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, guide->particleTimeBlockId());
                // Up to revision 4 the life-time group also held the id of the ratio block. It is
                // passed in by the caller so that the test can look for it in the terminator built
                // while loading.
                if (r < 5) {
                    Sl::saveUuid(nullptr, saver, legacyRatio);
                }
            }
            {
                Sl::SaverGroup positioner(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, guide->positionerBlockId());
            }
            // A group of its own for the second legacy block id; from revision 5 on the
            // termination section covers it.
            if (r < 5) {
                Sl::SaverGroup legacy(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, legacyTermLess);
            }
            {
                Sl::SaverGroup construct(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, guide->constructBlockId());
            }
            // Writes one shared block reference: an engaged flag, then count and id, then the
            // valid flag. The group's own revision decides whether the valid flag is there, so the
            // same helper can write the old form without it.
            const auto shared = [&](uint32_t revision, bool engaged, uint32_t count, bool valid) {
                Sl::SaverGroup ref(saver, revision);
                saver.writeBool(nullptr, engaged);
                if (engaged) {
                    saver.writeUInt32(nullptr, count);
                    Sl::saveUuid(nullptr, saver, Uuid{{7}});
                    if (revision != 0) {
                        saver.writeBool(nullptr, valid);
                    }
                }
            };
            shared(r, true, 2, false); // emitter direction
            if (r >= 4) {
                shared(r, false, 0, false); // emitter position
            }
            if (r >= 2) {
                // Uses revision 0 for this group whatever r is. It shows that the valid flag
                // depends on the revision of the group itself and not on that of the whole body.
                shared(0, true, 1, false); // emitter rotation, an old group without the flag
            }
            shared(r, false, 0, false); // time
            shared(r, false, 0, false); // system time
            if (r >= 3) {
                Sl::SaverGroup placed(saver, r);
                // An empty list of placed parameters. Below revision 3 it is absent altogether,
                // which the loader has to treat differently from a list with no entries.
                saver.writeUInt32(nullptr, 0);
            }
        });
    }
};

// Prepares two unlike shared blocks, one valid with two users and one deleted by hand with a
// single user, so that count, id and flag each have something to lose on the way.
TEST_F(GuideStorage, ARoundTripKeepsTheBlockReferencesSharedBlocksAndPlacedParameters)
{
    const Uuid timeId = guide->acquireTimeBlock();
    guide->acquireTimeBlock();
    const Uuid posId = guide->acquireEmitterPosBlock();
    emitter.removeBlock(posId);
    // Makes the guide see that the block is gone. Without it the reference would still be marked
    // valid when it is saved.
    guide->onEmitterChanged();
    ASSERT_FALSE(guide->emitterPosBlock()->valid);

    const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { guide->save(saver); });
    const std::unique_ptr<EmitterGuide> loaded = reloaded(bytes);

    EXPECT_EQ(loaded->particleTimeBlockId(), guide->particleTimeBlockId());
    EXPECT_TRUE(loaded->hasParticleTimeBlock());
    EXPECT_EQ(loaded->positionerBlockId(), guide->positionerBlockId());
    // Compared with the saved guide rather than with a fixed answer, since the point is that the
    // flag survives the round trip.
    EXPECT_EQ(loaded->hasPositionerBlock(), guide->hasPositionerBlock());
    EXPECT_EQ(loaded->constructBlockId(), guide->constructBlockId());
    EXPECT_TRUE(loaded->hasConstructBlock());
    EXPECT_FALSE(loaded->emitterDirBlock());
    EXPECT_FALSE(loaded->emitterRotBlock());
    EXPECT_FALSE(loaded->systemTimeBlock());
    ASSERT_TRUE(loaded->timeBlock());
    EXPECT_EQ(loaded->timeBlock()->id, timeId);
    EXPECT_EQ(loaded->timeBlock()->refCount, 2u);
    EXPECT_TRUE(loaded->timeBlock()->valid);
    ASSERT_TRUE(loaded->emitterPosBlock());
    EXPECT_EQ(loaded->emitterPosBlock()->id, posId);
    EXPECT_FALSE(loaded->emitterPosBlock()->valid);
    EXPECT_EQ(loaded->placedParams(), guide->placedParams());
    // Keeps the comparison above meaningful, as two empty maps would be equal as well.
    EXPECT_FALSE(loaded->placedParams().empty());
    EXPECT_TRUE(loaded->isComplete());

    // The loaded guide writes the same body again.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST_F(GuideStorage, ALoadedGuideDescribesTheEmittersBlocksAsTheSavedOneDid)
{
    // A rotation type chosen by the test, so the loaded mode must come from the stored body.
    ASSERT_TRUE(guide->rotation()->setType(Rotation::VelocityFacedType));
    const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { guide->save(saver); });
    // The emitter now holds the loaded guide; it finds its sections' blocks and links.
    auto loaded = std::shared_ptr<EmitterGuide>(reloaded(bytes));
    // The old guide goes before the loaded one takes over, so a single guide describes the
    // emitter. The emitter's blocks stay, and the loaded guide has to find them by the stored ids.
    guide.reset();
    emitter.setGuide(loaded);
    // Validity depends on what is in the emitter, so the sections are asked after a re-read of its
    // blocks and links.
    loaded->onEmitterChanged();
    EXPECT_TRUE(loaded->generation()->isValid());
    EXPECT_TRUE(loaded->positionStart()->isValid());
    EXPECT_TRUE(loaded->positionChange()->isValid());
    EXPECT_TRUE(loaded->rotation()->isValid());
    EXPECT_EQ(loaded->rotation()->mode(), Rotation::VelocityFacedType);
    EXPECT_TRUE(loaded->size()->isValid());
    EXPECT_TRUE(loaded->transparency()->isValid());
    EXPECT_TRUE(loaded->color()->isValid());
    EXPECT_TRUE(loaded->texMapping()->isValid());
    EXPECT_TRUE(loaded->hasPositionerBlock());
    EXPECT_TRUE(loaded->lifeTimeBlock().has_value());
    // The emitter is a member of the fixture and lives longer than this test body. Detaching the
    // guide here keeps it from holding on to one that goes out of scope now.
    emitter.setGuide(nullptr);
}

// Loads one body for each earlier revision and checks how the gaps are filled. The thresholds are
// 2 for the emitter rotation, 3 for custom values and placed parameters, 4 for the emitter
// position, 5 for the termination and 6 for the texture mapping.
TEST_F(GuideStorage, OlderBodiesLoadWithThePartsTheyLacked)
{
    // Revision 6 is today's form; every older one leaves out what came later.
    for (uint32_t r : {5u, 4u, 3u, 2u, 1u, 0u}) {
        // Adds the revision to failure messages, since the same checks run for six bodies.
        SCOPED_TRACE(r);
        // Two different made-up ids, so that exchanging the two legacy references would be
        // noticed.
        const Uuid ratio{{1, 2, 3}};
        const Uuid termLess{{4, 5, 6}};
        const std::unique_ptr<EmitterGuide> loaded = reloaded(olderBody(r, ratio, termLess));
        ASSERT_TRUE(loaded->isComplete());
        EXPECT_EQ(loaded->particleTimeBlockId(), guide->particleTimeBlockId());
        EXPECT_EQ(loaded->constructBlockId(), guide->constructBlockId());

        // Shared blocks: the direction group is always there; position from 4, rotation from 2.
        ASSERT_TRUE(loaded->emitterDirBlock());
        EXPECT_EQ(loaded->emitterDirBlock()->refCount, 2u);
        // A group of revision 0 has no valid flag and loads as valid.
        EXPECT_EQ(loaded->emitterDirBlock()->valid, r == 0);
        EXPECT_FALSE(loaded->emitterPosBlock());
        EXPECT_EQ(loaded->emitterRotBlock().has_value(), r >= 2);
        if (r >= 2) {
            // The rotation group is stored with revision 0 inside a newer body, so it too gets the
            // default although false was passed for it.
            EXPECT_TRUE(loaded->emitterRotBlock()->valid);
        }

        // Before custom values every parameter of the emitter counts as placed, flag false.
        if (r < 3) {
            EXPECT_EQ(loaded->customValuesConst()->size(), 0u);
            const IdList<BlockParam>& params = emitter.paramBlocks();
            // Comparing the sizes and then looking up each parameter proves that the map holds
            // exactly the emitter's parameters. Counting them as placed keeps the order of an
            // older emitter, since a write-back moves only parameters not placed before.
            ASSERT_EQ(loaded->placedParams().size(), params.size());
            for (uint32_t i = 0; i < params.size(); ++i) {
                ASSERT_EQ(loaded->placedParams().count(params.at(i)), 1u);
                EXPECT_FALSE(loaded->placedParams().at(params.at(i)));
            }
        } else {
            // From revision 3 on the stored list counts, and olderBody writes it empty.
            EXPECT_TRUE(loaded->placedParams().empty());
        }

        // Before the termination section one max-life entry is built from the legacy ids.
        ASSERT_EQ(loaded->termination()->size(), 1u);
        if (r < 5) {
            const auto& maxLife = dynamic_cast<TerminationMaxLife&>(loaded->termination()->at(0));
            EXPECT_EQ(maxLife.ratioBlockId(), ratio);
            EXPECT_EQ(maxLife.termLessBlockId(), termLess);
        }
        // Before the texture mapping section: the whole texture.
        EXPECT_EQ(loaded->texMapping()->mode(), TexMapping::None);
    }
}

TEST_F(GuideStorage, ANewerOrDamagedBodyFailsWithoutAGuide)
{
    // One above the current revision 6. The group has no content, so the refusal must come from
    // its revision alone.
    const SlTest::Bytes newer = bytesOf([](Sl::Saver& saver) { Sl::SaverGroup group(saver, 7); });
    EXPECT_THROW(reloaded(newer), Sl::OldLoaderVersionException);

    SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { guide->save(saver); });
    // Cuts a good body in half, so loading starts well and then runs out of data in the middle.
    // The caller must get an exception, not a partly filled guide.
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(reloaded(bytes), Sl::Exception);
}

// Saving a bare guide throws std::logic_error and not a serializer exception: the stream is fine,
// the call came too early. isComplete lets a caller ask beforehand.
TEST_F(GuideStorage, AGuideNotYetFilledByItsReflectionSyncIsNotSaved)
{
    EmitterGuide bare(emitter, Eg::SyncTag{});
    EXPECT_FALSE(bare.isComplete());
    EXPECT_THROW(bytesOf([&](Sl::Saver& saver) { bare.save(saver); }), std::logic_error);
}

} // namespace GuideStorageTests

} // namespace
