#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/refl.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <utility>

namespace Plm {
class BlockParamVelocity;
}

namespace Plm::Eg {

class Point;
class ValueFactory;

// The start velocity of moving particles: a Point feeding a "param_velocity" block named
// "Velocity", with the guide's mirrors of the block's "add_vel" and "apply_rot" flags.
class VelocityStart final : public ReflectableBase {
public:
    // No point and no block, not valid.
    VelocityStart(EmitterGuide& guide, SyncTag);
    // Reads what save wrote (and the older forms); creates no block.
    VelocityStart(EmitterGuide& guide, Sl::Loader& loader);
    ~VelocityStart() override;

    // Valid, kind code 0, a new point (a sphere of radius 100) and its "param_velocity" block.
    static std::unique_ptr<VelocityStart> create(EmitterGuide& guide);

    // The factory of start velocities: a random direction of length 100 by default.
    static std::unique_ptr<ValueFactory> buildFactory(EmitterGuide& guide);

    Point* point() { return point_.get(); }
    const Point* point() const { return point_.get(); }
    // The kind code of older files; 0 for objects made now.
    uint8_t type() const { return type_; }
    const boost::uuids::uuid& velocityBlockId() const { return velocityBlockId_; }
    bool addVel() const { return addVel_.effective(); }
    bool applyRot() const { return applyRot_.effective(); }
    const Refl<bool>& addVelRefl() const { return addVel_; }
    const Refl<bool>& applyRotRefl() const { return applyRot_; }

    // False when not valid or unchanged; else, under one update lock, the override of the flag
    // and of the block's property.
    bool setAddVel(bool value);
    bool setApplyRot(bool value);
    // Under one update lock: drops the flag's override and the block's.
    void resetAddVel();
    void resetApplyRot();

    // Builds the "param_velocity" block.
    void createBlocks();
    // Removes the block with the old id when the emitter has it, then builds a new one.
    void recreateBlock(const boost::uuids::uuid& oldId);
    // The block and the point's value blocks anew (after a restore from a kind cache).
    void restoreBlocks();

    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    // The point's blocks and the "param_velocity" block, whatever the valid flag.
    void removeBlocks() override;
    // Output key 1 of the "param_velocity" block, when it exists.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    void load(Sl::Loader& loader);
    // The point of stored forms below 3: a bare shape of older files, or a Point.
    void loadLegacyPoint(Sl::Loader& loader);
    BlockParamVelocity* velocityBlock() const;
    template <typename Setter>
    bool setFlag(Refl<bool>& flag, bool value, Setter setter);
    template <typename Setter>
    void resetFlag(Refl<bool>& flag, Setter setter);

    bool valid_ = false;
    uint8_t type_ = 0;
    boost::uuids::uuid velocityBlockId_{};
    std::unique_ptr<Point> point_;
    Refl<bool> addVel_;
    Refl<bool> applyRot_;
    // The two blocks of the oldest form, until onReflectionDetached drops them.
    boost::optional<std::pair<boost::uuids::uuid, boost::uuids::uuid>> legacyBlocks_;
    // A converted older form takes over the element id of the first sync's source.
    bool legacyElementPending_ = false;
};

} // namespace Plm::Eg
