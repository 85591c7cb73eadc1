/*
 * Decodes a binary stream item by item: an optional type tag, then a fixed-width value, a varint,
 * a blob or a group header. Raw bytes come from the back end B, and the calls are qualified with
 * B:: so they bind at compile time instead of through the virtual table. The skip methods consume
 * the same bytes as the matching reads, so both have to change together. Items must be asked for
 * in the order and encoding they were written in; without tags a mismatch is not detected here.
 */
#pragma once

// Definitions of LoaderBinWith, for the source files that instantiate it for a back end.
#include "serializer/exceptions.h"
#include "serializer/loader_bin.h"

#include <cstring>
#include <type_traits>

namespace Sl {

// An in-memory back end must define its own readByte: otherwise the qualified name would find this
// method again and recurse without end.
template <typename B>
inline uint8_t LoaderBinWith<B>::readByte()
{
    if constexpr (B::InMemory) {
        return backEnd().B::readByte();
    } else {
        uint8_t byte;
        backEnd().B::readRaw(&byte, 1);
        return byte;
    }
}

template <typename B>
template <typename U>
inline U LoaderBinWith<B>::readVarint(uint32_t maxBytes)
{
    if constexpr (B::InMemory) {
        return backEnd().B::template readVarint<U>(maxBytes);
    } else {
        uint8_t buffer[MaxVarintBytes64];
        backEnd().B::readVarintBytes(buffer, maxBytes);
        return decodeUnsignedVarint<U>(buffer, maxBytes);
    }
}

template <typename B>
inline void LoaderBinWith<B>::tag(EnumTypeTag expected)
{
    // With tags off the && stops before readByte, so no byte is consumed; with tags on one byte is
    // consumed even when it is the wrong one.
    if (tags_ && readByte() != static_cast<uint8_t>(expected)) {
        throw WrongTypeException();
    }
}

template <typename B>
template <typename T>
inline T LoaderBinWith<B>::readFixed()
{
    // The value stays raw bits until it is in host order, so a float or double with reversed bytes
    // is never handled as a number.
    FixedBits<T> bits;
    backEnd().B::readRaw(&bits, sizeof(T));
    if (swap_) {
        bits = swapped<T>(bits);
    }
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

template <typename B>
inline uint32_t LoaderBinWith<B>::readHeader()
{
    return varintHeaders_ ? readVarint<uint32_t>(MaxVarintBytes32) : readFixed<uint32_t>();
}

template <typename B>
uint32_t LoaderBinWith<B>::beginGroup(uint32_t maxVersion)
{
    tag(EnumTypeTag::Group);
    // Bit 0 of the header says whether a version follows; without one the group counts as version
    // 0. A header of 11 (binary 1011) has the bit set, so a version varint is read next.
    const uint32_t version = (readHeader() & 1) != 0 ? readVarint<uint32_t>(MaxVarintBytes32) : 0;
    if (version > maxVersion) {
        throw OldLoaderVersionException();
    }
    return version;
}

template <typename B>
void LoaderBinWith<B>::skipGroup()
{
    tag(EnumTypeTag::Group);
    // The bits above bit 0 are the byte count from just after the header, any version varint
    // included: a header of 11 skips 11 >> 1 = 5 bytes.
    backEnd().B::skipRaw(readHeader() >> 1);
}

template <typename B>
void LoaderBinWith<B>::readDouble(double* value)
{
    tag(EnumTypeTag::Double);
    *value = readFixed<double>();
}

template <typename B>
void LoaderBinWith<B>::readFloat(float* value)
{
    tag(EnumTypeTag::Float);
    *value = readFixed<float>();
}

// Fixed and varint forms have separate tags, so with tags on, a reader using the other mode gets
// WrongTypeException instead of a wrong number.
template <typename B>
template <typename T>
inline void LoaderBinWith<B>::readInteger(T* value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag)
{
    if (mode == EnumIntEncoding::Fixed) {
        tag(fixedTag);
        *value = readFixed<T>();
        return;
    }
    tag(varintTag);
    using U = std::make_unsigned_t<T>;
    constexpr uint32_t maxBytes = sizeof(T) == 2 ? MaxVarintBytes16 : sizeof(T) == 4 ? MaxVarintBytes32 : MaxVarintBytes64;
    const U bits = readVarint<U>(maxBytes);
    // Signed values are stored zigzag, which keeps small negative numbers short: bits 0, 1, 2, 3
    // stand for 0, -1, 1, -2.
    if constexpr (std::is_signed_v<T>) {
        *value = unZigZag(bits);
    } else {
        *value = bits;
    }
}

template <typename B>
inline void LoaderBinWith<B>::skipInteger(uint32_t size, EnumIntEncoding mode, EnumTypeTag fixedTag,
                                          EnumTypeTag varintTag)
{
    if (mode == EnumIntEncoding::Fixed) {
        tag(fixedTag);
        backEnd().B::skipRaw(size);
    } else {
        tag(varintTag);
        // The limits match those readInteger derives from sizeof(T), so size has to be 2, 4 or 8.
        backEnd().B::skipVarint(size == 2 ? MaxVarintBytes16 : size == 4 ? MaxVarintBytes32 : MaxVarintBytes64);
    }
}

template <typename B>
void LoaderBinWith<B>::readUInt64(uint64_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::UInt64Fixed, EnumTypeTag::UInt64Varint);
}

template <typename B>
void LoaderBinWith<B>::readInt64(int64_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::Int64Fixed, EnumTypeTag::Int64Varint);
}

