/*
 * Lets the owner treat an unchanged angle like the other change parts, without a null check or a
 * case of its own.
 */
#pragma once

#include "particle_layout_model/guide/sections/rotation_controlled_base.h"

namespace Plm::Eg {

// The angle stays the starting angle: no blocks, nothing stored.
class RotationChangeNone final : public RotationControlledBase {
public:
    explicit RotationChangeNone(EmitterGuide& guide)
        : RotationControlledBase(guide)
    {
    }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override {}
    // The owner does not ask for this with its none type and uses its angle output directly.
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    // Writes no group, matching the owner's loading, which reads none for this part.
    void save(Sl::Saver&) const override {}
    void syncReflection(const Base&) override {}
    std::unique_ptr<RotationControlledBase> createEmpty(EmitterGuide& guide, RotationControlled&) const override;
    void loadAndRebuild(Sl::Loader&) override {}
    void rebuildBlocks() override {}
};

} // namespace Plm::Eg
