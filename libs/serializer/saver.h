#pragma once

#include "serializer/stream_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Sl {

// Writes a stream of typed values and nested, optionally versioned groups. Key names document
// the stream; the binary savers do not store them, so a loader reads back positionally.
//
// A saver whose stream stores values untagged and little-endian on a little-endian host may open
// a write window on its memory: values that fit there are written in line by the caller, and so
// are nested groups whose varint header fits the room reserved for it; the others go to the
// saver's own functions. Either way the stream's bytes are the same.
class Saver {
public:
    virtual ~Saver() = default;

    // Version 0 means that the group has no version (none is stored).
    void beginGroup(const char* name, uint32_t version)
    {
        if (!openGroupInWindow(version)) {
            openGroup(name, version);
        }
    }
    void writeDouble(const char* name, double value)
    {
        if (!writeFixedInWindow(value)) {
            putDouble(name, value);
        }
    }
    void writeFloat(const char* name, float value)
    {
        if (!writeFixedInWindow(value)) {
            putFloat(name, value);
        }
    }
    void writeUInt64(const char* name, uint64_t value, EnumIntEncoding mode = EnumIntEncoding::Varint)
    {
        if (!writeIntegerInWindow(value, mode)) {
            putUInt64(name, value, mode);
        }
    }
    void writeInt64(const char* name, int64_t value, EnumIntEncoding mode = EnumIntEncoding::Varint)
    {
        if (!writeIntegerInWindow(value, mode)) {
            putInt64(name, value, mode);
        }
    }
    void writeUInt32(const char* name, uint32_t value, EnumIntEncoding mode = EnumIntEncoding::Varint)
    {
        if (!writeIntegerInWindow(value, mode)) {
            putUInt32(name, value, mode);
        }
    }
    void writeInt32(const char* name, int32_t value, EnumIntEncoding mode = EnumIntEncoding::Varint)
    {
        if (!writeIntegerInWindow(value, mode)) {
            putInt32(name, value, mode);
        }
    }
    void writeUInt16(const char* name, uint16_t value, EnumIntEncoding mode = EnumIntEncoding::Varint)
    {
        if (!writeIntegerInWindow(value, mode)) {
            putUInt16(name, value, mode);
        }
    }
    void writeInt16(const char* name, int16_t value, EnumIntEncoding mode = EnumIntEncoding::Varint)
    {
        if (!writeIntegerInWindow(value, mode)) {
            putInt16(name, value, mode);
        }
    }
    void writeUInt8(const char* name, uint8_t value)
    {
        if (!writeByteInWindow(value)) {
            putUInt8(name, value);
        }
    }
    void writeInt8(const char* name, int8_t value)
    {
        if (!writeByteInWindow(static_cast<uint8_t>(value))) {
            putInt8(name, value);
        }
    }
    void writeBool(const char* name, bool value)
    {
        if (!writeByteInWindow(value ? 1 : 0)) {
            putBool(name, value);
        }
    }
    // A run of bytes after its length (a varint).
    void writeBlob(const char* name, const void* data, uint32_t size)
    {
        if (!writeBlobInWindow(data, size)) {
            putBlob(name, data, size);
        }
    }
    // The stream of writeUInt8 for each value in turn; savers may write the run in one piece.
    void writeUInt8Array(const char* name, const uint8_t* values, uint32_t count)
    {
        if (count <= MaxWindowRun && hasWindowRoom(MaxWindowRun)) {
            std::memcpy(window_->next, values, count);
            window_->next += count;
            return;
        }
        putUInt8Array(name, values, count);
    }
    // Closes the innermost open group.
    void endGroup()
    {
        if (!closeGroupInWindow()) {
            closeGroup();
        }
    }

protected:
    // A group open in a window (the outermost one too): its header's reserve and where its content starts (a stream
    // position: its content is the position reached less contentStart); nextReserve is the
    // header size of the group closed last at its depth, the reserve of the next one there.
    struct WindowGroup {
        uint8_t* reserve;
        int64_t contentStart;
        uint32_t position; // of the reserve, in the saver's own count of bytes written
        uint8_t reserveSize;
        uint8_t nextReserve;
        bool hasVersion;
    };
    // Where a saver's values go in its memory: a value is written there when 8 bytes fit
    // between next and end (a run of bytes: when 16 do; a blob: when 8 more than its length
    // do). The saver's open groups are [groups, top); groups open and close in line while top
    // stays below groupsEnd. The saver's count of bytes written at next is origin + the address of
    // next; a stream position is that count plus adjust. A saver without a window keeps the
    // closed one (all null).
    struct WriteWindow {
        uint8_t* next = nullptr;
        uint8_t* end = nullptr;
        WindowGroup* groups = nullptr;
        WindowGroup* top = nullptr;
        WindowGroup* groupsEnd = nullptr;
        int64_t origin = 0;
        int64_t adjust = 0;
    };
    // Runs of bytes up to this length are written in the window (a uuid in one piece).
    static constexpr uint32_t MaxWindowRun = 16;

    // The window in line writes use; it must stay valid as long as the saver is used, and may
    // be the window of a saver this one writes through.
    void setWindow(WriteWindow* window) { window_ = window; }
    static WriteWindow* windowOf(Saver& saver) { return saver.window_; }

