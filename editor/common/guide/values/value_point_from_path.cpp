/*
 * Shows and edits a point given by a path and a distribution along it. The constructor lays out
 * the form, makes the nested distribution editor, binds the model and then connects the signals. A
 * refresh hands the point's parameter to the nested editor and updates the path's frame and
 * button.
 */
#include "common/guide/values/value_point_from_path.h"

#include "ui_value_point_from_path.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

template class ValueOf<Plm::Eg::PointFromPath>;

namespace {

// Where on the path, from its start (0) to its end (1).
ValueLimits distributionLimits()
{
    // Three decimals are enough to show the smaller drag step of 0.001.
    return ValueLimits().setMinimum(0.0).setMaximum(1.0).setDragSteps(0.01, 0.001).setDecimals(3);
}

} // namespace

ValuePointFromPath::ValuePointFromPath(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValuePointFromPath>())
{
    form_->setupUi(container);
    distribution_ = std::make_unique<MultiValue>(panel, form_->distribGroup, distributionLimits());
    // The distribution editor must exist by now, as setModel uses it unchecked when no model is
    // bound.
    setModel(model);
    QT_CHECKED_CONNECT(form_->buttonEditPath, SIGNAL(clicked()), this, SLOT(editPathPressed()));
    QT_CHECKED_CONNECT(form_->pathRefl, SIGNAL(discarded()), this, SLOT(pathDiscarded()));
}

ValuePointFromPath::~ValuePointFromPath() = default;

void ValuePointFromPath::setModel(Plm::Eg::Value::ValuesBase* model)
{
    ValueOf::setModel(model);
    // updateFromModel returns early without a model, so the nested editor has to let go of the old
    // point's parameter here.
    if (!this->model()) {
        distribution_->setModel(nullptr);
    }
}

void ValuePointFromPath::updateFromModel()
{
    Plm::Eg::PointFromPath* point = model();
    if (!point) {
        return;
    }
    // Binds anew only for a different parameter; the same one just has its values refreshed.
    if (distribution_->model() != point->parameter()) {
        distribution_->setModel(point->parameter());
    } else {
        distribution_->updateFromModel();
    }
    showRefl(*form_->pathRefl, point->pathRefl());
    markEditing(*form_->buttonEditPath, point->pathBlockId());
}

void ValuePointFromPath::editPathPressed()
{
    selectBlockOf(&Plm::Eg::PointFromPath::pathBlockId);
}

void ValuePointFromPath::pathDiscarded()
{
    discard([](Plm::Eg::PointFromPath& point) { point.resetOverride(); });
}

} // namespace Ple::Eg

#include "moc_value_point_from_path.cpp"
