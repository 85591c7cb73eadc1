/*
 * Switches an emitter's movement section between no movement, a path, steady motion and forces. A
 * radio click sets the model's type, and updateFromModel later compares mode and kind object with
 * those last bound, to choose between rebinding all controllers and refreshing the current one.
 * The steady and forces controllers share one start velocity controller, which makes the order of
 * calls in bindKinds matter. The radios and groups are set from the model's mode on every refresh
 * with a model.
 */
#include "common/guide/sections/position_change.h"

#include "ui_emitter_guide.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/commit_choice.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/position_change_steady.h"
#include "common/guide/sections/position_path.h"
#include "common/guide/sections/velocity_start.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

using Section = Plm::Eg::PositionChange;

// Members are initialized in the order the class declares them: form_ has to come before the
// controllers that copy it, and velocityStart_ before steady_ and forces_, which would otherwise
// receive an empty pointer.
PositionChange::PositionChange(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : panel_(panel)
    , form_(std::move(form))
    , path_(std::make_unique<PositionPath>(panel, form_))
    , velocityStart_(std::make_shared<VelocityStart>(panel, form_))
    , steady_(std::make_unique<PositionChangeSteady>(velocityStart_))
    , forces_(std::make_unique<PositionChangeForces>(panel, form_, velocityStart_))
{
    QT_CHECKED_CONNECT(form_->changePosition_None, SIGNAL(clicked()), this, SLOT(typeNonePressed()));
    QT_CHECKED_CONNECT(form_->changePosition_Path, SIGNAL(clicked()), this, SLOT(typePathPressed()));
    QT_CHECKED_CONNECT(form_->changePosition_Steady, SIGNAL(clicked()), this, SLOT(typeSteadyPressed()));
    QT_CHECKED_CONNECT(form_->changePosition_Forces, SIGNAL(clicked()), this, SLOT(typeForcePressed()));
    QT_CHECKED_CONNECT(form_->changePosition, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

PositionChange::~PositionChange()
{
    // The two holders of the shared start velocity go first, then this section's own share of it.
    forces_.reset();
    steady_.reset();
    velocityStart_.reset();
    path_.reset();
}

void PositionChange::setModel(Plm::Eg::PositionChange* model)
{
    model_ = model;
    if (model_) {
        bindKinds();
    } else {
        velocityStart_->setModel(nullptr);
        path_->setModel(nullptr);
        steady_->setModel(nullptr);
        forces_->setModel(nullptr);
        // With the last binding forgotten, the next update that finds a model binds again, even
        // for the same mode.
        applied_ = false;
        lastKindObject_ = nullptr;
    }
    refreshControls();
}

void PositionChange::updateFromModel()
{
    refreshControls();
    if (!model_) {
        applied_ = false;
        lastKindObject_ = nullptr;
        return;
    }
    // Mode alone is not enough: if it stays Path but kind() returns another object, the path
    // controller would go on reading the old one. lastKindObject_ is only compared, not
    // dereferenced.
    if (!applied_ || model_->mode() != lastKind_ || model_->kind() != lastKindObject_) {
        bindKinds();
        return;
    }
    switch (model_->mode()) {
    case Section::Path:
        path_->updateFromModel();
        break;
    case Section::Steady:
        steady_->updateFromModel();
        break;
    case Section::Forces:
        forces_->updateFromModel();
        break;
    // A mode without a controller, such as None, has nothing more to refresh.
    default:
        break;
    }
}

void PositionChange::bindKinds()
{
    Plm::Eg::PositionChangeBase* kind = model_->kind();
    // The kind objects of the other kinds went with the switch; the current kind's controller
    // binds the start velocity anew when it has one.
    velocityStart_->setModel(nullptr);
    // A cast gives null for a kind of another class, or for no kind at all, so these calls bind
    // the matching controller and unbind the rest. The start velocity has to be cleared before
    // them, or the binding just made would be lost. Forces comes after steady, which works because
    // its setModel(nullptr) leaves the start velocity alone.
    path_->setModel(dynamic_cast<Plm::Eg::PositionChangePath*>(kind));
    steady_->setModel(dynamic_cast<Plm::Eg::PositionChangeSteady*>(kind));
    forces_->setModel(dynamic_cast<Plm::Eg::PositionChangeForces*>(kind));
    lastKind_ = model_->mode();
    lastKindObject_ = kind;
    applied_ = true;
}

void PositionChange::refreshControls()
{
    // The kind cannot be changed on a reflected emitter.
    form_->changePosition_RadioParent->setEnabled(!(model_ && panel_->isEmitterReflected()));
    if (!model_) {
        form_->changePosition->setEnabled(false);
        return;
    }
    form_->changePosition->setEnabled(model_->isValid());
    form_->changePosition->setCollapsed(model_->collapsed());
    // Steady shows the velocity group alone, Forces shows it together with the forces group, Path
    // shows only its own group, and other modes show none of the three.
    const int32_t kind = model_->mode();
    form_->changePosition_PathGroup->setVisible(kind == Section::Path);
    form_->changePosition_ForcesGroup->setVisible(kind == Section::Forces);
    form_->changePosition_VelocityGroup->setVisible(kind == Section::Steady || kind == Section::Forces);
    switch (kind) {
    case Section::Path:
        form_->changePosition_Path->setChecked(true);
        break;
    case Section::Steady:
        form_->changePosition_Steady->setChecked(true);
        break;
    case Section::Forces:
        form_->changePosition_Forces->setChecked(true);
        break;
    // A mode outside the three above is shown as None, so one radio is checked in any case.
    default:
        form_->changePosition_None->setChecked(true);
        break;
    }
}

void PositionChange::setType(int32_t type)
{
    if (model_) {
        // The model is changed first, as setType is evaluated before the call. The callback puts
        // the radios back to the mode the model really holds, which may differ from the one
        // clicked.
        commitChoice(*panel_, model_->setType(type), [this] { refreshControls(); });
    }
}

void PositionChange::typeNonePressed()
{
    setType(Section::None);
}

void PositionChange::typePathPressed()
{
    setType(Section::Path);
}

void PositionChange::typeSteadyPressed()
{
    setType(Section::Steady);
}

void PositionChange::typeForcePressed()
{
    setType(Section::Forces);
}

void PositionChange::collapsed(bool state)
{
    if (model_) {
        model_->setCollapsed(state);
    }
}

} // namespace Ple::Eg

#include "moc_position_change.cpp"
