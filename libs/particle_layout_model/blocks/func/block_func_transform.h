#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <memory>

namespace Plm {

// Maps a 2D point through scale, then rotation (degrees), then translation ("func_transform");
// the inverted variant, fixed at creation, applies the inverse.
class BlockFuncTransform final : public BlockKind<BlockFuncTransform, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t OutputKey = 1;

    explicit BlockFuncTransform(bool inverted);
    using BlockKind::BlockKind;
    explicit BlockFuncTransform(const BlockFuncTransform& other);

    static std::unique_ptr<BlockFuncTransform> create(bool inverted);

    // The transform's translation; the block's place in the scheme is BlockFunc::position.
    glm::vec2 position() const { return position_.value(); }
    float rotation() const { return rotation_.value(); }
    float scale() const { return scale_.value(); }
    bool inverted() const { return inverted_; }
    PropBaseTyped<glm::vec2>& positionProp() { return position_; }
    PropBaseTyped<float>& rotationProp() { return rotation_; }
    PropBaseTyped<float>& scaleProp() { return scale_; }

    void setPosition(const boost::optional<glm::vec2>& value) { position_.edit(value); }
    void setRotation(const boost::optional<float>& value) { rotation_.edit(value); }
    void setScale(const boost::optional<float>& value) { scale_.edit(value); }

    // The matrix on homogeneous points (x, y, 1) that the block applies: translate * rotate *
    // scale, or its inverse for the inverted variant (the zero matrix when there is none: a
    // scale of 0).
    glm::mat3 matrix() const;

    // Input key 0 and output key 1, whatever the external flags.
    void updateConnectors() override;
    // Merges the three properties; the variant stays.
    void syncReflection(const ReflectionSources& sources) override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_transform";

    static const auto& propList();

    Prop<glm::vec2> position_{*this};
    Prop<float> rotation_{*this};
    Prop<float> scale_{*this};
    bool inverted_ = false;
};

} // namespace Plm
