/*
 * Switches the rotation section between the model's kinds and shows the widgets of the current
 * one. A radio click asks the model for a kind, and for the controlled kind also for a mode, then
 * hands the outcome to commitChoice with updateFromModel as the callback. updateFromModel compares
 * the model's kind with the one seen at the last binding, and either offers the kind object to all
 * three controllers again or refreshes the current controller alone.
 */
#include "common/guide/sections/rotation.h"

#include "ui_emitter_guide.h"
#include "ui_rotation.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/commit_choice.h"
#include "common/guide/sections/rotation_controlled.h"
#include "common/guide/sections/rotation_velocity_faced.h"
#include "common/guide/sections/rotation_velocity_free.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/rotation_velocity.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

using Section = Plm::Eg::Rotation;

Rotation::Rotation(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm)
    : panel_(panel)
    , panelForm_(std::move(panelForm))
    , form_(std::make_shared<Ui_EmitterGuide_Rotation>())
{
    // The widgets must exist before the controllers take the form: RotationControlled builds its
    // editors on them and connects to its radios in its constructor.
    form_->setupUi(panelForm_->rotationContent);
    controlled_ = std::make_unique<RotationControlled>(panel, form_);
    velocityFaced_ = std::make_unique<RotationVelocityFaced>(panel, form_);
    velocityFree_ = std::make_unique<RotationVelocityFree>(panel, form_);
    // A radio emits clicked() on a user's press but not on setChecked, so refreshControls can
    // check radios without running these slots.
    QT_CHECKED_CONNECT(form_->faced, SIGNAL(clicked()), this, SLOT(facedClicked()));
    QT_CHECKED_CONNECT(form_->free, SIGNAL(clicked()), this, SLOT(freeClicked()));
    QT_CHECKED_CONNECT(form_->velocityFaced, SIGNAL(clicked()), this, SLOT(velocityFacedClicked()));
    QT_CHECKED_CONNECT(form_->velocityFree, SIGNAL(clicked()), this, SLOT(velocityFreeClicked()));
    QT_CHECKED_CONNECT(panelForm_->rotation, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

Rotation::~Rotation()
{
    // Released in the reverse of the order of construction, while this object still holds both
    // forms.
    velocityFree_.reset();
    velocityFaced_.reset();
    controlled_.reset();
}

void Rotation::setModel(Plm::Eg::Rotation* model)
{
    model_ = model;
    if (model_) {
        bindKinds();
    } else {
        controlled_->setModel(nullptr);
        velocityFaced_->setModel(nullptr);
        velocityFree_->setModel(nullptr);
        kindCached_ = false;
    }
    refreshControls();
}

void Rotation::updateFromModel()
{
    if (!model_) {
        kindCached_ = false;
    } else if (!kindCached_ || model_->mode() != cachedKind_) {
        bindKinds();
    } else {
        switch (model_->mode()) {
        case Section::VelocityFacedType:
            velocityFaced_->updateFromModel();
            break;
        case Section::VelocityFreeType:
            velocityFree_->updateFromModel();
            break;
        // Takes any kind other than the two velocity ones as controlled, the same rule by which
        // refreshControls shows controlledParent.
        default:
            controlled_->updateFromModel();
            break;
        }
    }
    refreshControls();
}

void Rotation::bindKinds()
{
    // The kind objects of the other kinds went with the last switch: their controllers let go.
    Plm::Eg::ReflectableBase* kind = model_->controlled();
    // One object is offered to all three controllers. dynamic_cast yields null where the class
    // does not match, which unbinds that controller; a null kind unbinds all three.
    controlled_->setModel(dynamic_cast<Plm::Eg::RotationControlled*>(kind));
    velocityFaced_->setModel(dynamic_cast<Plm::Eg::RotationVelocityFaced*>(kind));
    velocityFree_->setModel(dynamic_cast<Plm::Eg::RotationVelocityFree*>(kind));
    cachedKind_ = model_->mode();
    kindCached_ = true;
}

void Rotation::refreshControls()
{
    // Done before the null check, so the radios' parent is enabled again when the section is
    // unbound; the group around it is then disabled as a whole.
    form_->radioParent->setEnabled(!(model_ && panel_->isEmitterReflected()));
    if (!model_) {
        panelForm_->rotation->setEnabled(false);
        return;
    }
    panelForm_->rotation->setEnabled(model_->isValid());
    panelForm_->rotation->setCollapsed(model_->collapsed());
    const int32_t kind = model_->mode();
    form_->controlledParent->setVisible(kind != Section::VelocityFacedType && kind != Section::VelocityFreeType);
    form_->velocityFacedGroup->setVisible(kind == Section::VelocityFacedType);
    form_->velocityFreeGroup->setVisible(kind == Section::VelocityFreeType);
    // The velocity kinds can be chosen only while the model reports a velocity source. A current
    // velocity kind still gets its radio checked below, even if that radio is disabled.
    const bool hasVelocity = model_->hasVelocitySource();
    form_->velocityFaced->setEnabled(hasVelocity);
    form_->velocityFree->setEnabled(hasVelocity);
    // The controlled kind's controller checks "Faced" or "Free".
    if (kind == Section::VelocityFacedType) {
        form_->velocityFaced->setChecked(true);
    } else if (kind == Section::VelocityFreeType) {
        form_->velocityFree->setChecked(true);
    }
}

void Rotation::setControlledMode(int32_t mode)
{
    if (!model_) {
        return;
    }
    // The kind is switched before the mode is set, because the controlled part is available only
    // once the section is of the controlled kind.
    const bool kindChanged = model_->setType(Section::ControlledType);
    // A section that kept another kind has no controlled part to set.
    auto* controlled = model_->mode() == Section::ControlledType
                           ? dynamic_cast<Plm::Eg::RotationControlled*>(model_->controlled())
                           : nullptr;
    // Either change is enough for the commit. From a velocity kind to a controlled part already in
    // the wanted mode, only kindChanged is true; from "Faced" to "Free", only modeChanged is.
    const bool modeChanged = controlled && controlled->setMode(mode);
    commitChoice(*panel_, kindChanged || modeChanged, [this] { updateFromModel(); });
}

void Rotation::setType(int32_t type)
{
    if (model_) {
        // The callback is the full update, not just refreshControls, since a new kind brings
        // another kind object that the controllers must be bound to.
        commitChoice(*panel_, model_->setType(type), [this] { updateFromModel(); });
    }
}

void Rotation::facedClicked()
{
    setControlledMode(Plm::Eg::RotationControlled::FacedMode);
}

void Rotation::freeClicked()
{
    setControlledMode(Plm::Eg::RotationControlled::FreeMode);
}

void Rotation::velocityFacedClicked()
{
    setType(Section::VelocityFacedType);
}

void Rotation::velocityFreeClicked()
{
    setType(Section::VelocityFreeType);
}

void Rotation::collapsed(bool state)
{
    if (model_) {
        model_->setCollapsed(state);
    }
}

} // namespace Ple::Eg

#include "moc_rotation.cpp"
