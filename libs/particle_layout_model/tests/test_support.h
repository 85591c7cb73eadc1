#pragma once

#include "serializer/loader_bin_array.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver_bin_flex.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace PlmTest {

using Bytes = std::vector<uint8_t>;

// The untagged stream that the writes produce.
inline Bytes bytesOf(const std::function<void(Sl::Saver&)>& write)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    write(saver);
    return saver.bytes();
}

// The same through a revision saver without a store (object bodies inline).
inline Bytes revisionBytesOf(const std::function<void(Sl::RevisionSaver&)>& write)
{
    Bytes bytes;
    {
        auto saver = std::make_shared<Sl::RevisionSaver>(nullptr, new Sl::SaverBinFlex(Sl::EnumByteOrder::Host, true),
                                                         &bytes);
        write(*saver);
    }
    return bytes;
}

// A loader over bytes, which must outlive it.
inline std::shared_ptr<Sl::RevisionLoader> loaderOver(const Bytes& bytes)
{
    return std::make_shared<Sl::RevisionLoader>(
        nullptr, new Sl::LoaderBinArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// Bytes not read yet by a loader made by loaderOver.
inline uint32_t remaining(Sl::RevisionLoader& loader)
{
    return static_cast<Sl::LoaderBinArray&>(loader.loader()).remaining();
}

} // namespace PlmTest
