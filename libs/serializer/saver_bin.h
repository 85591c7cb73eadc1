#pragma once

#include "serializer/saver.h"

namespace Sl {

enum class EnumByteOrder : uint8_t { Host = 0, Little = 1, Big = 2 };

// Saver for the binary stream format: turns every operation into a tag byte and a payload for
// its back end. Back ends derive through SaverBinWith, which writes each item straight into
// the back end's memory, and call setUp from their constructor.
class SaverBin : public Saver {
public:
    SaverBin(const SaverBin&) = delete;
    SaverBin& operator=(const SaverBin&) = delete;

protected:
    SaverBin() = default;

    // Decides byte order and tags and writes the stream flags byte.
    void setUp(EnumByteOrder order, bool noTags);
    // Writes the flags byte again, for a back end that starts a new stream.
    void writeStreamFlags() { writeRaw(&flags_, 1); }

    virtual void writeRaw(const void* data, uint32_t size) = 0;
    virtual bool usesVarintGroupHeaders() const = 0;
    virtual void pushGroup(bool hasVersion) = 0;
    virtual void popGroup() = 0;

    // Whether fixed-width values are byte-swapped on their way into the stream.
    bool swapBytes() const { return swap_; }
    bool typeTags() const { return tags_; }

private:
    bool tags_ = false;
    bool swap_ = false;
    uint8_t flags_ = 0;
};

// The operations of SaverBin over a back end B, which supplies (as non-virtual members, called
// without dynamic dispatch):
//   bool hasItemRoom()            whether ItemBytes bytes fit in place;
//   uint8_t* itemAt()             where they go;
//   void itemEnd(uint8_t* end)    keeps the bytes written there up to end;
//   writeRaw, pushGroup, popGroup the back end's own primitives;
//   and may supply bool pushGroupWithVersion(uint32_t version): pushGroup(version != 0) and the
//   version's varint in place, or false, having done nothing, when there is no room.
// An item that finds no room in place goes through writeRaw in one piece.
template <typename B>
class SaverBinWith : public SaverBin {
public:
    // A tag and the longest payload of a single item (a 64-bit varint).
    static constexpr uint32_t ItemBytes = 16;

protected:
    void openGroup(const char* name, uint32_t version) final;
    void closeGroup() final;
    void putDouble(const char* name, double value) final;
    void putFloat(const char* name, float value) final;
    void putUInt64(const char* name, uint64_t value, EnumIntEncoding mode) final;
    void putInt64(const char* name, int64_t value, EnumIntEncoding mode) final;
    void putUInt32(const char* name, uint32_t value, EnumIntEncoding mode) final;
    void putInt32(const char* name, int32_t value, EnumIntEncoding mode) final;
    void putUInt16(const char* name, uint16_t value, EnumIntEncoding mode) final;
    void putInt16(const char* name, int16_t value, EnumIntEncoding mode) final;
    void putUInt8(const char* name, uint8_t value) final;
    void putInt8(const char* name, int8_t value) final;
    void putBool(const char* name, bool value) final;
    void putBlob(const char* name, const void* data, uint32_t size) final;
    void putUInt8Array(const char* name, const uint8_t* values, uint32_t count) final;

    SaverBinWith() = default;

private:
    B& backEnd() { return static_cast<B&>(*this); }
    template <typename Fill>
    void item(Fill&& fill);
    template <typename T>
    void writeFixed(EnumTypeTag tag, T value);
    template <typename T>
    void writeVarint(EnumTypeTag tag, T value);
    template <typename T>
    void writeInteger(T value, EnumIntEncoding mode, EnumTypeTag fixedTag, EnumTypeTag varintTag);
};

} // namespace Sl
