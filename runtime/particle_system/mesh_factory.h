#pragma once

#include <cstdint>

namespace Ps {

class Mesh;

// Lays out the mesh of one system instance; lives in the system block.
class MeshFactory {
public:
    MeshFactory() = default;
    MeshFactory(const MeshFactory&) = delete;
    MeshFactory& operator=(const MeshFactory&) = delete;

    // Bytes build() takes at its address.
    uint64_t size() const { return size_; }
    // The mesh kind (0 quads, 1 strip), which fixes the vertex layout.
    uint32_t kind() const { return kind_; }
    // Constructs the mesh at `at` with its index array filled.
    virtual Mesh* build(void* at) const = 0;
    // Particles the mesh has room for.
    virtual uint32_t particleCapacity() const = 0;
    // Lowers the room to `particles` (a larger value changes nothing) and the size with it.
    virtual void limitParticleCapacity(uint32_t particles) = 0;

protected:
    ~MeshFactory() = default;
    void setSize(uint64_t size) { size_ = size; }
    void setKind(uint32_t kind) { kind_ = kind; }

private:
    uint64_t size_ = 0;
    uint32_t kind_ = 0;
};

} // namespace Ps
