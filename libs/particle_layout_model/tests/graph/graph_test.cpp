// The block graph, from its records up: id lists, the stored records of connectors, links,
// reflection sources and ids, then blocks with their identities, connectors, stored form and
// reflection.
//
// Sections and their suites:
//   1. Id lists                        ListFixture
//   2. Connector, link and id records  ConnectorRecord, LinkRecord, ReflSourceRecord, UuidVector, UuidMap
//   3. Blocks                          Block, BlockFunc

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/emitter/user_param_indices.h"
#include "particle_layout_model/graph/connector.h"
#include "particle_layout_model/graph/connector_ref.h"
#include "particle_layout_model/graph/id_list.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/graph/uuid_io.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/revision_store.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// ---- Id lists ----

namespace IdListTests {

using namespace Plm;
using boost::uuids::uuid;

// The letter goes into the first byte and the rest stays zero. Ids therefore differ exactly when
// their letters do, and names can read the letter back.
uuid id(char name)
{
    uuid result{};
    result.data[0] = static_cast<uint8_t>(name);
    return result;
}

std::vector<uuid> ids(const std::string& names)
{
    std::vector<uuid> result;
    for (char c : names) {
        result.push_back(id(c));
    }
    return result;
}

// The inverse of ids. Comparing lists as short strings such as "BCA" keeps the cases and their
// failure messages readable.
std::string names(const std::vector<uuid>& list)
{
    std::string result;
    for (const uuid& u : list) {
        result += static_cast<char>(u.data[0]);
    }
    return result;
}

// list works on vector through a pointer, so a test sets the ids by assigning to vector and the
// list sees them at once. X has an object but is not put into the vector by the lookup test, which
// separates an id the list lacks from one that cannot be resolved. resolves counts the calls of
// the resolver.
struct ListFixture : testing::Test {
    std::vector<uuid> vector;
    std::map<uuid, std::string> objects{{id('A'), "a"}, {id('B'), "b"}, {id('C'), "c"}, {id('X'), "x"}};
    int resolves = 0;
    IdList<std::string> list{&vector, [this](const uuid& key) -> std::string& {
                                 ++resolves;
                                 return objects.at(key);
                             }};
};

TEST_F(ListFixture, LookupsAndResolving)
{
    vector = ids("ABC");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.indexOf(id('C')), 2u);
    EXPECT_EQ(list.indexOf(id('X')), 3u); // not held: the size
    EXPECT_FALSE(list.find(id('X')));
    EXPECT_EQ(list.find(id('B')), 1u);
    EXPECT_EQ(list.get(1), "b");
    // Comparing addresses shows that findObject returns the object inside the map and not a copy
    // of it.
    EXPECT_EQ(list.findObject(id('C')), &objects[id('C')]);
    // The lookups above have already raised the counter, so the check compares with a snapshot and
    // not with zero.
    const int before = resolves;
    EXPECT_EQ(list.findObject(id('X')), nullptr);
    EXPECT_EQ(resolves, before); // the resolver is not asked for an id the list lacks

    // A list can be built without a resolver. The empty function throws only when an object is
    // asked for, so such a list still serves for pure id work.
    IdList<std::string> unresolved(&vector, {});
    EXPECT_THROW(unresolved.get(0), std::bad_function_call);
}

TEST_F(ListFixture, MovesAndInsertions)
{
    struct Case {
        const char* start;
        std::function<void(IdList<std::string>&)> change;
        const char* result;
    };
    // move takes the element out first, and its second argument is the index in the finished list:
    // move(0, 2) on ABC takes out A, leaves BC and gives BCA. moveAfter names its anchor by id,
    // where boost::none means the front and the moved element itself as anchor changes nothing.
    // appendUnique skips an id already held. retainIf drops each id its predicate rejects, repeats
    // included, so ABCA becomes BC.
    const std::vector<Case> cases{
        {"ABC", [](auto& l) { l.move(1, 1); }, "ABC"},
        {"ABC", [](auto& l) { l.move(0, 2); }, "BCA"},
        {"ABC", [](auto& l) { l.move(2, 0); }, "CAB"},
        {"ABC", [](auto& l) { l.move(5, 0); }, "ABC"}, // out of range: nothing
        {"ABC", [](auto& l) { l.moveAfter(2, boost::none); }, "CAB"},
        {"ABC", [](auto& l) { l.moveAfter(1, id('B')); }, "ABC"},
        {"ABC", [](auto& l) { l.moveAfter(0, id('C')); }, "BCA"},
        {"ABC", [](auto& l) { l.moveAfter(2, id('A')); }, "ACB"},
        {"ABC", [](auto& l) { l.moveAfter(0, id('X')); }, "ABC"}, // unknown anchor: nothing
        {"AB", [](auto& l) { l.appendUnique(id('A')); }, "AB"},
        {"AB", [](auto& l) { l.appendUnique(id('C')); }, "ABC"},
        {"ABC", [](auto& l) { l.retainIf([](const uuid&) { return false; }); }, ""},
        {"ABCA", [](auto& l) { l.retainIf([](const uuid& u) { return u != id('A'); }); }, "BC"},
    };
    for (const Case& c : cases) {
        // The same list object serves all cases, so a list that kept its own copy of the ids would
        // fail from one case to the next.
        vector = ids(c.start);
        c.change(list);
        EXPECT_EQ(names(vector), c.result) << c.start << " -> " << c.result;
    }
}

