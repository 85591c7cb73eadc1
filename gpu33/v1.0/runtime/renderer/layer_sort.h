#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace GPU33 {

// Layers a particle slot's sort key can name; the key LayerCount marks a slot that is not drawn,
// and so does any larger key.
constexpr uint32_t LayerCount = 1024;
constexpr uint16_t NotDrawnKey = LayerCount;

// Which layer is drawn first.
enum class LayerOrder {
    HighestFirst,
    LowestFirst,
};

// The particle slots of one emitter as the sort sees them.
struct SortedEmitter {
    uint32_t firstSlot = 0;
    uint32_t capacity = 0;
    // Index entries per drawn particle: 1 for point sprites.
    uint32_t verticesPerParticle = 1;
    int32_t blendMode = 0;
};

// Entries of the index buffer drawn with one blend mode, from entry `first` on.
struct SortedRun {
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t blendMode = 0;

    bool operator==(const SortedRun&) const = default;
};

// A stable counting sort of particle slots over their layer keys, writing index entries (slot
// shifted left by 8 bits, vertex number in the low 8 bits) in drawing order. The histogram is made
// once and is all zero between sorts. Slots of one layer keep their order, and so do emitters in
// the sort over all of them. The caller makes sure every slot's entries fit the index array and a
// 32-bit entry.
class LayerSorter {
public:
    // Orders each emitter's slots by itself, one run per emitter with something to draw; returns the
    // entries written.
    uint32_t sortPerEmitter(std::span<const uint16_t> keys, std::span<const SortedEmitter> emitters, LayerOrder order,
                            std::span<uint32_t> indices, std::vector<SortedRun>& runs);
    // Orders the slots of all emitters together; returns the entries written.
    uint32_t sortGlobal(std::span<const uint16_t> keys, std::span<const SortedEmitter> emitters, LayerOrder order,
                        std::span<uint32_t> indices);

    // Neighbouring runs of one blend mode joined (they are contiguous), runs without entries left out.
    static std::vector<SortedRun> mergedRuns(std::span<const SortedRun> runs);

private:
    // Adds the emitter's drawn slots to the histogram; returns its entries.
    uint32_t count(std::span<const uint16_t> keys, const SortedEmitter& emitter);
    // Turns the counts into write positions from `start` on, layers in drawing order.
    void positions(uint32_t start, LayerOrder order);
    // Writes the emitter's entries at the positions of their layers.
    void scatter(std::span<const uint16_t> keys, const SortedEmitter& emitter, std::span<uint32_t> indices);
    void clear() { histogram_.fill(0); }

    std::array<uint32_t, LayerCount> histogram_{};
};

} // namespace GPU33
