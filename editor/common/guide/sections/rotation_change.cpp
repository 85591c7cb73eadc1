/*
 * Edits the change part of a controlled rotation through three radios and two value editors, one
 * for the steady speed and one for the graph. The model pointer is the whole controlled kind, and
 * the part behind it is looked up again when the type differs from the one last bound. Radio
 * presses set the type in the model and hand the outcome to commitChoice with refreshControls as
 * the callback; binding the editors is left to setModel and updateFromModel.
 */
#include "common/guide/sections/rotation_change.h"

#include "ui_rotation.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/commit_choice.h"
#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/sections/rotation_change_graph.h"
#include "particle_layout_model/guide/sections/rotation_change_steady.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <QRadioButton>

#include <utility>

namespace Ple::Eg {

using Change = Plm::Eg::RotationControlledBase;

RotationChange::RotationChange(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form)
    : panel_(panel)
    , form_(std::move(form))
    , speed_(std::make_unique<MultiValue>(panel, form_->changeAngle_SteadyGroup, ValueLimits()))
    , value_(std::make_unique<MultiValue>(panel, form_->changeAngle_GraphGroup, ValueLimits()))
{
    QT_CHECKED_CONNECT(form_->changeAngle_None, SIGNAL(clicked()), this, SLOT(typeNonePressed()));
    QT_CHECKED_CONNECT(form_->changeAngle_Steady, SIGNAL(clicked()), this, SLOT(typeSteadyPressed()));
    QT_CHECKED_CONNECT(form_->changeAngle_Graph, SIGNAL(clicked()), this, SLOT(typeGraphPressed()));
}

RotationChange::~RotationChange() = default;

void RotationChange::setModel(Plm::Eg::RotationControlled* model)
{
    model_ = model;
    if (model_) {
        bindValues();
    } else {
        speed_->setModel(nullptr);
        value_->setModel(nullptr);
        typeCached_ = false;
    }
    refreshControls();
}

void RotationChange::updateFromModel()
{
    refreshControls();
    if (!model_) {
        typeCached_ = false;
        return;
    }
    // If the steady type was bound and the model is now on the graph type, bindValues takes the
    // value from speed_ and binds value_. After that binding the in-place refresh below is
    // skipped.
    if (!typeCached_ || model_->type() != cachedType_) {
        bindValues();
        return;
    }
    // The none type matches neither branch, as it has no editor to refresh.
    if (cachedType_ == Change::SteadyType) {
        speed_->updateFromModel();
    } else if (cachedType_ == Change::GraphType) {
        value_->updateFromModel();
    }
}

void RotationChange::bindValues()
{
    // The part of the previous type went with the switch: only the current type's editor is bound.
    auto* steady = dynamic_cast<Plm::Eg::RotationChangeSteady*>(model_->changePart());
    auto* graph = dynamic_cast<Plm::Eg::RotationChangeGraph*>(model_->changePart());
    // The editor of the other type is given null, so it does not hold on to the value of a part
    // that is gone.
    speed_->setModel(steady ? steady->value() : nullptr);
    value_->setModel(graph ? graph->value() : nullptr);
    cachedType_ = model_->type();
    typeCached_ = true;
}

void RotationChange::refreshControls()
{
    if (!model_) {
        form_->changeAngle->setEnabled(false);
        return;
    }
    // A missing part disables the group just as an invalid one does; the radios and the visible
    // editor are still set from the type.
    form_->changeAngle->setEnabled(model_->changePart() && model_->changePart()->isValid());
    const int32_t type = model_->type();
    form_->changeAngle_SteadyGroup->setVisible(type == Change::SteadyType);
    form_->changeAngle_GraphGroup->setVisible(type == Change::GraphType);
    // Any type other than steady or graph falls to "None", with both editor groups hidden above.
    QRadioButton* checked = type == Change::SteadyType  ? form_->changeAngle_Steady
                            : type == Change::GraphType ? form_->changeAngle_Graph
                                                        : form_->changeAngle_None;
    checked->setChecked(true);
}

void RotationChange::setType(int32_t type)
{
    if (model_) {
        // cachedType_ is left alone here, so the next updateFromModel sees that the type differs
        // and binds the editors to the new part.
        commitChoice(*panel_, model_->setType(type), [this] { refreshControls(); });
    }
}

void RotationChange::typeNonePressed()
{
    setType(Change::NoneType);
}

void RotationChange::typeSteadyPressed()
{
    setType(Change::SteadyType);
}

void RotationChange::typeGraphPressed()
{
    setType(Change::GraphType);
}

} // namespace Ple::Eg

#include "moc_rotation_change.cpp"
