#pragma once

#include "particle_layout_model/guide/sections/position_change_base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockFuncConv2to3;
class BlockFuncExpression;
class BlockFuncTransform3;
} // namespace Plm

namespace Plm::Eg {

class PointFromPath;

// Motion along a path: the position is the start position plus a point on a 2D path ("a + b" in
// a "func_expression" block); the path's direction, turned into a vector, is the kind's velocity
// connector. With "Emitter rot." both are turned by the emitter's rotation through two
// "func_transform3" blocks fed by the user parameter "Emitter rot.".
class PositionChangePath final : public PositionChangeBase {
public:
    struct EmitterRotationBlocks {
        boost::uuids::uuid globEmitterRotId{};
        boost::uuids::uuid transform1Id{};
        boost::uuids::uuid transform2Id{};
        boost::uuids::uuid emitterRotParamId{};
    };

    // Valid, the default path moving over the particle's life, its blocks, "Emitter rot." on.
    explicit PositionChangePath(EmitterGuide& guide);
    // No path value and no blocks, not valid.
    PositionChangePath(EmitterGuide& guide, SyncTag);
    PositionChangePath(EmitterGuide& guide, RestoreTag);
    // Reads its group; creates no block.
    PositionChangePath(EmitterGuide& guide, Sl::Loader& loader);
    ~PositionChangePath() override;

    PointFromPath* pathValue() const { return pathValue_.get(); }
    const boost::uuids::uuid& expressionId() const { return expressionId_; }
    const boost::uuids::uuid& conv2to3Id() const { return conv2to3Id_; }
    const boost::optional<EmitterRotationBlocks>& emitterRotationBlocks() const { return emitterRotation_; }
    bool appliesEmitterRotation() const { return emitterRotation_.has_value(); }
    // False on an invalid kind or an unchanged option.
    bool setApplyEmitterRotation(bool on);

    // Reads a body cached by the section and builds every block anew.
    void loadAndRebuild(Sl::Loader& loader);

    // Gives a body stored before the "Emitter rot." parameter its parameter, once.
    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The sum of start position and path point, while valid.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    std::unique_ptr<PositionChangeBase> createEmpty(EmitterGuide& guide, PositionChange& section) const override;
    // The path's direction (turned by the emitter's rotation when that applies).
    boost::optional<ConnectorRef> velocityConnector() const override;
    bool hasVelocity() const override { return false; }

private:
    void createBlocks();
    void createTransforms();
    void createEmitterRotationParam();
    void removeEmitterRotationBlocks();
    void loadBody(Sl::Loader& loader);
    BlockFuncExpression* expressionBlock() const;
    BlockFuncConv2to3* conv2to3Block() const;
    BlockFuncTransform3* transformBlock(const boost::uuids::uuid& id) const;

    bool valid_ = false;
    std::unique_ptr<PointFromPath> pathValue_;
    boost::uuids::uuid expressionId_{};
    boost::uuids::uuid conv2to3Id_{};
    boost::optional<EmitterRotationBlocks> emitterRotation_;
    bool needsEmitterRotationParam_ = false;
};

} // namespace Plm::Eg
