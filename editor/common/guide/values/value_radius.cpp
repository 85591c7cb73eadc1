/*
 * Edits the radius of a sphere or circle through one nested value editor. Each subclass casts the
 * model to its own shape and passes the result to setShape, which binds or releases the nested
 * editor. The radius editor has to be created before the first setModel, since setShape uses it
 * unchecked.
 */
#include "common/guide/values/value_radius.h"

#include "ui_value_circle.h"
#include "ui_value_sphere.h"

#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/values/position_shapes.h"

namespace Ple::Eg {

ValueRadius::ValueRadius(EmitterGuide* panel)
    : ValueBase(panel)
{
}

ValueRadius::~ValueRadius() = default;

void ValueRadius::createRadiusEditor(QWidget* group)
{
    radius_ = std::make_unique<MultiValue>(panel(), group, ValueLimits());
}

void ValueRadius::setShape(Plm::Eg::RadiusShape* shape)
{
    shape_ = shape;
    if (shape_) {
        updateFromModel();
    } else {
        // updateFromModel does nothing without a shape, so the old radius is released here.
        radius_->setModel(nullptr);
    }
}

void ValueRadius::updateFromModel()
{
    if (!shape_) {
        return;
    }
    if (radius_->model() != shape_->radius()) {
        radius_->setModel(shape_->radius());
    } else {
        radius_->updateFromModel();
    }
}

ValueSphere::ValueSphere(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueRadius(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueSphere>())
{
    form_->setupUi(container);
    createRadiusEditor(form_->sphereGroup);
    // A call from the base constructor would not reach this override, so the subclass binds the
    // model itself.
    setModel(model);
}

ValueSphere::~ValueSphere() = default;

void ValueSphere::setModel(Plm::Eg::Value::ValuesBase* model)
{
    setShape(modelCast<Plm::Eg::Sphere>(model));
}

ValueCircle::ValueCircle(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueRadius(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueCircle>())
{
    form_->setupUi(container);
    createRadiusEditor(form_->circleGroup);
    setModel(model);
}

ValueCircle::~ValueCircle() = default;

void ValueCircle::setModel(Plm::Eg::Value::ValuesBase* model)
{
    setShape(modelCast<Plm::Eg::ValueCircle>(model));
}

} // namespace Ple::Eg
