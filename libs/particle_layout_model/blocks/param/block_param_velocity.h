/*
 * Declares a vec3 user parameter with two extra switches, each exposed as a plain value, as an
 * editable property and through a setter. Compilation and connectors are inherited unchanged; only
 * identity, cloning, reflection and storage are overridden to take in the switches.
 */
#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/param/block_param_user.h"

namespace Plm {

// The particle's velocity ("param_velocity"): a vec3 user parameter with the "add_vel" and
// "apply_rot" options.
class BlockParamVelocity final : public BlockKindExport<BlockParamVelocity, BlockParamUserTyped<glm::vec3>> {
public:
    // Both options start as true, on top of the inherited zero "init" in external mode.
    BlockParamVelocity();
    // Sets no defaults for the options; loadBody() fills them in.
    explicit BlockParamVelocity(LoadTag tag);
    explicit BlockParamVelocity(const BlockParamVelocity& other);

    static std::unique_ptr<BlockParamVelocity> create();
    static const utils::HashedString& staticFactoryName();

    bool addVel() const { return addVel_.value(); }
    bool applyRot() const { return applyRot_.value(); }
    PropBaseTyped<bool>& addVelProp() { return addVel_; }
    PropBaseTyped<bool>& applyRotProp() { return applyRot_; }
    // Passing none clears the override.
    void setAddVel(const boost::optional<bool>& value) { addVel_.edit(value); }
    void setApplyRot(const boost::optional<bool>& value) { applyRot_.edit(value); }

    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    // The options in stored order.
    static const auto& optionList();

    // Constructed with the owning block, so a copied block makes its own properties and then fills
    // them through optionList().
    Prop<bool> addVel_{*this};
    Prop<bool> applyRot_{*this};
};

} // namespace Plm