TEST_F(ListFixture, RetainIfOnAnEmptyListAsksNothing)
{
    int calls = 0;
    list.retainIf([&calls](const uuid&) {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 0);
    vector = ids("AB");
    // With ids present the empty predicate does get called, which is what throws.
    EXPECT_THROW(list.retainIf({}), std::bad_function_call);
}

TEST_F(ListFixture, SortByKeyMovesOnlyKeyedIds)
{
    const std::map<char, uint32_t> keys{{'A', 2}, {'B', 0}, {'C', 1}, {'D', 1}};
    // boost::none marks an id without a key, which is different from the key 0 that B has.
    const IdListBase::KeyFunction key = [&keys](const uuid& u) -> boost::optional<uint32_t> {
        const auto it = keys.find(static_cast<char>(u.data[0]));
        return it == keys.end() ? boost::none : boost::optional<uint32_t>(it->second);
    };
    // Keyed ids are sorted among the places that keyed ids held, and the others stay where they
    // are. In AXBC the keys are A 2, B 0 and C 1, so places 0, 2 and 3 receive B, C and A, giving
    // BXCA. C and D share key 1, and DCB becoming BDC shows that equal keys keep their order.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"AXBC", "BXCA"}, {"XYZ", "XYZ"}, {"", ""}, {"CB", "BC"}, {"DCB", "BDC"}, {"AXYB", "BXYA"},
    };
    for (const auto& [start, result] : cases) {
        vector = ids(start);
        list.sortByKey(key);
        EXPECT_EQ(names(vector), result) << start;
    }
}

} // namespace IdListTests

// ---- Connector, link and id records ----

namespace RecordTests {

using namespace Plm;
using SlTest::bytesOf;
using SlTest::revisionLoaderOver;
using SlTest::remaining;
using boost::uuids::uuid;
using PlmTest::makeId;

// Spells out the connector record field by field, independent of saveConnector, so a change of
// layout there shows up as a difference. Direction and type are raw numbers, which lets a test
// store a value type that does not exist.
void writeDesc(Sl::Saver& s, const char* key, uint32_t dir, uint32_t type, uint32_t index)
{
    Sl::SaverGroup g(key, s, 0);
    s.writeUInt32("dir", dir);
    s.writeUInt32("type", type);
    s.writeUInt32("index", index);
}

TEST(ConnectorRecord, StoredFormAndRoundTrip)
{
    const Connector randomOutput = outputConnector(EnumConnectorType::Float, 2);
    const auto bytes = bytesOf([&](Sl::Saver& s) { saveConnector("desc", s, randomOutput); });
    // An output is stored as direction 1, Float as type 0, and the key 2 follows unchanged.
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) { writeDesc(s, "desc", 1, 0, 2); }));
    // Starts with another direction, type and key than the record, so a field the loader failed to
    // set would break the equality below.
    Connector back = inputConnector(EnumConnectorType::Quat, 9);
    loadConnector(*revisionLoaderOver(bytes), back);
    EXPECT_EQ(back, randomOutput);

    // Any direction and key survive; a negative key keeps its bit pattern.
    const Connector odd{7, EnumConnectorType::Vec3, -5};
    loadConnector(*revisionLoaderOver(bytesOf([&](Sl::Saver& s) { saveConnector("desc", s, odd); })), back);
    EXPECT_EQ(back, odd);
}

