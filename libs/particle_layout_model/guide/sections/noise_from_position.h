#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/refl.h"

#include <boost/uuid/uuid.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockFuncNoise;
} // namespace Plm

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// The turbulence force of the forces kind: a "func_noise" block turns the particle position into
// a noise vector whose strength is the "Turb. scale" value.
class NoiseFromPosition final : public ReflectableBase {
public:
    // Valid, with its noise block and a one-component scale.
    explicit NoiseFromPosition(EmitterGuide& guide);
    // No scale and no block, not valid.
    NoiseFromPosition(EmitterGuide& guide, SyncTag);
    // Reads its group; creates no block.
    NoiseFromPosition(EmitterGuide& guide, Sl::Loader& loader);
    ~NoiseFromPosition() override;

    const boost::uuids::uuid& noiseBlockId() const { return noiseBlockId_; }
    float smoothness() const { return smoothness_.effective(); }
    const glm::vec3& animation() const { return animation_.effective(); }
    const Refl<float>& smoothnessRefl() const { return smoothness_; }
    const Refl<glm::vec3>& animationRefl() const { return animation_; }
    MultiValue* scale() const { return scale_.get(); }

    // False on an invalid part or an unchanged value; else the override here and on the block.
    bool setSmoothness(float value);
    bool setAnimation(const glm::vec3& value);
    void discardSmoothness();
    void discardAnimation();

    // The noise block and the scale's blocks anew (after a restore from a kind cache).
    void createBlocks();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The noise output, when the block exists.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    void initScaleFactory(float value);
    void createNoiseBlock();
    BlockFuncNoise* noiseBlock() const;

    bool valid_ = false;
    boost::uuids::uuid noiseBlockId_{};
    Refl<float> smoothness_{0.0f};
    Refl<glm::vec3> animation_{glm::vec3(0.0f)};
    std::unique_ptr<ValueFactory> scaleFactory_;
    std::unique_ptr<MultiValue> scale_;
};

} // namespace Plm::Eg
