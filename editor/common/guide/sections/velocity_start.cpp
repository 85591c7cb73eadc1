/*
 * Keeps the start velocity's point editor and two check boxes in step with the bound model.
 * setModel() and updateFromModel() use refreshPoint() for the point and updateControls() for the
 * check boxes and their reflection frames; the slots go the other way, through setFlag() and
 * discardFlag(), to the model and then to a commit on the panel. refreshing_ stops a refresh from
 * being taken for an edit, while bound_ and lastType_ tell when the point has to be bound anew.
 */
#include "common/guide/sections/velocity_start.h"

#include "ui_emitter_guide.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/point.h"

#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/velocity_start.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <utility>

namespace Ple::Eg {

namespace {

// Velocity types of older files that hold a shape rather than a point; their point is not edited.
bool isLegacyShape(int type)
{
    // Types 1, 2 and 3 are shapes; 0 and 4, for example, go to the point editor.
    return type >= 1 && type <= 3;
}

} // namespace

VelocityStart::VelocityStart(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : panel_(panel)
    , form_(std::move(form))
    , point_(std::make_unique<Point>(panel, form_->startVelocity_ValueGroup))
{
    QT_CHECKED_CONNECT(form_->startVelocity_AddEmitter, SIGNAL(stateChanged(int)), this, SLOT(addEmitterChanged(int)));
    QT_CHECKED_CONNECT(form_->startVelocity_AddEmitterRefl, SIGNAL(discarded()), this, SLOT(addEmitterDiscarded()));
    QT_CHECKED_CONNECT(form_->startVelocity_ApplyEmitterRotation, SIGNAL(stateChanged(int)), this,
                       SLOT(applyEmitterRotationChanged(int)));
    QT_CHECKED_CONNECT(form_->startVelocity_ApplyEmitterRotationRefl, SIGNAL(discarded()), this,
                       SLOT(applyEmitterRotationDiscarded()));
}

VelocityStart::~VelocityStart() = default;

void VelocityStart::setModel(Plm::Eg::VelocityStart* model)
{
    model_ = model;
    if (model_) {
        // Two models can share a type, so the type alone can't tell that the point is another
        // object; the rebind is forced.
        refreshPoint(true);
    } else {
        point_->setModel(nullptr);
        bound_ = false;
    }
    updateControls();
}

void VelocityStart::updateFromModel()
{
    updateControls();
    if (!model_) {
        bound_ = false;
        return;
    }
    // A change from type 2 to 0 binds the point that was unbound for the shape; a further pass at
    // type 0 only refreshes it.
    refreshPoint(!bound_ || model_->type() != lastType_);
}

void VelocityStart::refreshPoint(bool rebind)
{
    // Stored for shapes too, so that leaving a shape later counts as a change of type.
    lastType_ = model_->type();
    bound_ = true;
    if (isLegacyShape(lastType_)) {
        if (point_->model()) {
            point_->setModel(nullptr);
        }
    } else if (rebind) {
        point_->setModel(model_->point());
    } else {
        point_->updateFromModel();
    }
}

void VelocityStart::updateControls()
{
    const bool reflected = model_ && panel_->isEmitterReflected();
    // The frames are set before the early return, so they let go of the old model's data when
    // there is no model.
    form_->startVelocity_AddEmitterRefl->setRefl(reflected ? &model_->addVelRefl() : nullptr);
    form_->startVelocity_ApplyEmitterRotationRefl->setRefl(reflected ? &model_->applyRotRefl() : nullptr);
    if (!model_) {
        form_->changePosition_VelocityGroup->setEnabled(false);
        return;
    }
    // setChecked() emits stateChanged() when the state differs, which ends up in setFlag(); the
    // flag makes that return at once.
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    form_->changePosition_VelocityGroup->setEnabled(model_->isValid());
    form_->startVelocity_AddEmitter->setChecked(model_->addVel());
    form_->startVelocity_ApplyEmitterRotation->setChecked(model_->applyRot());
}

void VelocityStart::setFlag(bool (Plm::Eg::VelocityStart::*setter)(bool), int state)
{
    if (!model_ || refreshing_) {
        return;
    }
    // Qt::Checked is 2, so the state is compared, not converted; a partly checked box, 1, counts
    // as off.
    if ((model_->*setter)(state == Qt::Checked)) {
        panel_->commitEdit();
    }
}

void VelocityStart::discardFlag(void (Plm::Eg::VelocityStart::*discard)())
{
    if (!model_ || refreshing_) {
        return;
    }
    (model_->*discard)();
    panel_->commitEdit();
}

void VelocityStart::addEmitterChanged(int state)
{
    setFlag(&Plm::Eg::VelocityStart::setAddVel, state);
}

void VelocityStart::addEmitterDiscarded()
{
    discardFlag(&Plm::Eg::VelocityStart::resetAddVel);
}

void VelocityStart::applyEmitterRotationChanged(int state)
{
    setFlag(&Plm::Eg::VelocityStart::setApplyRot, state);
}

void VelocityStart::applyEmitterRotationDiscarded()
{
    discardFlag(&Plm::Eg::VelocityStart::resetApplyRot);
}

} // namespace Ple::Eg

#include "moc_velocity_start.cpp"
