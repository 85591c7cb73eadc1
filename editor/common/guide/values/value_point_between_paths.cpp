#include "common/guide/values/value_point_between_paths.h"

#include "ui_value_point_between_paths.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

ValuePointBetweenPaths::ValuePointBetweenPaths(EmitterGuide* panel, QWidget* container,
                                               Plm::Eg::Value::ValuesBase* model)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValuePointBetweenPaths>())
{
    form_->setupUi(container);
    point_ = modelCast<Plm::Eg::PointBetweenPaths>(model);
    updateFromModel();
    QT_CHECKED_CONNECT(form_->buttonEditPath0, SIGNAL(clicked()), this, SLOT(editPath0Pressed()));
    QT_CHECKED_CONNECT(form_->buttonEditPath1, SIGNAL(clicked()), this, SLOT(editPath1Pressed()));
    QT_CHECKED_CONNECT(form_->path0Refl, SIGNAL(discarded()), this, SLOT(path0Discarded()));
    QT_CHECKED_CONNECT(form_->path1Refl, SIGNAL(discarded()), this, SLOT(path1Discarded()));
}

ValuePointBetweenPaths::~ValuePointBetweenPaths() = default;

void ValuePointBetweenPaths::setModel(Plm::Eg::Value::ValuesBase* model)
{
    point_ = modelCast<Plm::Eg::PointBetweenPaths>(model);
    if (point_) {
        updateFromModel();
    }
}

void ValuePointBetweenPaths::updateFromModel()
{
    if (!point_) {
        return;
    }
    showRefl(*form_->path0Refl, point_->firstPathRefl());
    showRefl(*form_->path1Refl, point_->secondPathRefl());
    markEditing(*form_->buttonEditPath0, point_->firstPathBlockId());
    markEditing(*form_->buttonEditPath1, point_->secondPathBlockId());
}

void ValuePointBetweenPaths::editPath0Pressed()
{
    if (point_) {
        selectBlock(point_->firstPathBlockId());
    }
}

void ValuePointBetweenPaths::editPath1Pressed()
{
    if (point_) {
        selectBlock(point_->secondPathBlockId());
    }
}

void ValuePointBetweenPaths::path0Discarded()
{
    if (!point_) {
        return;
    }
    point_->resetFirstOverride();
    commitEdit();
}

void ValuePointBetweenPaths::path1Discarded()
{
    if (!point_) {
        return;
    }
    point_->resetSecondOverride();
    commitEdit();
}

} // namespace Ple::Eg
