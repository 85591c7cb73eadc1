/*
 * Turns the writes of a callback into the bytes a saver yields, runs a reader over given bytes,
 * and converts bytes to and from hexadecimal text. saveWith picks one of four savers and hands the
 * flex case to bytesOf, so both take the same path there. The writers return a vector of their
 * own, while the loader helpers work directly on the caller's bytes.
 */
#include "serializer/testing/bytes.h"

#include "serializer/loader_bin_array.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver_bin_array.h"
#include "serializer/saver_bin_deque.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/saver_bin_ostream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace SlTest {

Bytes hex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) {
        // A word that does not begin as a hexadecimal number makes std::stoul throw; a value above
        // FF keeps only its low eight bits.
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return out;
}

std::string toHex(const Bytes& bytes)
{
    std::string out;
    // Room for a space, two digits and the terminating null; the first byte goes without the
    // space.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

Bytes bytesOf(const std::function<void(Sl::Saver&)>& write, Tags tags, Sl::EnumByteOrder order)
{
    Sl::SaverBinFlex saver(order, tags == Tags::Off);
    write(saver);
    return saver.bytes();
}

Bytes revisionBytesOf(const std::function<void(Sl::RevisionSaver&)>& write)
{
    Bytes bytes;
    {
        // The inner scope destroys the saver before the bytes are returned.
        const auto saver = Sl::makeRevisionSaver(&bytes);
        write(*saver);
    }
    return bytes;
}

void readAll(const Bytes& bytes, const std::function<void(Sl::Loader&)>& read)
{
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    read(loader);
    EXPECT_EQ(loader.remaining(), 0u);
}

std::shared_ptr<Sl::RevisionLoader> revisionLoaderOver(const Bytes& bytes)
{
    return Sl::makeRevisionLoader(bytes.data(), bytes.size());
}

uint32_t remaining(Sl::RevisionLoader& loader)
{
    // The cast is unchecked: the loader inside must really be a LoaderBinArray.
    return static_cast<Sl::LoaderBinArray&>(loader.loader()).remaining();
}

const char* backendName(Backend backend)
{
    switch (backend) {
    case Backend::Array: return "array";
    case Backend::Deque: return "deque";
    case Backend::Flex: return "flex";
    case Backend::OStream: return "ostream";
    }
    return "?";
}

Bytes saveWith(Backend backend, Sl::EnumByteOrder order, bool noTags, const std::function<void(Sl::Saver&)>& write)
{
    switch (backend) {
    case Backend::Array: {
        // The array saver gets a fixed 65536 bytes, so a program must fit in them; the unused end
        // is cut off after the write.
        Bytes buffer(1 << 16);
        Sl::SaverBinArray saver(buffer.data(), static_cast<uint32_t>(buffer.size()), order, noTags);
        write(saver);
        buffer.resize(saver.size());
        return buffer;
    }
    case Backend::Deque: {
        Sl::SaverBinDeque saver(order, noTags);
        write(saver);
        return Bytes(saver.bytes().begin(), saver.bytes().end());
    }
    case Backend::Flex:
        return bytesOf(write, noTags ? Tags::Off : Tags::On, order);
    case Backend::OStream: {
        std::ostringstream stream;
        {
            Sl::SaverBinOStream saver(stream, order, noTags);
            write(saver);
        }
        const std::string s = stream.str();
        return Bytes(s.begin(), s.end());
    }
    }
    return {};
}

} // namespace SlTest
