#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/param/block_param_user.h"

namespace Plm {

// The particle's position ("param_position"): a vec3 user parameter with the "apply_rot" option.
class BlockParamPosition final : public BlockKindExport<BlockParamPosition, BlockParamUserTyped<glm::vec3>> {
public:
    BlockParamPosition();
    explicit BlockParamPosition(LoadTag tag);
    explicit BlockParamPosition(const BlockParamPosition& other);

    static std::unique_ptr<BlockParamPosition> create();
    static const utils::HashedString& staticFactoryName();

    bool applyRot() const { return applyRot_.value(); }
    PropBaseTyped<bool>& applyRotProp() { return applyRot_; }
    void setApplyRot(const boost::optional<bool>& value) { applyRot_.edit(value); }

    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    // A kind section stored with revision 0 had no "apply_rot": it becomes true.
    void loadBody(Sl::Loader& loader) override;

private:
    Prop<bool> applyRot_{*this};
};

} // namespace Plm
