#pragma once

#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockGlobCameraDir;
class BlockGlobEmitterDir;
class BlockGlobEmitterPos;
class BlockGlobEmitterRot;
class BlockGlobEmitterTraveledDist;
class BlockGlobNumParticles;
class BlockGlobSystemTime;
class BlockGlobTime;
} // namespace Plm

namespace Ple::Br {

// The global blocks that show their caption only: no body text, no connector labels.

// The emitter's position.
template <>
struct Kind<Plm::BlockGlobEmitterPos> {
    static const KindFace Face;
};
using GlobEmitterPos = KindRenderer<Glob, Plm::BlockGlobEmitterPos>;

// The emitter's velocity.
template <>
struct Kind<Plm::BlockGlobEmitterDir> {
    static const KindFace Face;
};
using GlobEmitterDir = KindRenderer<Glob, Plm::BlockGlobEmitterDir>;

// The emitter's rotation.
template <>
struct Kind<Plm::BlockGlobEmitterRot> {
    static const KindFace Face;
};
using GlobEmitterRot = KindRenderer<Glob, Plm::BlockGlobEmitterRot>;

// The time since the emitter started.
template <>
struct Kind<Plm::BlockGlobTime> {
    static const KindFace Face;
};
using GlobTime = KindRenderer<Glob, Plm::BlockGlobTime>;

// The time since the effect started.
template <>
struct Kind<Plm::BlockGlobSystemTime> {
    static const KindFace Face;
};
using GlobSystemTime = KindRenderer<Glob, Plm::BlockGlobSystemTime>;

// The number of particles of the emitter's instance.
template <>
struct Kind<Plm::BlockGlobNumParticles> {
    static const KindFace Face;
};
using GlobNumParticles = KindRenderer<Glob, Plm::BlockGlobNumParticles>;

// The camera's direction.
template <>
struct Kind<Plm::BlockGlobCameraDir> {
    static const KindFace Face;
};
using GlobCameraDir = KindRenderer<Glob, Plm::BlockGlobCameraDir>;

// The distance the emitter has travelled.
template <>
struct Kind<Plm::BlockGlobEmitterTraveledDist> {
    static const KindFace Face;
};
using GlobEmitterTraveledDist = KindRenderer<Glob, Plm::BlockGlobEmitterTraveledDist>;

} // namespace Ple::Br
