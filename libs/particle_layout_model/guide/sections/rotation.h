#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

// The rotation section of the emitter guide: one kind at a time, the controlled rotation (0),
// the rotation faced along the velocity (1) or free along the velocity (2); kinds switched away
// from are kept in the kind cache. Without a velocity from the position change the section falls
// back to the controlled kind.
class Rotation final : public ReflectableBase {
public:
    static constexpr int32_t ControlledType = 0;
    static constexpr int32_t VelocityFacedType = 1;
    static constexpr int32_t VelocityFreeType = 2;

    // Valid, the controlled kind with its blocks.
    explicit Rotation(EmitterGuide& guide);
    // No kind, not valid.
    Rotation(EmitterGuide& guide, SyncTag);
    Rotation(EmitterGuide& guide, Sl::Loader& loader);
    ~Rotation() override;

    int32_t mode() const { return type_; }
    // The current kind object; null only in a section made by createEmpty before its sync.
    ReflectableBase* controlled() const { return kind_.get(); }
    const KindCache& kindCache() const { return kindCache_; }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    // Whether the position change offers a velocity for the velocity kinds.
    bool hasVelocitySource() const;
    // False, changing nothing, on an invalid section or an unchanged kind.
    bool setType(int32_t type);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    // A change of the velocity stays with the section, which falls back to the controlled kind
    // without one; the kind receives every other event.
    void onEvent(const Event& event) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    // The kind objects of a kind number: a new one, one rebuilt from a cached body and one read
    // back.
    std::unique_ptr<ReflectableBase> createKind(int32_t type);
    std::unique_ptr<ReflectableBase> restoreKind(int32_t type, Sl::Loader& loader);
    std::unique_ptr<ReflectableBase> loadKind(int32_t type, Sl::Loader& loader);

    bool valid_ = false;
    int32_t type_ = ControlledType;
    std::unique_ptr<ReflectableBase> kind_;
    bool collapsed_ = false;
    KindCache kindCache_;
};

} // namespace Plm::Eg
