#include "common/guide/values/value_area.h"

#include "ui_value_area.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

ValueArea::ValueArea(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueArea>())
{
    form_->setupUi(container);
    area_ = modelCast<Plm::Eg::Area>(model);
    updateFromModel();
    QT_CHECKED_CONNECT(form_->editButton, SIGNAL(clicked()), this, SLOT(editAreaPressed()));
    QT_CHECKED_CONNECT(form_->refl, SIGNAL(discarded()), this, SLOT(areaDiscarded()));
}

ValueArea::~ValueArea() = default;

void ValueArea::setModel(Plm::Eg::Value::ValuesBase* model)
{
    area_ = modelCast<Plm::Eg::Area>(model);
    if (area_) {
        updateFromModel();
    }
}

void ValueArea::updateFromModel()
{
    if (!area_) {
        return;
    }
    showRefl(*form_->refl, area_->areaRefl());
    markEditing(*form_->editButton, area_->areaBlockId());
}

void ValueArea::editAreaPressed()
{
    if (area_) {
        selectBlock(area_->areaBlockId());
    }
}

void ValueArea::areaDiscarded()
{
    if (!area_) {
        return;
    }
    area_->resetOverride();
    commitEdit();
}

} // namespace Ple::Eg
