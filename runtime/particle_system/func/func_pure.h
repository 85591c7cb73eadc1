#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/func/func_support.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"
#include "particle_system/particle_batch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace Sl {
class Loader;
}

namespace Ps {

// The per-emitter record of a pure function: its bound inputs, in record order, then its output.
template <typename Out, size_t N>
struct FuncPureData {
    std::array<const void*, N> inputs;
    Out output;
};

// An operation whose one output is a pure function of its inputs of types In, read as input
// references of its record in order. Derived provides operationTypeId() and
//   static Out apply(const In&... inputs);
// and may replace create and measure when its record reads an input otherwise.
template <typename Derived, typename Out, typename... In>
class FuncPure : public Operation {
public:
    using Data = FuncPureData<Out, sizeof...(In)>;
    using Inputs = std::tuple<InputDesc<In>*...>;

    FuncPure(const Inputs& inputs, BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , inputs_(inputs)
        , output_(this, offsetof(Data, output))
    {
        addOutput(&output_);
    }

    static Derived* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        // A braced list is evaluated in order: the inputs are read in record order.
        const Inputs inputs{context.readInput<In>(loader, allocator)...};
        return allocator.construct<Derived>(inputs, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        uint32_t size = operationSize<Derived>(1);
        for (size_t i = 0; i < sizeof...(In); ++i) {
            size = addSizes(size, EmitterBuildContext::measureInput(loader));
        }
        return size;
    }

    void initEmitterData(EmitterInst& inst) override { bind(inst, std::index_sequence_for<In...>{}); }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        data.output = compute(inst, data, std::index_sequence_for<In...>{});
    }
    bool worksInPlace() const override { return true; }
    bool evaluatesBatches() const override { return true; }
    void evaluateBatch(EmitterInst& inst, float, const ParticleBatch& batch) override
    {
        computeBatch(inst, batch, std::index_sequence_for<In...>{});
    }

protected:
    ~FuncPure() = default;

private:
    template <size_t... I>
    void bind(EmitterInst& inst, std::index_sequence<I...>) const
    {
        Data& data = inst.emitterRecord<Data>(*this);
        ((data.inputs[I] = std::get<I>(inputs_)->data(inst)), ...);
    }
    template <size_t... I>
    static Out compute(const EmitterInst& inst, const Data& data, std::index_sequence<I...>)
    {
        return Derived::apply(inst.input(static_cast<const In*>(data.inputs[I]))...);
    }

    template <size_t... I>
    void computeBatch(const EmitterInst& inst, const ParticleBatch& batch, std::index_sequence<I...> seq) const
    {
        const Data& data = inst.emitterRecord<Data>(*this);
        [[maybe_unused]] const std::array<BatchInput, sizeof...(In)> in{batch.input(data.inputs[I])...};
        if (batch.count == 0) {
            return;
        }
        const uint32_t output = emitterDataOffset() + static_cast<uint32_t>(offsetof(Data, output));
        if constexpr (sizeof...(In) <= maxHoistedInputs) {
            const uint32_t shared = ((batch.shared(in[I]) ? 1u << I : 0u) | ... | 0u);
            constexpr auto sets = std::make_index_sequence<size_t{1} << sizeof...(In)>{};
            if (batch.dense()) {
                dispatchBatch<true>(batch, in, output, shared, sets, seq);
            } else {
                dispatchBatch<false>(batch, in, output, shared, sets, seq);
            }
        } else if (batch.dense()) {
            runBatch<0, true>(batch, in, output, seq);
        } else {
            runBatch<0, false>(batch, in, output, seq);
        }
    }
    // Inputs shared by the whole batch are read once, before the loop (the output, written
    // through a pointer, could otherwise alias them); a loop is built for each set of them and
    // each kind of batch (Dense: the inputs lie at a stride).
    static constexpr size_t maxHoistedInputs = 3;
    template <bool Dense, size_t... Shared, size_t... I>
    static void dispatchBatch(const ParticleBatch& batch, const std::array<BatchInput, sizeof...(In)>& in,
        uint32_t output, uint32_t shared, std::index_sequence<Shared...>, std::index_sequence<I...> seq)
    {
        ((shared == Shared ? runBatch<Shared, Dense>(batch, in, output, seq) : void()), ...);
    }
    template <size_t Shared, bool Dense, size_t... I>
    static void runBatch(const ParticleBatch& batch, const std::array<BatchInput, sizeof...(In)>& in,
        uint32_t output, std::index_sequence<I...>)
    {
        const std::tuple<In...> hoisted{hoist<Shared, Dense, I, In>(in[I])...};
        const uintptr_t base = batch.rowsBase + output;
        const uintptr_t stride = batch.rowStride;
        for (uint32_t j = 0; j < batch.count; ++j) {
            *reinterpret_cast<Out*>(base + j * stride) =
                Derived::apply(((Shared >> I) & 1u ? std::get<I>(hoisted) : valueAt<Dense, In>(in[I], j))...);
        }
    }
    template <bool Dense, typename T>
    static const T& valueAt(const BatchInput& in, uint32_t j)
    {
        if constexpr (Dense) {
            return in.template atStride<T>(j);
        } else {
            return in.template at<T>(j);
        }
    }
    template <size_t Shared, bool Dense, size_t I, typename T>
    static T hoist(const BatchInput& in)
    {
        if constexpr (((Shared >> I) & 1u) != 0) {
            return valueAt<Dense, T>(in, 0);
        } else {
            return T{};
        }
    }

    Inputs inputs_;
    StaticOutputDesc<Out, Data> output_;
};

} // namespace Ps
