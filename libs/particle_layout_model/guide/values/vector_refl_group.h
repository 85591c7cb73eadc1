#pragma once

#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/values/value.h"

#include <vector>

namespace Plm::Eg {

// A view over a list of reflected settings owned elsewhere, handled as one: overridden when any
// element is, reset and apply go to every element in order; it cannot be cloned (null) and
// ignores reflectFrom.
template <typename T>
class Value::VectorReflGroup final : public ReflBase {
public:
    explicit VectorReflGroup(std::vector<Refl<T>>& elements)
        : elements_(&elements)
    {
    }

    bool hasOverride() const override
    {
        for (const Refl<T>& element : *elements_) {
            if (element.hasOverride()) {
                return true;
            }
        }
        return false;
    }
    void resetOverride() override
    {
        for (Refl<T>& element : *elements_) {
            element.resetOverride();
        }
    }
    void applyOverride() override
    {
        for (Refl<T>& element : *elements_) {
            element.applyOverride();
        }
    }
    std::unique_ptr<ReflBase> clone() const override { return nullptr; }
    void reflectFrom(const ReflBase& /*source*/) override {}

private:
    std::vector<Refl<T>>* elements_;
};

} // namespace Plm::Eg