TEST(ConnectorRecord, RefusesNewerVersionAndUnknownValueTypes)
{
    Connector c;
    EXPECT_THROW(loadConnector(*revisionLoaderOver(bytesOf([](Sl::Saver& s) {
                     // The group carries version 1, one above the 0 that writeDesc stores. The
                     // exception type shows that the record is refused for its version and not for
                     // the fields it lacks.
                     Sl::SaverGroup g("desc", s, 1);
                     s.writeUInt32("dir", 0);
                 })),
                               c),
                 Sl::OldLoaderVersionException);
    // A small number and the largest one are both refused, so a stored type is checked before it
    // is turned into the enum.
    for (uint32_t type : {4u, 0xFFFFFFFFu}) {
        EXPECT_THROW(
            loadConnector(*revisionLoaderOver(bytesOf([&](Sl::Saver& s) { writeDesc(s, "desc", 0, type, 1); })), c),
            Sl::CorruptedDataException)
            << type;
    }
}

TEST(ConnectorRecord, OrderingIsDirectionTypeThenUnsignedKey)
{
    // Direction outranks type, so the Vec3 input comes before the Float output. Type outranks key,
    // so the Float input with key 9 comes before the Vec3 input with key 0. Keys compare as
    // unsigned numbers: -1 counts as 4294967295 and comes after 1.
    const Connector in0 = inputConnector(EnumConnectorType::Vec3, 0);
    const Connector out0 = outputConnector(EnumConnectorType::Float, 0);
    EXPECT_LT(in0, out0);
    EXPECT_LT(inputConnector(EnumConnectorType::Float, 9), in0);
    EXPECT_LT(inputConnector(EnumConnectorType::Float, 1), inputConnector(EnumConnectorType::Float, -1));
}

TEST(LinkRecord, OutputEndFirstEachAsBlockIdAndDesc)
{
    const Link link{{makeId(1), outputConnector(EnumConnectorType::Vec2, 3)},
                    {makeId(2), inputConnector(EnumConnectorType::Vec2, 0)}};
    const auto bytes = bytesOf([&](Sl::Saver& s) { saveLink("link", s, link); });
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("link", s, 0);
        {
            // The extra braces end the output group before the input group starts, so the two are
            // stored one after the other and not nested.
            Sl::SaverGroup o("output", s, 0);
            Sl::saveUuid("block_id", s, makeId(1));
            writeDesc(s, "desc", 1, 1, 3);
        }
        {
            Sl::SaverGroup i("input", s, 0);
            Sl::saveUuid("block_id", s, makeId(2));
            writeDesc(s, "desc", 0, 1, 0);
        }
    }));
    Link back;
    auto loader = revisionLoaderOver(bytes);
    loadLink(*loader, back);
    // Nothing may be left over: a loader that read too little would leave whatever follows a link
    // in a larger record misaligned.
    EXPECT_EQ(remaining(*loader), 0u);
    EXPECT_EQ(back, link);

    Link other = link;
    other.input.connector.index = 1;
    EXPECT_NE(other, link);
    EXPECT_TRUE(link < other); // ordered by the input end first
}

TEST(ReflSourceRecord, PathOrIdNeverBoth)
{
    // With both parts set the path wins: the flag is stored as true, the path follows, and the id
    // is not written at all.
    const ReflSource both{boost::filesystem::path("fx/a.cved"), makeId(4)};
    const auto pathBytes = bytesOf([&](Sl::Saver& s) { saveReflSource("src", s, both); });
    EXPECT_EQ(pathBytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("src", s, 0);
        s.writeBool("external", true);
        Sl::saveWString("rel_path", s, boost::filesystem::path("fx/a.cved"));
    }));
    ReflSource back{boost::none, makeId(9)};
    loadReflSource(*revisionLoaderOver(pathBytes), back);
    EXPECT_EQ(back.path, boost::filesystem::path("fx/a.cved"));
    EXPECT_FALSE(back.id); // reading a path clears an earlier id

    const ReflSource byId{boost::none, makeId(4)};
    const auto idBytes = bytesOf([&](Sl::Saver& s) { saveReflSource("src", s, byId); });
    EXPECT_EQ(idBytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("src", s, 0);
        s.writeBool("external", false);
        Sl::saveUuid("id", s, makeId(4));
    }));
    // back still holds the path from the load above, so equality with byId shows that reading an
    // id clears an earlier path.
    loadReflSource(*revisionLoaderOver(idBytes), back);
    EXPECT_EQ(back, byId);
}

