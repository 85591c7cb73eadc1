#include "gpu33/v1.0/runtime/renderer/layer_sort.h"

#include <gtest/gtest.h>

#include <vector>

namespace GPU33 {
namespace {

constexpr int32_t NormalMode = 0;
constexpr int32_t AddMode = 1;
constexpr int32_t MultiplyMode = 2;

struct Sorted {
    std::vector<uint32_t> indices;
    uint32_t count = 0;
    std::vector<SortedRun> runs;
};

Sorted sortPerEmitter(LayerSorter& sorter, const std::vector<uint16_t>& keys,
                      const std::vector<SortedEmitter>& emitters, LayerOrder order, size_t room)
{
    Sorted sorted;
    sorted.indices.assign(room, 0xFFFFFFFFu);
    sorted.count = sorter.sortPerEmitter(keys, emitters, order, sorted.indices, sorted.runs);
    sorted.indices.resize(sorted.count);
    return sorted;
}

Sorted sortGlobal(LayerSorter& sorter, const std::vector<uint16_t>& keys, const std::vector<SortedEmitter>& emitters,
                  LayerOrder order, size_t room)
{
    Sorted sorted;
    sorted.indices.assign(room, 0xFFFFFFFFu);
    sorted.count = sorter.sortGlobal(keys, emitters, order, sorted.indices);
    sorted.indices.resize(sorted.count);
    return sorted;
}

TEST(LayerSort, OrdersSlotsByLayerInEitherDirection)
{
    const std::vector<uint16_t> keys{3, 1024, 1023, 3, 0};
    struct Case {
        LayerOrder order;
        uint32_t vertices;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        // Depth keys and oldest-first age keys: layer 1023 first, equal layers in slot order.
        {LayerOrder::HighestFirst, 1, {512, 0, 768, 1024}},
        // Youngest-first age keys: layer 0 first.
        {LayerOrder::LowestFirst, 1, {1024, 0, 768, 512}},
        // Two vertices per particle: each slot's entries one after the other.
        {LayerOrder::HighestFirst, 2, {512, 513, 0, 1, 768, 769, 1024, 1025}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertices " << c.vertices << ", lowest first "
                                        << (c.order == LayerOrder::LowestFirst));
        const std::vector<SortedEmitter> emitters{{0, 5, c.vertices, AddMode}};
        LayerSorter sorter;
        const Sorted perEmitter = sortPerEmitter(sorter, keys, emitters, c.order, 5 * c.vertices);
        EXPECT_EQ(perEmitter.indices, c.indices);
        EXPECT_EQ(perEmitter.count, c.indices.size());
        EXPECT_EQ(perEmitter.runs, (std::vector<SortedRun>{{0, perEmitter.count, AddMode}}));
        // The histogram is clear after each sort: a second sort gives the same.
        const Sorted global = sortGlobal(sorter, keys, emitters, c.order, 5 * c.vertices);
        EXPECT_EQ(global.indices, c.indices);
        EXPECT_EQ(sortGlobal(sorter, keys, emitters, c.order, 5 * c.vertices).indices, c.indices);
    }
}

TEST(LayerSort, SlotsThatAreNotDrawnGiveNoEntries)
{
    LayerSorter sorter;
    const std::vector<SortedEmitter> emitters{{0, 3, 6, NormalMode}};
    const std::vector<uint16_t> none{1024, 1024, 1024};
    const Sorted perEmitter = sortPerEmitter(sorter, none, emitters, LayerOrder::HighestFirst, 18);
    EXPECT_EQ(perEmitter.count, 0u);
    EXPECT_TRUE(perEmitter.runs.empty());
    EXPECT_EQ(sortGlobal(sorter, none, emitters, LayerOrder::HighestFirst, 18).count, 0u);

    // A key past the layers (a NaN distance gives any) counts as not drawn, and leaves the
    // histogram intact for the next sort.
    const std::vector<uint16_t> wild{65535, 5, 1025};
    const std::vector<SortedEmitter> one{{0, 3, 1, NormalMode}};
    const Sorted guarded = sortPerEmitter(sorter, wild, one, LayerOrder::HighestFirst, 3);
    EXPECT_EQ(guarded.indices, (std::vector<uint32_t>{256}));
    EXPECT_EQ(sortGlobal(sorter, wild, one, LayerOrder::LowestFirst, 3).indices, (std::vector<uint32_t>{256}));
}

TEST(LayerSort, PerEmitterRunsFollowTheEmittersAndJoinByBlendMode)
{
    // Three emitters of two slots each, blend modes add, add, multiply; the second draws nothing
    // of its first slot.
    const std::vector<SortedEmitter> emitters{{0, 2, 1, AddMode}, {2, 2, 1, AddMode}, {4, 2, 1, MultiplyMode}};
    const std::vector<uint16_t> keys{1, 2, 1024, 7, 5, 5};
    LayerSorter sorter;
    const Sorted sorted = sortPerEmitter(sorter, keys, emitters, LayerOrder::HighestFirst, 6);
    EXPECT_EQ(sorted.indices, (std::vector<uint32_t>{256, 0, 768, 1024, 1280}));
    EXPECT_EQ(sorted.runs, (std::vector<SortedRun>{{0, 2, AddMode}, {2, 1, AddMode}, {3, 2, MultiplyMode}}));
    // Two draws: the first covers both add runs.
    EXPECT_EQ(LayerSorter::mergedRuns(sorted.runs), (std::vector<SortedRun>{{0, 3, AddMode}, {3, 2, MultiplyMode}}));

    // The order over all emitters keeps equal layers in slot order across emitters.
    EXPECT_EQ(sortGlobal(sorter, keys, emitters, LayerOrder::HighestFirst, 6).indices,
              (std::vector<uint32_t>{768, 1024, 1280, 256, 0}));
}

TEST(LayerSort, MergedRunsSkipEmptyRunsAndSplitOnEveryChange)
{
    const std::vector<SortedRun> runs{{0, 0, NormalMode}, {0, 4, AddMode}, {4, 2, NormalMode}, {6, 1, AddMode}, {7, 3, AddMode}};
    EXPECT_EQ(LayerSorter::mergedRuns(runs), (std::vector<SortedRun>{{0, 4, AddMode}, {4, 2, NormalMode}, {6, 4, AddMode}}));
    EXPECT_TRUE(LayerSorter::mergedRuns({}).empty());
}

TEST(LayerSort, EmittersWithPointSpritesOrManyVerticesShareOneOrder)
{
    // The global order of a second emitter that starts at slot 2 with 3 vertices a particle.
    const std::vector<SortedEmitter> emitters{{0, 2, 1, NormalMode}, {2, 1, 3, NormalMode}};
    const std::vector<uint16_t> keys{4, 9, 4};
    LayerSorter sorter;
    EXPECT_EQ(sortGlobal(sorter, keys, emitters, LayerOrder::HighestFirst, 5).indices,
              (std::vector<uint32_t>{256, 0, 512, 513, 514}));
    EXPECT_EQ(sortGlobal(sorter, keys, emitters, LayerOrder::LowestFirst, 5).indices,
              (std::vector<uint32_t>{0, 512, 513, 514, 256}));
}

} // namespace
} // namespace GPU33
