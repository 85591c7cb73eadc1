#pragma once

#include "serializer/loader.h"
#include "serializer/saver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SlTest {

// A sequence of items of every kind, written through a Saver and checked back through a Loader,
// so that one table of back ends and flags covers every operation.
struct Item {
    enum Kind { Group, Bool, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, Blob };
    Item(Kind k) : kind(k) {}
    Kind kind;
    Sl::EnumIntEncoding mode = Sl::EnumIntEncoding::Varint;
    uint64_t bits = 0;        // integer value (two's complement for signed kinds), bool, float/double bits
    std::string blob;         // Blob
    uint32_t version = 0;     // Group
    std::vector<Item> items;  // Group
};

std::vector<Item> mixedProgram();
void writeProgram(Sl::Saver& saver, const std::vector<Item>& items);
// Reads every item and compares; with skipOdd, every second item is skipped instead of read.
// Returns a description of the first mismatch, or an empty string.
std::string readProgram(Sl::Loader& loader, const std::vector<Item>& items, bool skipOdd = false);

} // namespace SlTest
