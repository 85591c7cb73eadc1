/*
 * Creates another part without state for the given guide; the owner is not needed.
 */
#include "particle_layout_model/guide/sections/rotation_change_none.h"

namespace Plm::Eg {

std::unique_ptr<RotationControlledBase> RotationChangeNone::createEmpty(EmitterGuide& guide, RotationControlled&) const
{
    return std::make_unique<RotationChangeNone>(guide);
}

} // namespace Plm::Eg
