// Ordering one million particle slots by their layer keys, as the sorted drawing does after each
// read-back: the counting sort over 1024 layers (BM_CountingSort) against std::stable_sort of the
// same keys (BM_StableSort, the baseline). Goal: the counting sort at least 5 times faster.
#include "gpu33/v1.0/runtime/renderer/layer_sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Slots = 1'000'000;

// Keys of live slots spread over the layers, one slot in eight not drawn.
const std::vector<uint16_t>& keys()
{
    static const std::vector<uint16_t> shared = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<uint32_t> layer(0, GPU33::LayerCount - 1);
        std::vector<uint16_t> result(Slots);
        for (uint16_t& key : result) {
            key = random() % 8 == 0 ? GPU33::NotDrawnKey : static_cast<uint16_t>(layer(random));
        }
        return result;
    }();
    return shared;
}

void BM_CountingSort(benchmark::State& state)
{
    const std::vector<uint16_t>& slotKeys = keys();
    const std::vector<GPU33::SortedEmitter> emitters{{0, Slots, 1, 0}};
    std::vector<uint32_t> indices(Slots);
    GPU33::LayerSorter sorter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sorter.sortGlobal(slotKeys, emitters, GPU33::LayerOrder::HighestFirst, indices));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Slots);
}
BENCHMARK(BM_CountingSort)->Unit(benchmark::kMillisecond);

// The same order by comparisons: the drawn slots, stably sorted by descending key, then written as
// index entries.
void BM_StableSort(benchmark::State& state)
{
    const std::vector<uint16_t>& slotKeys = keys();
    std::vector<uint32_t> order;
    std::vector<uint32_t> indices(Slots);
    for (auto _ : state) {
        order.clear();
        for (uint32_t slot = 0; slot < Slots; ++slot) {
            if (slotKeys[slot] < GPU33::LayerCount) {
                order.push_back(slot);
            }
        }
        std::stable_sort(order.begin(), order.end(),
                         [&slotKeys](uint32_t a, uint32_t b) { return slotKeys[a] > slotKeys[b]; });
        for (size_t i = 0; i < order.size(); ++i) {
            indices[i] = order[i] << 8;
        }
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Slots);
}
BENCHMARK(BM_StableSort)->Unit(benchmark::kMillisecond);

} // namespace
