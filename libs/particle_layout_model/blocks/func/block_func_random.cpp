#include "particle_layout_model/blocks/func/block_func_random.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncRandom::propList()
{
    using B = BlockFuncRandom;
    static const PropList list(propField("start", &B::start_, 0.0f), propField("end", &B::end_, 1.0f));
    return list;
}

void BlockFuncRandom::updateConnectors()
{
    std::vector<Connector> connectors;
    if (start_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, StartKey));
    }
    if (end_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, EndKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Float, OutputKey));
    setConnectors(std::move(connectors));
}

bool BlockFuncRandom::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncRandom(*this);
}

void BlockFuncRandom::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

template class BlockKind<BlockFuncRandom, BlockFunc>;

} // namespace Plm
