#pragma once

#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver_bin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The bytes of a write, for the tests of every library: what a write produces, what a read
// leaves over, and hexadecimal text for tables.
namespace SlTest {

using Bytes = std::vector<uint8_t>;

// Whether a stream carries the type tag of every item (the loader then checks them).
enum class Tags { Off, On };

// Parses "04 19 03" into bytes.
Bytes hex(const std::string& text);
std::string toHex(const Bytes& bytes);

// The stream that the writes produce through a SaverBinFlex.
Bytes bytesOf(const std::function<void(Sl::Saver&)>& write, Tags tags = Tags::Off,
              Sl::EnumByteOrder order = Sl::EnumByteOrder::Host);

// The untagged stream that the writes produce through a revision saver without a store (object
// bodies inline).
Bytes revisionBytesOf(const std::function<void(Sl::RevisionSaver&)>& write);

// Runs read over the bytes and expects it to consume all of them.
void readAll(const Bytes& bytes, const std::function<void(Sl::Loader&)>& read);

// A revision loader over bytes, which must outlive it.
std::shared_ptr<Sl::RevisionLoader> revisionLoaderOver(const Bytes& bytes);
// Bytes not read yet by a loader made by revisionLoaderOver.
uint32_t remaining(Sl::RevisionLoader& loader);

enum class Backend { Array, Deque, Flex, OStream };
const char* backendName(Backend backend);

// The stream that the given writes produce through one of the four saver back ends.
Bytes saveWith(Backend backend, Sl::EnumByteOrder order, bool noTags, const std::function<void(Sl::Saver&)>& write);

} // namespace SlTest
