#pragma once

#include "serializer/loader.h"

namespace Sl {

// Loader for the binary stream format. Adapts to the flags byte that the writer chose (byte
// order, type tags, group header form); back ends supply the bytes through four primitives.
class LoaderBin : public Loader {
public:
    LoaderBin(const LoaderBin&) = delete;
    LoaderBin& operator=(const LoaderBin&) = delete;

    uint32_t beginGroup(uint32_t maxVersion) override;
    void readDouble(double* value) override;
    void readFloat(float* value) override;
    void readUInt64(uint64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readInt64(int64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readUInt32(uint32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readInt32(int32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readUInt16(uint16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readInt16(int16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readUInt8(uint8_t* value) override;
    void readInt8(int8_t* value) override;
    void readBool(bool* value) override;
    // Also refuses (EndOfBufferException) a length beyond the bytes that the input still holds,
    // so that a damaged length never leads to a giant allocation.
    uint32_t readBlobSize() override;
    void readBlobData(void* destination) override;
    void endGroup() override {}
    void skipGroup() override;
    void skipBool() override;
    void skipInt8() override;
    void skipUInt8() override;
    void skipInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipUInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipUInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipUInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipFloat() override;
    void skipDouble() override;
    void skipBlob() override;

    uint8_t streamFlags() const { return flags_; }

protected:
    LoaderBin() = default;

    // Reads the flags byte and installs the matching readers; the last step of every constructor.
    void readStreamFlags();
    // Throws WrongTypeException when the next byte is not the expected tag.
    void checkTypeTag(EnumTypeTag expected);
    uint32_t readGroupLength();
    uint32_t readGroupVersion();

    virtual void readRaw(void* destination, uint32_t size) = 0;
    // Copies one variable-length integer (up to the first byte below 0x80) and returns its length.
    virtual uint32_t readVarintBytes(uint8_t* buffer, uint32_t maxBytes) = 0;
    virtual void skipRaw(uint32_t size) = 0;
    virtual void skipVarint(uint32_t maxBytes) = 0;
    // Bytes the input still holds, or UINT64_MAX when the back end cannot tell.
    virtual uint64_t bytesLeft() const = 0;

private:
    void tag(EnumTypeTag t)
    {
        if (tags_) {
            checkTypeTag(t);
        }
    }
    template <typename T>
    T readFixed();
    template <typename T>
    void readInteger(T* value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag);
    void skipInteger(uint32_t size, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag);
    uint32_t readHeader();

    uint8_t flags_ = 0;
    bool tags_ = false;
    bool varintHeaders_ = false;
    bool swap_ = false;
    bool blobPending_ = false;
    uint32_t pendingBlobLength_ = 0;
};

} // namespace Sl
