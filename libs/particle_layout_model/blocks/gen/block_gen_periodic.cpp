/*
 * Supplies the defaults, connectors and output compilation of the periodic generator, and reads
 * bodies of revisions 0, 1 and 2. The current revision is loaded through the property list, while
 * older ones are read property by property because their order and content differ.
 */
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"

namespace Plm {

namespace {

// Revision 0 kept the two switches as one mode: 1 fixed time, 2 fixed shots.
constexpr uint8_t FixedTimeMode = 1;
constexpr uint8_t FixedShotsMode = 2;

uint8_t loadLegacyMode(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint8_t mode = 0;
    bool overridden = false;
    loader.readUInt8(&mode);
    loader.readBool(&overridden);
    // An overriding value follows only if the flag is set, and it replaces the first one: 1, true,
    // 2 yields mode 2, while 1, false yields 1.
    if (overridden) {
        loader.readUInt8(&mode);
    }
    // The trailing flag is not used but has to be consumed to get past the whole stored mode.
    loader.skipBool();
    return mode;
}

} // namespace

const auto& BlockGenPeriodic::propList()
{
    using B = BlockGenPeriodic;
    // The two switches are settings of the block itself: the reflection leaves them alone.
    static const PropList list(
        propField("fixed_time_enabled", &B::fixedTimeEnabled_, false, ExternalMode::Internal, Reflected::Kept),
        propField("fixed_time", &B::fixedTime_, 2.0f),
        propField("fixed_shots_enabled", &B::fixedShotsEnabled_, false, ExternalMode::Internal, Reflected::Kept),
        propField("fixed_shots", &B::fixedShots_, 5u),
        propField("fixed_rate", &B::fixedRate_, 5.0f),
        propField("start_delay", &B::startDelay_, 0.0f),
        propField("start_phase", &B::startPhase_, 1.0f),
        propField("burst", &B::burst_, 1u));
    return list;
}

void BlockGenPeriodic::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
    // Only the rate and the start delay can gain an input; the other settings have none, even when
    // external.
    if (fixedRate_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, FixedRateKey));
    }
    if (startDelay_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, StartDelayKey));
    }
    setConnectors(std::move(connectors));
}

void BlockGenPeriodic::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileRootOutput(builder, link, BurstPositionKey, BurstSizeKey);
}

void BlockGenPeriodic::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    if (group.version == BodyRevision) {
        propList().load(*this, loader);
        return;
    }
    if (group.version == 1) {
        // Revision 1 already has the two switches, each stored before its value as in the current
        // order.
        fixedTimeEnabled_.load(loader);
        fixedTime_.load(loader);
        fixedShotsEnabled_.load(loader);
        fixedShots_.load(loader);
    } else {
        const uint8_t mode = loadLegacyMode(loader);
        // The single mode is spread over two switches, so at most one ends up on: mode 2 gives
        // false for time and true for shots, and a mode other than 1 or 2 turns both off.
        fixedTimeEnabled_.setDefault(mode == FixedTimeMode);
        fixedShotsEnabled_.setDefault(mode == FixedShotsMode);
        fixedTime_.load(loader);
        fixedShots_.load(loader);
    }
    fixedRate_.load(loader);
    startDelay_.setDefault(0.0f); // revisions before 2 had no start delay
    // Revision 0 has one more group between the rate and the start phase. Without skipping it, the
    // start phase would be read from the wrong place.
    if (group.version == 0) {
        loader.skipGroup();
    }
    startPhase_.load(loader);
    burst_.load(loader);
}

template class BlockKind<BlockGenPeriodic, BlockGenerator>;

} // namespace Plm
