/*
 * Turns each value into an optional type tag followed by its bytes and hands them to the back end
 * B. Items of bounded size pass through item(), which lets them be written in the back end's own
 * memory or in a local buffer; blob contents and longer byte runs go to writeRaw directly. For
 * groups, the back end places and completes the header, while the tag and the version are written
 * here. The names passed in are not stored.
 */
#pragma once

// Definitions of SaverBinWith, for the source files that instantiate it for a back end.
#include "serializer/saver_bin.h"

#include <cstring>

namespace Sl {

// Runs fill exactly once; it writes one item and returns the address just past it. Without room in
// the back end the bytes go through the local buffer, so fill must never write more than
// ItemBytes. The B:: qualification calls the back end's own member without virtual dispatch.
template <typename B>
template <typename Fill>
inline void SaverBinWith<B>::item(Fill&& fill)
{
    B& b = backEnd();
    if (b.B::hasItemRoom()) [[likely]] {
        b.B::itemEnd(fill(b.B::itemAt()));
        return;
    }
    uint8_t buffer[ItemBytes];
    const uint8_t* end = fill(buffer);
    b.B::writeRaw(buffer, static_cast<uint32_t>(end - buffer));
}

template <typename B>
template <typename T>
inline void SaverBinWith<B>::writeFixed(EnumTypeTag tag, T value)
{
    item([&](uint8_t* p) {
        if (typeTags()) {
            *p++ = static_cast<uint8_t>(tag);
        }
        // An unsigned integer of the same width lets floats and integers share one swap, and
        // memcpy works at any alignment of p. On a little-endian host 0x12345678 is stored as 78
        // 56 34 12, or as 12 34 56 78 when swapped.
        FixedBits<T> bits;
        std::memcpy(&bits, &value, sizeof(T));
        if (swapBytes()) {
            bits = swapped<T>(bits);
        }
        std::memcpy(p, &bits, sizeof(T));
        return p + sizeof(T);
    });
}

template <typename B>
template <typename T>
inline void SaverBinWith<B>::writeVarint(EnumTypeTag tag, T value)
{
    item([&](uint8_t* p) {
        if (typeTags()) {
            *p++ = static_cast<uint8_t>(tag);
        }
        // Zigzag keeps small negative values short: -1 becomes 1 and takes one byte, where its
        // 32-bit pattern would take five.
        if constexpr (std::is_signed_v<T>) {
            return p + encodeUnsignedVarint(zigZag(value), p);
        } else {
            return p + encodeUnsignedVarint(value, p);
        }
    });
}

// The two encodings have different tags, so a tagged stream records which one was chosen.
template <typename B>
template <typename T>
inline void SaverBinWith<B>::writeInteger(T value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag)
{
    if (mode == EnumIntEncoding::Fixed) {
        writeFixed(fixedTag, value);
    } else {
        writeVarint(varintTag, value);
    }
}

template <typename B>
void SaverBinWith<B>::openGroup(const char*, uint32_t version)
{
    // A back end that opens a group and writes its version in one step does so without tags.
    if constexpr (requires(B& b) { b.pushGroupWithVersion(version); }) {
        // A false result falls through to the general steps below, which then write the whole
        // group opening.
        if (!typeTags() && backEnd().B::pushGroupWithVersion(version)) [[likely]] {
            return;
        }
    }
    if (typeTags()) {
        item([](uint8_t* p) {
            *p = static_cast<uint8_t>(EnumTypeTag::Group);
            return p + 1;
        });
    }
    // The order matters: the tag stands before the header, and the version comes after pushGroup
    // because it counts as part of the group's content. Version 0 is not written at all; only the
    // false flag passed here records it.
    backEnd().B::pushGroup(version != 0);
    if (version != 0) {
        item([&](uint8_t* p) { return p + encodeUnsignedVarint(version, p); });
    }
}

template <typename B>
void SaverBinWith<B>::closeGroup()
{
    backEnd().B::popGroup();
}

template <typename B>
void SaverBinWith<B>::putDouble(const char*, double value)
{
    writeFixed(EnumTypeTag::Double, value);
}

template <typename B>
void SaverBinWith<B>::putFloat(const char*, float value)
{
    writeFixed(EnumTypeTag::Float, value);
}

template <typename B>
void SaverBinWith<B>::putUInt64(const char*, uint64_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::UInt64Fixed, EnumTypeTag::UInt64Varint);
}

template <typename B>
void SaverBinWith<B>::putInt64(const char*, int64_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::Int64Fixed, EnumTypeTag::Int64Varint);
}

template <typename B>
void SaverBinWith<B>::putUInt32(const char*, uint32_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::UInt32Fixed, EnumTypeTag::UInt32Varint);
}

template <typename B>
void SaverBinWith<B>::putInt32(const char*, int32_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::Int32Fixed, EnumTypeTag::Int32Varint);
}

template <typename B>
void SaverBinWith<B>::putUInt16(const char*, uint16_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::UInt16Fixed, EnumTypeTag::UInt16Varint);
}

template <typename B>
void SaverBinWith<B>::putInt16(const char*, int16_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::Int16Fixed, EnumTypeTag::Int16Varint);
}

template <typename B>
void SaverBinWith<B>::putUInt8(const char*, uint8_t value)
{
    item([&](uint8_t* p) {
        if (typeTags()) {
            *p++ = static_cast<uint8_t>(EnumTypeTag::UInt8);
        }
        *p = value;
        return p + 1;
    });
}

template <typename B>
void SaverBinWith<B>::putInt8(const char*, int8_t value)
{
    item([&](uint8_t* p) {
        if (typeTags()) {
            *p++ = static_cast<uint8_t>(EnumTypeTag::Int8);
        }
        *p = static_cast<uint8_t>(value);
        return p + 1;
    });
}

template <typename B>
void SaverBinWith<B>::putBool(const char*, bool value)
{
    item([&](uint8_t* p) {
        if (typeTags()) {
            *p++ = static_cast<uint8_t>(EnumTypeTag::Bool);
        }
        *p = value ? 1 : 0;
        return p + 1;
    });
}

// The length goes out as an item of its own, since the content may be of any size.
template <typename B>
void SaverBinWith<B>::putBlob(const char*, const void* data, uint32_t size)
{
    item([&](uint8_t* p) {
        if (typeTags()) {
            *p++ = static_cast<uint8_t>(EnumTypeTag::Blob);
        }
        return p + encodeUnsignedVarint(size, p);
    });
    // An empty blob is just its length, and data is not touched.
    if (size != 0) {
        backEnd().B::writeRaw(data, size);
    }
}

// The count is not written, so a reader has to know it. With tags each value is a separate item:
// three values take six bytes, against three without tags.
template <typename B>
void SaverBinWith<B>::putUInt8Array(const char* name, const uint8_t* values, uint32_t count)
{
    if (typeTags()) {
        for (uint32_t i = 0; i < count; ++i) {
            putUInt8(name, values[i]);
        }
        return;
    }
    // Without tags the run is its bytes.
    if (count <= ItemBytes) {
        item([&](uint8_t* p) {
            std::memcpy(p, values, count);
            return p + count;
        });
    } else {
        backEnd().B::writeRaw(values, count);
    }
}

} // namespace Sl