TEST(UuidVector, StoredFormAndADamagedCount)
{
    const std::vector<uuid> ids{makeId(1), makeId(2)};
    const auto bytes = bytesOf([&](Sl::Saver& s) { saveUuidVector("ids", s, ids); });
    // The id already in the vector must be gone afterwards, which shows that loading replaces the
    // contents and does not append.
    std::vector<uuid> back{makeId(7)};
    loadUuidVector(*revisionLoaderOver(bytes), back);
    EXPECT_EQ(back, ids);

    const auto empty = bytesOf([](Sl::Saver& s) { saveUuidVector("ids", s, {}); });
    EXPECT_EQ(empty, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("ids", s, 0);
        s.writeUInt32("num_items", 0);
    }));

    // A count far beyond the data ends at the data, not in a giant allocation.
    const auto damaged = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("ids", s, 0);
        // Only one id follows this count, so the loader runs out of data while reading the second.
        s.writeUInt32("num_items", 0xFFFFFFF0u);
        Sl::saveUuid(nullptr, s, makeId(1));
    });
    EXPECT_THROW(loadUuidVector(*revisionLoaderOver(damaged), back), Sl::EndOfBufferException);
}

TEST(UuidMap, AscendingIdOrderFirstEntryOfARepeatedIdStays)
{
    // Listed with 0x80 first, yet stored last: id bytes compare as unsigned numbers, where 0x80 is
    // 128 and not negative. The two ids that share the first byte 0x01 are ordered by a later one.
    const UserParamIndices indices{{makeId(0x80), 1}, {makeId(0x01), 2}, {makeId(0x01, 1), 0}};
    const auto bytes = bytesOf([&](Sl::Saver& s) { saveUuidMap(s, indices); });
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g(s, 0);
        s.writeUInt32("num_items", 3);
        for (const auto& [id, index] : std::vector<std::pair<uuid, uint16_t>>{
                 {makeId(0x01), 2}, {makeId(0x01, 1), 0}, {makeId(0x80), 1}}) {
            Sl::SaverGroup item(s, 0);
            Sl::saveUuid("_1", s, id);
            s.writeUInt16("_2", index);
        }
    }));
    // The entry already in the map has to disappear, since loading replaces the contents and does
    // not merge.
    UserParamIndices back{{makeId(5), 5}};
    loadUuidMap(*revisionLoaderOver(bytes), back);
    EXPECT_EQ(back, indices);

    const auto repeated = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g(s, 0);
        s.writeUInt32("num_items", 2);
        // Both records carry the same id, with 4 and then 9. The second is read and dropped
        // without an error, so the map ends up smaller than the stored count.
        for (uint16_t index : {4, 9}) {
            Sl::SaverGroup item(s, 0);
            Sl::saveUuid("_1", s, makeId(3));
            s.writeUInt16("_2", index);
        }
    });
    loadUuidMap(*revisionLoaderOver(repeated), back);
    EXPECT_EQ(back, (UserParamIndices{{makeId(3), 4}}));
}

} // namespace RecordTests

// ---- Blocks ----

namespace BlockTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// The stored header of a block up to its object state, as the format lays it out.
void writeHeader(Sl::Saver& s, const Block& block, const boost::optional<ReflSource>& source)
{
    Sl::saveHashedString("factory_name", s, block.factoryName());
    // This group is left open on purpose of the layout: the object state belongs inside it, so the
    // caller has to call endGroup after writing that state. A SaverGroup would close it on return.
    s.beginGroup("block", 0);
    Sl::saveUuid("id", s, block.id());
    {
        // An optional source is stored as a flag in a group of its own, followed by the source
        // record only when the flag is true.
        Sl::SaverGroup g("refl_source", s, 0);
        s.writeBool(nullptr, source.has_value());
        if (source) {
            saveReflSource(nullptr, s, *source);
        }
    }
    Sl::saveUuid("emitter_id", s, block.emitterId());
    Sl::saveUuid("system_id", s, block.systemId());
    Sl::saveUuid("revision", s, block.revision());
}

