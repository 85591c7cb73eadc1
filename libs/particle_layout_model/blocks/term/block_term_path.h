#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/props/prop.h"

#include "utils/curves/path.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>

namespace Plm {

// Ends a particle whose step in the XY plane crosses a path ("term_path"); curved segments are
// divided into "subdiv" straight pieces when the effect is written. No connectors.
class BlockTermPath final : public BlockKind<BlockTermPath, BlockTerminator> {
public:
    // The line from (-200, 200) to (200, 200) and "subdiv" 15.
    BlockTermPath() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockTermPath(const BlockTermPath& other)
        : BlockKind()
    {
        copyKind(other);
    }

    // The block registry's creator: both properties without a value.
    static std::unique_ptr<BlockTermPath> createForLoad();
    static Path<glm::vec2> defaultPath();

    const Path<glm::vec2>& path() const { return path_.value(); }
    uint16_t subdiv() const { return subdiv_.value(); }
    PropBaseTyped<Path<glm::vec2>>& pathProp() { return path_; }
    PropBaseTyped<uint16_t>& subdivProp() { return subdiv_; }
    // Each sets the override, or clears it for none; then touches (deep).
    void setPath(const boost::optional<Path<glm::vec2>>& value) { path_.edit(value); }
    void setSubdiv(const boost::optional<uint16_t>& value) { subdiv_.edit(value); }

    // Always empty, whatever the flags.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "term_path";

    static const auto& propList();

    Prop<Path<glm::vec2>> path_{*this};
    Prop<uint16_t> subdiv_{*this};
};

} // namespace Plm
