/*
 * Checks an allocator that hands out a caller's block piece by piece, the size arithmetic used to
 * measure such blocks, the byte layout of a mesh placed in one, and a seeded random generator.
 * Mesh and generator share a pattern: ask for the required size, provide a block of that size,
 * construct inside it. The tests check that what is constructed fits what was measured. Strides
 * and first random draws are compared with values worked out here, so a change of layout or
 * sequence shows up.
 */
#include "particle_system/block_allocator.h"
#include "particle_system/mesh.h"
#include "particle_system/random_generator.h"

#include "serializer/exceptions.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BlockAllocator, RoundsEveryRequestAndReturnsTheCursorForZeroBytes)
{
    constexpr uint32_t g = Ps::allocationGranularity;
    static_assert(g == 8, "objects with pointers sit at their natural alignment");
    std::vector<uint8_t> block(8 * g);
    Ps::BlockAllocator allocator(block.data(), block.size());
    // With a granularity of 8 the cursor goes 0, 8, 8, 24, 40: one byte takes 8, zero bytes take
    // nothing, 9 take 16 and 16 stay 16. That makes the five granules checked below.
    EXPECT_EQ(allocator.allocate(1), block.data());
    EXPECT_EQ(allocator.allocate(0), block.data() + g);
    EXPECT_EQ(allocator.allocate(g + 1), block.data() + g);
    EXPECT_EQ(allocator.allocate(2 * g), block.data() + 3 * g);
    EXPECT_EQ(allocator.used(), 5u * g);

    EXPECT_EQ(Ps::roundUpToGranularity(0), 0u);
    EXPECT_EQ(Ps::roundUpToGranularity(1), g);
    EXPECT_EQ(Ps::roundUpToGranularity(2 * g), 2 * g);
    EXPECT_EQ(Ps::roundUpToGranularity(2 * g + 1), 3 * g);
}

TEST(BlockAllocator, RefusesRequestsBeyondTheBlock)
{
    std::vector<uint8_t> block(16);
    Ps::BlockAllocator allocator(block.data(), block.size());
    // Nine bytes round up to 16 and fill the block, so even one more byte is refused, and the
    // refusal leaves the cursor where it was.
    allocator.allocate(9);
    EXPECT_THROW(allocator.allocate(1), Sl::CorruptedDataException);
    EXPECT_EQ(allocator.used(), 16u);
    // Rounding this size up in 32 bits would wrap to 0 and pass for an empty request.
    EXPECT_THROW(allocator.allocate(0xFFFFFFFFu), Sl::CorruptedDataException);
}

TEST(BlockAllocator, MeasuredTablesRefuseSizesBeyond32Bits)
{
    // Nine bytes, rounded up to 16. The two sizes after it would wrap in 32 bits, to 0 and to
    // 0xF0, and so measure a block far too small.
    EXPECT_EQ(Ps::tableSize(3, 3), 16u);
    EXPECT_THROW(Ps::tableSize(0x40000000u, 8), Sl::CorruptedDataException);
    EXPECT_THROW(Ps::addSizes(0xFFFFFFF0u, 0x100), Sl::CorruptedDataException);
}

