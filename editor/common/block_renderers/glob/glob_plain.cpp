#include "common/block_renderers/glob/glob_plain.h"

#include "common/block_renderers/help_text.h"

#include <QCoreApplication>

namespace Ple::Br {

GlobPlain::GlobPlain(std::shared_ptr<BlockAccessor> accessor, const char* caption, const char* help, int helpPage)
    : accessor_(std::move(accessor))
    , help_(help)
    , helpPage_(helpPage)
{
    setCaption(QString::fromLatin1(caption));
}

QString GlobPlain::helpText() const
{
    return Br::helpText(help_, helpPage_);
}

GlobEmitterPos::GlobEmitterPos(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(std::move(accessor), "EmitterPosition",
                QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's position."), 177)
{
}

GlobEmitterDir::GlobEmitterDir(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(std::move(accessor), "EmitterVelocity3",
                QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's velocity vector."), 189)
{
}

GlobEmitterRot::GlobEmitterRot(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(std::move(accessor), "EmitterRotation",
                QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Emitter's property. Outputs emitter's rotation."), 190)
{
}

GlobTime::GlobTime(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(std::move(accessor), "EmitterTime",
                QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                  "Emitter's property. Outputs time in seconds since the emitter started."),
                176)
{
}

GlobSystemTime::GlobSystemTime(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(std::move(accessor), "SystemTime",
                QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                  "Emitter's property. Outputs time since the effect started in seconds."),
                191)
{
}

GlobNumParticles::GlobNumParticles(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(
          std::move(accessor), "ParticlesNumber",
          QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                            "Emitter's properties. Outputs current number of particles in the instance of emitter."),
          179)
{
}

GlobCameraDir::GlobCameraDir(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(
          std::move(accessor), "CameraDir",
          QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                            "Emitter's property. Camera direction vector (vec3). Provides the direction from camera to "
                            "scene for billboard and facing calculations."),
          208)
{
}

GlobEmitterTraveledDist::GlobEmitterTraveledDist(std::shared_ptr<BlockAccessor> accessor)
    : GlobPlain(std::move(accessor), "EmitterTraveledDist",
                QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                  "Emitter's property. Total distance traveled by the emitter (float). Useful for "
                                  "distance-based effects and texture scrolling."),
                209)
{
}

} // namespace Ple::Br
