#pragma once

#include "particle_layout_model/guide/sections/position_change_base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockParamUserUpdater;
template <typename T>
class BlockFuncForceMove;
} // namespace Plm

namespace Plm::Eg {

class MultiValue;
class ValueFactory;
class VelocityStart;

// Motion under forces: a "func_force_move3" block takes the position and velocity parameters,
// the forces (directed ones and turbulence) and the air resistance; two updaters write the new
// position and velocity back.
class PositionChangeForces final : public PositionChangeBase {
public:
    static constexpr int32_t DirectedForce = 0;
    static constexpr int32_t TurbulenceForce = 2;

    // Valid, the section's start velocity, the updaters and move block, the air resistance and
    // one directed force.
    PositionChangeForces(EmitterGuide& guide, PositionChange& section);
    // No start velocity, forces or blocks, not valid.
    PositionChangeForces(EmitterGuide& guide, PositionChange& section, SyncTag);
    // Valid, takes the section's start velocity, builds nothing.
    PositionChangeForces(EmitterGuide& guide, PositionChange& section, RestoreTag);
    // Reads its group; creates no block.
    PositionChangeForces(EmitterGuide& guide, PositionChange& section, Sl::Loader& loader);
    ~PositionChangeForces() override;

    size_t numForces() const { return forces_.size(); }
    // 0 directed (a Point), 2 turbulence (a NoiseFromPosition).
    int32_t forceKindAt(size_t index) const { return forces_[index].kind; }
    ReflectableBase& forceAt(size_t index) const { return *forces_[index].part; }
    const boost::uuids::uuid& forcesRevision() const { return forcesRevision_; }
    MultiValue* airResistance() const { return airResistance_.get(); }
    VelocityStart* velocityStart() const { return velocityStart_.get(); }
    const boost::uuids::uuid& positionUpdaterId() const { return positionUpdaterId_; }
    const boost::uuids::uuid& velocityUpdaterId() const { return velocityUpdaterId_; }
    const boost::uuids::uuid& forceMoveId() const { return forceMoveId_; }

    // Kind 2 appends turbulence, any other kind a directed force; false on an invalid kind.
    bool addForce(int32_t kind);
    // False on an invalid kind or an index out of range.
    bool removeForce(size_t index);

    // Reads a body cached by the section and builds every block anew.
    void loadAndRebuild(Sl::Loader& loader);

    // Replaces the velocity block of the oldest stored forms once, then forwards.
    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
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
    struct Force {
        int32_t kind = DirectedForce;
        std::unique_ptr<ReflectableBase> part;
    };

    void initAirResistanceFactory();
    std::unique_ptr<ValueFactory> makeForceFactory() const;
    void createBlocks();
    std::unique_ptr<BlockParamUserUpdater> makeUpdater(const boost::uuids::uuid& paramId) const;
    void syncForceCount();
    void loadBody(Sl::Loader& loader);
    BlockFuncForceMove<glm::vec3>* forceMove() const;
    BlockParamUserUpdater* updater(const boost::uuids::uuid& id) const;

    PositionChange* section_;
    bool valid_ = false;
    std::unique_ptr<VelocityStart> velocityStart_;
    boost::uuids::uuid positionUpdaterId_{};
    boost::uuids::uuid velocityUpdaterId_{};
    boost::uuids::uuid forceMoveId_{};
    std::vector<Force> forces_;
    boost::uuids::uuid forcesRevision_{};
    boost::optional<boost::uuids::uuid> syncedForcesRevision_;
    // This list's revision right after the last rebuild from the source.
    boost::optional<boost::uuids::uuid> ownRevisionAtSync_;
    std::unique_ptr<ValueFactory> airResistanceFactory_;
    std::unique_ptr<MultiValue> airResistance_;
    boost::optional<boost::uuids::uuid> legacyVelocityBlockId_;
};

} // namespace Plm::Eg
