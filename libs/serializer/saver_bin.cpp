#include "serializer/saver_bin.h"

#include <cstring>
#include <type_traits>

namespace Sl {

void SaverBin::setUp(EnumByteOrder order, bool noTags)
{
    const bool hostBig = hostIsBigEndian();
    swap_ = order != EnumByteOrder::Host && hostBig != (order == EnumByteOrder::Big);
    tags_ = !noTags;
    const bool big = order == EnumByteOrder::Big || (order == EnumByteOrder::Host && hostBig);
    const uint8_t flags = (usesVarintGroupHeaders() ? StreamFlags::VarintGroupHeaders : 0)
        | (noTags ? 0 : StreamFlags::TypeTags) | (big ? StreamFlags::BigEndian : 0);
    writeRaw(&flags, 1);
}

void SaverBin::writeTypeTag(EnumTypeTag t)
{
    const uint8_t byte = static_cast<uint8_t>(t);
    writeRaw(&byte, 1);
}

template <typename T>
void SaverBin::writeFixed(T value)
{
    if (swap_) {
        byteSwap(&value);
    }
    writeRaw(&value, sizeof(T));
}

void SaverBin::beginGroup(const char*, uint32_t version)
{
    tag(EnumTypeTag::Group);
    pushGroup(version != 0);
    if (version != 0) {
        uint8_t buf[MaxVarintBytes32];
        writeRaw(buf, encodeVarint32(version, buf));
    }
}

void SaverBin::endGroup()
{
    popGroup();
}

void SaverBin::writeDouble(const char*, double value)
{
    tag(EnumTypeTag::Double);
    writeFixed(value);
}

void SaverBin::writeFloat(const char*, float value)
{
    tag(EnumTypeTag::Float);
    writeFixed(value);
}

namespace {

template <typename T>
uint32_t encodeVarint(T value, uint8_t* buf)
{
    if constexpr (std::is_same_v<T, uint16_t>) {
        return encodeVarint16(value, buf);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return encodeZigZagVarint16(value, buf);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return encodeVarint32(value, buf);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return encodeZigZagVarint32(value, buf);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return encodeVarint64(value, buf);
    } else {
        return encodeZigZagVarint64(value, buf);
    }
}

} // namespace

template <typename T>
void SaverBin::writeInteger(T value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag)
{
    if (mode == EnumIntEncoding::Fixed) {
        tag(fixedTag);
        writeFixed(value);
    } else {
        tag(varintTag);
        uint8_t buf[MaxVarintBytes64];
        writeRaw(buf, encodeVarint(value, buf));
    }
}

void SaverBin::writeUInt64(const char*, uint64_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::UInt64Fixed, EnumTypeTag::UInt64Varint);
}

void SaverBin::writeInt64(const char*, int64_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::Int64Fixed, EnumTypeTag::Int64Varint);
}

void SaverBin::writeUInt32(const char*, uint32_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::UInt32Fixed, EnumTypeTag::UInt32Varint);
}

void SaverBin::writeInt32(const char*, int32_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::Int32Fixed, EnumTypeTag::Int32Varint);
}

void SaverBin::writeUInt16(const char*, uint16_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::UInt16Fixed, EnumTypeTag::UInt16Varint);
}

void SaverBin::writeInt16(const char*, int16_t value, EnumIntEncoding mode)
{
    writeInteger(value, mode, EnumTypeTag::Int16Fixed, EnumTypeTag::Int16Varint);
}

void SaverBin::writeUInt8(const char*, uint8_t value)
{
    tag(EnumTypeTag::UInt8);
    writeRaw(&value, 1);
}

void SaverBin::writeInt8(const char*, int8_t value)
{
    tag(EnumTypeTag::Int8);
    writeRaw(&value, 1);
}

void SaverBin::writeBool(const char*, bool value)
{
    tag(EnumTypeTag::Bool);
    const uint8_t byte = value ? 1 : 0;
    writeRaw(&byte, 1);
}

void SaverBin::writeBlob(const char*, const void* data, uint32_t size)
{
    tag(EnumTypeTag::Blob);
    uint8_t buf[MaxVarintBytes32];
    writeRaw(buf, encodeVarint32(size, buf));
    if (size != 0) {
        writeRaw(data, size);
    }
}

} // namespace Sl
