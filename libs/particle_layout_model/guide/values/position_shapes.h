#pragma once

#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <memory>

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// Tag of the loading constructors that read a shape stored without its count group (older
// start-position and start-velocity forms); the count is 3.
struct StoredBare {};

// The value kinds that produce a point in space (three components). Each `create` builds the
// kind's blocks; the constructors build none (loading, or objects made with SyncTag).

// A point on a 2D path at a position given by a nested one-component value ("func_path",
// "func_conv2to3").
class PointFromPath final : public Value::ValuesBase {
public:
    PointFromPath(EmitterGuide& guide, int level, Sl::Loader& loader);
    PointFromPath(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare);
    // No parameter and no blocks, not valid; the factory of its parameter.
    PointFromPath(EmitterGuide& guide, int level, std::unique_ptr<ValueFactory> parameterFactory, SyncTag);
    ~PointFromPath() override;

    // Valid; the path as source; a parameter random in [0, 1] with its blocks; its own blocks.
    static std::unique_ptr<PointFromPath> create(EmitterGuide& guide, int level, const Path<glm::vec2>& path);

    const boost::uuids::uuid& pathBlockId() const { return pathBlockId_; }
    MultiValue* parameter() { return parameter_.get(); }
    const MultiValue* parameter() const { return parameter_.get(); }
    const Refl<Path<glm::vec2>>& pathRefl() const { return path_; }
    // Under one update lock: drops the path's override and the block's.
    void resetOverride();
    // When valid: the direction output of the "func_path" block.
    boost::optional<ConnectorRef> pathOutputRef() const;

    // Replaces the blocks of the oldest stored form by the current chain (in an emitter without a
    // reflection source; a reflecting one keeps its block-free parameter until its sync fills it).
    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    bool supportsDimensions(uint8_t n) const override { return n == 3; }
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override;

private:
    struct LegacyBlocks {
        boost::uuids::uuid first{};
        boost::optional<boost::uuids::uuid> second;
        boost::uuids::uuid third{};
        boost::uuids::uuid fourth{};
    };

    void loadBody(Sl::Loader& loader);
    void createOwnBlocks();
    // A parameter of the default kind whose kind object has no blocks.
    std::unique_ptr<MultiValue> blockFreeParameter();

    bool valid_ = false;
    std::unique_ptr<ValueFactory> parameterFactory_;
    std::unique_ptr<MultiValue> parameter_;
    boost::uuids::uuid pathBlockId_{};
    boost::uuids::uuid convBlockId_{};
    Refl<Path<glm::vec2>> path_;
    boost::optional<LegacyBlocks> legacyBlocks_;
};

// The common part of the sphere and the circle: a "func_random_vec" block whose radius is a
// nested one-component value bound to its "radius" property.
class RadiusShape : public Value::ValuesBase {
public:
    ~RadiusShape() override;

    MultiValue* radius() { return radius_.get(); }
    const MultiValue* radius() const { return radius_.get(); }
    const boost::uuids::uuid& randomVecBlockId() const { return randomVecBlockId_; }
    float radiusFixed() const { return radiusFixed_; }
    float radiusMin() const { return radiusMin_; }
    float radiusMax() const { return radiusMax_; }
    const Plot* radiusCurve() const { return radiusCurve_.get(); }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    // The radius values too, so that the guide's value check covers them.
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    void createBlocks() override;

protected:
    // No radius factory and no radius, not valid.
    RadiusShape(EmitterGuide& guide, int level, bool circle, SyncTag);
    // The defaults, then the radius factory.
    RadiusShape(EmitterGuide& guide, int level, bool circle, float fixed, float min, float max, const Plot& curve);
    // Reads the count group and the body, or the body alone.
    RadiusShape(EmitterGuide& guide, int level, bool circle, Sl::Loader& loader);
    RadiusShape(EmitterGuide& guide, int level, bool circle, Sl::Loader& loader, StoredBare);
    // Builds the blocks and a new radius value.
    void createInitialBlocks();

private:
    void buildRadiusFactory();
    void createOwnBlocks();
    void loadBody(Sl::Loader& loader);

    bool circle_;
    float radiusFixed_ = 0.0f;
    float radiusMin_ = 0.0f;
    float radiusMax_ = 0.0f;
    std::unique_ptr<Plot> radiusCurve_;
    bool valid_ = false;
    std::unique_ptr<ValueFactory> radiusFactory_;
    std::unique_ptr<MultiValue> radius_;
    boost::uuids::uuid randomVecBlockId_{};
    boost::uuids::uuid convBlockId_{};
};

// A random point on a sphere around the origin ("func_random_vec" of type vec3), or, as a circle,
// on a circle in the XY plane ("func_random_vec" of type vec2, "func_conv2to3").
template <bool Circle>
class RoundShape final : public RadiusShape {
public:
    RoundShape(EmitterGuide& guide, int level, SyncTag);
    RoundShape(EmitterGuide& guide, int level, Sl::Loader& loader);
    RoundShape(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare);

    static std::unique_ptr<RoundShape> create(EmitterGuide& guide, int level, float fixed, float min, float max,
                                              const Plot& curve);