template <typename B>
void LoaderBinWith<B>::readUInt32(uint32_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::UInt32Fixed, EnumTypeTag::UInt32Varint);
}

template <typename B>
void LoaderBinWith<B>::readInt32(int32_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::Int32Fixed, EnumTypeTag::Int32Varint);
}

template <typename B>
void LoaderBinWith<B>::readUInt16(uint16_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::UInt16Fixed, EnumTypeTag::UInt16Varint);
}

template <typename B>
void LoaderBinWith<B>::readInt16(int16_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::Int16Fixed, EnumTypeTag::Int16Varint);
}

template <typename B>
void LoaderBinWith<B>::readUInt8(uint8_t* value)
{
    tag(EnumTypeTag::UInt8);
    *value = readByte();
}

template <typename B>
void LoaderBinWith<B>::readInt8(int8_t* value)
{
    tag(EnumTypeTag::Int8);
    *value = static_cast<int8_t>(readByte());
}

template <typename B>
void LoaderBinWith<B>::readBool(bool* value)
{
    tag(EnumTypeTag::Bool);
    *value = readByte() != 0;
}

template <typename B>
uint32_t LoaderBinWith<B>::readBlobSize()
{
    tag(EnumTypeTag::Blob);
    const uint32_t length = readVarint<uint32_t>(MaxVarintBytes32);
    // A length beyond the remaining bytes is refused before the caller sizes a buffer from it: 500
    // with 20 left throws, 20 with 20 left passes.
    if (length > backEnd().B::bytesLeft()) {
        throw EndOfBufferException();
    }
    // The stream now stands at the first blob byte, so readBlobData has to be the next call.
    blobPending_ = true;
    pendingBlobLength_ = length;
    return length;
}

template <typename B>
void LoaderBinWith<B>::readBlobData(void* destination)
{
    // A caller that already knows the size may leave out readBlobSize; tag and length are then
    // consumed here.
    if (!blobPending_) {
        readBlobSize();
    }
    blobPending_ = false;
    // An empty blob touches neither the back end nor destination.
    if (pendingBlobLength_ != 0) {
        backEnd().B::readRaw(destination, pendingBlobLength_);
    }
}

template <typename B>
void LoaderBinWith<B>::skipBool()
{
    tag(EnumTypeTag::Bool);
    backEnd().B::skipRaw(1);
}

template <typename B>
void LoaderBinWith<B>::skipInt8()
{
    tag(EnumTypeTag::Int8);
    backEnd().B::skipRaw(1);
}

template <typename B>
void LoaderBinWith<B>::skipUInt8()
{
    tag(EnumTypeTag::UInt8);
    backEnd().B::skipRaw(1);
}

template <typename B>
void LoaderBinWith<B>::skipInt16(EnumIntEncoding mode)
{
    skipInteger(2, mode, EnumTypeTag::Int16Fixed, EnumTypeTag::Int16Varint);
}

template <typename B>
void LoaderBinWith<B>::skipUInt16(EnumIntEncoding mode)
{
    skipInteger(2, mode, EnumTypeTag::UInt16Fixed, EnumTypeTag::UInt16Varint);
}

template <typename B>
void LoaderBinWith<B>::skipInt32(EnumIntEncoding mode)
{
    skipInteger(4, mode, EnumTypeTag::Int32Fixed, EnumTypeTag::Int32Varint);
}

template <typename B>
void LoaderBinWith<B>::skipUInt32(EnumIntEncoding mode)
{
    skipInteger(4, mode, EnumTypeTag::UInt32Fixed, EnumTypeTag::UInt32Varint);
}

template <typename B>
void LoaderBinWith<B>::skipInt64(EnumIntEncoding mode)
{
    skipInteger(8, mode, EnumTypeTag::Int64Fixed, EnumTypeTag::Int64Varint);
}

template <typename B>
void LoaderBinWith<B>::skipUInt64(EnumIntEncoding mode)
{
    skipInteger(8, mode, EnumTypeTag::UInt64Fixed, EnumTypeTag::UInt64Varint);
}

template <typename B>
void LoaderBinWith<B>::skipFloat()
{
    tag(EnumTypeTag::Float);
    backEnd().B::skipRaw(4);
}

template <typename B>
void LoaderBinWith<B>::skipDouble()
{
    tag(EnumTypeTag::Double);
    backEnd().B::skipRaw(8);
}

template <typename B>
void LoaderBinWith<B>::skipBlob()
{
    tag(EnumTypeTag::Blob);
    backEnd().B::skipRaw(readVarint<uint32_t>(MaxVarintBytes32));
}

} // namespace Sl
