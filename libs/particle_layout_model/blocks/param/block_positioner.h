#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec3.hpp>

#include <memory>

namespace Plm {

// Gives every particle its position ("positioner"): one operation placed in the init, init burst
// and update chains, fed through its input while "position" is external.
class BlockPositioner final : public BlockKindExport<BlockPositioner, Block> {
public:
    static constexpr int32_t PositionKey = 0;

    // Position (0, 0, 0), external; the connectors are built when the block is attached.
    BlockPositioner();
    explicit BlockPositioner(LoadTag tag);
    explicit BlockPositioner(const BlockPositioner& other);

    static std::unique_ptr<BlockPositioner> create();
    static const utils::HashedString& staticFactoryName();

    BlockPositioner* asPositioner() override { return this; }

    glm::vec3 position() const { return position_.value(); }
    bool isPositionExternal() const { return position_.isExternal(); }
    PropBaseTyped<glm::vec3>& positionProp() { return position_; }
    const PropBaseTyped<glm::vec3>& positionProp() const { return position_; }
    // Sets the override, or clears it for none; then touches (deep).
    void setPosition(const boost::optional<glm::vec3>& position) { position_.edit(position); }

    // Its input (when external) in the init context, into both builders, then the block itself.
    void compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const;
    // The same for the update chain.
    void compileUpdate(ExportChainBuilder& update) const;

    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    // The properties in stored order.
    static const auto& propList();

    Prop<glm::vec3> position_{*this};
};

} // namespace Plm
