/*
 * Ends chain walks at the generator: a generator request only checks for a cycle, and the update,
 * terminator and constructor requests do nothing. Initialisation is left to subclasses, which can
 * use compileRootOutput to turn the output a link reads into a root operation.
 */
#include "particle_layout_model/blocks/block_generator.h"

#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/graph/link.h"

namespace Plm {

BlockGenerator::BlockGenerator(LoadTag tag)
    : Block(tag)
{
}

void BlockGenerator::compileForGenerator(ExportChainBuilder& builder, const Link& link) const
{
    reportIfVisiting(builder, link, 0);
}

void BlockGenerator::compileForUpdate(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

void BlockGenerator::compileForTerminator(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

void BlockGenerator::compileForConstructor(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

void BlockGenerator::compileRootOutput(ExportChainBuilder& builder, const Link& link, int32_t firstOutputKey,
                                       int32_t secondOutputKey) const
{
    // The operation number tells the two outputs apart. The first key is tested first, so it would
    // win if both resolved to the same connector.
    if (link.output == connectorRefByKey(firstOutputKey)) {
        builder.addRootOperation(*this, 0);
    } else if (link.output == connectorRefByKey(secondOutputKey)) {
        builder.addRootOperation(*this, 1);
    }
}

} // namespace Plm
