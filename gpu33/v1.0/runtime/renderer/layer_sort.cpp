/*
 * Orders particle vertices by depth layer with a counting sort, writing indices that name slot and
 * vertex. Each sort counts entries per layer, turns the counts into start positions and then
 * scatters, all through one shared histogram that must be zero when counting begins. Emitters are
 * sorted either one after another or all together.
 */
#include "gpu33/v1.0/runtime/renderer/layer_sort.h"

namespace GPU33 {

namespace {

// The low 8 bits of an index hold the vertex and the rest the slot: slot 3, vertex 2 gives 770. So
// a particle may have at most 256 vertices and slots must stay below 2^24.
constexpr uint32_t VertexBits = 8;

} // namespace

uint32_t LayerSorter::count(std::span<const uint16_t> keys, const SortedEmitter& emitter)
{
    uint32_t entries = 0;
    const uint32_t vertices = emitter.verticesPerParticle;
    for (const uint16_t key : keys.subspan(emitter.firstSlot, emitter.capacity)) {
        // A key past the layers (a NaN distance gives any) is a slot not drawn.
        if (key < LayerCount) {
            histogram_[key] += vertices;
            entries += vertices;
        }
    }
    return entries;
}

// Replaces each count by the layer's first position. With 6 entries in layer 0 and 12 in layer 5,
// highest first from 0 puts layer 5 at 0 and layer 0 at 12.
void LayerSorter::positions(uint32_t start, LayerOrder order)
{
    uint32_t position = start;
    const auto place = [&](uint32_t layer) {
        const uint32_t count = histogram_[layer];
        histogram_[layer] = position;
        position += count;
    };
    if (order == LayerOrder::HighestFirst) {
        for (uint32_t layer = LayerCount; layer-- > 0;) {
            place(layer);
        }
    } else {
        for (uint32_t layer = 0; layer < LayerCount; ++layer) {
            place(layer);
        }
    }
}

// Needs the same keys that were counted. Each position moves on as particles are written, so slots
// of one layer keep their order.
void LayerSorter::scatter(std::span<const uint16_t> keys, const SortedEmitter& emitter, std::span<uint32_t> indices)
{
    const uint32_t vertices = emitter.verticesPerParticle;
    const uint32_t end = emitter.firstSlot + emitter.capacity;
    for (uint32_t slot = emitter.firstSlot; slot < end; ++slot) {
        const uint16_t key = keys[slot];
        if (key >= LayerCount) {
            continue;
        }
        uint32_t& position = histogram_[key];
        const uint32_t entry = slot << VertexBits;
        for (uint32_t v = 0; v < vertices; ++v) {
            indices[position + v] = entry | v;
        }
        position += vertices;
    }
}

uint32_t LayerSorter::sortPerEmitter(std::span<const uint16_t> keys, std::span<const SortedEmitter> emitters,
                                     LayerOrder order, std::span<uint32_t> indices, std::vector<SortedRun>& runs)
{
    runs.clear();
    uint32_t out = 0;
    for (const SortedEmitter& emitter : emitters) {
        const uint32_t entries = count(keys, emitter);
        if (entries != 0) {
            positions(out, order);
            scatter(keys, emitter, indices);
            runs.push_back({out, entries, emitter.blendMode});
            // The histogram now holds end positions, which would spoil the next emitter's counts.
            clear();
        }
        out += entries;
    }
    return out;
}

uint32_t LayerSorter::sortGlobal(std::span<const uint16_t> keys, std::span<const SortedEmitter> emitters,
                                 LayerOrder order, std::span<uint32_t> indices)
{
    uint32_t entries = 0;
    for (const SortedEmitter& emitter : emitters) {
        entries += count(keys, emitter);
    }
    if (entries == 0) {
        return 0;
    }
    // Positions are set once after all emitters are counted, so their particles interleave by
    // layer; within a layer the emitters' order holds.
    positions(0, order);
    for (const SortedEmitter& emitter : emitters) {
        scatter(keys, emitter, indices);
    }
    clear();
    return entries;
}

// Only the count grows on a merge, so neighbouring runs must be contiguous, as sortPerEmitter
// leaves them: counts 6 and 12 become 18.
std::vector<SortedRun> LayerSorter::mergedRuns(std::span<const SortedRun> runs)
{
    std::vector<SortedRun> merged;
    for (const SortedRun& run : runs) {
        if (run.count == 0) {
            continue;
        }
        if (!merged.empty() && merged.back().blendMode == run.blendMode) {
            merged.back().count += run.count;
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

} // namespace GPU33
