/*
 * Edits a controlled rotation: its start angle, its angle change and, in free mode, its axis,
 * which is random or a custom point. setModel binds the editors; updateFromModel rebinds those
 * whose model object was replaced and refreshes the rest, while RotationChange gets the same model
 * and tracks its type itself. The axis radios write to the model from here, but "Faced" and "Free"
 * are only checked here, their clicks being handled by Rotation.
 */
#include "common/guide/sections/rotation_controlled.h"

#include "ui_rotation.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/commit_choice.h"
#include "common/guide/sections/point.h"
#include "common/guide/sections/rotation_change.h"
#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

using Kind = Plm::Eg::RotationControlled;

RotationControlled::RotationControlled(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form)
    : panel_(panel)
    , form_(std::move(form))
    , startAngle_(std::make_unique<MultiValue>(panel, form_->facedStartAngle, ValueLimits()))
    , change_(std::make_unique<RotationChange>(panel, form_))
    , customAxis_(std::make_unique<Point>(panel, form_->axisCustomGroup))
{
    QT_CHECKED_CONNECT(form_->axisRandom, SIGNAL(clicked()), this, SLOT(axisRandomClicked()));
    QT_CHECKED_CONNECT(form_->axisCustom, SIGNAL(clicked()), this, SLOT(axisCustomClicked()));
}

RotationControlled::~RotationControlled() = default;

void RotationControlled::setModel(Plm::Eg::RotationControlled* model)
{
    model_ = model;
    startAngle_->setModel(model_ ? model_->angleValue() : nullptr);
    // Only free mode with an axis that is not random has a point to edit. In faced mode the test
    // stops before the axis type is asked for.
    customAxis_->setModel(model_ && model_->mode() == Kind::FreeMode && model_->axisType() != Kind::RandomAxis
                              ? dynamic_cast<Plm::Eg::Point*>(model_->axisPart())
                              : nullptr);
    // The axis type is remembered only in free mode. Otherwise 0 is a filler that is not compared,
    // because axisCached_ is false.
    axisCached_ = model_ && model_->mode() == Kind::FreeMode;
    cachedAxisType_ = axisCached_ ? model_->axisType() : 0;
    change_->setModel(model_);
    refreshControls();
}

void RotationControlled::updateFromModel()
{
    // The pointers are compared because the model may hold another angle value object than the one
    // bound; the same object only needs a refresh.
    if (model_ && startAngle_->model() != model_->angleValue()) {
        startAngle_->setModel(model_->angleValue());
    } else {
        startAngle_->updateFromModel();
    }
    change_->updateFromModel();
    refreshControls();
    if (!model_) {
        axisCached_ = false;
        return;
    }
    const bool free = model_->mode() == Kind::FreeMode;
    if (!free || model_->axisType() == Kind::RandomAxis) {
        // The model dropped the custom axis's point: no axis in faced mode, a random one otherwise.
        if (customAxis_->model()) {
            customAxis_->setModel(nullptr);
        }
    } else if (!axisCached_ || model_->axisType() != cachedAxisType_) {
        // Two ways lead here. Faced to free with a custom axis finds axisCached_ false, and random
        // to custom finds a cachedAxisType_ that differs.
        customAxis_->setModel(dynamic_cast<Plm::Eg::Point*>(model_->axisPart()));
    } else {
        customAxis_->updateFromModel();
    }
    axisCached_ = free;
    cachedAxisType_ = free ? model_->axisType() : 0;
}

void RotationControlled::refreshControls()
{
    const bool reflected = model_ && panel_->isEmitterReflected();
    // RotationChange does not set the enabled state of its radios' parent, so it is done here
    // along with the axis one. Both are enabled again when no model is bound.
    form_->changeAngle_RadioParent->setEnabled(!reflected);
    form_->axisRadioParent->setEnabled(!reflected);
    if (!model_) {
        form_->facedStartAngle->setEnabled(false);
        return;
    }
    form_->facedStartAngle->setEnabled(model_->angleValue() && model_->angleValue()->isValid());
    const bool free = model_->mode() == Kind::FreeMode;
    form_->axis->setVisible(free);
    if (!free) {
        // The axis radios and the custom group keep their state in faced mode, since the whole
        // axis widget is hidden.
        form_->faced->setChecked(true);
        return;
    }
    form_->free->setChecked(true);
    const bool random = model_->axisType() == Kind::RandomAxis;
    form_->axisCustomGroup->setVisible(!random);
    (random ? form_->axisRandom : form_->axisCustom)->setChecked(true);
}

void RotationControlled::setAxisType(int32_t axisType)
{
    if (model_) {
        // Only the widgets are refreshed by the callback. cachedAxisType_ keeps the old type, so
        // the next updateFromModel binds or drops the custom point.
        commitChoice(*panel_, model_->setAxisType(axisType), [this] { refreshControls(); });
    }
}

void RotationControlled::axisRandomClicked()
{
    setAxisType(Kind::RandomAxis);
}

void RotationControlled::axisCustomClicked()
{
    setAxisType(Kind::CustomAxis);
}

} // namespace Ple::Eg

#include "moc_rotation_controlled.cpp"
