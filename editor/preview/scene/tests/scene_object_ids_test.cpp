// The scene tree's drag data: the bytes of an id list, and payloads read whole or not at all.
#include "preview/scene/scene_object_ids.h"

#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace {

using Ple::Preview::decodeSceneObjectIds;
using Ple::Preview::encodeSceneObjectIds;
using Uuid = boost::uuids::uuid;
using Ids = std::vector<Uuid>;

// FirstText spells these sixteen bytes, so the two change together.
const Uuid First{{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
const Uuid Second{{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5, 0x06, 0x17, 0x28, 0x39, 0x4a, 0x5b, 0x6c, 0x7d, 0x8e, 0x9f}};
const char* const FirstText = "01234567-89ab-cdef-fedc-ba9876543210";

// The stream of the given strings as a writer of the type makes it.
QByteArray streamOf(const QStringList& elements)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    for (const QString& element : elements) {
        stream << element;
    }
    return data;
}

// The ids as text, "none" without a value.
std::string text(const boost::optional<Ids>& ids)
{
    if (!ids) {
        return "none";
    }
    std::string out = "[";
    for (const Uuid& id : *ids) {
        out += ' ';
        out += boost::uuids::to_string(id);
    }
    return out + " ]";
}

TEST(SceneObjectIds, TwoIdsAreTwoStringsOfThirtySixLowerCaseUnits)
{
    const QByteArray data = encodeSceneObjectIds({First, Second});
    // Two elements of 4 length bytes and 36 units of 2 bytes each: 2 * (4 + 72) = 152.
    ASSERT_EQ(data.size(), 152);
    // A 32-bit big-endian byte count of 72, then UTF-16 big-endian code units.
    EXPECT_EQ(data.left(8), QByteArray("\x00\x00\x00\x48\x00\x30\x00\x31", 8));
    EXPECT_EQ(data, streamOf({FirstText, "a0b1c2d3-e4f5-0617-2839-4a5b6c7d8e9f"}));
    EXPECT_EQ(text(decodeSceneObjectIds(data)), text(Ids{First, Second}));
    // With no count in the format, an empty list leaves no bytes at all.
    EXPECT_EQ(encodeSceneObjectIds({}), QByteArray());
}

TEST(SceneObjectIds, APayloadIsReadWholeOrNotAtAll)
{
    QByteArray cut = streamOf({FirstText, FirstText});
    // Two bytes are one UTF-16 unit: the second string still announces 72 bytes but only 70
    // follow.
    cut.chop(2);
    QByteArray nullString = streamOf({FirstText});
    // QDataStream writes a null QString as this length, and reading it back succeeds. The element
    // is therefore turned down by the id check, not by the stream status.
    nullString.append("\xff\xff\xff\xff", 4);
    QByteArray oddCount = streamOf({FirstText});
    // The three announced bytes are all there, so only the odd count is wrong: UTF-16 units take
    // two bytes each.
    oddCount.append(QByteArray("\x00\x00\x00\x03\x00\x30\x00", 7));
    // Most bad elements follow a good id, so a decoder that returned what it had read so far would
    // fail here. Upper case is accepted on reading although the encoder writes lower case.
    const struct {
        const char* what;
        QByteArray data;
        boost::optional<Ids> ids;
    } cases[] = {
        {"empty", QByteArray(), Ids{}},
        {"upper case", streamOf({"01234567-89AB-CDEF-FEDC-BA9876543210"}), Ids{First}},
        {"no hyphens after an id", streamOf({FirstText, "0123456789abcdeffedcba9876543210"}), boost::none},
        {"braces", streamOf({"{01234567-89ab-cdef-fedc-ba9876543210}"}), boost::none},
        {"a trailing blank after an id", streamOf({FirstText, "01234567-89ab-cdef-fedc-ba9876543210 "}), boost::none},
        {"an empty string after an id", streamOf({FirstText, ""}), boost::none},
        {"a null string after an id", nullString, boost::none},
        {"an element cut short after an id", cut, boost::none},
        {"an odd byte count after an id", oddCount, boost::none},
        {"a length without its string", QByteArray("\x00\x00", 2), boost::none},
    };
    // Compared as text, so a failure prints the ids and an empty list, "[ ]", stays distinct from
    // "none".
    for (const auto& c : cases) {
        EXPECT_EQ(text(decodeSceneObjectIds(c.data)), text(c.ids)) << c.what;
    }
}

} // namespace
