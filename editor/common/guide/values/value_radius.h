#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueCircle;
class Ui_EmitterGuide_ValueSphere;

namespace Plm::Eg {
class RadiusShape;
}

namespace Ple::Eg {

class MultiValue;

// A random point on a sphere or circle: the radius, itself a value list, is edited by a nested
// editor made once and re-bound to each new shape.
class ValueRadius : public ValueBase {
public:
    ~ValueRadius() override;

    void updateFromModel() override;

    MultiValue& radius() const { return *radius_; }

protected:
    explicit ValueRadius(EmitterGuide* panel);
    // The radius editor in the group of the form.
    void createRadiusEditor(QWidget* group);
    void setShape(Plm::Eg::RadiusShape* shape);

private:
    std::unique_ptr<MultiValue> radius_;
    Plm::Eg::RadiusShape* shape_ = nullptr;
};

class ValueSphere final : public ValueRadius {
public:
    ValueSphere(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValueSphere() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;

    Ui_EmitterGuide_ValueSphere& form() const { return *form_; }

private:
    std::unique_ptr<Ui_EmitterGuide_ValueSphere> form_;
};

class ValueCircle final : public ValueRadius {
public:
    ValueCircle(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValueCircle() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;

    Ui_EmitterGuide_ValueCircle& form() const { return *form_; }

private:
    std::unique_ptr<Ui_EmitterGuide_ValueCircle> form_;
};

} // namespace Ple::Eg