// A whole "glob_time" record with the object state inline.
Bytes globTimeBytes(const Block& block, const boost::optional<ReflSource>& source)
{
    return bytesOf([&](Sl::Saver& s) {
        writeHeader(s, block, source);
        // The three source revisions are written as absent, so these bytes fit only a block that
        // was never synchronized with a reflection source.
        Sl::saveOptionalUuid("dir_refl_rev", s, boost::none);
        Sl::saveOptionalUuid("emt_refl_rev", s, boost::none);
        Sl::saveOptionalUuid("sys_refl_rev", s, boost::none);
        {
            // Opened and closed at once, because this kind of block has no fields of its own and
            // still stores an empty section.
            Sl::SaverGroup body("glob_time", s, 0);
        }
        // Closes the "block" group that writeHeader opened.
        s.endGroup();
    });
}

// Saves a block and loads it again as the concrete type it had, without an owner, so its
// connectors are not built yet. The check for remaining bytes catches a loader that reads less
// than was saved.
std::unique_ptr<Block> roundTripWhole(const Block& block)
{
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block.save(s); });
    auto loader = revisionLoaderOver(bytes);
    std::unique_ptr<Block> back = loadBlock(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return back;
}

TEST(Block, NewBlocksAndClonesDrawFourDistinctIdentities)
{
    const auto block = BlockGlobTime::create();
    const auto clone = block->clone();
    std::set<uuid> ids{block->id(), block->emitterId(), block->systemId(), block->revision(),
                       clone->id(), clone->emitterId(), clone->systemId(), clone->revision()};
    // Two blocks with four ids each give eight. An id shared between the clone and its source, or
    // within one block, would make the set smaller.
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(block->numConnectors(), 1u);
    EXPECT_EQ(clone->numConnectors(), 0u); // built when attached
    EXPECT_FALSE(clone->reflSource());

    TestOwner owner;
    clone->setOwner(&owner);
    EXPECT_EQ(clone->numConnectors(), 1u);
    EXPECT_EQ(clone->owner(), &owner);
    EXPECT_TRUE(owner.changes.empty()); // attaching is not a change
}

TEST(Block, SetOwnerAlwaysRebuildsTheConnectors)
{
    TestFunc block(2);
    // TestFunc(2) has two inputs and one output. Emptying the list first means that the three
    // connectors found later can only come from the rebuild in setOwner.
    block.setConnectors({});
    TestOwner owner;
    block.setOwner(&owner);
    EXPECT_EQ(block.numConnectors(), 3u);
}

TEST(Block, TouchRenewsTheRevisionAndTellsTheOwner)
{
    TestOwner owner;
    TestFunc block;
    block.setOwner(&owner);
    const uuid before = block.revision();
    block.touch(true);
    EXPECT_NE(block.revision(), before);
    block.setPinned(true); // layout change: not deep
    block.setPinned(true); // unchanged: nothing
    block.setHomeForce(2);
    block.setPosition({5, 5}); // no touch
    // The owner records one flag per touch, telling whether the change was deep: true for
    // touch(true), then false for the first setPinned and for setHomeForce. The repeated setPinned
    // and the new position leave no entry.
    EXPECT_EQ(owner.changes, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(block.isReflected());
    // Whether a block is reflected is the owner's knowledge, looked up by the block's id. Nothing
    // in the block itself changes between the two checks.
    owner.reflected.insert(block.id());
    EXPECT_TRUE(block.isReflected());
}

TEST(Block, ReflectionSourceSettersTouchWithoutDepth)
{
    TestOwner owner;
    TestFunc block;
    block.setOwner(&owner);
    const ReflSource byPath{boost::filesystem::path("a/b.cved"), boost::none};
    block.setReflSource(byPath);
    block.setReflSource(byPath); // also when unchanged
    block.replaceReflSourcePath("other.cved", "c.cved"); // no match: nothing
    EXPECT_EQ(owner.changes.size(), 2u);
    block.replaceReflSourcePath("a/./b.cved", "c.cved"); // paths compare element-wise, as given
    EXPECT_EQ(owner.changes.size(), 2u);
    block.replaceReflSourcePath("a/b.cved", "c.cved");
    EXPECT_EQ(block.reflSource()->path, boost::filesystem::path("c.cved"));
    block.clearReflSource();
    EXPECT_FALSE(block.reflSource());
    block.setReflSource(ReflSource{}); // names nothing: no source
    EXPECT_FALSE(block.reflSource());
    // Five touches, none of them deep: two calls with the same source, the one path replacement
    // that matched, the clearing, and the empty source. The last counts although no source was set
    // before it either.
    EXPECT_EQ(owner.changes, std::vector<bool>(5, false));

    // The list already holds c.cved, so the block's first path adds nothing and only d.cved is
    // appended.
    std::vector<boost::filesystem::path> paths{"c.cved"};
    block.setReflSource(ReflSource{boost::filesystem::path("c.cved"), boost::none});
    block.addReflSourcePath(paths);
    block.setReflSource(ReflSource{boost::filesystem::path("d.cved"), boost::none});
    block.addReflSourcePath(paths);
    EXPECT_EQ(paths, (std::vector<boost::filesystem::path>{"c.cved", "d.cved"}));
}

TEST(Block, ConnectorLookups)
{
    TestFunc block(2);
    // The whole descriptor has to match, not just the key: the same output key with the type Vec2
    // is not found. The output sits at index 2, behind the two inputs.
    EXPECT_EQ(block.indexOfConnector(outputConnector(EnumConnectorType::Float, TestFunc::OutputKey)), 2u);
    EXPECT_FALSE(block.indexOfConnector(outputConnector(EnumConnectorType::Vec2, TestFunc::OutputKey)));
    const auto ref = block.findConnectorRef(1);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->blockId, block.id());
    EXPECT_EQ(ref->connector, inputConnector(EnumConnectorType::Float, 1));
    // For a connector that does not exist, findConnectorRef gives an empty optional and
    // connectorRefByKey a default reference. Callers of the latter have to compare with
    // ConnectorRef{} to notice.
    EXPECT_FALSE(block.findConnectorRef(7));
    EXPECT_EQ(block.connectorRefByKey(7), ConnectorRef{});
    EXPECT_EQ(block.connectorRefAt(2), (ConnectorRef{block.id(), block.connectorAt(2)}));
}

