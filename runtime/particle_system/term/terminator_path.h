#pragma once

#include "particle_system/operation_factory.h"
#include "particle_system/terminator.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;

// The particle dies when its movement in the x/y plane since its last test crosses a stored path,
// held as a binary tree of boxes level by level (children of node i at 2i and 2i + 1 of the next
// level) whose leaves are path segments along a box diagonal.
class TerminatorPath final : public Terminator {
public:
    static constexpr uint8_t operationTypeId() { return 6; }

    enum class EnumNodeKind : uint8_t { Box = 0, RisingSegment = 1, FallingSegment = 2 };

    struct Node {
        EnumNodeKind kind;
        glm::vec2 centre;
        glm::vec2 axis;
        float extent;
    };
    struct Level {
        const Node* nodes;
        uint32_t count;
    };
    struct DynData {
        bool tested;
        glm::vec2 last;
    };

    // Record: uint8 level count; per level uint32 node count; per node uint8 kind, vec2 centre,
    // vec2 axis, float extent. A box node without both children is refused.
    static TerminatorPath* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    TerminatorPath(BlockAllocator& allocator, const Level* levels, uint32_t levelCount);

    void initParticleData(EmitterInst& inst) override;
    bool initsParticles() const override { return true; }
    // A path without segments terminates nothing.
    bool isTerminated(EmitterInst& inst, float dt) override;

private:
    bool crosses(uint32_t level, uint32_t index, const glm::vec2& from, const glm::vec2& to, float length) const;

    const Level* levels_;
    uint32_t levelCount_;
};

using TerminatorPathFactory = OperationFactoryTyped<TerminatorPath>;

} // namespace Ps
