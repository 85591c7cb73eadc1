/*
 * Supplies the settings, connectors and output compilation of the percentage rate generator, then
 * instantiates its BlockKind base at the end, where the deduced type of propList is known.
 */
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockGenApproxRate::propList()
{
    using B = BlockGenApproxRate;
    static const PropList list(
        propField("fixed_time_enabled", &B::fixedTimeEnabled_, false, ExternalMode::Internal, Reflected::Kept),
        propField("fixed_time", &B::fixedTime_, 2.0f), propField("fixed_rate", &B::fixedRate_, 50.0f));
    return list;
}

void BlockGenApproxRate::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
    // The two outputs are present in every case, but the rate has an input only while it is
    // external. The fixed time gets no input even if external.
    if (fixedRate_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, FixedRateKey));
    }
    setConnectors(std::move(connectors));
}

void BlockGenApproxRate::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileRootOutput(builder, link, BurstPositionKey, BurstSizeKey);
}

template class BlockKind<BlockGenApproxRate, BlockGenerator>;

} // namespace Plm
