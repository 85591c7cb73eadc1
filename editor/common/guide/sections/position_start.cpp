/*
 * Keeps the starting position group in step with its model section: the point editor, the rotation
 * check box with its reflection frame, and the collapsed state. setModel and updateFromModel push
 * model values into the widgets; the slots write user changes back, and the rotation ones then
 * commit through the panel. The point's binding is remembered by mode, so a refresh under the same
 * mode updates the point in place.
 */
#include "common/guide/sections/position_start.h"

#include "ui_emitter_guide.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/point.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/values/point.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <utility>

namespace Ple::Eg {

PositionStart::PositionStart(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : panel_(panel)
    , form_(std::move(form))
    , point_(std::make_unique<Point>(panel, form_->startPosition_ValueGroup))
{
    QT_CHECKED_CONNECT(form_->startPosition_ApplyEmitterRotation, SIGNAL(stateChanged(int)), this,
                       SLOT(applyEmitterRotationChanged(int)));
    QT_CHECKED_CONNECT(form_->startPosition_ApplyEmitterRotationRefl, SIGNAL(discarded()), this,
                       SLOT(applyEmitterRotationDiscarded()));
    QT_CHECKED_CONNECT(form_->startPosition, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

PositionStart::~PositionStart() = default;

void PositionStart::setModel(Plm::Eg::PositionStart* model)
{
    model_ = model;
    if (model_) {
        bindPoint();
    } else {
        point_->setModel(nullptr);
        modeCached_ = false;
    }
    refreshControls();
}

void PositionStart::updateFromModel()
{
    refreshControls();
    if (!model_) {
        modeCached_ = false;
        return;
    }
    // The comparison is with the mode stored at the last binding: bound under mode 1 and now at 2,
    // the point is bound anew; still at 1, it is only refreshed. A cleared modeCached_ forces the
    // binding whatever cachedMode_ holds.
    if (!modeCached_ || model_->mode() != cachedMode_) {
        bindPoint();
    } else {
        point_->updateFromModel();
    }
}

void PositionStart::bindPoint()
{
    point_->setModel(model_->point());
    cachedMode_ = model_->mode();
    modeCached_ = true;
}

void PositionStart::refreshControls()
{
    const utils::ScopedValue<bool> updating(updating_, true);
    // Set before the early return below, so that unbinding also takes the old section's flag away
    // from the frame.
    form_->startPosition_ApplyEmitterRotationRefl->setRefl(
        model_ && panel_->isEmitterReflected() ? &model_->applyEmitterRotationRefl() : nullptr);
    if (!model_) {
        form_->startPosition->setEnabled(false);
        return;
    }
    form_->startPosition->setEnabled(model_->isValid());
    form_->startPosition->setCollapsed(model_->collapsed());
    form_->startPosition_ApplyEmitterRotation->setChecked(model_->applyEmitterRotation());
}

void PositionStart::applyEmitterRotationChanged(int state)
{
    if (!model_ || updating_) {
        return;
    }
    if (model_->setApplyEmitterRotation(state == Qt::Checked)) {
        panel_->commitEdit();
    }
}

void PositionStart::applyEmitterRotationDiscarded()
{
    if (!model_ || updating_) {
        return;
    }
    model_->discardApplyEmitterRotation();
    panel_->commitEdit();
}

void PositionStart::collapsed(bool state)
{
    // updating_ is not consulted here: a call made during refreshControls stores the state just
    // read from the model, and no commit follows.
    if (model_) {
        model_->setCollapsed(state);
    }
}

} // namespace Ple::Eg

#include "moc_position_start.cpp"
