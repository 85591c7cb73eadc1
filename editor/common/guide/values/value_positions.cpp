/*
 * Sets up the forms of two values that take nothing from a model, so no refresh changes them after
 * construction.
 */
#include "common/guide/values/value_positions.h"

#include "ui_value_emitter_position.h"
#include "ui_value_particle_position.h"

namespace Ple::Eg {

ValueParticlePosition::ValueParticlePosition(EmitterGuide* panel, QWidget* container)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueParticlePosition>())
{
    form_->setupUi(container);
}

// Defaulted here, where the form class is complete, as unique_ptr needs to delete it.
ValueParticlePosition::~ValueParticlePosition() = default;

ValueEmitterPosition::ValueEmitterPosition(EmitterGuide* panel, QWidget* container)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueEmitterPosition>())
{
    form_->setupUi(container);
}

ValueEmitterPosition::~ValueEmitterPosition() = default;

} // namespace Ple::Eg
