#pragma once

#include "serializer/saver_loader_manager.h"

namespace Sl {

// The manager of the binary back ends: SaverBinFlex savers (host order, no tags) and
// LoaderBinArray loaders.
class SaverLoaderBinManager : public SaverLoaderManager {
public:
    std::unique_ptr<Saver> createSaver() override;
    // A loader over a stream that holds only its flags byte: valid, and empty.
    std::unique_ptr<Loader> createLoader() override;
    // saver must come from createSaver or createNestedSaver (std::invalid_argument otherwise).
    void takeBytes(Saver* saver, std::vector<uint8_t>& out) override;
    std::unique_ptr<Loader> createLoaderFor(const std::vector<uint8_t>& bytes) override;
    void writeNested(Saver& target, Saver* source) override;
    std::unique_ptr<Saver> createNestedSaver() override;
};

} // namespace Sl
