#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include "utils/curves/path.h"

#include <memory>

namespace Plm {

// The point and direction of a 2D path at a position between 0 (start) and 1 (end), and the
// path's length ("func_path").
class BlockFuncPath final : public BlockKind<BlockFuncPath, BlockFunc> {
public:
    static constexpr int32_t PositionKey = 0;
    static constexpr int32_t PointKey = 1;
    static constexpr int32_t DirectionKey = 2;
    static constexpr int32_t LengthKey = 3;
    // The operations of the block in a chain: sampling (point and direction) and length.
    static constexpr unsigned int SampleOperation = 0;
    static constexpr unsigned int LengthOperation = 1;

    // A three-key Bezier path and "subdiv" 15; connectors built.
    BlockFuncPath() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncPath(const BlockFuncPath& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    static Path<glm::vec2> defaultPath();

    const Path<glm::vec2>& path() const { return path_.value(); }
    unsigned int subdiv() const { return subdiv_.value(); }
    PropBaseTyped<Path<glm::vec2>>& pathProp() { return path_; }
    PropBaseTyped<unsigned int>& subdivProp() { return subdiv_; }
    void setPath(const boost::optional<Path<glm::vec2>>& value) { path_.edit(value); }
    void setSubdiv(const boost::optional<unsigned int>& value) { subdiv_.edit(value); }

    // Input key 0; outputs point (1), direction (2) and length (3), whatever the flags.
    void updateConnectors() override;
    // A request for the length alone adds the length operation as a root, nothing else; any
    // other request compiles the sampling like every function block.
    void compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_path";

    static const auto& propList();

    Prop<Path<glm::vec2>> path_{*this};
    Prop<unsigned int> subdiv_{*this};
};

} // namespace Plm
