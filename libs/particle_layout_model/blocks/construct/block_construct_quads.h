#pragma once

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include "particle_system/enums.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace Plm {

// Draws every particle of its emitter as one textured quad ("construct_quads"): origin, faced or
// free rotation, square or rectangular size, colour, opacity and whole-texture or grid mapping.
// Values that vary per particle come through inputs offered by the settings; no outputs.
class BlockConstructQuads final : public BlockKind<BlockConstructQuads, BlockConstruct> {
public:
    enum class EnumSizeType : uint32_t { Quad = 1, Rect = 2 };

    static constexpr int32_t FacedRotationKey = 1;
    static constexpr int32_t FreeRotationKey = 2;
    static constexpr int32_t SizeKey = 3;
    static constexpr int32_t ColorKey = 4;
    static constexpr int32_t AlphaKey = 5;
    static constexpr int32_t GridIndexKey = 6;
    static constexpr int32_t OriginKey = 7;
    static constexpr int32_t RectSizeKey = 8;
    static constexpr uint32_t BodyRevision = 2;

    // Exportable, "default.png", centred, faced, quad size 30, white, opaque, whole texture, a
    // 1 x 1 grid; no connectors.
    BlockConstructQuads() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockConstructQuads(const BlockConstructQuads& other)
        : BlockKind()
    {
        copyKind(other);
    }

    // The block registry's creator: every property without a value, no connectors.
    static std::unique_ptr<BlockConstructQuads> createForLoad();

    BlockConstructQuads* asConstructQuads() override { return this; }

    bool isExportable() const override { return exportable_.value(); }
    boost::optional<int32_t> legacyMaterial() const override { return legacyMaterial_; }
    boost::optional<glm::vec3> legacyPosition() const override { return legacyPosition_; }
    std::string texture() const override { return texture_.value(); }
    bool isSameKind(const BlockConstruct& other) const override { return other.asConstructQuads() != nullptr; }
    // uint8 "mesh_factory" 0, bool "has_normals" true, bool "has_colors" true.
    void writeMeshFactory(Sl::Saver& saver) const override;

    // The texture as the block's file dependency: one while the block has no reflection source or
    // its texture has an override (otherwise the texture belongs to the source), else none.
    unsigned numTextures() const override;
    std::string texture(unsigned index) const override;
    // Overrides the texture and touches (deep) while the block reports it; nothing otherwise.
    void setTexture(unsigned index, const std::string& path) override;

    glm::vec2 origin() const { return origin_.value(); }
    Ps::EnumConstructorQuadsRotationOp rotationType() const { return rotationType_.value(); }
    float facedRotation() const { return facedRotation_.value(); }
    EnumSizeType sizeType() const { return sizeType_.value(); }
    // Whether the float size applies (size type 1); any other size type takes the rect size.
    bool isQuadSize() const { return sizeType_.value() == EnumSizeType::Quad; }
    float size() const { return size_.value(); }
    glm::vec2 rectSize() const { return rectSize_.value(); }
    glm::vec3 color() const { return color_.value(); }
    float alpha() const { return alpha_.value(); }
    Ps::EnumConstructorQuadsTexOp texOp() const { return texOp_.value(); }
    unsigned int texOpGridCols() const { return texOpGridCols_.value(); }
    unsigned int texOpGridRows() const { return texOpGridRows_.value(); }

    bool isOriginExternal() const { return origin_.isExternal(); }
    bool isFacedRotationExternal() const { return facedRotation_.isExternal(); }
    bool isSizeExternal() const { return size_.isExternal(); }
    bool isRectSizeExternal() const { return rectSize_.isExternal(); }
    bool isColorExternal() const { return color_.isExternal(); }
    bool isAlphaExternal() const { return alpha_.isExternal(); }