TEST(Block, SavedHeaderThenObjectStateInline)
{
    auto block = BlockGlobTime::create();
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); }), globTimeBytes(*block, boost::none));
    const ReflSource source{boost::none, makeId(2)};
    block->setReflSource(source);
    // The expected bytes are built from the block again, because setting the source touches the
    // block and so renews the revision that the header stores.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); }), globTimeBytes(*block, source));
}

TEST(Block, ReflectionSourceLoadsAsPathOrIdAndAnEmptyOneIsAbsent)
{
    TestOwner owner;
    auto block = BlockGenPeriodic::create();
    block->setOwner(&owner);

    // Both parts are set, but the stored form has room for one, so the id does not survive the
    // round trip.
    block->setReflSource(ReflSource{boost::filesystem::path("x.cved"), makeId(3)});
    auto back = roundTripWhole(*block);
    EXPECT_EQ(back->reflSource()->path, boost::filesystem::path("x.cved"));
    EXPECT_FALSE(back->reflSource()->id);

    block->setReflSource(ReflSource{boost::none, makeId(3)});
    back = roundTripWhole(*block);
    EXPECT_EQ(back->reflSource()->id, makeId(3));
    EXPECT_FALSE(back->reflSource()->path);

    block->setReflSource(ReflSource{});
    EXPECT_FALSE(block->reflSource());
    // The expected bytes of globTimeBytes are those of a time block, so the byte check uses one in
    // place of the generator.
    auto glob = BlockGlobTime::create();
    glob->setReflSource(ReflSource{});
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { glob->save(s); }), globTimeBytes(*glob, boost::none));
    EXPECT_FALSE(roundTripWhole(*block)->reflSource());
}

TEST(Block, LoadedBlocksKeepTheirIdentitiesAndBody)
{
    auto block = BlockGenPeriodic::create();
    block->setBurst(7u);
    block->fixedRateProp().setExternal(true);
    const auto back = roundTripWhole(*block);
    // Has to be fatal, because the static_cast below relies on the loaded block having this type.
    ASSERT_NE(dynamic_cast<BlockGenPeriodic*>(back.get()), nullptr);
    EXPECT_EQ(back->id(), block->id());
    EXPECT_EQ(back->emitterId(), block->emitterId());
    EXPECT_EQ(back->systemId(), block->systemId());
    EXPECT_EQ(back->revision(), block->revision());
    EXPECT_EQ(static_cast<BlockGenPeriodic&>(*back).burst(), 7u);
    EXPECT_EQ(back->numConnectors(), 0u); // built when attached
}

