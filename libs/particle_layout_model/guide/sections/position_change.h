#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class PositionChangeBase;
class VelocityStart;

// How a particle's position changes during its life: one kind object chosen by a kind number,
// with the settings of the kinds switched away from kept in a kind cache. Offers the other
// sections the connectors of the particle position and velocity of the current kind.
class PositionChange final : public ReflectableBase {
public:
    // The kind numbers.
    static constexpr int32_t None = 0;
    static constexpr int32_t Path = 1;
    static constexpr int32_t Steady = 2;
    static constexpr int32_t Forces = 3;

    // No kind, no kept start velocity, empty cache, not valid.
    PositionChange(EmitterGuide& guide, SyncTag);
    // Reads what save wrote; a stored kind number outside 0 to 3 makes a None kind and stays the
    // type. Creates no block.
    PositionChange(EmitterGuide& guide, Sl::Loader& loader);
    ~PositionChange() override;

    // The section of a new guide: steady motion with its blocks.
    static std::unique_ptr<PositionChange> create(EmitterGuide& guide);

    // The kind number.
    int32_t mode() const { return type_; }
    // The current kind object (the editor casts it by the kind number); null only after a sync
    // from a source without one.
    PositionChangeBase* kind() const { return kind_.get(); }
    const KindCache& kindCache() const { return kindCache_; }
    // The connector of the particle position for the current kind.
    boost::optional<ConnectorRef> positionConnector() const;
    // The connector of the particle velocity or direction for the current kind.
    boost::optional<ConnectorRef> velocityConnector() const;
    // Whether the current kind moves particles with a velocity.
    bool hasVelocity() const;
    // Whether the kind number can be selected in this build.
    static bool isKindAvailable(int32_t type);

    // Switches to the kind number under one update lock, restoring it from the kind cache when
    // it was used before; false, nothing changed, while not valid, for the current kind or for a
    // kind that is not available.
    bool setType(int32_t type);

    // A moving kind hands back its start velocity when it removes its blocks; a start velocity
    // kept before is destroyed.
    void keepVelocityStart(std::unique_ptr<VelocityStart> velocityStart);
    // The kept start velocity (the section then keeps none), or a new one with its blocks.
    std::unique_ptr<VelocityStart> takeVelocityStart();
    const VelocityStart* keptVelocityStart() const { return keptVelocityStart_.get(); }

    // The panel's collapsed state, stored with the section.
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    void onReflectionDetached() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    // Nothing: kinds leave only through setType.
    void removeBlocks() override {}
    // The current kind's velocity connector.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    // The kind's values: a kept start velocity is on its way from one kind to the next.
    void collectValues(std::vector<Value*>& values) const override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    // A new kind object of the number, with its blocks.
    std::unique_ptr<PositionChangeBase> createKind(int32_t type);
    // A kind object of the number read from the loader (no blocks).
    std::unique_ptr<PositionChangeBase> loadKind(int32_t type, Sl::Loader& loader);
    // A kind object of the number rebuilt from its cached body, with fresh blocks.
    std::unique_ptr<PositionChangeBase> restoreKind(int32_t type, Sl::Loader& loader);

    bool valid_ = false;
    int32_t type_ = None;
    std::unique_ptr<PositionChangeBase> kind_;
    std::unique_ptr<VelocityStart> keptVelocityStart_;
    bool collapsed_ = false;
    KindCache kindCache_;
};

} // namespace Plm::Eg
