#include "serializer/loader_bin.h"

#include "serializer/exceptions.h"

#include <cstring>
#include <type_traits>

namespace Sl {

void LoaderBin::readStreamFlags()
{
    readRaw(&flags_, 1);
    swap_ = ((flags_ & StreamFlags::BigEndian) != 0) != hostIsBigEndian();
    tags_ = (flags_ & StreamFlags::TypeTags) != 0;
    varintHeaders_ = (flags_ & StreamFlags::VarintGroupHeaders) != 0;
}

void LoaderBin::checkTypeTag(EnumTypeTag expected)
{
    uint8_t byte;
    readRaw(&byte, 1);
    if (byte != static_cast<uint8_t>(expected)) {
        throw WrongTypeException();
    }
}

template <typename T>
T LoaderBin::readFixed()
{
    T value;
    readRaw(&value, sizeof(T));
    if (swap_) {
        byteSwap(&value);
    }
    return value;
}

uint32_t LoaderBin::readHeader()
{
    if (varintHeaders_) {
        uint8_t buf[MaxVarintBytes32];
        readVarintBytes(buf, MaxVarintBytes32);
        return decodeVarint32(buf);
    }
    return readFixed<uint32_t>();
}

uint32_t LoaderBin::readGroupLength()
{
    return readHeader() >> 1;
}

uint32_t LoaderBin::readGroupVersion()
{
    if ((readHeader() & 1) == 0) {
        return 0;
    }
    uint8_t buf[MaxVarintBytes32];
    readVarintBytes(buf, MaxVarintBytes32);
    return decodeVarint32(buf);
}

uint32_t LoaderBin::beginGroup(uint32_t maxVersion)
{
    tag(EnumTypeTag::Group);
    const uint32_t version = readGroupVersion();
    if (version > maxVersion) {
        throw OldLoaderVersionException();
    }
    return version;
}

void LoaderBin::skipGroup()
{
    tag(EnumTypeTag::Group);
    skipRaw(readGroupLength());
}

void LoaderBin::readDouble(double* value)
{
    tag(EnumTypeTag::Double);
    *value = readFixed<double>();
}

void LoaderBin::readFloat(float* value)
{
    tag(EnumTypeTag::Float);
    *value = readFixed<float>();
}

namespace {

template <typename T>
T decodeVarint(const uint8_t* buf)
{
    if constexpr (std::is_same_v<T, uint16_t>) {
        return decodeVarint16(buf);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return decodeZigZagVarint16(buf);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return decodeVarint32(buf);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return decodeZigZagVarint32(buf);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return decodeVarint64(buf);
    } else {
        return decodeZigZagVarint64(buf);
    }
}

template <typename T>
constexpr uint32_t maxVarintBytes()
{
    return sizeof(T) == 2 ? MaxVarintBytes16 : sizeof(T) == 4 ? MaxVarintBytes32 : MaxVarintBytes64;
}

} // namespace

template <typename T>
void LoaderBin::readInteger(T* value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag)
{
    if (mode == EnumIntEncoding::Fixed) {
        tag(fixedTag);
        *value = readFixed<T>();
    } else {
        tag(varintTag);
        uint8_t buf[MaxVarintBytes64];
        readVarintBytes(buf, maxVarintBytes<T>());
        *value = decodeVarint<T>(buf);
    }
}

void LoaderBin::skipInteger(uint32_t size, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag)
{
    if (mode == EnumIntEncoding::Fixed) {
        tag(fixedTag);
        skipRaw(size);
    } else {
        tag(varintTag);
        skipVarint(size == 2 ? MaxVarintBytes16 : size == 4 ? MaxVarintBytes32 : MaxVarintBytes64);
    }
}

void LoaderBin::readUInt64(uint64_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::UInt64Fixed, EnumTypeTag::UInt64Varint);
}

void LoaderBin::readInt64(int64_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::Int64Fixed, EnumTypeTag::Int64Varint);
}

void LoaderBin::readUInt32(uint32_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::UInt32Fixed, EnumTypeTag::UInt32Varint);
}

void LoaderBin::readInt32(int32_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::Int32Fixed, EnumTypeTag::Int32Varint);
}

void LoaderBin::readUInt16(uint16_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::UInt16Fixed, EnumTypeTag::UInt16Varint);
}

void LoaderBin::readInt16(int16_t* value, EnumIntEncoding mode)
{
    readInteger(value, mode, EnumTypeTag::Int16Fixed, EnumTypeTag::Int16Varint);
}

void LoaderBin::readUInt8(uint8_t* value)
{
    tag(EnumTypeTag::UInt8);
    readRaw(value, 1);
}

void LoaderBin::readInt8(int8_t* value)
{
    tag(EnumTypeTag::Int8);
    readRaw(value, 1);
}

void LoaderBin::readBool(bool* value)
{
    tag(EnumTypeTag::Bool);
    uint8_t byte;
    readRaw(&byte, 1);
    *value = byte != 0;
}

uint32_t LoaderBin::readBlobSize()
{
    tag(EnumTypeTag::Blob);
    uint8_t buf[MaxVarintBytes32];
    readVarintBytes(buf, MaxVarintBytes32);
    const uint32_t length = decodeVarint32(buf);
    if (length > bytesLeft()) {
        throw EndOfBufferException();
    }
    blobPending_ = true;
    pendingBlobLength_ = length;
    return length;
}

void LoaderBin::readBlobData(void* destination)
{
    if (!blobPending_) {
        readBlobSize();
    }
    blobPending_ = false;
    if (pendingBlobLength_ != 0) {
        readRaw(destination, pendingBlobLength_);
    }
}

void LoaderBin::skipBool()
{
    tag(EnumTypeTag::Bool);
    skipRaw(1);
}

void LoaderBin::skipInt8()
{
    tag(EnumTypeTag::Int8);
    skipRaw(1);
}

void LoaderBin::skipUInt8()
{
    tag(EnumTypeTag::UInt8);
    skipRaw(1);
}

void LoaderBin::skipInt16(EnumIntEncoding mode)
{
    skipInteger(2, mode, EnumTypeTag::Int16Fixed, EnumTypeTag::Int16Varint);
}

void LoaderBin::skipUInt16(EnumIntEncoding mode)
{
    skipInteger(2, mode, EnumTypeTag::UInt16Fixed, EnumTypeTag::UInt16Varint);
}

void LoaderBin::skipInt32(EnumIntEncoding mode)
{
    skipInteger(4, mode, EnumTypeTag::Int32Fixed, EnumTypeTag::Int32Varint);
}

void LoaderBin::skipUInt32(EnumIntEncoding mode)
{
    skipInteger(4, mode, EnumTypeTag::UInt32Fixed, EnumTypeTag::UInt32Varint);
}

void LoaderBin::skipInt64(EnumIntEncoding mode)
{
    skipInteger(8, mode, EnumTypeTag::Int64Fixed, EnumTypeTag::Int64Varint);
}

void LoaderBin::skipUInt64(EnumIntEncoding mode)
{
    skipInteger(8, mode, EnumTypeTag::UInt64Fixed, EnumTypeTag::UInt64Varint);
}

void LoaderBin::skipFloat()
{
    tag(EnumTypeTag::Float);
    skipRaw(4);
}

void LoaderBin::skipDouble()
{
    tag(EnumTypeTag::Double);
    skipRaw(8);
}

void LoaderBin::skipBlob()
{
    tag(EnumTypeTag::Blob);
    uint8_t buf[MaxVarintBytes32];
    readVarintBytes(buf, MaxVarintBytes32);
    skipRaw(decodeVarint32(buf));
}

} // namespace Sl
