#include "common/guide/values/value_point_from_path.h"

#include "ui_value_point_from_path.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

namespace {

// Where on the path, from its start (0) to its end (1).
ValueLimits distributionLimits()
{
    return ValueLimits().setMinimum(0.0).setMaximum(1.0).setDragSteps(0.01, 0.001).setDecimals(3);
}

} // namespace

ValuePointFromPath::ValuePointFromPath(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValuePointFromPath>())
{
    form_->setupUi(container);
    distribution_ = std::make_unique<MultiValue>(panel, form_->distribGroup, distributionLimits());
    setModel(model);
    QT_CHECKED_CONNECT(form_->buttonEditPath, SIGNAL(clicked()), this, SLOT(editPathPressed()));
    QT_CHECKED_CONNECT(form_->pathRefl, SIGNAL(discarded()), this, SLOT(pathDiscarded()));
}

ValuePointFromPath::~ValuePointFromPath() = default;

void ValuePointFromPath::setModel(Plm::Eg::Value::ValuesBase* model)
{
    point_ = modelCast<Plm::Eg::PointFromPath>(model);
    if (point_) {
        updateFromModel();
    } else {
        distribution_->setModel(nullptr);
    }
}

void ValuePointFromPath::updateFromModel()
{
    if (!point_) {
        return;
    }
    if (distribution_->model() != point_->parameter()) {
        distribution_->setModel(point_->parameter());
    } else {
        distribution_->updateFromModel();
    }
    showRefl(*form_->pathRefl, point_->pathRefl());
    markEditing(*form_->buttonEditPath, point_->pathBlockId());
}

void ValuePointFromPath::editPathPressed()
{
    if (point_) {
        selectBlock(point_->pathBlockId());
    }
}

void ValuePointFromPath::pathDiscarded()
{
    if (!point_) {
        return;
    }
    point_->resetOverride();
    commitEdit();
}

} // namespace Ple::Eg
