#pragma once

#include "serializer/saver.h"

namespace Sl {

enum class EnumByteOrder : uint8_t { Host = 0, Little = 1, Big = 2 };

// Saver for the binary stream format: turns every operation into a tag byte and a payload and
// hands the bytes to its back end through writeRaw. Back ends call setUp from their constructor.
class SaverBin : public Saver {
public:
    SaverBin(const SaverBin&) = delete;
    SaverBin& operator=(const SaverBin&) = delete;

    void beginGroup(const char* name, uint32_t version) override;
    void writeDouble(const char* name, double value) override;
    void writeFloat(const char* name, float value) override;
    void writeUInt64(const char* name, uint64_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void writeInt64(const char* name, int64_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void writeUInt32(const char* name, uint32_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void writeInt32(const char* name, int32_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void writeUInt16(const char* name, uint16_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void writeInt16(const char* name, int16_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void writeUInt8(const char* name, uint8_t value) override;
    void writeInt8(const char* name, int8_t value) override;
    void writeBool(const char* name, bool value) override;
    void writeBlob(const char* name, const void* data, uint32_t size) override;
    void endGroup() override;

protected:
    SaverBin() = default;

    // Decides byte order and tags and writes the stream flags byte.
    void setUp(EnumByteOrder order, bool noTags);
    void writeTypeTag(EnumTypeTag tag);

    virtual void writeRaw(const void* data, uint32_t size) = 0;
    virtual bool usesVarintGroupHeaders() const = 0;
    virtual void pushGroup(bool hasVersion) = 0;
    virtual void popGroup() = 0;

    // Whether fixed-width values are byte-swapped on their way into the stream.
    bool swapBytes() const { return swap_; }

private:
    void tag(EnumTypeTag t)
    {
        if (tags_) {
            writeTypeTag(t);
        }
    }
    template <typename T>
    void writeFixed(T value);
    template <typename T>
    void writeInteger(T value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag);

    bool tags_ = false;
    bool swap_ = false;
};

} // namespace Sl
