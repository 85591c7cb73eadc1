#pragma once

#include "common/block_renderers/glob/glob.h"

#include <memory>

namespace Ple {
class BlockAccessor;
}

namespace Ple::Br {

// A global block that shows its caption only: no body text, no connector labels.
class GlobPlain : public Glob {
public:
    QString helpText() const override;

protected:
    GlobPlain(std::shared_ptr<BlockAccessor> accessor, const char* caption, const char* help, int helpPage);

private:
    std::shared_ptr<BlockAccessor> accessor_;
    const char* help_;
    int helpPage_;
};

// The emitter's position.
class GlobEmitterPos final : public GlobPlain {
public:
    explicit GlobEmitterPos(std::shared_ptr<BlockAccessor> accessor);
};

// The emitter's velocity.
class GlobEmitterDir final : public GlobPlain {
public:
    explicit GlobEmitterDir(std::shared_ptr<BlockAccessor> accessor);
};

// The emitter's rotation.
class GlobEmitterRot final : public GlobPlain {
public:
    explicit GlobEmitterRot(std::shared_ptr<BlockAccessor> accessor);
};

// The time since the emitter started.
class GlobTime final : public GlobPlain {
public:
    explicit GlobTime(std::shared_ptr<BlockAccessor> accessor);
};

// The time since the effect started.
class GlobSystemTime final : public GlobPlain {
public:
    explicit GlobSystemTime(std::shared_ptr<BlockAccessor> accessor);
};

// The number of particles of the emitter's instance.
class GlobNumParticles final : public GlobPlain {
public:
    explicit GlobNumParticles(std::shared_ptr<BlockAccessor> accessor);
};

// The camera's direction.
class GlobCameraDir final : public GlobPlain {
public:
    explicit GlobCameraDir(std::shared_ptr<BlockAccessor> accessor);
};

// The distance the emitter has travelled.
class GlobEmitterTraveledDist final : public GlobPlain {
public:
    explicit GlobEmitterTraveledDist(std::shared_ptr<BlockAccessor> accessor);
};

} // namespace Ple::Br
