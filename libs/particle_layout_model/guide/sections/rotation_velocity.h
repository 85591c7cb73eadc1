#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/refl.h"

#include <boost/uuid/uuid.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockFuncRotationFromAxes;
} // namespace Plm

namespace Plm::Eg {

// Rotations that turn one particle axis along its motion: a "func_rotation_from_axes" block fed
// by the position change's velocity drives the quads' rotation input.
class RotationVelocityBase : public ReflectableBase {
public:
    const boost::uuids::uuid& axesBlockId() const { return axesBlockId_; }

    // Reads a cached body, sets the quads to free rotation and builds a new axes block.
    void loadAndRebuild(Sl::Loader& loader);

    bool isValid() const override { return valid_; }
    void writeToEmitter() override;
    void removeBlocks() override;
    // Output key 2 of the axes block, when it exists.
    boost::optional<ConnectorRef> outputConnector() const override;
    // A change of the velocity drops the link into the quads' rotation; the write-back links it
    // anew.
    void onEvent(const Event& event) override;
    void clearBlockIds() override { axesBlockId_ = {}; }

protected:
    explicit RotationVelocityBase(EmitterGuide& guide);

    // The velocity input key of the axes block.
    virtual int32_t velocityKey() const = 0;
    virtual void loadBody(Sl::Loader& loader) = 0;
    virtual void createBlock() = 0;
    // Sets the quads to free rotation and creates the axes block.
    void createBlocks();
    BlockFuncRotationFromAxes* axesBlock() const;
    // The velocity input and output are linked and the quads exist.
    bool linksHold(const BlockFuncRotationFromAxes& block) const;

    bool valid_ = true;
    boost::uuids::uuid axesBlockId_{};
};

// The particles face the camera and turn in the view plane along their motion: the first axis is
// (0, 0, 1), the second the velocity; the particle's X (0) or Y (1) axis follows the motion.
class RotationVelocityFaced final : public RotationVelocityBase {
public:
    explicit RotationVelocityFaced(EmitterGuide& guide);
    // No axes block; the quads block stays as it is.
    RotationVelocityFaced(EmitterGuide& guide, SyncTag);
    RotationVelocityFaced(EmitterGuide& guide, RestoreTag);
    RotationVelocityFaced(EmitterGuide& guide, Sl::Loader& loader);

    uint8_t velocityAxis() const { return velocityAxis_.effective(); }
    const Refl<unsigned char>& velocityAxisRefl() const { return velocityAxis_; }
    // False on an invalid section or an unchanged value.
    bool setVelocityAxis(uint8_t axis);

    void readFromEmitter() override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    int32_t velocityKey() const override;
    void loadBody(Sl::Loader& loader) override;
    void createBlock() override;
    uint8_t blockType() const;

    Refl<unsigned char> velocityAxis_{0};
};

// The particles turn in space: the first axis is the velocity, the second a constant soft axis;
// the axis pair 0 to 5 names which particle axes follow them.
class RotationVelocityFree final : public RotationVelocityBase {
public:
    explicit RotationVelocityFree(EmitterGuide& guide);
    // No axes block; the quads block stays as it is.
    RotationVelocityFree(EmitterGuide& guide, SyncTag);
    RotationVelocityFree(EmitterGuide& guide, RestoreTag);
    RotationVelocityFree(EmitterGuide& guide, Sl::Loader& loader);

    int32_t axes() const { return axes_; }
    glm::vec3 softAxis() const { return softAxis_.effective(); }
    const Refl<glm::vec3>& softAxisRefl() const { return softAxis_; }
    // Each false on an invalid section or an unchanged value.
    bool setAxes(int32_t axes);
    bool setSoftAxis(const glm::vec3& axis);
    void discardSoftAxis();
    // The block's type from the pair and the pair's soft axis, as overrides.
    void applyAxes();

    void readFromEmitter() override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    int32_t velocityKey() const override;
    void loadBody(Sl::Loader& loader) override;
    void createBlock() override;

    int32_t axes_ = 0;
    Refl<glm::vec3> softAxis_{glm::vec3(0.0f)};
};

} // namespace Plm::Eg
