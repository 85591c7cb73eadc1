#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

Base::Base(EmitterGuide& guide)
    : guide_(&guide)
{
}

Base::~Base() = default;

void Base::onReflectionDetached() {}

void Base::onEvent(const Event& /*event*/) {}

void Base::collectValues(std::vector<Value*>& /*values*/) const {}

void Base::clearBlockIds() {}

} // namespace Plm::Eg
