#pragma once

#include "particle_layout_model/guide/sections/position_change_base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockFuncMove;
class BlockParamUserUpdater;
} // namespace Plm

namespace Plm::Eg {

class VelocityStart;

// Steady motion: every update a "func_move" block moves the particle position by the start
// velocity and a "param_user_updater" block writes the result back into the position parameter.
class PositionChangeSteady final : public PositionChangeBase {
public:
    // Valid; takes the start velocity the section kept (or a new one with its blocks) and builds
    // the updater and move blocks.
    PositionChangeSteady(EmitterGuide& guide, PositionChange& section);
    // No start velocity and no blocks, not valid.
    PositionChangeSteady(EmitterGuide& guide, PositionChange& section, SyncTag);
    // Takes the start velocity like the creating constructor, builds nothing.
    PositionChangeSteady(EmitterGuide& guide, PositionChange& section, RestoreTag);
    // Reads its group with a new start velocity from it; creates no block.
    PositionChangeSteady(EmitterGuide& guide, PositionChange& section, Sl::Loader& loader);
    ~PositionChangeSteady() override;

    VelocityStart* velocityStart() { return velocityStart_.get(); }
    const VelocityStart* velocityStart() const { return velocityStart_.get(); }
    const boost::uuids::uuid& updaterBlockId() const { return updaterBlockId_; }
    const boost::uuids::uuid& moveBlockId() const { return moveBlockId_; }

    // Rebuilds the kind from a body cached by the section: the taken start velocity's blocks go,
    // the cached one is read and gets fresh blocks, and so do the updater and move blocks.
    void loadAndRebuild(Sl::Loader& loader);

    // Replaces the velocity block of the oldest stored form once, then forwards.
    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    // When valid: hands the start velocity to the section (its blocks stay), then removes the
    // updater and move blocks.
    void removeBlocks() override;
    // The start position's output.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    std::unique_ptr<PositionChangeBase> createEmpty(EmitterGuide& guide, PositionChange& section) const override;
    // The start velocity's output.
    boost::optional<ConnectorRef> velocityConnector() const override;
    bool hasVelocity() const override { return true; }

private:
    void createBlocks();
    void loadBody(Sl::Loader& loader);
    BlockParamUserUpdater* updaterBlock() const;
    BlockFuncMove* moveBlock() const;

    PositionChange* section_;
    bool valid_ = false;
    std::unique_ptr<VelocityStart> velocityStart_;
    boost::uuids::uuid updaterBlockId_{};
    boost::uuids::uuid moveBlockId_{};
    // The velocity block of the oldest stored form, until replaced.
    boost::optional<boost::uuids::uuid> legacyVelocityBlockId_;
};

} // namespace Plm::Eg
