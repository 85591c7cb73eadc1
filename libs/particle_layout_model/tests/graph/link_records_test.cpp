/*
 * Pins down the stored form of connectors, links, reflection sources, uuid vectors and uuid maps.
 * Most tests save a value, compare the bytes with a record written field by field through the
 * Saver, and load it back. Targets of a load often start with other contents, which shows that
 * loading replaces them. Hand-written records also supply input that the save functions would not
 * produce, such as a newer version, an unknown type, an excessive count or a repeated id.
 */
#include "particle_layout_model/graph/connector.h"
#include "particle_layout_model/graph/connector_ref.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/emitter/user_param_indices.h"
#include "particle_layout_model/graph/uuid_io.h"

#include "serializer/exceptions.h"
#include "serializer/value_helpers.h"
#include "serializer/testing/bytes.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using SlTest::bytesOf;
using SlTest::revisionLoaderOver;
using SlTest::remaining;
using boost::uuids::uuid;
using PlmTest::makeId;

namespace {


// Spells out the connector record independently of saveConnector, so a change in its field order,
// widths or version shows up as a byte difference.
void writeDesc(Sl::Saver& s, const char* key, uint32_t dir, uint32_t type, uint32_t index)
{
    Sl::SaverGroup g(key, s, 0);
    s.writeUInt32("dir", dir);
    s.writeUInt32("type", type);
    s.writeUInt32("index", index);
}

} // namespace

TEST(ConnectorRecord, StoredFormAndRoundTrip)
{
    const Connector randomOutput = outputConnector(EnumConnectorType::Float, 2);
    const auto bytes = bytesOf([&](Sl::Saver& s) { saveConnector("desc", s, randomOutput); });
    // The numbers are direction 1 for an output, type 0 for Float, and index 2.
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) { writeDesc(s, "desc", 1, 0, 2); }));
    // Differs from the saved connector in direction, type and index, so a field that the load
    // skipped would break the equality below.
    Connector back = inputConnector(EnumConnectorType::Quat, 9);
    loadConnector(*revisionLoaderOver(bytes), back);
    EXPECT_EQ(back, randomOutput);

    // Any direction and key survive; a negative key keeps its bit pattern.
    const Connector odd{7, EnumConnectorType::Vec3, -5};
    // As an unsigned 32-bit number, -5 is 0xFFFFFFFB, and loading turns it back into -5.
    loadConnector(*revisionLoaderOver(bytesOf([&](Sl::Saver& s) { saveConnector("desc", s, odd); })), back);
    EXPECT_EQ(back, odd);
}

TEST(ConnectorRecord, RefusesNewerVersionAndUnknownValueTypes)
{
    Connector c;
    // Version 1 is one above what saveConnector writes. The body also lacks type and index, yet
    // the error must be the one about the version.
    EXPECT_THROW(loadConnector(*revisionLoaderOver(bytesOf([](Sl::Saver& s) {
                     Sl::SaverGroup g("desc", s, 1);
                     s.writeUInt32("dir", 0);
                 })),
                               c),
                 Sl::OldLoaderVersionException);
    // A stored number that matches no value type has to fail the load and not end up in the enum.
    for (uint32_t type : {4u, 0xFFFFFFFFu}) {
        EXPECT_THROW(loadConnector(*revisionLoaderOver(bytesOf([&](Sl::Saver& s) { writeDesc(s, "desc", 0, type, 1); })), c),
                     Sl::CorruptedDataException)
            << type;
    }
}

TEST(ConnectorRecord, OrderingIsDirectionTypeThenUnsignedKey)
{
    // Each pair sets a later field against an earlier one: in0 has the higher type but still sorts
    // before out0, and key 9 with Float sorts before key 0 with Vec3. As an unsigned key, -1 is
    // 4294967295, so 1 comes first.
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
    // Each end is a group of its own with the block id ahead of the connector. Both connectors
    // have type 1, Vec2, and differ in direction and index.
    EXPECT_EQ(bytes, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("link", s, 0);
        {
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
    // The load must consume the whole record, since leftover bytes would be read as the start of
    // whatever follows it.
    EXPECT_EQ(remaining(*loader), 0u);
    EXPECT_EQ(back, link);

    Link other = link;
    // The output ends stay equal, so the input index, 0 against 1, decides both comparisons.
    other.input.connector.index = 1;
    EXPECT_NE(other, link);
    EXPECT_TRUE(link < other); // ordered by the input end first
}

TEST(ReflSourceRecord, PathOrIdNeverBoth)
{
    // With both members set, the path wins and the id is not written. The external flag tells the
    // loader which of the two follows.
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
    // The target still holds the path from the previous load, so equality with byId also requires
    // that reading an id clears the path.
    loadReflSource(*revisionLoaderOver(idBytes), back);
    EXPECT_EQ(back, byId);
}

TEST(UuidVector, StoredFormAndADamagedCount)
{
    const std::vector<uuid> ids{makeId(1), makeId(2)};
    const auto bytes = bytesOf([&](Sl::Saver& s) { saveUuidVector("ids", s, ids); });
    // The id already here must be gone after the load, which replaces the contents and does not
    // append.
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
        // At 16 bytes an id, reserving room for this count would take about 64 GiB. Only one id
        // follows, so reading the second one hits the end of the data.
        s.writeUInt32("num_items", 0xFFFFFFF0u);
        Sl::saveUuid(nullptr, s, makeId(1));
    });
    EXPECT_THROW(loadUuidVector(*revisionLoaderOver(damaged), back), Sl::EndOfBufferException);
}

TEST(UuidMap, AscendingIdOrderFirstEntryOfARepeatedIdStays)
{
    // Listed out of order on purpose. In the stored form 0x80 comes after 0x01, so id bytes
    // compare as unsigned, and makeId(0x01, 1) falls between them.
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
    // The entry for id 5 is absent from the record and must not survive the load.
    UserParamIndices back{{makeId(5), 5}};
    loadUuidMap(*revisionLoaderOver(bytes), back);
    EXPECT_EQ(back, indices);

    // Two items carry the same id with indices 4 and 9. Both are counted and stored, but the
    // loaded map has one entry and keeps 4, so a later duplicate does not overwrite an earlier
    // one.
    const auto repeated = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g(s, 0);
        s.writeUInt32("num_items", 2);
        for (uint16_t index : {4, 9}) {
            Sl::SaverGroup item(s, 0);
            Sl::saveUuid("_1", s, makeId(3));
            s.writeUInt16("_2", index);
        }
    });
    loadUuidMap(*revisionLoaderOver(repeated), back);
    EXPECT_EQ(back, (UserParamIndices{{makeId(3), 4}}));
}
