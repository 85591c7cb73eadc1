/*
 * Places the lifetime value in the export chains as operation 0 of this block. There is no input
 * to compile and no property to merge, copy or store, so those methods are empty or trivial.
 * compileInit and compileUpdate add the operation for the block itself, while the compileFor
 * methods answer a link from another block. In an init chain they only check, so compileInit must
 * have run on that builder before a block that reads the lifetime is compiled into it.
 */
#include "particle_layout_model/blocks/param/block_param_lifetime.h"

#include "particle_layout_model/export/export_chain_builder.h"

#include "utils/hash/hashed_string.h"

namespace Plm {

BlockParamLifetime::BlockParamLifetime(LoadTag tag)
    : BlockKindExport(tag)
{
}

std::unique_ptr<BlockParamLifetime> BlockParamLifetime::create()
{
    // The default constructor builds no connectors, so the output is added here.
    auto block = std::make_unique<BlockParamLifetime>();
    block->updateConnectors();
    return block;
}

const utils::HashedString& BlockParamLifetime::staticFactoryName()
{
    static const utils::HashedString name("param_lifetime");
    return name;
}

void BlockParamLifetime::updateConnectors()
{
    setConnectors({outputConnector(EnumConnectorType::Float, OutputKey)});
}

void BlockParamLifetime::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    if (!builder.hasOperation(*this, 0)) {
        builder.reportCircularLink(link);
    }
}

// Adds nothing on behalf of a reader; in this class only compileUpdate puts the operation in an
// update chain.
void BlockParamLifetime::compileForUpdate(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

void BlockParamLifetime::compileForTerminator(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

void BlockParamLifetime::compileForConstructor(ExportChainBuilder& builder, const Link& /*link*/) const
{
    // Unlike the init case, the constructor chain gets the operation on demand from the link
    // itself.
    builder.addRootOperation(*this, 0);
}

void BlockParamLifetime::syncReflection(const ReflectionSources& /*sources*/) {}

std::unique_ptr<Block> BlockParamLifetime::clone() const
{
    // The class has no fields of its own, so a default block stands in for a copy; its connectors
    // are not built here.
    return std::make_unique<BlockParamLifetime>();
}

void BlockParamLifetime::saveBody(Sl::Saver& /*saver*/) const {}

void BlockParamLifetime::loadBody(Sl::Loader& /*loader*/) {}

void BlockParamLifetime::compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const
{
    init.addRootOperation(*this, 0);
    initBurst.addRootOperation(*this, 0);
}

void BlockParamLifetime::compileUpdate(ExportChainBuilder& update) const
{
    update.addOperation(*this, 0);
}

} // namespace Plm