    bool supportsDimensions(uint8_t n) const override { return n >= 1 && n <= 3; }
    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& binding) const override;

private:
    RoundShape(EmitterGuide& guide, int level, float fixed, float min, float max, const Plot& curve);
};

using Sphere = RoundShape<false>;
using ValueCircle = RoundShape<true>;

extern template class RoundShape<false>;
extern template class RoundShape<true>;

// A random point inside an area painted on its "func_area" block ("func_random", "func_area",
// "func_conv2to3"). The guide mirrors the block's mask and never writes one.
class Area final : public Value::ValuesBase {
public:
    // No count and no blocks, not valid.
    Area(EmitterGuide& guide, int level, SyncTag);
    Area(EmitterGuide& guide, int level, Sl::Loader& loader);
    Area(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare);
    ~Area() override;

    static std::unique_ptr<Area> create(EmitterGuide& guide, int level);

    const boost::uuids::uuid& areaBlockId() const { return areaBlockId_; }
    const Refl<Plm::Area>& areaRefl() const { return area_; }
    const boost::optional<boost::uuids::uuid>& areaRevision() const { return areaRevision_; }
    // Under one update lock: drops the mask's override here and on the block.
    void resetOverride();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    bool supportsDimensions(uint8_t n) const override { return n >= 1 && n <= 3; }
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override;

private:
    void loadBody(Sl::Loader& loader);

    bool valid_ = false;
    boost::uuids::uuid randomBlockId_{};
    boost::uuids::uuid areaBlockId_{};
    boost::uuids::uuid convBlockId_{};
    boost::optional<boost::uuids::uuid> areaRevision_;
    Refl<Plm::Area> area_;
};

// A random point between two 2D paths: one random fraction along both paths, a second one along
// the segment between the two path points.
class PointBetweenPaths final : public Value::ValuesBase {
public:
    // No count and no blocks, not valid.
    PointBetweenPaths(EmitterGuide& guide, int level, SyncTag);
    PointBetweenPaths(EmitterGuide& guide, int level, Sl::Loader& loader);
    PointBetweenPaths(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare);
    ~PointBetweenPaths() override;

    // The vertical segments x = -200 and x = 200 (y from 100 to -100) and their six blocks.
    static std::unique_ptr<PointBetweenPaths> create(EmitterGuide& guide, int level);

    const boost::uuids::uuid& firstPathBlockId() const { return firstPathBlockId_; }
    const boost::uuids::uuid& secondPathBlockId() const { return secondPathBlockId_; }
    const Refl<Path<glm::vec2>>& firstPathRefl() const { return firstPath_; }
    const Refl<Path<glm::vec2>>& secondPathRefl() const { return secondPath_; }
    // Under one update lock: drops the path's override here and on its block.
    void resetFirstOverride();
    void resetSecondOverride();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    bool supportsDimensions(uint8_t n) const override { return n >= 1 && n <= 3; }
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override;

private:
    void loadBody(Sl::Loader& loader);
    void resetPathOverride(Refl<Path<glm::vec2>>& path, const boost::uuids::uuid& blockId);

    bool valid_ = false;
    boost::uuids::uuid firstRandomId_{};
    boost::uuids::uuid secondRandomId_{};
    boost::uuids::uuid firstPathBlockId_{};
    boost::uuids::uuid secondPathBlockId_{};
    boost::uuids::uuid lerpBlockId_{};
    boost::uuids::uuid convBlockId_{};
    Refl<Path<glm::vec2>> firstPath_;
    Refl<Path<glm::vec2>> secondPath_;
};

// The particle's own position: the start-position section's output; builds nothing. Level 4.
class ValueParticlePosition final : public Value::ValuesBase {
public:
    static constexpr int Level = 4;

    // No count and no blocks, not valid.
    ValueParticlePosition(EmitterGuide& guide, SyncTag);
    ValueParticlePosition(EmitterGuide& guide, Sl::Loader& loader);

    static std::unique_ptr<ValueParticlePosition> create(EmitterGuide& guide);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override {}
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    bool supportsDimensions(uint8_t n) const override { return n == 3; }
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override {}

private:
    bool valid_ = false;
};

// The emitter's position, from the guide's shared "glob_emitter_pos" block. Level 0.
class ValueEmitterPosition final : public Value::ValuesBase {
public:
    static constexpr int Level = 0;

    // No count and no blocks, not valid.
    ValueEmitterPosition(EmitterGuide& guide, SyncTag);
    ValueEmitterPosition(EmitterGuide& guide, Sl::Loader& loader);

    // Valid, holding one use of the shared block.
    static std::unique_ptr<ValueEmitterPosition> create(EmitterGuide& guide);

    const boost::uuids::uuid& emitterPosBlockId() const { return emitterPosBlockId_; }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    // Gives back its use of the shared block.
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    bool supportsDimensions(uint8_t n) const override { return n == 3; }
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& binding) const override;
    // Takes a use of the shared block again.
    void createBlocks() override;

private:
    bool valid_ = false;
    boost::uuids::uuid emitterPosBlockId_{};
};

} // namespace Plm::Eg
