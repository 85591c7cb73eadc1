#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/refl.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {
class BlockParamPosition;
}

namespace Plm::Eg {

class Point;
class ValueFactory;

// Where particles are born: a three-component Point feeding the "param_position" block
// "Position" that the section makes, and the apply-emitter-rotation flag mirrored into the
// block's "apply_rot". The other motion sections take the particle position from its output.
class PositionStart final : public ReflectableBase {
public:
    // No point and no block, flag false, not valid.
    PositionStart(EmitterGuide& guide, SyncTag);
    // Reads what save wrote (and the older forms); creates no block.
    PositionStart(EmitterGuide& guide, Sl::Loader& loader);
    ~PositionStart() override;

    // The section of a new guide: a fixed point at the origin and its "Position" block.
    static std::unique_ptr<PositionStart> create(EmitterGuide& guide);
    // The factory of start positions (fixed at the origin by default).
    static std::unique_ptr<ValueFactory> makePointFactory(EmitterGuide& guide);

    Point* point() { return point_.get(); }
    const Point* point() const { return point_.get(); }
    const boost::uuids::uuid& positionBlockId() const { return positionBlockId_; }
    // Read by the editor panel; changes only through syncReflection.
    uint32_t mode() const { return mode_; }
    bool applyEmitterRotation() const { return applyEmitterRotation_.effective(); }
    bool isApplyEmitterRotationOverridden() const { return applyEmitterRotation_.hasOverride(); }
    const Refl<bool>& applyEmitterRotationRefl() const { return applyEmitterRotation_; }
    // False when not valid or unchanged; else, under one update lock, the override here and on
    // the block's "apply_rot".
    bool setApplyEmitterRotation(bool value);
    // Under one update lock: drops both overrides.
    void discardApplyEmitterRotation();

    // The panel's collapsed state, stored with the section.
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // Output key 1 of the "Position" block, when it exists (whatever the valid flag).
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    void loadBody(Sl::Loader& loader);
    // A Point holding the value of an older single-kind body.
    void convertOldValue(Sl::Loader& loader, uint32_t oldMode);
    void createPoint();
    BlockParamPosition* positionBlock() const;

    bool valid_ = false;
    boost::uuids::uuid positionBlockId_{};
    uint32_t mode_ = 0;
    std::unique_ptr<Point> point_;
    Refl<bool> applyEmitterRotation_;
    bool collapsed_ = false;
    // Set when the body was converted from an older form, until the first syncReflection.
    bool convertedFromOldFormat_ = false;
};

} // namespace Plm::Eg
