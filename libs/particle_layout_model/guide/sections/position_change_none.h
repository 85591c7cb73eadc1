#pragma once

#include "particle_layout_model/guide/sections/position_change_base.h"

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

// No motion: the particle keeps its start position.
class PositionChangeNone final : public PositionChangeBase {
public:
    // Valid.
    explicit PositionChangeNone(EmitterGuide& guide);
    // Valid; loadAndRebuild reads the rest.
    PositionChangeNone(EmitterGuide& guide, RestoreTag);
    PositionChangeNone(EmitterGuide& guide, Sl::Loader& loader);

    // Reads a body cached by the section; the kind has no blocks to build.
    void loadAndRebuild(Sl::Loader& loader);

    bool isValid() const override { return valid_; }
    // Valid while the start position has an output.
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override {}
    // When valid: the start position's output.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    std::unique_ptr<PositionChangeBase> createEmpty(EmitterGuide& guide, PositionChange& section) const override;
    boost::optional<ConnectorRef> velocityConnector() const override { return boost::none; }
    bool hasVelocity() const override { return false; }

private:
    void loadBody(Sl::Loader& loader);

    bool valid_ = true;
};

} // namespace Plm::Eg
