/*
 * Supplies the defaults, connectors and output compilation of the periodic generator with a
 * percentage rate. Inputs depend on two things, whether a property is external and, for fixed time
 * and fixed shots, whether its switch is on, so the setters of the two switches rebuild the
 * connectors.
 */
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockGenEvenPeriodic::propList()
{
    using B = BlockGenEvenPeriodic;
    // The two switches are settings of the block itself: the reflection leaves them alone.
    static const PropList list(
        propField("start_delay", &B::startDelay_, 0.0f),
        propField("fixed_time_enabled", &B::fixedTimeEnabled_, false, ExternalMode::Internal, Reflected::Kept),
        propField("fixed_time", &B::fixedTime_, 2.0f),
        propField("fixed_shots_enabled", &B::fixedShotsEnabled_, false, ExternalMode::Internal, Reflected::Kept),
        propField("fixed_shots", &B::fixedShots_, 50.0f),
        propField("fixed_rate", &B::fixedRate_, 49.0f),
        propField("start_phase", &B::startPhase_, 1.0f),
        propField("burst", &B::burst_, 1.0f));
    return list;
}

void BlockGenEvenPeriodic::setFixedTimeEnabled(const boost::optional<bool>& value)
{
    // The override is set before the rebuild because updateConnectors reads the switch's effective
    // value. With an external fixed time, switching on adds its input and switching off removes
    // it.
    fixedTimeEnabled_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockGenEvenPeriodic::setFixedShotsEnabled(const boost::optional<bool>& value)
{
    // Same order as for the time switch: the fixed shots input follows the new value, and the
    // block is touched once the connectors are up to date.
    fixedShotsEnabled_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockGenEvenPeriodic::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
    // An input needs both conditions; settings without a switch pass true and depend on the
    // external mode alone.
    const auto addInput = [&connectors](const PropBase& prop, int32_t key, bool present) {
        if (present && prop.isExternal()) {
            connectors.push_back(inputConnector(EnumConnectorType::Float, key));
        }
    };
    addInput(fixedRate_, FixedRateKey, true);
    addInput(startDelay_, StartDelayKey, true);
    addInput(fixedTime_, FixedTimeKey, fixedTimeEnabled_.value());
    addInput(fixedShots_, FixedShotsKey, fixedShotsEnabled_.value());
    addInput(startPhase_, StartPhaseKey, true);
    addInput(burst_, BurstKey, true);
    setConnectors(std::move(connectors));
}

void BlockGenEvenPeriodic::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileRootOutput(builder, link, BurstPositionKey, BurstSizeKey);
}

template class BlockKind<BlockGenEvenPeriodic, BlockGenerator>;

} // namespace Plm