TEST(Block, StateIsStoredOncePerRevisionInARevisionStore)
{
    Sl::RevisionStore store(std::make_unique<Sl::SaverLoaderBinManager>());
    auto block = BlockGenPeriodic::create();
    // Each call is one commit of the store, and its saver ends with the call, so no two commits
    // overlap.
    const auto commit = [&] {
        auto saver = store.commit();
        block->save(*saver);
    };
    commit();
    // The block has not changed since the first commit, so this one meets a pair of id and
    // revision that is already stored.
    commit();
    // Remembered before setBurst renews the revision, since the checks below need the old one as
    // well as the new.
    const uuid first = block->revision();
    block->setBurst(3u);
    commit();
    // One object with a record per revision: a saver is handed out for neither pair again.
    EXPECT_EQ(store.objectCount(), 1u);
    EXPECT_EQ(store.objectSaver(block->id(), first), nullptr);
    EXPECT_EQ(store.objectSaver(block->id(), block->revision()), nullptr);

    auto loader = store.currentLoader();
    const auto back = loadBlock(*loader);
    EXPECT_EQ(static_cast<BlockGenPeriodic&>(*back).burst(), 3u);
    // The previous commit is the second one, which added no state of its own. Its burst of 1 comes
    // from the record that the first commit wrote under the same revision.
    const auto earlier = loadBlock(*store.previousLoader());
    EXPECT_EQ(static_cast<BlockGenPeriodic&>(*earlier).burst(), 1u);
}

TEST(Block, BlockBytesCarryAFreshCopy)
{
    auto block = BlockGenPeriodic::create();
    block->setFixedRate(12.0f);
    const auto back = loadBlockFromBytes(blockToBytes(*block));
    // Unlike the round trip through save and loadBlock, which keeps the identities, the copy made
    // from bytes gets an id of its own, so it can live beside the source block.
    EXPECT_NE(back->id(), block->id());
    EXPECT_EQ(static_cast<BlockGenPeriodic&>(*back).fixedRate(), 12.0f);
}

TEST(Block, ReflectionClonesFoldOverridesAndSetIdentities)
{
    TestFunc block;
    block.gain().setOverride(3.0f);
    const auto reflection = block.cloneForReflection(makeId(1), boost::none);
    auto& copy = static_cast<TestFunc&>(*reflection);
    // The override 3.0 is folded into the default of the copy and then dropped, so the reflection
    // shows the same value and is still free to be overridden itself.
    EXPECT_EQ(copy.gain().defaultValue(), 3.0f);
    EXPECT_FALSE(copy.gain().hasOverride());
    EXPECT_EQ(copy.emitterId(), makeId(1));
    // boost::none for the system id leaves the copy with an id other than the block's, while the
    // emitter id is taken over as given.
    EXPECT_NE(copy.systemId(), block.systemId());
    EXPECT_FALSE(copy.reflSource());

    const auto withSource = block.cloneWithReflSource(ReflSource{boost::none, block.id()});
    EXPECT_EQ(withSource->reflSource()->id, block.id());
    EXPECT_FALSE(withSource->hasOverrides());
}

TEST(Block, UpdateReflRevisionsSyncsOnlyWhenASourceMoved)
{
    TestOwner owner;
    TestFunc target(1);
    target.setOwner(&owner);
    TestFunc emitterSource(1);
    emitterSource.gain().setDefault(5.0f);
    TestFunc direct(3);
    direct.gain().setOverride(8.0f);

    // The order is target, system source, emitter source, direct source, from the least to the
    // most specific; an absent one is null. The override 8 of the direct source beats the default
    // 5 of the emitter source. The connector counts differ as well, with one input on the target
    // and three on the direct source, so the list shows where it came from.
    ReflectionSources sources{&target, nullptr, &emitterSource, &direct};
    EXPECT_TRUE(target.updateReflRevisions(sources));
    EXPECT_EQ(target.gain().defaultValue(), 8.0f);
    EXPECT_EQ(target.connectors(), direct.connectors()); // the most specific source's list
    EXPECT_EQ(target.emtReflRev(), emitterSource.revision());
    EXPECT_EQ(target.dirReflRev(), direct.revision());
    EXPECT_EQ(owner.changes, std::vector<bool>{true});

    const uuid revision = target.revision();
    // The recorded revisions still match the sources, so nothing is synchronized: the target keeps
    // its revision and the owner hears of no change. Without this, each update would mark the
    // effect as changed.
    EXPECT_FALSE(target.updateReflRevisions(sources));
    EXPECT_EQ(target.revision(), revision);
    EXPECT_EQ(owner.changes.size(), 1u);

    emitterSource.gain().setDefault(6.0f);
    // Renews the source's revision, which is what updateReflRevisions compares with the one it
    // recorded.
    emitterSource.touch(true);
    direct.gain().setOverride(boost::none);
    EXPECT_TRUE(target.updateReflRevisions(sources)); // the emitter source moved
    // With its override gone the direct source no longer decides the gain, and its own default is
    // passed over. The emitter source's new default 6 applies.
    EXPECT_EQ(target.gain().defaultValue(), 6.0f);
    EXPECT_NE(target.revision(), revision);
}

