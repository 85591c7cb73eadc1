#pragma once

#include <cstdint>

namespace Ps {

// Where each particle of a batch finds one value. In a batch of gathered slots the value of
// particle j is at bases[j] + offset (bases are the particles' records, their rows, or zeros for
// a value shared by all); in a dense batch it is at offset + j * stride (a stride of 0 for a
// shared value).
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

// Steps through the particles of a batch for one value: the address of the value of the k-th
// particle from the current one, and on by k particles. In a dense batch the values lie at a
// stride; in a batch of gathered slots at an offset from each entry of a table (records or rows).
// The place is hidden from the compiler at each advance (an empty asm statement), so that the
// values at offsets from it are addressed from it rather than each stepped on its own.
struct StridedCursor {
    uintptr_t at;
    uintptr_t stride;

    uintptr_t address(uint32_t k) const { return at + k * stride; }
    void advance(uint32_t k)
    {
        at += k * stride;
        asm("" : "+r"(at));
    }
};
struct GatheredCursor {
    const uintptr_t* at;
    uintptr_t offset;

    uintptr_t address(uint32_t k) const { return at[k] + offset; }
    void advance(uint32_t k)
    {
        at += k;
        asm("" : "+r"(at));
    }
};

// Where an output that an operation keeps in the emitter record lies for each particle of a
// batch: in the particle's row (at rowOffset), or, when the operation that reads it next only
// copies it into the particle's slot, straight at that place in the slot (slotOffset).
struct BatchOutput {
    uintptr_t address;
    uint32_t size;
    bool inSlot;
    uint32_t rowOffset;
    uint32_t slotOffset;
};

// Particles of one emitter evaluated together, one operation at a time over all of them. Each
// particle has its record (its slot) and a row that holds, apart per particle, the outputs the
// batched operations keep in the emitter record. A dense batch is a run of neighbouring slots in
// list order: its records lie apart by a fixed stride and it has no table of them.
struct ParticleBatch {
    // Notes what an operation resolves while its emitter plans a batched update.
    class Planner {
    public:
        virtual void noteInput(uintptr_t bound) = 0;
        virtual void noteOutput(uintptr_t address, uint32_t size) = 0;

    protected:
        ~Planner() = default;
    };

    // Most particles of a batch, and the words of their terminated bits (bit j % 64 of word
    // j / 64 for particle j).
    static constexpr uint32_t capacity = 1024;
    static constexpr uint32_t terminatedWords = capacity / 64;

    uint32_t count = 0;
    // The records of the particles, null in a dense batch: there the record of particle j is at
    // recordsBase + j * recordStride (modulo 2^64: the stride may run downwards).
    const uintptr_t* records = nullptr;
    uintptr_t recordsBase = 0;
    uintptr_t recordStride = 0;
    // Where a particle's fixed part (Particle) lies behind its record.
    uint32_t particleOffset = 0;
    // Rows lie apart by a fixed stride from rowsBase; a batch of gathered slots also reaches them
    // through the table rows (rows[j] == rowsBase + j * rowStride).
    const uintptr_t* rows = nullptr;
    uintptr_t rowsBase = 0;
    uintptr_t rowStride = 0;
    const uintptr_t* zeros = nullptr;
    // The instance's scratch record, and where each output kept in the emitter record lies.
    uintptr_t scratchBegin = 0;
    uintptr_t scratchSize = 0;
    const BatchOutput* outputs = nullptr;
    uint32_t outputCount = 0;
    Planner* planner = nullptr;
    // Bytes the batch's loops fetch into the caches on their way, a line every four particles:
    // the next block of a pool larger than the caches (none otherwise), so that its fetching
    // overlaps the passes over this one.
    mutable uintptr_t ahead = 0;
    uintptr_t aheadEnd = 0;

    bool dense() const { return records == nullptr; }
    // Fetches the next line ahead, if any is left.
    [[gnu::always_inline]] void fetchAhead() const
    {
        if (ahead < aheadEnd) {
            __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1, 3);
            ahead += 64;
        }
    }

    // An input bound in initEmitterData (to the scratch, an output of a batched operation or
    // elsewhere).
    BatchInput input(const void* bound) const
    {
        const auto address = reinterpret_cast<uintptr_t>(bound);
        if (planner != nullptr) {
            planner->noteInput(address);
        }
        if (address - scratchBegin < scratchSize) {
            return recordsAt(static_cast<uint32_t>(address - scratchBegin));
        }
        for (uint32_t k = 0; k < outputCount; ++k) {
            const BatchOutput& out = outputs[k];
            if (address - out.address < out.size) {
                return placeOf(out, static_cast<uint32_t>(address - out.address));
            }
        }
        return {zeros, address, 0};
    }
    // Where a batched operation writes, for each particle, an output it keeps in the emitter
    // record at `address` (size bytes); every such output is written through here.
    BatchInput output(void* address, uint32_t size) const
    {
        const auto at = reinterpret_cast<uintptr_t>(address);
        if (planner != nullptr) {
            planner->noteOutput(at, size);
        }
        for (uint32_t k = 0; k < outputCount; ++k) {
            if (outputs[k].address == at) {
                return placeOf(outputs[k], 0);
            }
        }
        // Planned without this output: it is not written (only a planning batch, of no
        // particles, has none).
        return {zeros, at, 0};
    }
    // The bytes at an offset in every particle's record (in its slot) as an input.
    BatchInput recordsAt(uint32_t offset) const
    {
        return dense() ? BatchInput{records, recordsBase + offset, recordStride} : BatchInput{records, offset, 0};
    }
    // Whether an input is the same for every particle of the batch.
    bool shared(const BatchInput& in) const { return in.bases == zeros; }
    // The value of particle j, whatever the kind of the batch (in loops, prefer stepped).
    template <typename T>
    const T& value(const BatchInput& in, uint32_t j) const
    {
        return dense() ? in.atStride<T>(j) : in.at<T>(j);
    }
    // Calls f with one cursor for each input, fitted to the kind of the batch, so that its loop
    // is built for either.
    template <typename F, typename... Inputs>
    void stepped(F&& f, const Inputs&... in) const
    {
        if (dense()) {
            f(StridedCursor{in.offset, in.stride}...);
        } else {
            f(GatheredCursor{in.bases, in.offset}...);
        }
    }

private:
    BatchInput placeOf(const BatchOutput& out, uint32_t within) const
    {
        if (out.inSlot) {
            return recordsAt(out.slotOffset + within);
        }
        return dense() ? BatchInput{rows, rowsBase + out.rowOffset + within, rowStride}
                       : BatchInput{rows, out.rowOffset + within, 0};
    }
};

// Calls visit(k) for each particle of the batch: four at a time, k from 0 to 3, before each
// advance(4), then one at a time before each advance(1), so that a loop addresses four particles
// from one place of its cursors; a line ahead is fetched every four particles.
template <typename Visit, typename Advance>
[[gnu::always_inline]] inline void forEachParticle(const ParticleBatch& batch, Visit&& visit, Advance&& advance)
{
    const uint32_t count = batch.count;
    uint32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        batch.fetchAhead();
        visit(0u);
        visit(1u);
        visit(2u);
        visit(3u);
        advance(4u);
    }
    for (; j < count; ++j) {
        visit(0u);
        advance(1u);
    }
}

} // namespace Ps
