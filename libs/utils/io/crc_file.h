#pragma once

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <iosfwd>

namespace boost::filesystem {
class path;
}

namespace utils {

// A CRC-framed file or stream holds the CRC-32 of its payload as 4 bytes, least significant
// first, followed by the payload.

// Writes the framed data into the file (replacing it). True only when the file was opened and
// every write, the flush and the close succeeded.
bool writeFileWithCrc(const boost::filesystem::path& path, const char* data, uint32_t length);
// Writes the framed data onto the stream and closes it; any failure leaves the stream failed.
void writeWithCrc(std::ofstream& stream, const char* data, uint32_t length);

// The stored CRC-32 (the first 4 bytes); empty when the file cannot be opened or is shorter.
boost::optional<uint32_t> readStoredCrc(const boost::filesystem::path& path);
// The same from the start of the stream.
boost::optional<uint32_t> readStoredCrc(std::istream& stream);

// Whether the stored CRC-32 matches the payload. Afterwards the stream is positioned at the
// payload (at its end when it is shorter than 4 bytes).
bool verifyCrc(std::istream& stream);

} // namespace utils
