#pragma once

#include "particle_layout_model/guide/sections/rotation_controlled_base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {
class BlockFuncMove;
class BlockParamUserUpdater;
} // namespace Plm

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// The angle turns at a speed in degrees per second: a "func_move" of type float moves the "Angle"
// parameter and a "param_user_updater" writes the result back.
class RotationChangeSteady final : public RotationControlledBase {
public:
    RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner);
    // No value and no blocks, not valid.
    RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner, SyncTag);
    RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner, RestoreTag);
    RotationChangeSteady(EmitterGuide& guide, RotationControlled& owner, Sl::Loader& loader);
    ~RotationChangeSteady() override;

    MultiValue* value() const { return value_.get(); }
    const boost::uuids::uuid& updaterBlockId() const { return updaterBlockId_; }
    const boost::uuids::uuid& moveBlockId() const { return moveBlockId_; }

    void loadAndRebuild(Sl::Loader& loader) override;
    void rebuildBlocks() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The owner's angle: the updater rewrites the parameter itself.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    std::unique_ptr<RotationControlledBase> createEmpty(EmitterGuide& guide, RotationControlled& owner) const override;

private:
    void createBlocks();
    void loadBody(Sl::Loader& loader);
    BlockParamUserUpdater* updaterBlock() const;
    BlockFuncMove* moveBlock() const;

    RotationControlled* owner_;
    bool valid_ = false;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    boost::uuids::uuid updaterBlockId_{};
    boost::uuids::uuid moveBlockId_{};
};

} // namespace Plm::Eg
