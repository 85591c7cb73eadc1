// Feeds arbitrary bytes to the binary loaders. The first byte selects the back end (bit 7: input
// stream, else bit 6: deque, else array) and the read script; the rest is the stream. Every
// input must end normally or with a serializer exception.
#include "serializer/exceptions.h"
#include "serializer/loader_bin_deque.h"
#include "serializer/loader_bin_istream.h"
#include "serializer/revision_loader.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <deque>
#include <sstream>
#include <string>

namespace {

// Reads items in an order driven by the stream's own bytes, so that every operation meets
// every kind of damaged input.
void readDriven(Sl::Loader& l, uint8_t script)
{
    // Each step consumes at least the byte that picks the operation, so a run ends after 256 steps
    // or sooner, when the loader throws at the end of the input.
    for (int step = 0; step < 256; ++step) {
        uint8_t op = 0;
        l.readUInt8(&op);
        // Mixing in the selector byte lets the same stream run different operations: with script
        // 0x83, a byte 0x08 gives op 0x8B, and 0x8B % 32 is 11, a string; with script 0x80 it
        // gives 0x88 and so 8, a uint16.
        op ^= script;
        switch (op % 32) {
        // op doubles as the highest accepted version, so a greater stored one throws. The group is
        // left at once, but that does not move the read position: the next step carries on with
        // the group's content.
        case 0: { Sl::LoaderGroup g(l, op); break; }
        case 1: l.skipGroup(); break;
        case 2: { double v; l.readDouble(&v); break; }
        case 3: { float v; l.readFloat(&v); break; }
        case 4: { uint64_t v; l.readUInt64(&v, Sl::EnumIntEncoding(op & 1)); break; }
        case 5: { int64_t v; l.readInt64(&v, Sl::EnumIntEncoding(op & 1)); break; }
        case 6: { uint32_t v; l.readUInt32(&v, Sl::EnumIntEncoding(op & 1)); break; }
        case 7: { int32_t v; l.readInt32(&v, Sl::EnumIntEncoding(op & 1)); break; }
        case 8: { uint16_t v; l.readUInt16(&v, Sl::EnumIntEncoding(op & 1)); break; }
        case 9: { int16_t v; l.readInt16(&v, Sl::EnumIntEncoding(op & 1)); break; }
        case 10: { bool v; l.readBool(&v); break; }
        case 11: { std::string s = Sl::loadString(l); break; }
        case 12: l.skipBlob(); break;
        case 13: l.skipUInt64(Sl::EnumIntEncoding(op & 1)); break;
        case 14: l.skipInt32(Sl::EnumIntEncoding(op & 1)); break;
        case 15: l.skipUInt16(Sl::EnumIntEncoding(op & 1)); break;
        case 16: l.skipFloat(); break;
        case 17: l.skipDouble(); break;
        case 18: l.skipBool(); break;
        case 19: { boost::uuids::uuid id; Sl::loadUuid(l, id); break; }
        case 20: { glm::mat3 m; Sl::loadMat3(l, m); break; }
        case 21: { glm::quat q; Sl::loadQuat(l, q); break; }
        case 22: l.endGroup(); break;
        case 23: { int8_t v; l.readInt8(&v); break; }
        case 24: l.skipInt8(); break;
        case 25: l.skipUInt8(); break;
        case 26: l.skipInt16(Sl::EnumIntEncoding(op & 1)); break;
        case 27: l.skipUInt32(Sl::EnumIntEncoding(op & 1)); break;
        case 28: l.skipInt64(Sl::EnumIntEncoding(op & 1)); break;
        case 29: { glm::vec3 v; Sl::loadVec3(l, v); break; }
        case 30: { boost::filesystem::path p; Sl::loadWString(l, p); break; }
        case 31: { glm::vec2 v; Sl::loadVec2(l, v); break; }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The selector byte must exist; the upper limit of 1 MiB bounds the work and keeps the length
    // within uint32_t.
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    const uint8_t script = data[0];
    const uint8_t* stream = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    // Creating a loader already reads the flags byte and throws on an empty stream, so it belongs
    // inside the try. An exception not derived from Sl::Exception escapes, which libFuzzer reports
    // as a crash.
    try {
        // Bit 7 is tested first, so 0xC0 selects the input stream although bit 6 is set too.
        if (script & 0x80) {
            std::istringstream in(std::string(reinterpret_cast<const char*>(stream), length));
            Sl::LoaderBinIStream loader(in);
            readDriven(loader, script);
        } else if (script & 0x40) {
            // The loader keeps a reference to the deque, so this must be a named object that
            // outlives it.
            const std::deque<uint8_t> bytes(stream, stream + length);
            Sl::LoaderBinDeque loader(bytes);
            readDriven(loader, script);
        } else {
            const auto loader = Sl::makeRevisionLoader(stream, length);
            readDriven(*loader, script);
        }
    } catch (const Sl::Exception&) {
    }
    return 0;
}
