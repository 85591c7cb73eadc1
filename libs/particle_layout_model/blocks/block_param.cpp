/*
 * Hands the loading tag on to Block, adding no state.
 */
#include "particle_layout_model/blocks/block_param.h"

namespace Plm {

BlockParam::BlockParam(LoadTag tag)
    : Block(tag)
{
}

} // namespace Plm
