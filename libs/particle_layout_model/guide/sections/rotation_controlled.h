#pragma once

#include "particle_layout_model/guide/core/kind_cache.h"
#include "particle_layout_model/guide/sections/rotation_controlled_base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockFuncRotationAxis;
template <typename T>
class BlockParamUserTyped;
} // namespace Plm

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// The particle rotation as an angle in degrees held by the float user parameter "Angle", turned
// about the view axis (faced) or about an axis (free, through a "func_rotation_axis" block fed by
// a random or a given axis), optionally changing during the particle's life.
class RotationControlled final : public ReflectableBase {
public:
    static constexpr int32_t FacedMode = 0;
    static constexpr int32_t FreeMode = 1;
    static constexpr int32_t CustomAxis = 0;
    static constexpr int32_t RandomAxis = 1;

    // The class of the "Angle" parameter.
    using AngleParam = BlockParamUserTyped<float>;

    // Faced, no change, random axis kind; the "Angle" parameter and the starting angle.
    explicit RotationControlled(EmitterGuide& guide);
    // Faced, no parts and no blocks, not valid.
    RotationControlled(EmitterGuide& guide, SyncTag);
    RotationControlled(EmitterGuide& guide, RestoreTag);
    // Reads its group; creates no block.
    RotationControlled(EmitterGuide& guide, Sl::Loader& loader);
    ~RotationControlled() override;

    int32_t mode() const { return mode_; }
    int32_t type() const { return type_; }
    int32_t axisType() const { return axisType_; }
    // Each returns false, doing nothing, on an invalid section or an unchanged value.
    bool setMode(int32_t mode);
    bool setType(int32_t type);
    // Also false in faced mode, where no axis part exists.
    bool setAxisType(int32_t axisType);

    RotationControlledBase* changePart() const { return changePart_.get(); }
    ReflectableBase* axisPart() const { return axisPart_.get(); }
    MultiValue* angleValue() const { return angleValue_.get(); }
    const boost::uuids::uuid& angleBlockId() const { return angleBlockId_; }
    const boost::optional<boost::uuids::uuid>& axisBlockId() const { return axisBlockId_; }
    const KindCache& changeCache() const { return changeCache_; }
    const KindCache& axisCache() const { return axisCache_; }
    // Output key 1 of the "Angle" parameter, when it exists.
    boost::optional<ConnectorRef> angleOutput() const;

    // Reads a cached body, then builds every block anew.
    void loadAndRebuild(Sl::Loader& loader);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The angle the quads take in faced mode.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    void createAngleBlock();
    void applyQuadsSettings();
    void loadBody(Sl::Loader& loader);
    void createAxisPart();
    bool restoreAxisPart();
    void createAxisBlock();
    void removeAxisBlock();
    // The change parts of a change type: a new one, one rebuilt from a cached body and one read
    // back.
    std::unique_ptr<RotationControlledBase> createChangePart(int32_t type);
    std::unique_ptr<RotationControlledBase> restoreChangePart(int32_t type, Sl::Loader& loader);
    std::unique_ptr<RotationControlledBase> loadChangePart(int32_t type, Sl::Loader& loader);
    BlockFuncRotationAxis* axisBlock() const;

    bool valid_ = false;
    int32_t mode_ = FacedMode;
    boost::uuids::uuid angleBlockId_{};
    std::unique_ptr<ValueFactory> angleFactory_;
    std::unique_ptr<MultiValue> angleValue_;
    int32_t type_ = RotationControlledBase::NoneType;
    std::unique_ptr<RotationControlledBase> changePart_;
    int32_t axisType_ = RandomAxis;
    std::unique_ptr<ReflectableBase> axisPart_;
    boost::optional<boost::uuids::uuid> axisBlockId_;
    KindCache changeCache_;
    KindCache axisCache_;
};

} // namespace Plm::Eg
