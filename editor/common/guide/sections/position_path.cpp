/*
 * Edits a path kind's point value and its emitter rotation flag. setModel makes, rebinds or
 * deletes the point's editor, so the editor exists exactly while a kind is bound. Both setModel
 * and updateFromModel end by copying the flag into the check box; a click travels the other way,
 * into the model and then to the panel's commit.
 */
#include "common/guide/sections/position_path.h"

#include "ui_emitter_guide.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <QCheckBox>

#include <utility>

namespace Ple::Eg {

PositionPath::PositionPath(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : panel_(panel)
    , form_(std::move(form))
{
    QT_CHECKED_CONNECT(form_->changePosition_Path_ApplyEmitterRot, SIGNAL(stateChanged(int)), this,
                       SLOT(applyEmitterRotationChanged(int)));
}

PositionPath::~PositionPath() = default;

void PositionPath::setModel(Plm::Eg::PositionChangePath* model)
{
    model_ = model;
    if (model_) {
        if (valueWidget_) {
            valueWidget_->setModel(model_->pathValue());
        } else {
            valueWidget_ = std::make_unique<ValuePointFromPath>(panel_, form_->changePosition_PathGroupParent,
                                                                model_->pathValue());
        }
    } else if (valueWidget_) {
        // The editor goes before the children of its parent widget, so its destructor still runs
        // while those widgets exist.
        valueWidget_.reset();
        deleteChildWidgets(form_->changePosition_PathGroupParent);
    }
    if (valueWidget_) {
        valueWidget_->updateFromModel();
    }
    refreshCheckBox();
}

void PositionPath::updateFromModel()
{
    if (valueWidget_) {
        valueWidget_->updateFromModel();
    }
    refreshCheckBox();
}

void PositionPath::refreshCheckBox()
{
    // setChecked emits stateChanged when the state differs. The flag, restored at the end of the
    // scope, makes the slot drop that echo instead of writing and committing it.
    const utils::ScopedValue<bool> updating(updating_, true);
    if (model_) {
        form_->changePosition_Path_ApplyEmitterRot->setChecked(model_->appliesEmitterRotation());
    }
}

void PositionPath::applyEmitterRotationChanged(int state)
{
    if (!model_ || updating_) {
        return;
    }
    if (model_->setApplyEmitterRotation(state == Qt::Checked)) {
        panel_->commitEdit();
    }
}

} // namespace Ple::Eg

#include "moc_position_path.cpp"
