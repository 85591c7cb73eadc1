#pragma once

#include "particle_system/block_allocator.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class MeshFactory;

// Reads the mesh factory record of one mesh kind (after the mesh's kind byte).
class MeshFactoryFactory {
public:
    MeshFactoryFactory() = default;
    MeshFactoryFactory(const MeshFactoryFactory&) = delete;
    MeshFactoryFactory& operator=(const MeshFactoryFactory&) = delete;

    virtual uint32_t kind() const = 0;
    virtual MeshFactory* create(Sl::Loader& loader, uint32_t maxParticles, BlockAllocator& allocator) const = 0;
    virtual uint32_t measure(Sl::Loader& loader) const = 0;

protected:
    ~MeshFactoryFactory() = default;
};

// The factory of one mesh factory class M, which provides static M* create(loader, maxParticles,
// allocator), static uint32_t measure(loader) and static constexpr uint32_t meshKind.
template <typename M>
class MeshFactoryFactoryTyped final : public MeshFactoryFactory {
public:
    uint32_t kind() const override { return M::meshKind; }
    MeshFactory* create(Sl::Loader& loader, uint32_t maxParticles, BlockAllocator& allocator) const override
    {
        return M::create(loader, maxParticles, allocator);
    }
    uint32_t measure(Sl::Loader& loader) const override { return M::measure(loader); }
};

} // namespace Ps
