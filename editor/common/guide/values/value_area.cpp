/*
 * Connects an area value's form to its model: a refresh passes the override to the frame and the
 * block id to the edit button's marking, the button selects that block, and the frame's discarded
 * signal resets the override.
 */
#include "common/guide/values/value_area.h"

#include "ui_value_area.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

template class ValueOf<Plm::Eg::Area>;

ValueArea::ValueArea(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueArea>())
{
    form_->setupUi(container);
    setModel(model);
    QT_CHECKED_CONNECT(form_->editButton, SIGNAL(clicked()), this, SLOT(editAreaPressed()));
    QT_CHECKED_CONNECT(form_->refl, SIGNAL(discarded()), this, SLOT(areaDiscarded()));
}

ValueArea::~ValueArea() = default;

void ValueArea::updateFromModel()
{
    // Without an area model the refresh leaves the frame and the button as they were.
    if (const Plm::Eg::Area* area = model()) {
        showRefl(*form_->refl, area->areaRefl());
        markEditing(*form_->editButton, area->areaBlockId());
    }
}

void ValueArea::editAreaPressed()
{
    selectBlockOf(&Plm::Eg::Area::areaBlockId);
}

void ValueArea::areaDiscarded()
{
    discard([](Plm::Eg::Area& area) { area.resetOverride(); });
}

} // namespace Ple::Eg

#include "moc_value_area.cpp"
