#include "common/block_renderers/glob/glob_plain.h"

#include <QCoreApplication>

namespace Ple::Br {

const KindFace Kind<Plm::BlockGlobEmitterPos>::Face{
    .caption = "EmitterPosition",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's position."), 177},
};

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

const KindFace Kind<Plm::BlockGlobSystemTime>::Face{
    .caption = "SystemTime",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's property. Outputs time since the effect started in seconds."),
             191},
};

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

} // namespace Ple::Br
