/*
 * Runs the binary loaders over four kinds of input and checks that they agree on values, on
 * skipping and on the exception raised for bad data. readFrom builds the loader for a source and
 * hands it to a callback; failureOf wraps it and turns the exception into an enum value that
 * tables can compare. Streams come either from the savers, by way of the shared item program, or
 * from hexadecimal text whose first byte holds the stream flags. Values and failures are thus
 * checked both against the savers and against fixed bytes.
 */
#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/loader_bin_deque.h"
#include "serializer/loader_bin_istream.h"
#include "serializer/value_helpers.h"

#include "serializer/testing/stream_program.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace SlTest;
using Sl::EnumByteOrder;
using Sl::EnumIntEncoding;

namespace {

// StringStream and File both go through LoaderBinIStream, once over memory and once over a real
// file.
enum class Source { Array, Deque, StringStream, File };
const Source AllSources[] = {Source::Array, Source::Deque, Source::StringStream, Source::File};

const char* sourceName(Source s)
{
    switch (s) {
    case Source::Array: return "array";
    case Source::Deque: return "deque";
    case Source::StringStream: return "stringstream";
    case Source::File: return "file";
    }
    return "?";
}

// Runs read over the bytes through the given loader back end (the constructor included).
void readFrom(Source source, const Bytes& bytes, const std::function<void(Sl::Loader&)>& read)
{
    switch (source) {
    case Source::Array: {
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        read(loader);
        break;
    }
    case Source::Deque: {
        // The copy is a named local declared before the loader, so it is still there while the
        // loader reads.
        const std::deque<uint8_t> d(bytes.begin(), bytes.end());
        Sl::LoaderBinDeque loader(d);
        read(loader);
        break;
    }
    case Source::StringStream: {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        Sl::LoaderBinIStream loader(in);
        read(loader);
        break;
    }
    case Source::File: {
        const auto path = std::filesystem::temp_directory_path()
            / ("sl_loader_test_" + std::to_string(::getpid()) + ".bin");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        // Removes the file also when the loader's constructor or the callback throws. It is
        // declared before the input stream and therefore runs after that stream is closed.
        struct Remove {
            std::filesystem::path p;
            ~Remove() { std::filesystem::remove(p); }
        } remove{path};
        std::ifstream in(path, std::ios::binary);
        Sl::LoaderBinIStream loader(in);
        read(loader);
        break;
    }
    }
}

enum class Failure { None, EndOfBuffer, Corrupted, OldVersion, WrongType };

// Reports which serializer exception ended the reading. The loader's constructor runs inside the
// try as well, so a stream without even a flags byte is reported like a failed read. Exceptions of
// other types pass through and fail the test.
Failure failureOf(Source source, const Bytes& bytes, const std::function<void(Sl::Loader&)>& read)
{
    try {
        readFrom(source, bytes, read);
    } catch (const Sl::EndOfBufferException&) {
        return Failure::EndOfBuffer;
    } catch (const Sl::CorruptedDataException&) {
        return Failure::Corrupted;
    } catch (const Sl::OldLoaderVersionException&) {
        return Failure::OldVersion;
    } catch (const Sl::WrongTypeException&) {
        return Failure::WrongType;
    }
    return Failure::None;
}

} // namespace

