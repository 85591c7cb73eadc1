#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class RotationControlled;

// A change of the controlled rotation's angle during the particle's life.
class RotationControlledBase : public Base {
public:
    static constexpr int32_t NoneType = 0;
    static constexpr int32_t SteadyType = 1;
    static constexpr int32_t GraphType = 2;
    // The level of the change values.
    static constexpr int ChangeLevel = 10;

    virtual std::unique_ptr<RotationControlledBase> createEmpty(EmitterGuide& guide,
                                                                RotationControlled& owner) const = 0;
    // Reads a cached body into an object made with RestoreTag and builds its blocks anew.
    virtual void loadAndRebuild(Sl::Loader& loader) = 0;
    // Builds the part's blocks anew after its body was read.
    virtual void rebuildBlocks() = 0;

protected:
    using Base::Base;

    // The stored revision of the change parts' groups, and the first one holding the value as a
    // value list.
    static constexpr uint32_t ChangeRevision = 1;
    static constexpr uint32_t FirstWithValueList = 1;
};

} // namespace Plm::Eg
