/*
 * Edits the axis pair and the soft axis vector of a bound model. User changes arrive in the slots,
 * go to the model's setters, and are committed through the panel when a setter reports true.
 * updateFromModel() writes the model back into the same widgets, so updating_ is held during that
 * pass to keep the slots from treating the refresh as an edit.
 */
#include "common/guide/sections/rotation_velocity_free.h"

#include "ui_rotation.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/vector_spins.h"

#include "particle_layout_model/guide/sections/rotation_velocity.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <utility>

namespace Ple::Eg {

namespace {

// The axis pairs in the order of their numbers: the velocity axis, then the soft axis.
constexpr const char* AxisPairs[] = {"X + Y", "X + Z", "Y + X", "Y + Z", "Z + X", "Z + Y"};

} // namespace

RotationVelocityFree::RotationVelocityFree(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form)
    : panel_(panel)
    , form_(std::move(form))
{
    int pair = 0;
    for (const char* text : AxisPairs) {
        // Each item carries its pair number as data: "Y + X" is the third entry and gets 2.
        form_->velocityFree_Axes->addItem(QString::fromLatin1(text), pair++);
    }
    // Connected after the fill, because adding the first item moves the current index from -1 to 0
    // and emits this signal.
    QT_CHECKED_CONNECT(form_->velocityFree_Axes, SIGNAL(currentIndexChanged(int)), this, SLOT(axesChanged(int)));
    // Finished edits only: a drag over a field makes one commit, not one per step.
    for (QObject* spin : {form_->velocityFree_X, form_->velocityFree_Y, form_->velocityFree_Z}) {
        QT_CHECKED_CONNECT(spin, SIGNAL(delayedValueChanged(double)), this, SLOT(softAxisEdited()));
    }
    QT_CHECKED_CONNECT(form_->velocityFreeRefl, SIGNAL(discarded()), this, SLOT(discardSoftAxis()));
}

RotationVelocityFree::~RotationVelocityFree() = default;

VectorSpins RotationVelocityFree::softAxisSpins() const
{
    return {form_->velocityFree_X, form_->velocityFree_Y, form_->velocityFree_Z};
}

void RotationVelocityFree::setModel(Plm::Eg::RotationVelocityFree* model)
{
    model_ = model;
    updateFromModel();
}

void RotationVelocityFree::updateFromModel()
{
    const bool reflected = model_ && panel_->isEmitterReflected();
    form_->velocityFree_Axes->setEnabled(!reflected);
    // Null takes the model's reflection state away from the frame, both when unbound and when the
    // emitter isn't reflected. It must precede the early return.
    form_->velocityFreeRefl->setRefl(reflected ? &model_->softAxisRefl() : nullptr);
    if (!model_) {
        form_->velocityFreeGroup->setEnabled(false);
        return;
    }
    // setCurrentIndex() emits currentIndexChanged synchronously; with the flag set, axesChanged()
    // returns at once. The guard ends with the function.
    const utils::ScopedValue<bool> updating(updating_, true);
    form_->velocityFreeGroup->setEnabled(model_->isValid());
    // findData() gives -1 for a number not in the list, which leaves the box without a selection.
    form_->velocityFree_Axes->setCurrentIndex(form_->velocityFree_Axes->findData(model_->axes()));
    softAxisSpins().show(model_->softAxis());
}

void RotationVelocityFree::axesChanged(int value)
{
    if (!model_ || updating_ || value < 0) {
        return;
    }
    // The signal brings a row index; the model takes the number stored with that row.
    if (model_->setAxes(form_->velocityFree_Axes->itemData(value).toInt())) {
        panel_->commitEdit();
    }
}

void RotationVelocityFree::softAxisEdited()
{
    if (!model_ || updating_) {
        return;
    }
    if (model_->setSoftAxis(softAxisSpins().value())) {
        panel_->commitEdit();
    }
}

void RotationVelocityFree::discardSoftAxis()
{
    if (!model_) {
        return;
    }
    model_->discardSoftAxis();
    panel_->commitEdit();
}

} // namespace Ple::Eg

#include "moc_rotation_velocity_free.cpp"
