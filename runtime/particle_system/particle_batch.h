#pragma once

#include <cstdint>

namespace Ps {

// Where each particle of a batch finds one input. In a batch of gathered slots the value of
// particle j is at bases[j] + offset (bases are the particles' records, their rows of the emitter
// record, or zeros for a value shared by all); in a dense batch it is at offset + j * stride (a
// stride of 0 for a shared value).
struct BatchInput {
    const uintptr_t* bases;
    uintptr_t offset;
    uintptr_t stride;

    // The value of particle j in a batch of gathered slots.
    template <typename T>
    const T& at(uint32_t j) const
    {
        return *reinterpret_cast<const T*>(bases[j] + offset);
    }
    // The value of particle j in a dense batch.
    template <typename T>
    const T& atStride(uint32_t j) const
    {
        return *reinterpret_cast<const T*>(offset + j * stride);
    }
};

// The address of particle j's value: through a table of bases, or at a fixed stride.
struct GatheredAddress {
    const uintptr_t* bases;
    uintptr_t offset;

    uintptr_t operator()(uint32_t j) const { return bases[j] + offset; }
};
struct StridedAddress {
    uintptr_t offset;
    uintptr_t stride;

    uintptr_t operator()(uint32_t j) const { return offset + j * stride; }
};

// Particles of one emitter evaluated together, one operation at a time over all of them. Each
// particle has its record (its slot) and a row: a copy of the part of the emitter record that the
// batched operations write, so that the outputs a function keeps in the emitter record stay apart
// per particle. rows[j] + Operation::emitterDataOffset() is the operation's record in the row of
// particle j. A dense batch is a run of neighbouring slots in list order: its records lie apart by
// a fixed stride and it has no table of them.
struct ParticleBatch {
    // Checks the inputs an operation resolves while its emitter plans a batched update.
    class Planner {
    public:
        virtual void noteInput(uintptr_t bound) = 0;

    protected:
        ~Planner() = default;
    };

    uint32_t count = 0;
    // The records of the particles, null in a dense batch: there the record of particle j is at
    // recordsBase + j * recordStride (modulo 2^64: the stride may run downwards).
    const uintptr_t* records = nullptr;
    uintptr_t recordsBase = 0;
    uintptr_t recordStride = 0;
    // Where a particle's fixed part (Particle) lies behind its record.
    uint32_t particleOffset = 0;
    const uintptr_t* rows = nullptr;
    const uintptr_t* zeros = nullptr;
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

    bool dense() const { return records == nullptr; }

    // An input bound in initEmitterData (to the scratch, the emitter record or elsewhere).
    BatchInput input(const void* bound) const
    {
        const auto address = reinterpret_cast<uintptr_t>(bound);
        if (planner != nullptr) {
            planner->noteInput(address);
        }
        if (address - scratchBegin < scratchSize) {
            return recordsAt(static_cast<uint32_t>(address - scratchBegin));
        }
        if (address - rowBegin < rowSize) {
            return dense() ? BatchInput{rows, rowsBase + (address - emitterDataBegin), rowStride}
                           : BatchInput{rows, address - emitterDataBegin, 0};
        }
        return {zeros, address, 0};
    }
    // The bytes at an offset in every particle's record (in its slot) as an input.
    BatchInput recordsAt(uint32_t offset) const
    {
        return dense() ? BatchInput{records, recordsBase + offset, recordStride} : BatchInput{records, offset, 0};
    }
    // Whether an input is the same for every particle of the batch.
    bool shared(const BatchInput& in) const { return in.bases == zeros; }
    // The value of particle j, whatever the kind of the batch (in loops, prefer addressed).
    template <typename T>
    const T& value(const BatchInput& in, uint32_t j) const
    {
        return dense() ? in.atStride<T>(j) : in.at<T>(j);
    }
    // Calls f with one address function (j -> address of particle j's value) for each input,
    // fitted to the kind of the batch, so that its loop is built for either.
    template <typename F, typename... Inputs>
    void addressed(F&& f, const Inputs&... in) const
    {
        if (dense()) {
            f(StridedAddress{in.offset, in.stride}...);
        } else {
            f(GatheredAddress{in.bases, in.offset}...);
        }
    }
    // The operation's record in the row of particle j, from its emitter record offset.
    template <typename Record>
    Record& row(uint32_t j, uint32_t emitterDataOffset) const
    {
        return *reinterpret_cast<Record*>(rowsBase + j * rowStride + emitterDataOffset);
    }
    template <typename Record>
    Record& record(uint32_t j, uint32_t particleDataOffset) const
    {
        return *reinterpret_cast<Record*>(
            (dense() ? recordsBase + j * recordStride : records[j]) + particleDataOffset);
    }
};

} // namespace Ps
