/*
 * Builds a list of typed items, writes it through a saver and compares it with what a loader gives
 * back. The list itself is the schema: writer and reader walk the same items in the same order and
 * take kind, integer encoding and expected value from them, so a new kind needs a case in the
 * writer and in both switches of the reader. Numbers of every type travel as raw bits in one
 * 64-bit field, packed by bitsOf and unpacked by as. Groups hold items of their own and are
 * handled by recursion.
 */
#include "serializer/testing/stream_program.h"

#include "serializer/value_helpers.h"

#include <cstring>
#include <limits>

namespace SlTest {

namespace {

// Takes a value of type T back out of the 64-bit field. Floating-point types are copied byte by
// byte, the reverse of bitsOf, because a cast would convert the number instead of its bits.
// Integers are narrowed: 0x80 as int8_t gives -128.
template <typename T>
T as(uint64_t bits)
{
    T v;
    if constexpr (std::is_floating_point_v<T>) {
        std::memcpy(&v, &bits, sizeof(T));
    } else {
        v = static_cast<T>(bits);
    }
    return v;
}

// Copies the value's own bytes into a zeroed field, so a negative number is not sign-extended: on
// a little-endian host int16_t -3 becomes 0xFFFD, with the upper 48 bits zero.
template <typename T>
uint64_t bitsOf(T v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof(T));
    return b;
}

Item num(Item::Kind kind, uint64_t bits, Sl::EnumIntEncoding mode = Sl::EnumIntEncoding::Varint)
{
    Item item{kind};
    item.bits = bits;
    item.mode = mode;
    return item;
}

// Compares the representations, not the values: -0.0f and 0.0f count as different, and a NaN
// equals itself if its bits are the same. The error is written only on a mismatch.
template <typename T>
bool check(std::string& error, const char* what, T got, T want)
{
    if (std::memcmp(&got, &want, sizeof(T)) != 0) {
        error = std::string("mismatch at ") + what;
        return false;
    }
    return true;
}

} // namespace

std::vector<Item> mixedProgram()
{
    using M = Sl::EnumIntEncoding;
    Item blob{Item::Blob};
    // The explicit length keeps the bytes after the embedded null, which a plain C string would
    // lose.
    blob.blob = std::string("a\0b\xff", 4);
    Item empty{Item::Blob};
    Item big{Item::Blob};
    // 200 does not fit in the seven value bits of a single varint byte, so a length stored that
    // way takes two bytes.
    big.blob.assign(200, 'x');

    // Groups are nested three deep: outer holds inner, and inner ends with an empty group. Only
    // inner has a version other than 0.
    Item inner{Item::Group};
    inner.version = 7;
    inner.items = {num(Item::Float, bitsOf(-0.0f)), big, Item{Item::Group}};
    Item outer{Item::Group};
    outer.items = {num(Item::UInt32, 300), inner, num(Item::Int64, bitsOf<int64_t>(-1234567890123ll), M::Fixed)};

    // The position of an entry matters to skipOdd. The outer group has index 11, so it is then
    // passed over whole by skipGroup, and its contents are compared only in a run without
    // skipping.
    return {
        num(Item::Bool, 1),
        num(Item::Int8, bitsOf<int8_t>(-128)),
        num(Item::UInt8, 255),
        num(Item::Int16, bitsOf<int16_t>(-3)),
        num(Item::Int16, bitsOf<int16_t>(-30000), M::Fixed),
        num(Item::UInt16, 0xFFFF),
        num(Item::UInt16, 0xBEEF, M::Fixed),
        num(Item::Int32, bitsOf(std::numeric_limits<int32_t>::min())),
        num(Item::Int32, bitsOf<int32_t>(-2), M::Fixed),
        num(Item::UInt32, 0xFFFFFFFF),
        num(Item::UInt32, 0xDEADBEEF, M::Fixed),
        outer,
        num(Item::Int64, bitsOf(std::numeric_limits<int64_t>::min())),
        num(Item::UInt64, 0xFFFFFFFFFFFFFFFFull),
        num(Item::UInt64, 0x0102030405060708ull, M::Fixed),
        num(Item::Float, bitsOf(1.5f)),
        num(Item::Double, bitsOf(-2.25)),
        blob,
        empty,
        num(Item::Bool, 0),
    };
}

