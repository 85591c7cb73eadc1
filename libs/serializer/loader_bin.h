#pragma once

#include "serializer/loader.h"

namespace Sl {

// Loader for the binary stream format. Adapts to the flags byte that the writer chose (byte
// order, type tags, group header form); back ends supply the bytes through four primitives and
// derive through LoaderBinWith, which reads each item with the back end's own inline code.
class LoaderBin : public Loader {
public:
    LoaderBin(const LoaderBin&) = delete;
    LoaderBin& operator=(const LoaderBin&) = delete;

    uint8_t streamFlags() const { return flags_; }

protected:
    LoaderBin() = default;

    // Reads the flags byte and adapts to it; the last step of every constructor.
    void readStreamFlags();

    virtual void readRaw(void* destination, uint32_t size) = 0;
    // Copies one variable-length integer (up to the first byte below 0x80) and returns its length.
    virtual uint32_t readVarintBytes(uint8_t* buffer, uint32_t maxBytes) = 0;
    virtual void skipRaw(uint32_t size) = 0;
    virtual void skipVarint(uint32_t maxBytes) = 0;
    // Bytes the input still holds, or UINT64_MAX when the back end cannot tell.
    virtual uint64_t bytesLeft() const = 0;

    uint8_t flags_ = 0;
    bool tags_ = false;
    bool varintHeaders_ = false;
    bool swap_ = false;
    bool blobPending_ = false;
    uint32_t pendingBlobLength_ = 0;
};

// The operations of LoaderBin over a back end B, which supplies its primitives as non-virtual
// members (called without dynamic dispatch). A back end whose InMemory is true also supplies
//   uint8_t readByte();
//   template <typename U> U readVarint(uint32_t maxBytes);  (with the checks of readVarintBytes)
template <typename B>
class LoaderBinWith : public LoaderBin {
public:
    uint32_t beginGroup(uint32_t maxVersion) final;
    void readDouble(double* value) final;
    void readFloat(float* value) final;
    void readUInt64(uint64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void readInt64(int64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void readUInt32(uint32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void readInt32(int32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void readUInt16(uint16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void readInt16(int16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void readUInt8(uint8_t* value) final;
    void readInt8(int8_t* value) final;
    void readBool(bool* value) final;
    // Also refuses (EndOfBufferException) a length beyond the bytes that the input still holds,
    // so that a damaged length never leads to a giant allocation.
    uint32_t readBlobSize() final;
    void readBlobData(void* destination) final;
    void endGroup() final {}
    void skipGroup() final;
    void skipBool() final;
    void skipInt8() final;
    void skipUInt8() final;
    void skipInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void skipUInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void skipInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void skipUInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void skipInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void skipUInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) final;
    void skipFloat() final;
    void skipDouble() final;
    void skipBlob() final;

protected:
    LoaderBinWith() = default;

private:
    B& backEnd() { return static_cast<B&>(*this); }
    uint8_t readByte();
    template <typename U>
    U readVarint(uint32_t maxBytes);
    void tag(EnumTypeTag expected);
    template <typename T>
    T readFixed();
    uint32_t readHeader();
    template <typename T>
    void readInteger(T* value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag);
    void skipInteger(uint32_t size, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag);
};

} // namespace Sl
