#pragma once

#include "serializer/saver_bin_flex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SlTest {

using Bytes = std::vector<uint8_t>;

// Parses "04 19 03" into bytes.
Bytes hex(const std::string& text);
std::string toHex(const Bytes& bytes);

// The stream that the given writes produce through a SaverBinFlex.
Bytes flexBytes(const std::function<void(Sl::Saver&)>& write, bool noTags = true,
                Sl::EnumByteOrder order = Sl::EnumByteOrder::Host);

} // namespace SlTest

namespace SlTest {

enum class Backend { Array, Deque, Flex, OStream };
const char* backendName(Backend backend);

// The stream that the given writes produce through one of the four saver back ends.
Bytes saveWith(Backend backend, Sl::EnumByteOrder order, bool noTags, const std::function<void(Sl::Saver&)>& write);

} // namespace SlTest