    // The saver's own group operations and writes, for what the window does not take.
    virtual void openGroup(const char* name, uint32_t version) = 0;
    virtual void closeGroup() = 0;
    virtual void putDouble(const char* name, double value) = 0;
    virtual void putFloat(const char* name, float value) = 0;
    virtual void putUInt64(const char* name, uint64_t value, EnumIntEncoding mode) = 0;
    virtual void putInt64(const char* name, int64_t value, EnumIntEncoding mode) = 0;
    virtual void putUInt32(const char* name, uint32_t value, EnumIntEncoding mode) = 0;
    virtual void putInt32(const char* name, int32_t value, EnumIntEncoding mode) = 0;
    virtual void putUInt16(const char* name, uint16_t value, EnumIntEncoding mode) = 0;
    virtual void putInt16(const char* name, int16_t value, EnumIntEncoding mode) = 0;
    virtual void putUInt8(const char* name, uint8_t value) = 0;
    virtual void putInt8(const char* name, int8_t value) = 0;
    virtual void putBool(const char* name, bool value) = 0;
    virtual void putBlob(const char* name, const void* data, uint32_t size) = 0;
    virtual void putUInt8Array(const char* name, const uint8_t* values, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            putUInt8(name, values[i]);
        }
    }

private:
    // An item of up to 8 bytes is stored as one word, so that the compiler may keep the window
    // in registers over a run of values: a word store cannot change the window's pointers, where
    // a byte store could.
    struct [[gnu::packed]] PackedWord {
        uint64_t bits;
    };
    static constexpr ptrdiff_t WordBytes = sizeof(uint64_t);

    bool hasWindowRoom(ptrdiff_t size) const { return window_->end - window_->next >= size; }
    // The window's first size bytes become those of bits (in the host's order, little-endian).
    bool writeWordInWindow(uint64_t bits, uint32_t size)
    {
        if (!hasWindowRoom(WordBytes)) {
            return false;
        }
        reinterpret_cast<PackedWord*>(window_->next)->bits = bits;
        window_->next += size;
        return true;
    }
    bool writeByteInWindow(uint8_t value) { return writeWordInWindow(value, 1); }
    template <typename T>
    bool writeFixedInWindow(T value)
    {
        FixedBits<T> bits;
        std::memcpy(&bits, &value, sizeof(T));
        return writeWordInWindow(bits, sizeof(T));
    }
    template <typename T>
    bool writeIntegerInWindow(T value, EnumIntEncoding mode)
    {
        if (mode == EnumIntEncoding::Fixed) {
            return writeFixedInWindow(value);
        }
        uint64_t rest;
        if constexpr (std::is_signed_v<T>) {
            rest = zigZag(value);
        } else {
            rest = value;
        }
        // Varints of more than 8 bytes go to the saver.
        if (rest >> 56 != 0) {
            return false;
        }
        uint64_t bits = 0;
        uint32_t size = 0;
        while (rest >= 0x80) {
            bits |= ((rest & 0x7F) | 0x80) << (8 * size);
            rest >>= 7;
            ++size;
        }
        bits |= rest << (8 * size);
        return writeWordInWindow(bits, size + 1);
    }

    bool writeBlobInWindow(const void* data, uint32_t size)
    {
        // The length's varint (at most 5 bytes) goes as a word of 8.
        if (!hasWindowRoom(WordBytes + static_cast<ptrdiff_t>(size))) {
            return false;
        }
        writeIntegerInWindow(size, EnumIntEncoding::Varint);
        const auto* from = static_cast<const uint8_t*>(data);
        uint8_t* to = window_->next;
        window_->next += size;
        // Short texts (names) in a few moves of fixed size, overlapping in the middle.
        if (size > 32) {
            std::memcpy(to, from, size);
        } else if (size >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
        } else if (size >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else if (size != 0) {
            to[0] = from[0];
            to[size / 2] = from[size / 2];
            to[size - 1] = from[size - 1];
        }
        return true;
    }

    static int64_t countAt(const WriteWindow& w) { return w.origin + static_cast<int64_t>(reinterpret_cast<intptr_t>(w.next)); }
    bool openGroupInWindow(uint32_t version)
    {
        WriteWindow& w = *window_;
        WindowGroup* group = w.top;
        if (group == w.groupsEnd || !hasWindowRoom(MaxVarintBytes32 + WordBytes)) {
            return false;
        }
        const uint8_t reserve = group->nextReserve;
        const int64_t count = countAt(w);
        group->reserve = w.next;
        group->contentStart = count + reserve + w.adjust;
        group->position = static_cast<uint32_t>(count);
        group->reserveSize = reserve;
        group->hasVersion = version != 0;
        w.next += reserve;
        w.top = group + 1;
        if (version != 0) {
            writeIntegerInWindow(version, EnumIntEncoding::Varint);
        }
        return true;
    }
    bool closeGroupInWindow()
    {
        WriteWindow& w = *window_;
        if (w.top == w.groups) {
            return false;
        }
        WindowGroup* group = w.top - 1;
        const auto content = static_cast<uint32_t>(countAt(w) + w.adjust - group->contentStart);
        const uint32_t header = 2 * content + (group->hasVersion ? 1 : 0);
        const uint32_t size = varintSize32(header);
        if (size != group->reserveSize) {
            return false;
        }
        encodeUnsignedVarint(header, group->reserve);
        group->nextReserve = static_cast<uint8_t>(size);
        w.top = group;
        return true;
    }

    static WriteWindow closedWindow_;
    WriteWindow* window_ = &closedWindow_;
};

inline Saver::WriteWindow Saver::closedWindow_{};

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
