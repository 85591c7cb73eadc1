/*
 * Creates savers and loaders that agree on host byte order and no tags, and moves finished streams
 * between them as byte vectors or nested blobs.
 */
#include "serializer/saver_loader_bin_manager.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"

#include <span>
#include <stdexcept>

namespace Sl {

namespace {

// A LoaderBinArray that keeps the bytes it reads.
class OwningLoaderBinArray : private std::vector<uint8_t>, public LoaderBinArray {
public:
    // Bases are constructed in the order they are declared, so the vector already holds the bytes
    // when LoaderBinArray is given data() and size(). Swapping the bases would break this.
    explicit OwningLoaderBinArray(std::vector<uint8_t> bytes)
        : std::vector<uint8_t>(std::move(bytes))
        , LoaderBinArray(data(), static_cast<uint32_t>(size()))
    {
    }
};

// The cast yields null for a null saver as well as for one of another type, so both throw.
SaverBinFlex& asFlex(Saver* saver)
{
    auto* flex = dynamic_cast<SaverBinFlex*>(saver);
    if (!flex) {
        throw std::invalid_argument("the saver was not made by a binary saver manager");
    }
    return *flex;
}

} // namespace

std::unique_ptr<Saver> SaverLoaderBinManager::createSaver()
{
    return std::make_unique<SaverBinFlex>(EnumByteOrder::Host, true);
}

std::unique_ptr<Loader> SaverLoaderBinManager::createLoader()
{
    return std::make_unique<OwningLoaderBinArray>(SaverBinFlex(EnumByteOrder::Host, true).bytes());
}

void SaverLoaderBinManager::takeBytes(Saver* saver, std::vector<uint8_t>& out)
{
    out = asFlex(saver).bytes();
}

std::unique_ptr<Loader> SaverLoaderBinManager::createLoaderFor(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<OwningLoaderBinArray>(bytes);
}

// target and source must be different savers, because writing to a saver ends the validity of its
// view.
void SaverLoaderBinManager::writeNested(Saver& target, Saver* source)
{
    // The nested stream goes in from where it was written.
    const std::span<const uint8_t> bytes = asFlex(source).view();
    target.writeBlob("", bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::unique_ptr<Saver> SaverLoaderBinManager::createNestedSaver()
{
    return createSaver();
}

} // namespace Sl
