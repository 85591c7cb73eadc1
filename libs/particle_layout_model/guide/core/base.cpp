/*
 * Defaults for guide parts: events and value collection pass to the parts forEachPart visits, so a
 * class that overrides nothing here ignores events and lists no values.
 */
#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

Base::Base(EmitterGuide& guide)
    : guide_(&guide)
{
}

Base::~Base() = default;

void Base::onReflectionDetached() {}

void Base::onEvent(const Event& event)
{
    forEachPart([&event](Base& part) { part.onEvent(event); });
}

void Base::collectValues(std::vector<Value*>& values) const
{
    forEachPart([&values](Base& part) { part.collectValues(values); });
}

void Base::clearBlockIds() {}

void Base::forEachPart(const PartVisitor& /*visit*/) const {}

} // namespace Plm::Eg