// Four savers, three byte orders and tags on or off give 24 streams; each is read from four
// sources, with and without skipping, which makes 192 readings. A reading passes only if the items
// match and the stream ends right after them.
TEST(LoaderBin, EveryWriterEveryReaderEveryFlagCombination)
{
    const auto program = mixedProgram();
    for (const Backend backend : {Backend::Array, Backend::Deque, Backend::Flex, Backend::OStream}) {
        for (const EnumByteOrder order : {EnumByteOrder::Host, EnumByteOrder::Little, EnumByteOrder::Big}) {
            for (const bool noTags : {true, false}) {
                const Bytes bytes = saveWith(backend, order, noTags, [&](Sl::Saver& s) { writeProgram(s, program); });
                for (const Source source : AllSources) {
                    for (const bool skipOdd : {false, true}) {
                        std::string error;
                        bool atEnd = false;
                        readFrom(source, bytes, [&](Sl::Loader& l) {
                            error = readProgram(l, program, skipOdd);
                            // One more read must hit the end. This catches a reader that compared
                            // everything correctly but left bytes over, for example after a skip
                            // that was too short.
                            uint8_t extra;
                            try {
                                l.readUInt8(&extra);
                            } catch (const Sl::EndOfBufferException&) {
                                atEnd = true;
                            }
                        });
                        EXPECT_EQ(error, "") << backendName(backend) << " order " << int(order) << " noTags "
                                             << noTags << " " << sourceName(source) << " skip " << skipOdd;
                        EXPECT_TRUE(atEnd);
                    }
                }
            }
        }
    }
}

// Cuts the stream at every length from 0 up to one byte short of complete. The text returned by
// readProgram is ignored: a mismatch, or a reading that completes, gives Failure::None and fails
// the test. The last item has the odd index 19, so with skipOdd it is skipBool that must notice
// the final missing byte.
TEST(LoaderBin, EveryTruncationEndsInEndOfBuffer)
{
    const auto program = mixedProgram();
    for (const bool noTags : {true, false}) {
        const Bytes full = bytesOf([&](Sl::Saver& s) { writeProgram(s, program); }, noTags ? Tags::Off : Tags::On);
        for (size_t cut = 0; cut < full.size(); ++cut) {
            const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            for (const Source source : {Source::Array, Source::Deque, Source::StringStream}) {
                for (const bool skipOdd : {false, true}) {
                    EXPECT_EQ(failureOf(source, prefix, [&](Sl::Loader& l) { readProgram(l, program, skipOdd); }),
                              Failure::EndOfBuffer)
                        << "cut " << cut << " " << sourceName(source);
                }
            }
        }
    }
}

// Each row is read from all four sources, and all must report the same failure. Rows that expect
// None guard against loaders that refuse too much.
TEST(LoaderBin, DamagedAndForeignStreams)
{
    using F = Failure;
    struct Case {
        const char* what;
        const char* bytes;
        std::function<void(Sl::Loader&)> read;
        Failure expected;
    };
    // Targets for the reads in the table; their values are not examined, only the way each read
    // ends.
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    float f;
    // A varint carries seven bits per byte, and a set top bit announces another byte. Three such
    // bytes are one too many for 16 bits and count as corrupted, while two with nothing after them
    // are merely cut short. A group header in these rows is twice the length, plus one if a
    // version follows: 03 03 is a length of 1, taken up by version 3. In 08 01 the length is 4 but
    // one byte is left. FF FF FF FF 0F is the largest 32-bit length, far beyond the single byte
    // behind it.
    const Case cases[] = {
        {"empty input", "", [](Sl::Loader&) {}, F::EndOfBuffer},
        {"flags only is valid", "04", [](Sl::Loader&) {}, F::None},
        {"flags only, then a read", "04", [&](Sl::Loader& l) { l.readUInt16(&u16); }, F::EndOfBuffer},
        {"uint16 varint without end", "04 FF FF FF", [&](Sl::Loader& l) { l.readUInt16(&u16); }, F::Corrupted},
        {"uint16 varint cut", "04 FF FF", [&](Sl::Loader& l) { l.readUInt16(&u16); }, F::EndOfBuffer},
        {"skip uint16 varint without end", "04 FF FF FF", [](Sl::Loader& l) { l.skipUInt16(); }, F::Corrupted},
        {"uint32 varint without end", "04 80 80 80 80 80", [&](Sl::Loader& l) { l.readUInt32(&u32); }, F::Corrupted},
        {"group header without end", "04 FF FF FF FF FF", [](Sl::Loader& l) { l.beginGroup(9); }, F::Corrupted},
        {"fixed int16 read as varint", "06 CC 01 00", [&](Sl::Loader& l) { l.readInt16(&i16); }, F::WrongType},
        {"int32 read as float", "06 D1 02", [&](Sl::Loader& l) { l.readFloat(&f); }, F::WrongType},
        {"int32 skipped as float", "06 D0 01 00 00 00", [](Sl::Loader& l) { l.skipFloat(); }, F::WrongType},
        {"group version above maximum", "04 03 03", [](Sl::Loader& l) { l.beginGroup(2); }, F::OldVersion},
        {"group version at maximum", "04 03 03", [](Sl::Loader& l) { EXPECT_EQ(l.beginGroup(3), 3u); }, F::None},
        {"blob longer than the input", "04 FF FF FF FF 0F 61", [](Sl::Loader& l) { Sl::loadString(l); }, F::EndOfBuffer},
        {"blob length one past the end", "04 03 61 62", [](Sl::Loader& l) { l.readBlobSize(); }, F::EndOfBuffer},
        {"skip blob past the end", "04 03 61 62", [](Sl::Loader& l) { l.skipBlob(); }, F::EndOfBuffer},
        {"skip group past the end", "04 08 01", [](Sl::Loader& l) { l.skipGroup(); }, F::EndOfBuffer},
        {"flag bits 3 to 7 are ignored", "FC 05",
         [](Sl::Loader& l) { uint8_t v = 0; l.readUInt8(&v); EXPECT_EQ(v, 5); }, F::None},
    };
    for (const Case& c : cases) {
        for (const Source source : AllSources) {
            EXPECT_EQ(failureOf(source, hex(c.bytes), c.read), c.expected) << c.what << " " << sourceName(source);
        }
    }
}

