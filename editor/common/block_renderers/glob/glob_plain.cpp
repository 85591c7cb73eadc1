/*
 * Gives eight global blocks a renderer that differs from kind to kind only in caption and help.
 * Each Kind holds just a Face, each alias joins it to the Glob base, and each makeRenderer
 * specialization builds that alias for its block class. The block's values are not read for the
 * drawing, since no Kind here has a bodyText or faceOf. To add a block of this sort, supply the
 * same four pieces: Kind, alias, Face and factory, and repeat the Kind and alias in the header.
 */
#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include <QCoreApplication>

namespace Ple::Br {

// The global blocks that show their caption only: no body text, no connector labels.

// The emitter's position.
template <>
struct Kind<Plm::BlockGlobEmitterPos> {
    // Face is the one member KindRenderer cannot do without. It tests for bodyText and
    // connectorLabel at compile time; with neither present it falls back to the body text of the
    // Glob base and to the label lookup in Face.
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

// Neither a size nor an icon is set here, so KindRenderer skips those steps and the block keeps
// the 3 × 1 cells from Glob's constructor. KindRenderer stores a pointer to the face, which is why
// it has static storage.
const KindFace Kind<Plm::BlockGlobEmitterPos>::Face{
    .caption = "EmitterPosition",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's position."), 177},
};

// The caption and the help speak of velocity although the class name ends in Dir; the caption is
// what the user sees on the block.
const KindFace Kind<Plm::BlockGlobEmitterDir>::Face{
    .caption = "EmitterVelocity3",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's velocity vector."), 189},
};

const KindFace Kind<Plm::BlockGlobEmitterRot>::Face{
    .caption = "EmitterRotation",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's rotation."), 190},
};

const KindFace Kind<Plm::BlockGlobTime>::Face{
    .caption = "EmitterTime",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's property. Outputs time in seconds since the emitter started."),
             176},
};

// This clock differs from EmitterTime in its starting point. Going by the two help texts, for an
// emitter that starts 2 seconds into the effect, EmitterTime is 3 when SystemTime is 5.
const KindFace Kind<Plm::BlockGlobSystemTime>::Face{
    .caption = "SystemTime",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's property. Outputs time since the effect started in seconds."),
             191},
};

// The text is only marked for translation here and stays in its source form. The context has to
// match the one helpText passes to translate, or the lookup finds no translation and yields the
// source text.
const KindFace Kind<Plm::BlockGlobNumParticles>::Face{
    .caption = "ParticlesNumber",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's properties. Outputs current number of particles in the instance of emitter."),
             179},
};

const KindFace Kind<Plm::BlockGlobCameraDir>::Face{
    .caption = "CameraDir",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's property. Camera direction vector (vec3). Provides the direction from camera "
                               "to scene for billboard and facing calculations."),
             208},
};

const KindFace Kind<Plm::BlockGlobEmitterTraveledDist>::Face{
    .caption = "EmitterTraveledDist",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's property. Total distance traveled by the emitter (float). Useful for "
                               "distance-based effects and texture scrolling."),
             209},
};

// The block class given as template argument selects the factory, so the order of these
// specializations is free. The unnamed bool belongs to the shared signature and has no effect on
// these blocks. The accessor is moved on into the renderer, which keeps it to fetch its block
// later.
template <>
RendererPtr makeRenderer<Plm::BlockGlobEmitterTraveledDist>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobEmitterTraveledDist>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobCameraDir>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobCameraDir>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobNumParticles>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobNumParticles>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobEmitterRot>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobEmitterRot>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobEmitterDir>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobEmitterDir>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobEmitterPos>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobEmitterPos>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobSystemTime>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobSystemTime>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobTime>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobTime>(std::move(accessor));
}

} // namespace Ple::Br
