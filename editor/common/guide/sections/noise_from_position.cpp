/*
 * Edits one noise force: smoothness and animation go through spin boxes handled here, while the
 * scale is left to its own value editor. Edits go from the spin boxes to the model and are
 * committed if the model reports a change; refreshControls carries values the other way. The
 * updating_ flag separates the two directions, so that showing a value is not taken for an edit.
 */
#include "common/guide/sections/noise_from_position.h"

#include "ui_noise_from_position.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/vector_spins.h"
#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/sections/noise_from_position.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

namespace Ple::Eg {

NoiseFromPosition::NoiseFromPosition(EmitterGuide* panel, QWidget* parent)
    : panel_(panel)
    , form_(std::make_unique<Ui_EmitterGuide_NoiseFromPosition>())
{
    form_->setupUi(parent);
    // Needs setupUi to have run, since scaleParent is created there.
    scale_ = std::make_unique<MultiValue>(panel, form_->scaleParent, ValueLimits().setMinimum(0.0));
    QT_CHECKED_CONNECT(form_->smoothness, SIGNAL(delayedValueChanged(double)), this, SLOT(smoothnessEdited()));
    QT_CHECKED_CONNECT(form_->smoothnessRefl, SIGNAL(discarded()), this, SLOT(discardSmoothness()));
    for (QObject* spin : {form_->animX, form_->animY, form_->animZ}) {
        QT_CHECKED_CONNECT(spin, SIGNAL(delayedValueChanged(double)), this, SLOT(animationEdited()));
    }
    QT_CHECKED_CONNECT(form_->animationRefl, SIGNAL(discarded()), this, SLOT(discardAnimation()));
}

NoiseFromPosition::~NoiseFromPosition() = default;

void NoiseFromPosition::setModel(Plm::Eg::Base* model)
{
    // The cast is to a reference, so a model of another class throws std::bad_cast instead of
    // counting as unbound.
    model_ = model ? &dynamic_cast<Plm::Eg::NoiseFromPosition&>(*model) : nullptr;
    scale_->setModel(model_ ? model_->scale() : nullptr);
    refreshControls();
}

void NoiseFromPosition::updateFromModel()
{
    // Runs before the null check so that an unbound section also clears its reflection frames.
    refreshControls();
    if (!model_) {
        return;
    }
    // The model may hold another scale object by now; the editor is then rebound, as a refresh
    // would keep reading the old one.
    if (scale_->model() != model_->scale()) {
        scale_->setModel(model_->scale());
    } else {
        scale_->updateFromModel();
    }
}

VectorSpins NoiseFromPosition::animationSpins() const
{
    return {form_->animX, form_->animY, form_->animZ};
}

void NoiseFromPosition::refreshControls()
{
    const bool reflected = model_ && panel_->isEmitterReflected();
    form_->smoothnessRefl->setRefl(reflected ? &model_->smoothnessRefl() : nullptr);
    form_->animationRefl->setRefl(reflected ? &model_->animationRefl() : nullptr);
    if (!model_) {
        return;
    }
    // Set while the spin boxes are filled: a change signal arriving now makes the edited slots
    // return early.
    const utils::ScopedValue<bool> updating(updating_, true);
    showValue(*form_->smoothness, model_->smoothness());
    animationSpins().show(model_->animation());
}

void NoiseFromPosition::smoothnessEdited()
{
    if (updating_ || !model_) {
        return;
    }
    if (model_->setSmoothness(static_cast<float>(form_->smoothness->value()))) {
        panel_->commitEdit();
    }
}

void NoiseFromPosition::discardSmoothness()
{
    if (!model_) {
        return;
    }
    // Unlike an edit, a discard is committed without asking whether anything changed.
    model_->discardSmoothness();
    panel_->commitEdit();
}

void NoiseFromPosition::animationEdited()
{
    if (updating_ || !model_) {
        return;
    }
    if (model_->setAnimation(animationSpins().value())) {
        panel_->commitEdit();
    }
}

void NoiseFromPosition::discardAnimation()
{
    if (!model_) {
        return;
    }
    model_->discardAnimation();
    panel_->commitEdit();
}

} // namespace Ple::Eg

#include "moc_noise_from_position.cpp"
