/*
 * Writes and checks payloads that carry their checksum in front. Writing computes the CRC over the
 * whole buffer first, while verifying recomputes it in small chunks, so the payload is never held
 * in memory at once. The stream readers clear old error flags and seek for themselves, so they
 * work from any position.
 */
#include "utils/io/crc_file.h"

#include "utils/hash/crc32.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <fstream>
#include <istream>
#include <string>

namespace utils {

namespace {

constexpr std::streamoff CrcSize = 4;

// The bytes 78 56 34 12 (hex) give 0x12345678. Unsigned input matters: a negative char would set
// the higher bits too.
uint32_t fromLittleEndian(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

bool writeFileWithCrc(const boost::filesystem::path& path, const char* data, uint32_t length)
{
    std::ofstream stream(path.c_str(), std::ios::binary | std::ios::out | std::ios::trunc);
    if (!stream.is_open()) {
        return false;
    }
    writeWithCrc(stream, data, length);
    // The stream is already closed here, so this also catches a failed close.
    return !stream.fail();
}

void writeWithCrc(std::ofstream& stream, const char* data, uint32_t length)
{
    const uint32_t crc = crc32(data, length);
    const char bytes[CrcSize] = {static_cast<char>(crc & 0xFF), static_cast<char>((crc >> 8) & 0xFF),
                                 static_cast<char>((crc >> 16) & 0xFF), static_cast<char>((crc >> 24) & 0xFF)};
    stream.write(bytes, CrcSize);
    stream.write(data, length);
    stream.flush();
    // A failed close sets failbit; a failed write or flush has already set badbit.
    stream.close();
}

boost::optional<uint32_t> readStoredCrc(const boost::filesystem::path& path)
{
    // Read as every file is: a regular file only, never waiting on a FIFO.
    const boost::optional<std::string> start = readFileStart(path, CrcSize);
    if (!start || start->size() < size_t(CrcSize)) {
        return boost::none;
    }
    return fromLittleEndian(reinterpret_cast<const unsigned char*>(start->data()));
}

boost::optional<uint32_t> readStoredCrc(std::istream& stream)
{
    // A stream left in a failed state would refuse the seek.
    stream.clear();
    stream.seekg(0, std::ios::beg);
    unsigned char bytes[CrcSize];
    stream.read(reinterpret_cast<char*>(bytes), CrcSize);
    if (stream.gcount() < CrcSize) {
        return boost::none;
    }
    return fromLittleEndian(bytes);
}

bool verifyCrc(std::istream& stream)
{
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.tellg();
    // A failed tellg gives -1 and lands here too; only a real length is sought to.
    if (length < CrcSize) {
        stream.clear();
        if (length >= 0) {
            stream.seekg(length, std::ios::beg);
        }
        return false;
    }
    stream.seekg(0, std::ios::beg);
    unsigned char stored[CrcSize];
    stream.read(reinterpret_cast<char*>(stored), CrcSize);
    uint32_t reg = 0xFFFFFFFFu;
    bool complete = stream.gcount() == CrcSize;
    std::streamoff remaining = length - CrcSize;
    char chunk[8];
    while (complete && remaining > 0) {
        // A 21-byte stream has 17 payload bytes, read as 8, 8 and 1.
        const std::streamsize wanted = static_cast<std::streamsize>(std::min<std::streamoff>(remaining, sizeof chunk));
        stream.read(chunk, wanted);
        const std::streamsize got = stream.gcount();
        reg = crc32Update(reg, chunk, static_cast<size_t>(got));
        remaining -= got;
        if (got < wanted) {
            break;
        }
    }
    // Clearing comes first because a short read sets failbit, which would block the seek to the
    // payload.
    stream.clear();
    stream.seekg(CrcSize, std::ios::beg);
    // The NOT finishes the running register. With an empty payload the loop is skipped, so the
    // stored value must be 0.
    return complete && fromLittleEndian(stored) == ~reg;
}

} // namespace utils
