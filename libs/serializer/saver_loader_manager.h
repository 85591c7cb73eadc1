#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Sl {

class Saver;
class Loader;

// Makes savers, loaders and their byte buffers without naming a back end.
class SaverLoaderManager {
public:
    SaverLoaderManager() = default;
    SaverLoaderManager(const SaverLoaderManager&) = delete;
    SaverLoaderManager& operator=(const SaverLoaderManager&) = delete;
    virtual ~SaverLoaderManager() = default;

    virtual std::unique_ptr<Saver> createSaver() = 0;
    virtual std::unique_ptr<Loader> createLoader() = 0;
    // Replaces the content of out by the saver's stream.
    virtual void takeBytes(Saver* saver, std::vector<uint8_t>& out) = 0;
    // A loader over its own copy of the bytes.
    virtual std::unique_ptr<Loader> createLoaderFor(const std::vector<uint8_t>& bytes) = 0;
    // Writes the source's stream into target as one blob.
    virtual void writeNested(Saver& target, Saver* source) = 0;
    virtual std::unique_ptr<Saver> createNestedSaver() = 0;
};

} // namespace Sl
