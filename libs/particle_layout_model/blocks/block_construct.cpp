#include "particle_layout_model/blocks/block_construct.h"

#include "particle_layout_model/export/export_chain_builder.h"

namespace Plm {

BlockConstruct::BlockConstruct(LoadTag tag)
    : Block(tag)
{
}

void BlockConstruct::compileChain(ExportChainBuilder& builder) const
{
    if (!isExportable()) {
        return;
    }
    for (const Connector& connector : connectors()) {
        builder.clearVisiting();
        compileInput(builder, &Block::compileForConstructor, connector);
    }
    builder.addRootOperation(*this, 0);
}

} // namespace Plm
