/*
 * Declares a block that builds a 2D vector from an angle and a length. Both are properties that
 * can be stored or fed by an input, and the external flags are changed through the property
 * accessors, since the setters here edit values only.
 */
#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// The vec2 of "length" pointing at "angle" degrees ("func_rot2vec").
class BlockFuncRot2Vec final : public BlockKind<BlockFuncRot2Vec, BlockFunc> {
public:
    // Fixed keys: the output is 2 even when one or both inputs are absent.
    static constexpr int32_t AngleKey = 0;
    static constexpr int32_t LengthKey = 1;
    static constexpr int32_t OutputKey = 2;

    // "angle" 0 and external, "length" 1; connectors built.
    BlockFuncRot2Vec() { initialiseKind(); }
    using BlockKind::BlockKind;
    // Explicit to rule out silent copies; the member initialisers tie both properties to this
    // block before copyKind is called.
    explicit BlockFuncRot2Vec(const BlockFuncRot2Vec& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    float angle() const { return angle_.value(); }
    float length() const { return length_.value(); }
    bool isAngleExternal() const { return angle_.isExternal(); }
    bool isLengthExternal() const { return length_.isExternal(); }
    PropBaseTyped<float>& angleProp() { return angle_; }
    PropBaseTyped<float>& lengthProp() { return length_; }
    void setAngle(const boost::optional<float>& value) { angle_.edit(value); }
    void setLength(const boost::optional<float>& value) { length_.edit(value); }

    // Inputs "angle" (0) and "length" (1) while external, then the vec2 output key 2.
    void updateConnectors() override;

private:
    // The base needs this to reach KindName and propList, which are private.
    friend BlockKind;
    static constexpr const char* KindName = "func_rot2vec";

    static const auto& propList();

    Prop<float> angle_{*this};
    Prop<float> length_{*this};
};

} // namespace Plm
