/*
 * Takes a change bit from the project and, if it got one, clears it from paths and changes at the
 * end.
 */
#include "particle_layout_model/project/hold_bit.h"

#include "particle_layout_model/project/project.h"

namespace Plm {

HoldBit::HoldBit(Project& project)
    : project_(project)
    , bit_(project.allocChangeBit())
{
}

HoldBit::~HoldBit()
{
    if (bit_) {
        project_.clearPathFlagsEverywhere(*bit_);
        project_.clearChangeFlags(*bit_);
    }
}

} // namespace Plm
