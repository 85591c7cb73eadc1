/*
 * Reads the binary format from a std::istream, starting at its current position. The constructor
 * first finds where the stream ends, if it can seek; that decides whether bytesLeft gives a real
 * count and whether skipRaw seeks or reads the bytes and drops them. Reads notice a short input
 * only afterwards, from gcount, so a failed one may have consumed what was there.
 */
#include "serializer/loader_bin_istream.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_with.h"

#include <istream>

namespace Sl {

LoaderBinIStream::LoaderBinIStream(std::istream& stream)
    : stream_(stream)
{
    const std::istream::pos_type start = stream_.tellg();
    if (start != std::istream::pos_type(-1)) {
        stream_.seekg(0, std::ios::end);
        const std::istream::pos_type end = stream_.tellg();
        stream_.seekg(start);
        if (end != std::istream::pos_type(-1) && stream_) {
            end_ = static_cast<int64_t>(end);
        } else {
            // A failed seek leaves the stream in an error state in which later reads fail too, so
            // it is cleared before going back to the start.
            stream_.clear();
            stream_.seekg(start);
        }
    }
    readStreamFlags();
}

uint64_t LoaderBinIStream::bytesLeft() const
{
    if (end_ < 0) {
        return UINT64_MAX;
    }
    // tellg gives -1 on a failed stream, which counts as nothing left; at 10 with the end at 14, 4
    // bytes remain.
    const int64_t at = static_cast<int64_t>(stream_.tellg());
    return at < 0 || at > end_ ? 0 : static_cast<uint64_t>(end_ - at);
}

void LoaderBinIStream::readRaw(void* destination, uint32_t size)
{
    stream_.read(static_cast<char*>(destination), size);
    if (static_cast<uint32_t>(stream_.gcount()) < size) {
        throw EndOfBufferException();
    }
}

uint32_t LoaderBinIStream::readVarintBytes(uint8_t* buffer, uint32_t maxBytes)
{
    for (uint32_t i = 0; i < maxBytes; ++i) {
        const auto c = stream_.get();
        // At the end get() returns a value that the cast below would turn into an ordinary byte,
        // so the count decides.
        if (stream_.gcount() == 0) {
            throw EndOfBufferException();
        }
        const auto b = static_cast<uint8_t>(c);
        buffer[i] = b;
        if (b <= 0x7F) {
            return i + 1;
        }
    }
    throw CorruptedDataException();
}

void LoaderBinIStream::skipRaw(uint32_t size)
{
    if (end_ >= 0) {
        // Seeking alone would go past the end of a file without any error.
        if (size > bytesLeft()) {
            throw EndOfBufferException();
        }
        stream_.seekg(size, std::ios::cur);
        if (!stream_) {
            throw EndOfBufferException();
        }
        return;
    }
    stream_.ignore(size);
    if (static_cast<uint32_t>(stream_.gcount()) < size) {
        throw EndOfBufferException();
    }
}

void LoaderBinIStream::skipVarint(uint32_t maxBytes)
{
    uint8_t buffer[MaxVarintBytes64];
    readVarintBytes(buffer, maxBytes);
}

template class LoaderBinWith<LoaderBinIStream>;

} // namespace Sl
