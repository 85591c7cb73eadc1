/*
 * Shows a point's value list through one editor, following the list when the point swaps it.
 */
#include "common/guide/sections/point.h"

#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/values/point.h"

namespace Ple::Eg {

Point::Point(EmitterGuide* panel, QWidget* parent)
    : values_(std::make_unique<MultiValue>(panel, parent, ValueLimits()))
{
}

Point::~Point() = default;

void Point::setModel(Plm::Eg::Base* model)
{
    model_ = model ? &dynamic_cast<Plm::Eg::Point&>(*model) : nullptr;
    values_->setModel(model_ ? model_->values() : nullptr);
}

void Point::updateFromModel()
{
    // An unbound point gives null here, so an editor that still holds a list is unbound by the
    // comparison below.
    Plm::Eg::MultiValue* values = model_ ? model_->values() : nullptr;
    // A reflection sync may have given the point another list.
    if (values_->model() != values) {
        values_->setModel(values);
    } else {
        values_->updateFromModel();
    }
}

} // namespace Ple::Eg
