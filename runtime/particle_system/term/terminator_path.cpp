/*
 * Ends a particle's life once the stretch it has moved since its last test crosses a stored path.
 * measure walks a record just to add up the memory it needs, while create reads the same record
 * and builds the level tables, so both must go through the fields in the same order. During a run,
 * initParticleData resets the particle's record, isTerminated turns successive positions into
 * moves, and crosses follows each move down the tree from node 0 of level 0.
 */
#include "particle_system/term/terminator_path.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/runtime_math.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/vector_serializers.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace Ps {

namespace {
// Moves shorter than this (squared) are not tested; they add up until they are long enough.
constexpr float minMoveSquared = 1e-6f;
} // namespace

TerminatorPath* TerminatorPath::create(Sl::Loader& loader, EmitterBuildContext&, BlockAllocator& allocator)
{
    uint8_t levelCount = 0;
    loader.readUInt8(&levelCount);
    auto* levels = allocator.allocateTable<Level>(levelCount);
    for (uint32_t l = 0; l < levelCount; ++l) {
        uint32_t count = 0;
        loader.readUInt32(&count);
        auto* nodes = allocator.allocateTable<Node>(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t kind = 0;
            loader.readUInt8(&kind);
            // The cast below accepts any byte, so a value without an enumerator has to be refused
            // first.
            if (kind > 2) {
                throw Sl::CorruptedDataException();
            }
            nodes[i].kind = static_cast<EnumNodeKind>(kind);
            Sl::loadVec2(loader, nodes[i].centre);
            Sl::loadVec2(loader, nodes[i].axis);
            loader.readFloat(&nodes[i].extent);
        }
        levels[l] = {nodes, count};
    }
    // Runs after all levels are read, because a box refers to the level below it. Box 1 needs
    // nodes 2 and 3, so the next level must hold at least 4; on the last level children is 0 and
    // any box is refused. crosses relies on this and indexes children without a check.
    for (uint32_t l = 0; l < levelCount; ++l) {
        const uint64_t children = l + 1 < levelCount ? levels[l + 1].count : 0;
        for (uint32_t i = 0; i < levels[l].count; ++i) {
            // The product is taken in 64 bits, since 2 * i would wrap to 0 for i = 2^31 and pass
            // the test.
            if (levels[l].nodes[i].kind == EnumNodeKind::Box && 2 * uint64_t{i} + 1 >= children) {
                throw Sl::CorruptedDataException();
            }
        }
    }
    return allocator.construct<TerminatorPath>(allocator, levels, levelCount);
}

uint32_t TerminatorPath::measure(Sl::Loader& loader)
{
    uint8_t levelCount = 0;
    loader.readUInt8(&levelCount);
    // The sum has to cover what create allocates: the Level table, one Node table per level and
    // the object itself.
    uint32_t size = tableSize(levelCount, sizeof(Level));
    for (uint32_t l = 0; l < levelCount; ++l) {
        uint32_t count = 0;
        loader.readUInt32(&count);
        for (uint32_t i = 0; i < count; ++i) {
            loader.skipUInt8();
            loader.skipGroup();
            loader.skipGroup();
            loader.skipFloat();
        }
        size = addSizes(size, tableSize(count, sizeof(Node)));
    }
    return addSizes(size, roundUpToGranularity(sizeof(TerminatorPath)));
}

TerminatorPath::TerminatorPath(BlockAllocator& allocator, const Level* levels, uint32_t levelCount)
    : Terminator(0, particleRecordSize(sizeof(DynData)), 0, allocator)
    , levels_(levels)
    , levelCount_(levelCount)
{
}

void TerminatorPath::initParticleData(EmitterInst& inst)
{
    auto& d = inst.particleRecord<DynData>(*this);
    // Makes the first isTerminated call store the position instead of testing a move that starts
    // at the origin.
    d.tested = false;
    d.last = glm::vec2(0.0f);
}

bool TerminatorPath::isTerminated(EmitterInst& inst, float)
{
    auto& d = inst.particleRecord<DynData>(*this);
    const glm::vec2 c(inst.currentParticle()->position);
    if (!d.tested) {
        d.last = c;
        d.tested = true;
        return false;
    }
    const glm::vec2 move = c - d.last;
    const float squared = glm::dot(move, move);
    // last stays put here, so slow movement adds up. Straight steps of 0.0004 give squares of
    // 1.6e-7, 6.4e-7 and then 1.44e-6, so the third is tested. A move of zero length never reaches
    // crosses.
    if (squared < minMoveSquared) {
        return false;
    }
    // last advances before the result is known, so the next move starts where this one ends and no
    // stretch is tested twice.
    const glm::vec2 from = d.last;
    d.last = c;
    if (levelCount_ == 0 || levels_[0].count == 0) {
        return false;
    }
    return crosses(0, 0, from, c, std::sqrt(squared));
}

// A box that the move misses prunes its whole subtree, and the second child is visited only if the
// first reports no crossing. Recursion ends at a segment node, at the latest on the last level.
bool TerminatorPath::crosses(uint32_t level, uint32_t index, const glm::vec2& from, const glm::vec2& to,
    float length) const
{
    const Node& node = levels_[level].nodes[index];
    switch (node.kind) {
    case EnumNodeKind::Box:
        return segmentCrossesBox(node.centre, node.axis, node.extent, from, to, length)
            && (crosses(level + 1, 2 * index, from, to, length) || crosses(level + 1, 2 * index + 1, from, to, length));
    case EnumNodeKind::RisingSegment:
        return segmentCrossesBoxDiagonal(node.centre, node.axis, node.extent, from, to, length, true);
    case EnumNodeKind::FallingSegment:
        return segmentCrossesBoxDiagonal(node.centre, node.axis, node.extent, from, to, length, false);
    }
    return false;
}

} // namespace Ps
