#pragma once

#include "serializer/stream_format.h"

#include <cstdint>

namespace Sl {

// Writes a stream of typed values and nested, optionally versioned groups. Key names document
// the stream; the binary savers do not store them, so a loader reads back positionally.
class Saver {
public:
    virtual ~Saver() = default;

    // Version 0 means that the group has no version (none is stored).
    virtual void beginGroup(const char* name, uint32_t version) = 0;
    virtual void writeDouble(const char* name, double value) = 0;
    virtual void writeFloat(const char* name, float value) = 0;
    virtual void writeUInt64(const char* name, uint64_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void writeInt64(const char* name, int64_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void writeUInt32(const char* name, uint32_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void writeInt32(const char* name, int32_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void writeUInt16(const char* name, uint16_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void writeInt16(const char* name, int16_t value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void writeUInt8(const char* name, uint8_t value) = 0;
    virtual void writeInt8(const char* name, int8_t value) = 0;
    virtual void writeBool(const char* name, bool value) = 0;
    virtual void writeBlob(const char* name, const void* data, uint32_t size) = 0;
    // The stream of writeUInt8 for each value in turn; savers may write the run in one piece.
    virtual void writeUInt8Array(const char* name, const uint8_t* values, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            writeUInt8(name, values[i]);
        }
    }
    // Closes the innermost open group.
    virtual void endGroup() = 0;
};

// Opens a group for the lifetime of the scope.
class SaverGroup {
public:
    SaverGroup(Saver& saver, uint32_t version)
        : saver_(saver)
    {
        saver_.beginGroup(nullptr, version);
    }
    SaverGroup(const char* name, Saver& saver, uint32_t version)
        : saver_(saver)
    {
        saver_.beginGroup(name, version);
    }
    ~SaverGroup() noexcept { saver_.endGroup(); }

    SaverGroup(const SaverGroup&) = delete;
    SaverGroup& operator=(const SaverGroup&) = delete;

private:
    Saver& saver_;
};

} // namespace Sl
