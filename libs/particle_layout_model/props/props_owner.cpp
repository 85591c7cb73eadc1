/*
 * Tracks properties through pointers it does not own, which the properties add and remove
 * themselves, and runs the override operations over them.
 */
#include "particle_layout_model/props/props_owner.h"

#include "particle_layout_model/props/prop_base.h"

#include <algorithm>

namespace Plm {

void PropsOwner::touch(bool /*deep*/) {}

void PropsOwner::registerProp(PropBase* prop)
{
    props_.push_back(prop);
}

void PropsOwner::unregisterProp(PropBase* prop)
{
    const auto it = std::find(props_.begin(), props_.end(), prop);
    if (it != props_.end()) {
        props_.erase(it);
    }
}

void PropsOwner::applyOverrides()
{
    // Walks the live list, so applyOverride must not create or destroy properties of this owner.
    for (PropBase* prop : props_) {
        if (prop->hasOverride()) {
            prop->applyOverride();
        }
    }
}

bool PropsOwner::hasOverrides() const
{
    return std::any_of(props_.begin(), props_.end(), [](const PropBase* p) { return p->hasOverride(); });
}

} // namespace Plm
