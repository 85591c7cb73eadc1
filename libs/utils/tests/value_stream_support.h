#pragma once

#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ValueTest {

using Bytes = std::vector<uint8_t>;

// The stream that write produces; with type tags the loader checks the type of every item.
template <typename Write>
Bytes streamOf(Write write, bool tags = true)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Little, !tags);
    write(saver);
    return saver.bytes();
}

// Runs read over the bytes and expects it to consume all of them.
template <typename Read>
void readStream(const Bytes& bytes, Read read)
{
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    read(loader);
    EXPECT_EQ(loader.remaining(), 0u);
}

} // namespace ValueTest
