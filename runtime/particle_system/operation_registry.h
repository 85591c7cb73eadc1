#pragma once

#include <cstdint>

namespace Ps {

class BlockAllocator;
class MeshFactoryFactory;
class OperationFactory;
class RandomGenerator;
struct NoiseLattice;

// The catalogue that turns the numbers of an effect description into objects: one operation
// factory per type id below typeIdCount, the two mesh factory factories, the generator that
// instances draw their seeds from, and the noise lattice record. Lives in its own block.
class OperationRegistry {
public:
    // The number of type ids: one past the last id of the operation table (operation_registry.cpp),
    // whose ids are 0 to typeIdCount - 1, each once.
    static const uint32_t typeIdCount;
    static constexpr uint32_t meshKindCount = 2;

    // Bytes of the registry block.
    static uint32_t requiredBlockSize();
    // Builds the registry in the allocator.
    static OperationRegistry* build(BlockAllocator& allocator);

    OperationRegistry(const OperationRegistry&) = delete;
    OperationRegistry& operator=(const OperationRegistry&) = delete;

    // The factory of a type id; null for ids outside the table and ids without an operation.
    const OperationFactory* factory(uint32_t typeId) const;
    // The mesh factory factory of a kind (0 quads, 1 strip); null for other kinds.
    const MeshFactoryFactory* meshFactoryFactory(uint32_t kind) const;
    const NoiseLattice* noiseLattice() const { return noiseLattice_; }
    // One value of the seed generator (advances it).
    uint32_t drawSeed() const;

private:
    explicit OperationRegistry(BlockAllocator& allocator);

    static constexpr uint32_t factorySlotSize = 64;
    struct alignas(8) FactorySlot {
        unsigned char bytes[factorySlotSize];
    };
    template <typename Factory>
    friend void placeFactory(OperationRegistry&, uint32_t);

    RandomGenerator* generator_;
    // typeIdCount of each, in the registry's block.
    FactorySlot* slots_;
    const OperationFactory** factories_;
    FactorySlot meshSlots_[meshKindCount];
    const MeshFactoryFactory* meshFactoryFactories_[meshKindCount] = {};
    NoiseLattice* noiseLattice_;
};

} // namespace Ps
