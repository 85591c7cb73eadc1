#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/packed_vec3.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"
#include "particle_system/particle_batch.h"

#include <glm/vec3.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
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

// A vec3 held packed by a batch, other values as they are.
template <typename T>
using PackedOr = std::conditional_t<std::is_same_v<T, glm::vec3>, PackedVec3, T>;

// Whether a pure function computes packed vec3s: its apply takes and gives PackedVec3 for vec3.
template <typename Derived, typename Out, typename... In>
concept PacksVec3 = (std::is_same_v<Out, glm::vec3> || ...
                     || std::is_same_v<In, glm::vec3>)&&requires(const PackedOr<In>&... in)
{
    {
        Derived::apply(in...)
        } -> std::same_as<PackedOr<Out>>;
};

// An operation whose one output is a pure function of its inputs of types In, read as input
// references of its record in order. Derived provides operationTypeId() and
//   static Out apply(const In&... inputs);
// and may replace create and measure when its record reads an input otherwise. An apply that also
// takes and gives PackedVec3 for vec3 (written for any vector type) computes batches packed.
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

    // Whether a batch holds a value of type T packed while it computes (asked once Derived is
    // complete: in function bodies).
    template <typename T>
    static constexpr bool packed()
    {
        return std::is_same_v<T, glm::vec3> && PacksVec3<Derived, Out, In...>;
    }
    template <typename T>
    static auto read(uintptr_t at)
    {
        if constexpr (packed<T>()) {
            return PackedVec3::load(at);
        } else {
            return *reinterpret_cast<const T*>(at);
        }
    }
    template <typename T>
    static auto held(const T& value)
    {
        if constexpr (packed<T>()) {
            return PackedVec3::of(value);
        } else {
            return value;
        }
    }
    template <typename T>
    static void write(uintptr_t at, const T& value)
    {
        if constexpr (std::is_same_v<T, PackedVec3>) {
            value.store(at);
        } else {
            *reinterpret_cast<Out*>(at) = value;
        }
    }

    template <size_t... I>
    void computeBatch(EmitterInst& inst, const ParticleBatch& batch, std::index_sequence<I...> seq) const
    {
        Data& data = inst.emitterRecord<Data>(*this);
        [[maybe_unused]] const std::array<BatchInput, sizeof...(In)> in{batch.input(data.inputs[I])...};
        const BatchInput out = batch.output(&data.output, sizeof(Out));
        if (batch.count == 0) {
            return;
        }
        if constexpr (sizeof...(In) <= maxHoistedInputs) {
            const uint32_t shared = ((batch.shared(in[I]) ? 1u << I : 0u) | ... | 0u);
            constexpr auto sets = std::make_index_sequence<size_t{1} << sizeof...(In)>{};
            if (batch.dense()) {
                dispatchBatch<true>(batch, in, out, shared, sets, seq);
            } else {
                dispatchBatch<false>(batch, in, out, shared, sets, seq);
            }
        } else if (batch.dense()) {
            runBatch<0, true>(batch, in, out, seq);
        } else {
            runBatch<0, false>(batch, in, out, seq);
        }
    }
    // Inputs shared by the whole batch are read once, before the loop (the output, written
    // through a pointer, could otherwise alias them); a loop is built for each set of them and
    // each kind of batch (Dense: the inputs and the output lie at a stride).
    static constexpr size_t maxHoistedInputs = 3;
    // When every value read per particle lies apart alike with the output (at the stride of the
    // slots in a dense batch, through the table of records in a batch of gathered slots: all in
    // the particles' slots), one cursor steps them all (Uniform).
    template <bool Dense, size_t... Shared, size_t... I>
    static void dispatchBatch(const ParticleBatch& batch, const std::array<BatchInput, sizeof...(In)>& in,
                              const BatchInput& out, uint32_t shared, std::index_sequence<Shared...>,
                              std::index_sequence<I...> seq)
    {
        const bool uniform = ((((shared >> I) & 1u) != 0 || (in[I].bases == out.bases && in[I].stride == out.stride))
                              && ...);
        if (uniform) {
            ((shared == Shared ? runBatch<Shared, Dense, true>(batch, in, out, seq) : void()), ...);
        } else {
            ((shared == Shared ? runBatch<Shared, Dense, false>(batch, in, out, seq) : void()), ...);
        }
    }
    template <size_t Shared, bool Dense, bool Uniform = false, size_t... I>
    static void runBatch(const ParticleBatch& batch, const std::array<BatchInput, sizeof...(In)>& places,
                         const BatchInput& outPlace, std::index_sequence<I...>)
    {
        // Copies the stores through the output cannot reach: the loop keeps them in registers.
        const std::array<BatchInput, sizeof...(In)> in = places;
        const BatchInput out = outPlace;
        const auto hoisted = std::make_tuple(held(hoist<Shared, I, In>(batch, in[I]))...);
        auto to = cursor<Dense, Uniform>(out);
        // Inputs step with cursors of their own unless one steps them all (then unused).
        [[maybe_unused]] auto from = std::make_tuple(cursor<Dense, false>(in[I])...);
        forEachParticle(
            batch,
            [&](uint32_t k) __attribute__((always_inline)) {
                write(Uniform ? to.address(k) + out.offset : to.address(k),
                      Derived::apply(((Shared >> I) & 1u ? std::get<I>(hoisted)
                                                         : read<In>(Uniform ? to.address(k) + in[I].offset
                                                                            : std::get<I>(from).address(k)))...));
            },
            [&](uint32_t k) __attribute__((always_inline)) {
                to.advance(k);
                if constexpr (!Uniform) {
                    (((Shared >> I) & 1u ? void() : std::get<I>(from).advance(k)), ...);
                }
            });
    }
    // A cursor of one value, or (Uniform) the cursor of all, its place left to the offsets.
    template <bool Dense, bool Uniform>
    static auto cursor(const BatchInput& in)
    {
        if constexpr (Dense) {
            return StridedCursor{Uniform ? 0 : in.offset, in.stride};
        } else {
            return GatheredCursor{in.bases, Uniform ? 0 : in.offset};
        }
    }
    template <size_t Shared, size_t I, typename T>
    static T hoist(const ParticleBatch& batch, const BatchInput& in)
    {
        if constexpr (((Shared >> I) & 1u) != 0) {
            return batch.value<T>(in, 0);
        } else {
            return T{};
        }
    }

    Inputs inputs_;
    StaticOutputDesc<Out, Data> output_;
};

} // namespace Ps
