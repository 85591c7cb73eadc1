#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

// The random rotation axis of the controlled rotation: a random unit-sphere vector
// ("func_random_vec" of type vec3) stored per particle in the vec3 user parameter "Rot. axis",
// whose output is the axis.
class RotationAxisRandom final : public ReflectableBase {
public:
    // Not valid, no blocks.
    RotationAxisRandom(EmitterGuide& guide, SyncTag);
    RotationAxisRandom(EmitterGuide& guide, RestoreTag);
    // Reads its group; creates no block.
    RotationAxisRandom(EmitterGuide& guide, Sl::Loader& loader);

    // Valid, with its two blocks.
    static std::unique_ptr<RotationAxisRandom> create(EmitterGuide& guide);

    const boost::uuids::uuid& axisParamBlockId() const { return axisParamBlockId_; }
    const boost::uuids::uuid& randomVecBlockId() const { return randomVecBlockId_; }

    // Reads the cached group, then builds both blocks anew.
    void loadAndRebuild(Sl::Loader& loader);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    // Removes each block that exists with its class.
    void removeBlocks() override;
    // Output key 1 of the user parameter, when it exists.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void clearBlockIds() override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    void createBlocks();
    void loadBody(Sl::Loader& loader);

    bool valid_ = false;
    boost::uuids::uuid axisParamBlockId_{};
    boost::uuids::uuid randomVecBlockId_{};
};

} // namespace Plm::Eg
