#pragma once

#include "utils/hash/hashed_string.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Sl {
class RevisionLoader;
}

namespace Plm {

class Block;

// Makes an empty block of a kind from its saved factory name, for loading. Keys compare by the
// name's hash alone.
class BlockRegistry {
public:
    // Allocates a block with the kind's loading constructor; the caller owns it.
    using Creator = Block* (*)();

    // The process's registry, built on first use.
    static const BlockRegistry& instance();

    // A new block of the kind registered under name (no identifiers, empty properties, no
    // connectors), or null when no kind is.
    std::unique_ptr<Block> create(const utils::HashedString& name) const;

    BlockRegistry(const BlockRegistry&) = delete;
    BlockRegistry& operator=(const BlockRegistry&) = delete;

private:
    BlockRegistry();

    template <typename T>
    void registerBlock();

    std::map<utils::HashedString, Creator> creators_;
};

// Reads a stored block: its factory name, then the block itself. An unknown name throws
// Sl::OldLoaderVersionException (a kind this program does not have). The caller attaches it.
std::unique_ptr<Block> loadBlock(Sl::RevisionLoader& loader);

// Reads back the bytes of blockToBytes.
std::unique_ptr<Block> loadBlockFromBytes(const std::vector<uint8_t>& bytes);

} // namespace Plm