// Recurses between beginGroup and endGroup, so the groups in the stream nest as the items do. The
// encoding mode is passed for 16-, 32- and 64-bit integers only; the other kinds have no such
// choice.
void writeProgram(Sl::Saver& s, const std::vector<Item>& items)
{
    for (const Item& it : items) {
        switch (it.kind) {
        case Item::Group:
            s.beginGroup("group", it.version);
            writeProgram(s, it.items);
            s.endGroup();
            break;
        case Item::Bool: s.writeBool("v", it.bits != 0); break;
        case Item::Int8: s.writeInt8("v", as<int8_t>(it.bits)); break;
        case Item::UInt8: s.writeUInt8("v", as<uint8_t>(it.bits)); break;
        case Item::Int16: s.writeInt16("v", as<int16_t>(it.bits), it.mode); break;
        case Item::UInt16: s.writeUInt16("v", as<uint16_t>(it.bits), it.mode); break;
        case Item::Int32: s.writeInt32("v", as<int32_t>(it.bits), it.mode); break;
        case Item::UInt32: s.writeUInt32("v", as<uint32_t>(it.bits), it.mode); break;
        case Item::Int64: s.writeInt64("v", as<int64_t>(it.bits), it.mode); break;
        case Item::UInt64: s.writeUInt64("v", it.bits, it.mode); break;
        case Item::Float: s.writeFloat("v", as<float>(it.bits)); break;
        case Item::Double: s.writeDouble("v", as<double>(it.bits)); break;
        case Item::Blob: Sl::saveString("v", s, it.blob); break;
        }
    }
}

// Stops at the first mismatch and leaves the rest of the stream unread; exceptions of the loader
// pass through to the caller. Each level adds its own index, innermost first: a wrong 300 in the
// outer group gives "mismatch at uint32 (item 0) (item 11)".
std::string readProgram(Sl::Loader& l, const std::vector<Item>& items, bool skipOdd)
{
    std::string error;
    for (size_t index = 0; index < items.size(); ++index) {
        const Item& it = items[index];
        // The index counts within the current group, so skipping starts afresh with the second
        // item of each group that is read.
        if (skipOdd && index % 2 == 1) {
            switch (it.kind) {
            case Item::Group: l.skipGroup(); break;
            case Item::Bool: l.skipBool(); break;
            case Item::Int8: l.skipInt8(); break;
            case Item::UInt8: l.skipUInt8(); break;
            case Item::Int16: l.skipInt16(it.mode); break;
            case Item::UInt16: l.skipUInt16(it.mode); break;
            case Item::Int32: l.skipInt32(it.mode); break;
            case Item::UInt32: l.skipUInt32(it.mode); break;
            case Item::Int64: l.skipInt64(it.mode); break;
            case Item::UInt64: l.skipUInt64(it.mode); break;
            case Item::Float: l.skipFloat(); break;
            case Item::Double: l.skipDouble(); break;
            case Item::Blob: l.skipBlob(); break;
            }
            continue;
        }
        bool ok = true;
        switch (it.kind) {
        case Item::Group: {
            // The largest possible maximum accepts whatever version is stored, so a wrong one
            // shows up as a mismatch and not as an exception.
            const uint32_t version = l.beginGroup(0xFFFFFFFF);
            ok = check(error, "group version", version, it.version);
            if (ok) {
                error = readProgram(l, it.items, skipOdd);
                ok = error.empty();
            }
            // The group is closed after a mismatch too, before the error is returned.
            l.endGroup();
            break;
        }
        case Item::Bool: { bool v; l.readBool(&v); ok = check(error, "bool", v, it.bits != 0); break; }
        case Item::Int8: { int8_t v; l.readInt8(&v); ok = check(error, "int8", v, as<int8_t>(it.bits)); break; }
        case Item::UInt8: { uint8_t v; l.readUInt8(&v); ok = check(error, "uint8", v, as<uint8_t>(it.bits)); break; }
        case Item::Int16: { int16_t v; l.readInt16(&v, it.mode); ok = check(error, "int16", v, as<int16_t>(it.bits)); break; }
        case Item::UInt16: { uint16_t v; l.readUInt16(&v, it.mode); ok = check(error, "uint16", v, as<uint16_t>(it.bits)); break; }
        case Item::Int32: { int32_t v; l.readInt32(&v, it.mode); ok = check(error, "int32", v, as<int32_t>(it.bits)); break; }
        case Item::UInt32: { uint32_t v; l.readUInt32(&v, it.mode); ok = check(error, "uint32", v, as<uint32_t>(it.bits)); break; }
        case Item::Int64: { int64_t v; l.readInt64(&v, it.mode); ok = check(error, "int64", v, as<int64_t>(it.bits)); break; }
        case Item::UInt64: { uint64_t v; l.readUInt64(&v, it.mode); ok = check(error, "uint64", v, it.bits); break; }
        case Item::Float: { float v; l.readFloat(&v); ok = check(error, "float", v, as<float>(it.bits)); break; }
        case Item::Double: { double v; l.readDouble(&v); ok = check(error, "double", v, as<double>(it.bits)); break; }
        case Item::Blob: {
            const std::string v = Sl::loadString(l);
            if (v != it.blob) {
                error = "mismatch at blob";
                ok = false;
            }
            break;
        }
        }
        if (!ok) {
            return error + " (item " + std::to_string(index) + ")";
        }
    }
    return {};
}

} // namespace SlTest
