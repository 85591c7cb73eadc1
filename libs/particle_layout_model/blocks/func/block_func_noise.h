#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace Plm {

// Interpolation of the noise texture of a noise block: 0 linear, 1 cubic (any other stored value
// loads as cubic).
enum class EnumFuncNoise3Type : uint32_t { Linear = 0, Cubic = 1 };

template <>
struct StoredEnumCodes<EnumFuncNoise3Type> : EnumCodes<EnumFuncNoise3Type::Linear, EnumFuncNoise3Type::Cubic, true> {};

// A 3D turbulence vector at a position ("func_noise"): the noise texture, scaled by the
// smoothness and moving with the animation velocity, is sampled at the input position and
// remapped per component from [-1, 1] to [low, high] times the output scale; additive adds the
// sampled position. Smoothness and output scale can be inputs.
class BlockFuncNoise final : public BlockKind<BlockFuncNoise, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t OutputKey = 1;
    static constexpr int32_t SmoothnessKey = 2;
    static constexpr int32_t OutputScaleKey = 3;
    static constexpr uint32_t BodyRevision = 1;

    // Linear, smoothness 1000, scale 1, range (-1, -1, -1) to (1, 1, 1), no animation, not
    // additive; connectors built.
    BlockFuncNoise() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncNoise(const BlockFuncNoise& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    bool additive() const { return additive_.value(); }
    EnumFuncNoise3Type type() const { return type_.value(); }
    float smoothness() const { return smoothness_.value(); }
    float outputScale() const { return outputScale_.value(); }
    glm::vec3 outputLow() const { return outputLow_.value(); }
    glm::vec3 outputHigh() const { return outputHigh_.value(); }
    glm::vec3 animation() const { return animation_.value(); }
    bool isSmoothnessExternal() const { return smoothness_.isExternal(); }
    bool isOutputScaleExternal() const { return outputScale_.isExternal(); }

    PropBaseTyped<bool>& additiveProp() { return additive_; }
    PropBaseTyped<EnumFuncNoise3Type>& typeProp() { return type_; }
    PropBaseTyped<float>& smoothnessProp() { return smoothness_; }
    PropBaseTyped<float>& outputScaleProp() { return outputScale_; }
    PropBaseTyped<glm::vec3>& outputLowProp() { return outputLow_; }
    PropBaseTyped<glm::vec3>& outputHighProp() { return outputHigh_; }
    PropBaseTyped<glm::vec3>& animationProp() { return animation_; }

    // Each sets the override, or clears it for none; then touches (deep). None changes the
    // connectors: the external flags go through the properties.
    void setAdditive(const boost::optional<bool>& value) { additive_.edit(value); }
    void setType(const boost::optional<EnumFuncNoise3Type>& value) { type_.edit(value); }
    void setSmoothness(const boost::optional<float>& value) { smoothness_.edit(value); }
    void setOutputScale(const boost::optional<float>& value) { outputScale_.edit(value); }
    void setOutputLow(const boost::optional<glm::vec3>& value) { outputLow_.edit(value); }
    void setOutputHigh(const boost::optional<glm::vec3>& value) { outputHigh_.edit(value); }
    void setAnimation(const boost::optional<glm::vec3>& value) { animation_.edit(value); }

    // Input vec3 0, float 2 (external smoothness), float 3 (external output scale), output vec3 1.
    void updateConnectors() override;
    // Revision 1; revision 0 has no animation, which then is (0, 0, 0) without override.
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_noise";

    // In stored order, which differs from the member order.
    static const auto& propList();

    Prop<bool> additive_{*this};
    Prop<EnumFuncNoise3Type> type_{*this};
    Prop<float> smoothness_{*this};
    Prop<float> outputScale_{*this};
    Prop<glm::vec3> outputLow_{*this};
    Prop<glm::vec3> outputHigh_{*this};
    Prop<glm::vec3> animation_{*this};
};

} // namespace Plm
