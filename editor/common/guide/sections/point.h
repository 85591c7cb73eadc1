#pragma once

#include "common/guide/sections/base.h"

#include <memory>

class QWidget;

namespace Plm::Eg {
class Point;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;

// A point value (start position, start velocity, directed force, rotation axis) shown as its
// value list inside a parent widget; an unbound point hides the list.
class Point final : public Base {
public:
    Point(EmitterGuide* panel, QWidget* parent);
    ~Point() override;

    // A Plm::Eg::Point or null.
    void setModel(Plm::Eg::Base* model) override;
    void updateFromModel() override;

    Plm::Eg::Point* model() const { return model_; }
    MultiValue& values() const { return *values_; }

private:
    std::unique_ptr<MultiValue> values_;
    Plm::Eg::Point* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
