#include "test_support.h"

#include <cstdio>
#include <sstream>

namespace SlTest {

Bytes hex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) {
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return out;
}

std::string toHex(const Bytes& bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

Bytes flexBytes(const std::function<void(Sl::Saver&)>& write, bool noTags, Sl::EnumByteOrder order)
{
    Sl::SaverBinFlex saver(order, noTags);
    write(saver);
    return saver.bytes();
}

} // namespace SlTest

#include "serializer/saver_bin_array.h"
#include "serializer/saver_bin_deque.h"
#include "serializer/saver_bin_ostream.h"

namespace SlTest {

const char* backendName(Backend backend)
{
    switch (backend) {
    case Backend::Array: return "array";
    case Backend::Deque: return "deque";
    case Backend::Flex: return "flex";
    case Backend::OStream: return "ostream";
    }
    return "?";
}

Bytes saveWith(Backend backend, Sl::EnumByteOrder order, bool noTags, const std::function<void(Sl::Saver&)>& write)
{
    switch (backend) {
    case Backend::Array: {
        Bytes buffer(1 << 16);
        Sl::SaverBinArray saver(buffer.data(), static_cast<uint32_t>(buffer.size()), order, noTags);
        write(saver);
        buffer.resize(saver.size());
        return buffer;
    }
    case Backend::Deque: {
        Sl::SaverBinDeque saver(order, noTags);
        write(saver);
        return Bytes(saver.bytes().begin(), saver.bytes().end());
    }
    case Backend::Flex:
        return flexBytes(write, noTags, order);
    case Backend::OStream: {
        std::ostringstream stream;
        {
            Sl::SaverBinOStream saver(stream, order, noTags);
            write(saver);
        }
        const std::string s = stream.str();
        return Bytes(s.begin(), s.end());
    }
    }
    return {};
}

} // namespace SlTest