TEST(LoaderBin, ValuesFromOtherWriters)
{
    for (const Source source : AllSources) {
        // Big-endian with 4-byte headers: group {uint16 fixed 0x1234, float 1.0, blob "xyz"}.
        readFrom(source, hex("01 00 00 00 14 12 34 3F 80 00 00 03 78 79 7A"), [](Sl::Loader& l) {
            // The header 0x14 is 20, twice the body length of 10, and even, so no version is
            // stored: 2 bytes of uint16, 4 of float, and a blob of one length byte and three
            // characters.
            Sl::LoaderGroup g(l, 0);
            uint16_t v;
            l.readUInt16(&v, EnumIntEncoding::Fixed);
            EXPECT_EQ(v, 0x1234);
            float f;
            l.readFloat(&f);
            EXPECT_EQ(f, 1.0f);
            EXPECT_EQ(Sl::loadString(l), "xyz");
        });
        // skipBlob and skipGroup on a big-endian stream pass over exactly what is stored.
        readFrom(source, hex("01 02 61 62 00 00 00 05 07 05 2A"), [](Sl::Loader& l) {
            l.skipBlob();
            // The header 5 is twice 2 plus one: the two bytes counted are the version 07 and the
            // content 05. A skip that added the version to the length would also swallow the 2A.
            l.skipGroup(); // version 7 inside the length
            uint8_t v;
            l.readUInt8(&v);
            EXPECT_EQ(v, 0x2A);
        });
        // A foreign bool 0x02 reads as true; readBlobData without readBlobSize reads the length.
        readFrom(source, hex("04 02 03 61 62 63 00"), [](Sl::Loader& l) {
            // Starts as false, so the check proves that the read stored something.
            bool b = false;
            l.readBool(&b);
            EXPECT_TRUE(b);
            // The array is zeroed and one longer than the blob, so the three bytes read end up as
            // a terminated string.
            char text[4] = {};
            l.readBlobData(text);
            EXPECT_STREQ(text, "abc");
            // The last blob has length 0, so the read must not touch its target.
            char untouched = 'u';
            l.readBlobData(&untouched);
            EXPECT_EQ(untouched, 'u');
        });
        // Without tags nothing detects a float read where an int32 was written.
        readFrom(source, hex("04 00 00 80 3F"), [](Sl::Loader& l) {
            // The bytes 00 00 80 3F are the little-endian int32 1065353216 and equally the float
            // 1.0.
            float f;
            l.readFloat(&f);
            EXPECT_EQ(f, 1.0f);
        });
    }
}

