/*
 * Adds one terminator to the chain builder as a root operation, after clearing the visiting state
 * and compiling its inputs.
 */
#include "particle_layout_model/blocks/block_terminator.h"

#include "particle_layout_model/export/export_chain_builder.h"

namespace Plm {

BlockTerminator::BlockTerminator(LoadTag tag)
    : Block(tag)
{
}

void BlockTerminator::compileChain(ExportChainBuilder& builder) const
{
    builder.clearVisiting();
    compileInputs(builder, &Block::compileForTerminator);
    builder.addRootOperation(*this, 0);
}

} // namespace Plm
