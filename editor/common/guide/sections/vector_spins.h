#pragma once

#include "common/guide/values/shown_value.h"
#include "common/widgets/drag_spin_box.h"

#include <glm/vec3.hpp>

namespace Ple::Eg {

// The spin boxes of a vector's x, y and z, read and written as one vector.
struct VectorSpins {
    QDoubleSpinBoxExt* x;
    QDoubleSpinBoxExt* y;
    QDoubleSpinBoxExt* z;

    glm::vec3 value() const
    {
        return {static_cast<float>(x->value()), static_cast<float>(y->value()), static_cast<float>(z->value())};
    }
    void show(const glm::vec3& v) const
    {
        showValue(*x, v.x);
        showValue(*y, v.y);
        showValue(*z, v.z);
    }
};

} // namespace Ple::Eg
