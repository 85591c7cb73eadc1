#include "particle_layout_model/blocks/gen/block_gen_distance.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockGenDistance::propList()
{
    using B = BlockGenDistance;
    static const PropList list(propField("distance", &B::distance_, 10.0f),
                               propField("start_phase", &B::startPhase_, 1.0f), propField("burst", &B::burst_, 1u));
    return list;
}

void BlockGenDistance::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
    if (distance_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, DistanceKey));
    }
    setConnectors(std::move(connectors));
}

void BlockGenDistance::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileRootOutput(builder, link, BurstPositionKey, BurstSizeKey);
}

bool BlockGenDistance::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGenDistance(*this);
}

void BlockGenDistance::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

template class BlockKind<BlockGenDistance, BlockGenerator>;

} // namespace Plm