TEST(Mesh, StrideAndLayout)
{
    const uint8_t two[] = {2};
    struct Case {
        bool extra;
        bool colour;
        uint32_t attributes;
        uint32_t stride;
    };
    // The position takes 12 bytes, the colour 4, the extra part 12 and the attribute of size 2
    // another 8; the third case has them all, 36.
    const Case cases[] = {
        {false, true, 0, 16},
        {true, true, 0, 28},
        {true, true, 1, 36},
        {false, true, 1, 24},
        {false, false, 0, 12},
    };
    for (const Case& c : cases) {
        Ps::Mesh::Layout layout;
        layout.vertexCapacity = 8;
        layout.extra = c.extra;
        layout.colour = c.colour;
        layout.attributeSizes = two;
        layout.attributeCount = c.attributes;
        layout.indexCapacity = 12;
        EXPECT_EQ(Ps::Mesh::stride(layout), c.stride);
        // 48 is twelve indices of four bytes, and each attribute adds a four-byte size entry: 288
        // + 48 + 4 = 340 for the third case.
        EXPECT_EQ(Ps::Mesh::layoutSize(layout), 8u * c.stride + 48u + 4u * c.attributes);

        std::vector<uint8_t> block(Ps::Mesh::requiredSize(layout));
        EXPECT_EQ(block.size() % Ps::allocationGranularity, 0u);
        Ps::Mesh* mesh = Ps::Mesh::constructAt(block.data(), layout);
        EXPECT_EQ(mesh->vertexCount(), 0u);
        EXPECT_EQ(mesh->indexCount(), 0u);
        // The indices end the buffer.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh->indices() + 12), mesh->buffer() + mesh->bufferSize());
        EXPECT_LE(mesh->buffer() + mesh->bufferSize(), block.data() + block.size());
        if (c.attributes != 0) {
            EXPECT_EQ(mesh->attributeSizes()[0], 2u);
        }
    }
}

TEST(RandomGenerator, SeedsComponentsAboveTheirLowerBounds)
{
    // One taus88 step from the given components.
    const auto step = [](uint32_t s1, uint32_t s2, uint32_t s3) {
        // The masks drop the low one, three and four bits, so a component below 2, 8 or 16 would
        // lose its whole masked part. Those are the lower bounds that seeding has to keep.
        s1 = ((s1 & 0xFFFFFFFEu) << 12) ^ (((s1 << 13) ^ s1) >> 19);
        s2 = ((s2 & 0xFFFFFFF8u) << 4) ^ (((s2 << 2) ^ s2) >> 25);
        s3 = ((s3 & 0xFFFFFFF0u) << 17) ^ (((s3 << 3) ^ s3) >> 11);
        return s1 ^ s2 ^ s3;
    };
    Ps::RandomGenerator generator;
    EXPECT_EQ(generator.draw(), step(341, 341, 341));
    generator.seed(0);
    // Seed 0 is raised to each component's own bound, while 20 lies above all three and is used as
    // it is.
    EXPECT_EQ(generator.draw(), step(2, 8, 16));
    generator.seed(20);
    EXPECT_EQ(generator.draw(), step(20, 20, 20));
}

TEST(RandomGenerator, SameSeedSameSequenceAndFloatsInUnitRange)
{
    Ps::RandomGenerator a;
    Ps::RandomGenerator b;
    a.seed(77);
    b.seed(77);
    for (int i = 0; i < 1000; ++i) {
        const float x = a.drawFloat();
        EXPECT_EQ(x, b.drawFloat());
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
        // Both bounds are included. The two generators must make the same calls in the same order
        // to stay in step.
        const uint32_t n = a.drawInt(3, 5);
        EXPECT_EQ(n, b.drawInt(3, 5));
        EXPECT_GE(n, 3u);
        EXPECT_LE(n, 5u);
    }
}

TEST(RandomGenerator, DirectionsAreUnitVectors)
{
    Ps::RandomGenerator generator;
    generator.seed(5);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_NEAR(glm::length(Ps::randomDirection(generator)), 1.0f, 1e-5f);
    }
}

TEST(RandomGenerator, MakePlacesTheSlotAndTheGenerator)
{
    std::vector<uint8_t> block(Ps::RandomGenerator::requiredSize());
    Ps::BlockAllocator allocator(block.data(), block.size());
    Ps::RandomGenerator* generator = Ps::RandomGenerator::make(allocator);
    // The block begins with a pointer to the generator, and the cursor ends exactly at the
    // measured size.
    EXPECT_EQ(*reinterpret_cast<Ps::RandomGenerator**>(block.data()), generator);
    EXPECT_EQ(allocator.used(), block.size());
}

} // namespace
