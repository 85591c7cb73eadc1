/*
 * Passes the load tag on to the block base, adding no loading of its own.
 */
#include "particle_layout_model/block_param.h"

namespace Plm {

BlockParam::BlockParam(LoadTag tag)
    : Block(tag)
{
}

} // namespace Plm
