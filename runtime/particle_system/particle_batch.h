#pragma once

#include <cstdint>

namespace Ps {

struct Particle;

// Where each particle of a batch finds one input: the value of particle j is at bases[j] + offset
// (bases are the particles' records, their rows of the emitter record, or zeros for a value
// shared by all).
struct BatchInput {
    const uintptr_t* bases;
    uintptr_t offset;

    template <typename T>
    const T& at(uint32_t j) const
    {
        return *reinterpret_cast<const T*>(bases[j] + offset);
    }
};

// Particles of one emitter evaluated together, one operation at a time over all of them. Each
// particle has its record (its slot) and a row: a copy of the part of the emitter record that the
// batched operations write, so that the outputs a function keeps in the emitter record stay apart
// per particle. rows[j] + Operation::emitterDataOffset() is the operation's record in the row of
// particle j.
struct ParticleBatch {
    // Checks the inputs an operation resolves while its emitter plans a batched update.
    class Planner {
    public:
        virtual void noteInput(uintptr_t bound) = 0;

    protected:
        ~Planner() = default;
    };

    uint32_t count = 0;
    const uintptr_t* records = nullptr;
    const uintptr_t* rows = nullptr;
    const uintptr_t* zeros = nullptr;
    Particle* const* particles = nullptr;
    // The rows lie apart by a fixed stride: rows[j] == rowsBase + j * rowStride.
    uintptr_t rowsBase = 0;
    uintptr_t rowStride = 0;
    // The instance's scratch record and the part of its emitter record the rows copy.
    uintptr_t scratchBegin = 0;
    uintptr_t scratchSize = 0;
    uintptr_t emitterDataBegin = 0;
    uintptr_t rowBegin = 0;
    uintptr_t rowSize = 0;
    Planner* planner = nullptr;

    // An input bound in initEmitterData (to the scratch, the emitter record or elsewhere).
    BatchInput input(const void* bound) const
    {
        const auto address = reinterpret_cast<uintptr_t>(bound);
        if (planner != nullptr) {
            planner->noteInput(address);
        }
        if (address - scratchBegin < scratchSize) {
            return {records, address - scratchBegin};
        }
        if (address - rowBegin < rowSize) {
            return {rows, address - emitterDataBegin};
        }
        return {zeros, address};
    }
    // Whether an input is the same for every particle of the batch.
    bool shared(const BatchInput& in) const { return in.bases == zeros; }
    // The operation's record in the row of particle j, from its emitter record offset.
    template <typename Record>
    Record& row(uint32_t j, uint32_t emitterDataOffset) const
    {
        return *reinterpret_cast<Record*>(rowsBase + j * rowStride + emitterDataOffset);
    }
    template <typename Record>
    Record& record(uint32_t j, uint32_t particleDataOffset) const
    {
        return *reinterpret_cast<Record*>(records[j] + particleDataOffset);
    }
};

} // namespace Ps