    PropBaseTyped<bool>& exportableProp() { return exportable_; }
    PropBaseTyped<std::string>& textureProp() { return texture_; }
    PropBaseTyped<glm::vec2>& originProp() { return origin_; }
    const PropBaseTyped<glm::vec2>& originProp() const { return origin_; }
    PropBaseTyped<Ps::EnumConstructorQuadsRotationOp>& rotationTypeProp() { return rotationType_; }
    PropBaseTyped<float>& facedRotationProp() { return facedRotation_; }
    const PropBaseTyped<float>& facedRotationProp() const { return facedRotation_; }
    PropBaseTyped<EnumSizeType>& sizeTypeProp() { return sizeType_; }
    PropBaseTyped<float>& sizeProp() { return size_; }
    const PropBaseTyped<float>& sizeProp() const { return size_; }
    PropBaseTyped<glm::vec2>& rectSizeProp() { return rectSize_; }
    const PropBaseTyped<glm::vec2>& rectSizeProp() const { return rectSize_; }
    PropBaseTyped<glm::vec3>& colorProp() { return color_; }
    const PropBaseTyped<glm::vec3>& colorProp() const { return color_; }
    PropBaseTyped<float>& alphaProp() { return alpha_; }
    const PropBaseTyped<float>& alphaProp() const { return alpha_; }
    PropBaseTyped<Ps::EnumConstructorQuadsTexOp>& texOpProp() { return texOp_; }
    PropBaseTyped<unsigned int>& texOpGridColsProp() { return texOpGridCols_; }
    PropBaseTyped<unsigned int>& texOpGridRowsProp() { return texOpGridRows_; }

    // Each sets the override, or clears it for none; then touches (deep).
    void setExportable(const boost::optional<bool>& value) { exportable_.edit(value); }
    void setTexture(const boost::optional<std::string>& value) { texture_.edit(value); }
    void setOrigin(const boost::optional<glm::vec2>& value) { origin_.edit(value); }
    void setFacedRotation(const boost::optional<float>& value) { facedRotation_.edit(value); }
    void setSize(const boost::optional<float>& value) { size_.edit(value); }
    void setRectSize(const boost::optional<glm::vec2>& value) { rectSize_.edit(value); }
    void setColor(const boost::optional<glm::vec3>& value) { color_.edit(value); }
    void setAlpha(const boost::optional<float>& value) { alpha_.edit(value); }
    void setTexOpGridCols(const boost::optional<unsigned int>& value) { texOpGridCols_.edit(value); }
    void setTexOpGridRows(const boost::optional<unsigned int>& value) { texOpGridRows_.edit(value); }
    // These rebuild the connectors before the touch.
    void setRotationType(const boost::optional<Ps::EnumConstructorQuadsRotationOp>& value);
    void setSizeType(const boost::optional<EnumSizeType>& value);
    void setTexOp(const boost::optional<Ps::EnumConstructorQuadsTexOp>& value);
    // The property's external flag (connectors rebuilt, touched), then a touch (deep).
    void setFacedRotationExternal(bool external);
    void setColorExternal(bool external);
    void setAlphaExternal(bool external);
    // The same, with the connectors rebuilt once more before the final touch.
    void setSizeExternal(bool external);
    void setRectSizeExternal(bool external);

    // Inputs only, in this order when their condition holds: rotation (quat 2 when free, else
    // float 1 while the angle is external), origin (7), size (float 3 or vec2 8 by the size
    // type), colour (4), alpha (5), grid cell index (6 in grid mapping).
    void updateConnectors() override;
    // Revision 2; revisions 1 and 0 also hold the material, revision 0 the particle position,
    // which become the legacy values.
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "construct_quads";

    static const auto& propList();

    Prop<bool> exportable_{*this};
    Prop<std::string> texture_{*this};
    Prop<glm::vec2> origin_{*this};
    SharedProp<Ps::EnumConstructorQuadsRotationOp> rotationType_{*this};
    Prop<float> facedRotation_{*this};
    SharedProp<EnumSizeType> sizeType_{*this};
    Prop<float> size_{*this};
    Prop<glm::vec2> rectSize_{*this};
    Prop<glm::vec3> color_{*this};
    Prop<float> alpha_{*this};
    SharedProp<Ps::EnumConstructorQuadsTexOp> texOp_{*this};
    Prop<unsigned int> texOpGridCols_{*this};
    Prop<unsigned int> texOpGridRows_{*this};

    // Read from older bodies only; never saved, copied or merged.
    boost::optional<int32_t> legacyMaterial_;
    boost::optional<glm::vec3> legacyPosition_;
};

template <>
struct StoredEnumCodes<BlockConstructQuads::EnumSizeType>
    : EnumCodes<BlockConstructQuads::EnumSizeType::Quad, BlockConstructQuads::EnumSizeType::Rect> {};

} // namespace Plm
