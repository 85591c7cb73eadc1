/*
 * Checks the id lists that scheme drags carry as bytes. writeIdList() puts each id into a
 * QDataStream as a string, and readIdList() takes such strings back, keeping those that
 * parseCanonicalUuid() accepts. Writing gives lower case only, while reading takes either case.
 */
#include "common/scheme/edit/drag_data.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QString>

namespace {

using Ple::SchemeDrag::parseCanonicalUuid;
using Uuid = boost::uuids::uuid;

// Its sixteen bytes all differ, so a swapped or lost byte shows up in the comparison.
const Uuid Id{{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};

TEST(DragData, CanonicalIdTextIsTheOnlyOneRead)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"01234567-89ab-cdef-fedc-ba9876543210", true},
        {"01234567-89AB-CDEF-FEDC-BA9876543210", true},
        {"01234567-89aB-cDeF-FEdc-bA9876543210", true},
        {"{01234567-89ab-cdef-fedc-ba9876543210}", false},
        {"0123456789abcdeffedcba9876543210", false},
        {"01234567-89ab-cdef-fedc-ba987654321", false},
        {"01234567-89ab-cdef-fedc-ba98765432100", false},
        {" 01234567-89ab-cdef-fedc-ba987654321", false},
        {"01234567-89ab-cdef-fedc-ba987654321 ", false},
        {"0123456-789ab-cdef-fedc-ba9876543210", false},
        {"01234567-89ab-cdef-fedc-ba987654321g", false},
        {"01234567+89ab-cdef-fedc-ba9876543210", false},
        {"", false},
    };
    // Some of the refused texts have the right 36 characters, such as the one with a leading space
    // or a misplaced dash, so checking the length alone is not enough.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const boost::optional<Uuid> id = parseCanonicalUuid(QByteArray(c.text));
        EXPECT_EQ(id.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*id, Id);
        }
    }
}

TEST(DragData, IdsAreWrittenAsLowerCaseStringsOfTheStreamsDefaults)
{
    const QByteArray payload = Ple::SchemeDrag::writeIdList({Id, Uuid{}});
    // Two strings of 36 UTF-16 code units, each after its byte length (big-endian), no count.
    ASSERT_EQ(payload.size(), 2 * (4 + 72));
    // 36 characters of two bytes make 72, or 0x48, and 0x0030 is the first digit, "0". The
    // explicit 6 keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(payload.left(6), QByteArray("\x00\x00\x00\x48\x00\x30", 6));
    QDataStream stream(payload);
    QString first;
    QString second;
    stream >> first >> second;
    EXPECT_EQ(first, "01234567-89ab-cdef-fedc-ba9876543210");
    EXPECT_EQ(second, "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(Ple::SchemeDrag::readIdList(payload), (std::vector<Uuid>{Id, Uuid{}}));
}

TEST(DragData, ReadingSkipsItemsThatAreNoIdsAndStopsAtBrokenData)
{
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << QString("not an id") << QString("01234567-89AB-CDEF-FEDC-BA9876543210");
    }
    EXPECT_EQ(Ple::SchemeDrag::readIdList(payload), std::vector<Uuid>{Id});
    // A string whose length runs past the end.
    payload.append(QByteArray("\x00\x00\x10\x00\x00\x41", 6));
    // The added length claims 0x1000 = 4096 bytes where two follow. Reading ends there and keeps
    // the id found before it.
    EXPECT_EQ(Ple::SchemeDrag::readIdList(payload), std::vector<Uuid>{Id});
    EXPECT_TRUE(Ple::SchemeDrag::readIdList(QByteArray()).empty());
}

} // namespace
