#pragma once

#include "serializer/stream_format.h"

#include <cstdint>

namespace Sl {

// Reads back, item by item, what a Saver wrote. Every stored item is read, skipped, or (for a
// group) passed over with skipGroup: endGroup does not skip what was left unread.
class Loader {
public:
    virtual ~Loader() = default;

    // Enters the next group and returns its stored version (0 when it has none); throws
    // OldLoaderVersionException when that version is greater than maxVersion.
    virtual uint32_t beginGroup(uint32_t maxVersion) = 0;
    virtual void readDouble(double* value) = 0;
    virtual void readFloat(float* value) = 0;
    virtual void readUInt64(uint64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void readInt64(int64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void readUInt32(uint32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void readInt32(int32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void readUInt16(uint16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void readInt16(int16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void readUInt8(uint8_t* value) = 0;
    virtual void readInt8(int8_t* value) = 0;
    virtual void readBool(bool* value) = 0;
    // Reads the length of the next blob and remembers it for readBlobData.
    virtual uint32_t readBlobSize() = 0;
    // Copies the blob's bytes; reads the length first when readBlobSize was not called.
    virtual void readBlobData(void* destination) = 0;
    // Leaves the innermost group without moving the read position.
    virtual void endGroup() = 0;
    virtual void skipGroup() = 0;
    virtual void skipBool() = 0;
    virtual void skipInt8() = 0;
    virtual void skipUInt8() = 0;
    virtual void skipInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void skipUInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void skipInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void skipUInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void skipInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void skipUInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) = 0;
    virtual void skipFloat() = 0;
    virtual void skipDouble() = 0;
    virtual void skipBlob() = 0;
};

// Enters a group for the lifetime of the scope; `version` is the stored version.
class LoaderGroup {
public:
    LoaderGroup(Loader& loader, uint32_t maxVersion)
        : loader(loader)
        , version(loader.beginGroup(maxVersion))
    {
    }
    ~LoaderGroup() noexcept { loader.endGroup(); }

    LoaderGroup(const LoaderGroup&) = delete;
    LoaderGroup& operator=(const LoaderGroup&) = delete;

    Loader& loader;
    uint32_t version;
};

void skipBool(Loader& loader);
void skipInt8(Loader& loader);
void skipUInt8(Loader& loader);
void skipFloat(Loader& loader);
void skipDouble(Loader& loader);
void skipInt16(Loader& loader, EnumIntEncoding mode = EnumIntEncoding::Varint);
void skipUInt16(Loader& loader, EnumIntEncoding mode = EnumIntEncoding::Varint);
void skipUInt32(Loader& loader, EnumIntEncoding mode = EnumIntEncoding::Varint);
void skipUInt64(Loader& loader, EnumIntEncoding mode = EnumIntEncoding::Varint);

} // namespace Sl
