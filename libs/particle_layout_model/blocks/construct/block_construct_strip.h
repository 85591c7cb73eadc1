#pragma once

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace Plm {

// Draws the emitter's particles as one ribbon joining consecutive particles ("construct_strip"),
// with a width, colour, opacity, a texture repeated along it and optionally a rotation input.
// Stored effects hold it; the palette does not offer it. Reports no texture dependency.
class BlockConstructStrip final : public BlockKind<BlockConstructStrip, BlockConstruct> {
public:
    static constexpr int32_t RotationKey = 2;
    static constexpr int32_t SizeKey = 3;
    static constexpr int32_t ColorKey = 4;
    static constexpr int32_t AlphaKey = 5;
    static constexpr int32_t TexRepKey = 7;
    static constexpr uint32_t BodyRevision = 2;

    // Exportable, "default.png", no rotation, width 30, white, opaque, texture repeated every 30
    // units; no connectors.
    BlockConstructStrip() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockConstructStrip(const BlockConstructStrip& other)
        : BlockKind()
    {
        copyKind(other);
    }

    // The block registry's creator: every property without a value, no connectors.
    static std::unique_ptr<BlockConstructStrip> createForLoad();

    BlockConstructStrip* asConstructStrip() override { return this; }

    bool isExportable() const override { return exportable_.value(); }
    boost::optional<int32_t> legacyMaterial() const override { return legacyMaterial_; }
    boost::optional<glm::vec3> legacyPosition() const override { return legacyPosition_; }
    std::string texture() const override { return texture_.value(); }
    bool isSameKind(const BlockConstruct& other) const override { return other.asConstructStrip() != nullptr; }
    // uint8 "mesh_factory" 1, bool "has_normals" false, bool "has_colors" true.
    void writeMeshFactory(Sl::Saver& saver) const override;

    bool hasFreeRotation() const { return hasFreeRotation_.value(); }
    float size() const { return size_.value(); }
    glm::vec3 color() const { return color_.value(); }
    float alpha() const { return alpha_.value(); }
    float texRep() const { return texRep_.value(); }
    bool isSizeExternal() const { return size_.isExternal(); }
    bool isColorExternal() const { return color_.isExternal(); }
    bool isAlphaExternal() const { return alpha_.isExternal(); }
    bool isTexRepExternal() const { return texRep_.isExternal(); }

    PropBaseTyped<bool>& exportableProp() { return exportable_; }
    PropBaseTyped<std::string>& textureProp() { return texture_; }
    PropBaseTyped<bool>& hasFreeRotationProp() { return hasFreeRotation_; }
    PropBaseTyped<float>& sizeProp() { return size_; }
    PropBaseTyped<glm::vec3>& colorProp() { return color_; }
    PropBaseTyped<float>& alphaProp() { return alpha_; }
    PropBaseTyped<float>& texRepProp() { return texRep_; }

    // Each sets the override, or clears it for none; then touches (deep).
    void setExportable(const boost::optional<bool>& value) { exportable_.edit(value); }
    using Block::setTexture;
    void setTexture(const boost::optional<std::string>& value) { texture_.edit(value); }
    void setSize(const boost::optional<float>& value) { size_.edit(value); }
    void setColor(const boost::optional<glm::vec3>& value) { color_.edit(value); }
    void setAlpha(const boost::optional<float>& value) { alpha_.edit(value); }
    void setTexRep(const boost::optional<float>& value) { texRep_.edit(value); }
    // Rebuilds the connectors before the touch.
    void setHasFreeRotation(const boost::optional<bool>& value);

    // Inputs only, in this order when their condition holds: rotation (quat 2, free rotation),
    // size (float 3), colour (vec3 4), alpha (float 5), texture repeat (float 7).
    void updateConnectors() override;
    // Revision 2; revisions 1 and 0 also hold the material, revision 0 the particle position,
    // which become the legacy values.
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "construct_strip";

    static const auto& propList();

    Prop<bool> exportable_{*this};
    Prop<std::string> texture_{*this};
    SharedProp<bool> hasFreeRotation_{*this};
    Prop<float> size_{*this};
    Prop<glm::vec3> color_{*this};
    Prop<float> alpha_{*this};
    Prop<float> texRep_{*this};

    // Read from older bodies only; never saved, copied or merged.
    boost::optional<int32_t> legacyMaterial_;
    boost::optional<glm::vec3> legacyPosition_;
};

} // namespace Plm
