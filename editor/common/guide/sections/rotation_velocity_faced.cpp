/*
 * Carries the particle's axis choice between two radio buttons and the model. A click goes through
 * setAxis() to the model's setter, and commitChoice() receives the setter's result along with a
 * callback that re-reads the model. setModel() and updateFromModel() bring the value the other
 * way, from the model to the buttons.
 */
#include "common/guide/sections/rotation_velocity_faced.h"

#include "ui_rotation.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/commit_choice.h"

#include "particle_layout_model/guide/sections/rotation_velocity.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

namespace {

constexpr uint8_t AxisX = 0;
constexpr uint8_t AxisY = 1;

} // namespace

RotationVelocityFaced::RotationVelocityFaced(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form)
    : panel_(panel)
    , form_(std::move(form))
{
    QT_CHECKED_CONNECT(form_->velocityAxisX, SIGNAL(clicked()), this, SLOT(axisXClicked()));
    QT_CHECKED_CONNECT(form_->velocityAxisY, SIGNAL(clicked()), this, SLOT(axisYClicked()));
}

RotationVelocityFaced::~RotationVelocityFaced() = default;

void RotationVelocityFaced::setModel(Plm::Eg::RotationVelocityFaced* model)
{
    model_ = model;
    updateFromModel();
}

void RotationVelocityFaced::updateFromModel()
{
    // Runs before the null check, so unbinding also lifts a lock left by a reflected emitter. The
    // lock needs both a bound model and a reflected emitter.
    form_->velocityAxis_RadioParent->setEnabled(!(model_ && panel_->isEmitterReflected()));
    if (!model_) {
        form_->velocityFacedGroup->setEnabled(false);
        return;
    }
    form_->velocityFacedGroup->setEnabled(model_->isValid());
    (model_->velocityAxis() == AxisY ? form_->velocityAxisY : form_->velocityAxisX)->setChecked(true);
}

void RotationVelocityFaced::setAxis(uint8_t axis)
{
    if (model_) {
        commitChoice(*panel_, model_->setVelocityAxis(axis), [this] { updateFromModel(); });
    }
}

void RotationVelocityFaced::axisXClicked()
{
    setAxis(AxisX);
}

void RotationVelocityFaced::axisYClicked()
{
    setAxis(AxisY);
}

} // namespace Ple::Eg

#include "moc_rotation_velocity_faced.cpp"
