/*
 * Registration stores a bare pointer on both sides, so the owner must outlive the property.
 */
#include "particle_layout_model/props/prop_base.h"

#include "particle_layout_model/props/props_owner.h"

namespace Plm {

PropBase::PropBase(PropsOwner& owner)
    : owner_(&owner)
{
    owner_->registerProp(this);
}

PropBase::~PropBase()
{
    owner_->unregisterProp(this);
}

} // namespace Plm