TEST(BlockFunc, SectionRevisionsAndHomeForceBytes)
{
    struct Case {
        uint32_t revision;
        bool storedPinned;
        uint8_t storedHomeForce;
        bool pinned;
        int32_t homeForce;
    };
    // Revision 2 takes the stored pinned flag as it is. Revision 1 loads as pinned even when false
    // is stored, and keeps the home force. Revision 0 stores neither, so its two stored columns
    // are ignored and the block is pinned with home force 0. Home force bytes beyond 2, such as 3
    // and 255, become 0.
    const std::vector<Case> cases{
        {2, false, 1, false, 1}, {2, true, 2, true, 2}, {2, false, 3, false, 0}, {2, true, 255, true, 0},
        {1, false, 2, true, 2},  {0, false, 2, true, 0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            {
                // The braces close this section before "test_func" opens, because the base part
                // and the part of the concrete kind are stored one after the other.
                Sl::SaverGroup g("block_func", s, c.revision);
                Sl::saveVec2("position", s, glm::vec2(3, 4));
                if (c.revision >= 1) {
                    s.writeBool("pinned", c.storedPinned);
                    s.writeUInt8("homeForce", c.storedHomeForce);
                }
            }
            Sl::SaverGroup kind("test_func", s, 0);
            // Nested in "test_func". Both groups stay open to the end of the lambda, where they
            // close in reverse order of declaration, the inner one first.
            Sl::SaverGroup gain("gain", s, 0);
            s.writeFloat("default", 2.0f);
            {
                Sl::SaverGroup o("override", s, 0);
                s.writeBool(nullptr, false);
            }
            s.writeBool("external", false);
        });
        TestFunc block(Block::LoadTag{});
        auto loader = revisionLoaderOver(bytes);
        // loadBody reads the sections alone, so the bytes above have no factory name and none of
        // the identities that a whole block record starts with.
        block.loadBody(*loader);
        EXPECT_EQ(remaining(*loader), 0u) << c.revision;
        EXPECT_EQ(block.position(), glm::vec2(3, 4));
        EXPECT_EQ(block.pinned(), c.pinned) << c.revision << " " << int(c.storedHomeForce);
        EXPECT_EQ(block.homeForce(), c.homeForce) << c.revision << " " << int(c.storedHomeForce);
    }
    TestFunc block(Block::LoadTag{});
    // Version 3 is one above the newest that the cases above load, and an empty section is enough,
    // as the version alone leads to the refusal.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("block_func", s, 3); });
    EXPECT_THROW(block.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(BlockFunc, ReflectionTakesLayoutFromTheEmitterSourceAndPositionOnlyWhenPinned)
{
    TestFunc target, systemSource, emitterSource;
    target.setPosition({1, 1});
    emitterSource.setPosition({9, 9});
    emitterSource.setHomeForce(2);
    systemSource.setPinned(true);
    systemSource.setPosition({7, 7});

    // The emitter source is present and supplies the whole layout, so the pinned flag and the
    // position of the system source are ignored. The sources are not merged field by field.
    target.syncReflection({&target, &systemSource, &emitterSource, nullptr});
    EXPECT_EQ(target.position(), glm::vec2(1, 1)); // the emitter source is not pinned
    EXPECT_FALSE(target.pinned());
    EXPECT_EQ(target.homeForce(), 2);

    emitterSource.setPinned(true);
    target.syncReflection({&target, &systemSource, &emitterSource, nullptr});
    EXPECT_EQ(target.position(), glm::vec2(9, 9));

    target.syncReflection({&target, &systemSource, nullptr, nullptr}); // else the system source
    EXPECT_EQ(target.position(), glm::vec2(7, 7));
    // The system source never had a home force set, so the 2 taken over from the emitter source
    // earlier is replaced by 0 and does not linger.
    EXPECT_EQ(target.homeForce(), 0);
}

} // namespace BlockTests

} // namespace
