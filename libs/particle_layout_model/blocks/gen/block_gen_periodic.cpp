#include "particle_layout_model/blocks/gen/block_gen_periodic.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {

constexpr uint32_t BodyRevision = 2;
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
    if (overridden) {
        loader.readUInt8(&mode);
    }
    loader.skipBool();
    return mode;
}

} // namespace

BlockGenPeriodic::BlockGenPeriodic()
    : fixedTimeEnabled_(*this, false)
    , fixedTime_(*this, 2.0f)
    , fixedShotsEnabled_(*this, false)
    , fixedShots_(*this, 5u)
    , fixedRate_(*this, 5.0f)
    , startDelay_(*this, 0.0f)
    , startPhase_(*this, 1.0f)
    , burst_(*this, 1u)
{
    updateConnectors();
}

BlockGenPeriodic::BlockGenPeriodic(LoadTag tag)
    : BlockGenerator(tag)
    , fixedTimeEnabled_(*this, ExternalMode::Internal)
    , fixedTime_(*this, ExternalMode::Internal)
    , fixedShotsEnabled_(*this, ExternalMode::Internal)
    , fixedShots_(*this, ExternalMode::Internal)
    , fixedRate_(*this, ExternalMode::Internal)
    , startDelay_(*this, ExternalMode::Internal)
    , startPhase_(*this, ExternalMode::Internal)
    , burst_(*this, ExternalMode::Internal)
{
}

BlockGenPeriodic::BlockGenPeriodic(const BlockGenPeriodic& other)
    : BlockGenerator()
    , fixedTimeEnabled_(*this, other.fixedTimeEnabled_)
    , fixedTime_(*this, other.fixedTime_)
    , fixedShotsEnabled_(*this, other.fixedShotsEnabled_)
    , fixedShots_(*this, other.fixedShots_)
    , fixedRate_(*this, other.fixedRate_)
    , startDelay_(*this, other.startDelay_)
    , startPhase_(*this, other.startPhase_)
    , burst_(*this, other.burst_)
{
}

std::unique_ptr<BlockGenPeriodic> BlockGenPeriodic::create()
{
    return std::make_unique<BlockGenPeriodic>();
}

const utils::HashedString& BlockGenPeriodic::staticFactoryName()
{
    static const utils::HashedString name("gen_periodic");
    return name;
}

void BlockGenPeriodic::setFixedTimeEnabled(const boost::optional<bool>& value)
{
    fixedTimeEnabled_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setFixedTime(const boost::optional<float>& value)
{
    fixedTime_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setFixedShotsEnabled(const boost::optional<bool>& value)
{
    fixedShotsEnabled_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setFixedShots(const boost::optional<uint32_t>& value)
{
    fixedShots_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setFixedRate(const boost::optional<float>& value)
{
    fixedRate_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setStartDelay(const boost::optional<float>& value)
{
    startDelay_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setStartPhase(const boost::optional<float>& value)
{
    startPhase_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::setBurst(const boost::optional<uint32_t>& value)
{
    burst_.setOverride(value);
    touch(true);
}

void BlockGenPeriodic::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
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

bool BlockGenPeriodic::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGenPeriodic(*this);
}

void BlockGenPeriodic::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockGenPeriodic::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProp(*this, sources, &BlockGenPeriodic::fixedTime_);
    mergeReflectedProp(*this, sources, &BlockGenPeriodic::fixedShots_);
    mergeReflectedProp(*this, sources, &BlockGenPeriodic::fixedRate_);
    mergeReflectedProp(*this, sources, &BlockGenPeriodic::startDelay_);
    mergeReflectedProp(*this, sources, &BlockGenPeriodic::startPhase_);
    mergeReflectedProp(*this, sources, &BlockGenPeriodic::burst_);
}

std::unique_ptr<Block> BlockGenPeriodic::clone() const
{
    return std::make_unique<BlockGenPeriodic>(*this);
}

void BlockGenPeriodic::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("gen_periodic", saver, BodyRevision);
    fixedTimeEnabled_.save("fixed_time_enabled", saver);
    fixedTime_.save("fixed_time", saver);
    fixedShotsEnabled_.save("fixed_shots_enabled", saver);
    fixedShots_.save("fixed_shots", saver);
    fixedRate_.save("fixed_rate", saver);
    startDelay_.save("start_delay", saver);
    startPhase_.save("start_phase", saver);
    burst_.save("burst", saver);
}

void BlockGenPeriodic::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    if (group.version >= 1) {
        fixedTimeEnabled_.load(loader);
        fixedTime_.load(loader);
        fixedShotsEnabled_.load(loader);
        fixedShots_.load(loader);
    } else {
        const uint8_t mode = loadLegacyMode(loader);
        fixedTimeEnabled_.setDefault(mode == FixedTimeMode);
        fixedShotsEnabled_.setDefault(mode == FixedShotsMode);
        fixedTime_.load(loader);
        fixedShots_.load(loader);
    }
    fixedRate_.load(loader);
    if (group.version == 2) {
        startDelay_.load(loader);
    } else {
        startDelay_.setDefault(0.0f);
    }
    if (group.version == 0) {
        loader.skipGroup();
    }
    startPhase_.load(loader);
    burst_.load(loader);
}

} // namespace Plm
