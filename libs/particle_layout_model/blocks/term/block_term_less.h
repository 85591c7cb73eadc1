#pragma once

#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Ends a particle when "lesser" is greater than "greater" ("term_less").
class BlockTermLess final : public BlockKind<BlockTermLess, BlockTerminator> {
public:
    static constexpr int32_t LesserKey = 0;
    static constexpr int32_t GreaterKey = 1;

    // "lesser" 0 and external, "greater" 1; connectors built.
    BlockTermLess() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockTermLess(const BlockTermLess& other)
        : BlockKind()
    {
        copyKind(other);
    }

    float lesser() const { return lesser_.value(); }
    float greater() const { return greater_.value(); }
    bool isLesserExternal() const { return lesser_.isExternal(); }
    bool isGreaterExternal() const { return greater_.isExternal(); }
    PropBaseTyped<float>& lesserProp() { return lesser_; }
    const PropBaseTyped<float>& lesserProp() const { return lesser_; }
    PropBaseTyped<float>& greaterProp() { return greater_; }
    const PropBaseTyped<float>& greaterProp() const { return greater_; }
    void setLesser(const boost::optional<float>& value) { lesser_.edit(value); }
    void setGreater(const boost::optional<float>& value) { greater_.edit(value); }
    // Each rebuilds the connectors, then touches (deep).
    void setLesserExternal(bool external);
    void setGreaterExternal(bool external);

    // Inputs "lesser" (0) and "greater" (1) while external; no outputs.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "term_less";

    static const auto& propList();

    Prop<float> lesser_{*this};
    Prop<float> greater_{*this};
};

} // namespace Plm