TEST(LoaderBin, InputStreamStartsAtItsCurrentPosition)
{
    // A file header in front of the stream: lengths are checked against what follows the start.
    const std::string header = "MAGIC";
    const auto path = std::filesystem::temp_directory_path()
        / ("sl_loader_offset_" + std::to_string(::getpid()) + ".bin");
    struct Remove {
        std::filesystem::path p;
        ~Remove() { std::filesystem::remove(p); }
    } remove{path};
    struct Case {
        const char* stream;
        Failure expected;
    };
    // After the five header bytes both streams hold a flags byte, a length and two characters.
    // Length 2 fits exactly. Length 3 must fail, although it would seem to fit if the 9 bytes of
    // the whole content were counted.
    for (const Case c : {Case{"04 02 61 62", Failure::None}, Case{"04 03 61 62", Failure::EndOfBuffer}}) {
        const Bytes bytes = hex(c.stream);
        const std::string content = header + std::string(bytes.begin(), bytes.end());
        // Each case overwrites the file, and the unnamed stream closes it before it is opened
        // again below.
        std::ofstream(path, std::ios::binary) << content;
        std::ifstream file(path, std::ios::binary);
        std::istringstream text(content);
        // The casts give both pointers the common type that the initializer list needs.
        for (std::istream* in : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&text)}) {
            in->seekg(static_cast<std::streamoff>(header.size()));
            Failure got = Failure::None;
            try {
                Sl::LoaderBinIStream loader(*in);
                // Shows that the loader took its flags from the current position and not from the
                // first letter of the header.
                EXPECT_EQ(loader.streamFlags(), 0x04);
                // In the case with length 3 the string read throws, so this comparison is never
                // made.
                EXPECT_EQ(Sl::loadString(loader), "ab");
            } catch (const Sl::EndOfBufferException&) {
                got = Failure::EndOfBuffer;
            }
            EXPECT_EQ(got, c.expected) << c.stream;
        }
    }
}

TEST(LoaderBin, EndGroupDoesNotSkipWhatWasLeftUnread)
{
    // group {uint8 1, uint8 2}, uint8 3: a reader that stops after the first field misreads.
    const Bytes bytes = hex("04 04 01 02 03");
    // The header 04 means a body of two bytes without a version, so the 03 lies outside the group.
    Sl::LoaderBinArray l(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t v;
    {
        Sl::LoaderGroup g(l, 0);
        l.readUInt8(&v);
    }
    // Only the 01 was read inside the group, and closing it did not move the position. This read
    // therefore returns the 2 that belongs to the group, and the 3 is still left. A reader has to
    // read or skip every item before it closes a group.
    l.readUInt8(&v);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(l.remaining(), 1u);
}

// The stream holds nothing but its flags, so the read throws. The inner handler for std::exception
// must let that exception pass to the outer one; code that catches only std::exception will not
// see this failure.
TEST(LoaderBin, SerializerExceptionsAreNotStdExceptions)
{
    const Bytes bytes = hex("04");
    Sl::LoaderBinArray l(bytes.data(), 1);
    uint8_t v;
    bool caughtBySl = false;
    try {
        try {
            l.readUInt8(&v);
        } catch (const std::exception&) {
            FAIL() << "caught as std::exception";
        }
    } catch (const Sl::Exception&) {
        caughtBySl = true;
    }
    // Also fails if the read did not throw at all.
    EXPECT_TRUE(caughtBySl);
}
