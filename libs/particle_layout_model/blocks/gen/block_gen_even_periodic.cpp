#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {

constexpr uint32_t BodyRevision = 1;

} // namespace

BlockGenEvenPeriodic::BlockGenEvenPeriodic()
    : startDelay_(*this, 0.0f)
    , fixedTimeEnabled_(*this, false)
    , fixedTime_(*this, 2.0f)
    , fixedShotsEnabled_(*this, false)
    , fixedShots_(*this, 50.0f)
    , fixedRate_(*this, 49.0f)
    , startPhase_(*this, 1.0f)
    , burst_(*this, 1.0f)
{
    updateConnectors();
}

BlockGenEvenPeriodic::BlockGenEvenPeriodic(LoadTag tag)
    : BlockGenerator(tag)
    , startDelay_(*this, ExternalMode::Internal)
    , fixedTimeEnabled_(*this, ExternalMode::Internal)
    , fixedTime_(*this, ExternalMode::Internal)
    , fixedShotsEnabled_(*this, ExternalMode::Internal)
    , fixedShots_(*this, ExternalMode::Internal)
    , fixedRate_(*this, ExternalMode::Internal)
    , startPhase_(*this, ExternalMode::Internal)
    , burst_(*this, ExternalMode::Internal)
{
}

BlockGenEvenPeriodic::BlockGenEvenPeriodic(const BlockGenEvenPeriodic& other)
    : BlockGenerator()
    , startDelay_(*this, other.startDelay_)
    , fixedTimeEnabled_(*this, other.fixedTimeEnabled_)
    , fixedTime_(*this, other.fixedTime_)
    , fixedShotsEnabled_(*this, other.fixedShotsEnabled_)
    , fixedShots_(*this, other.fixedShots_)
    , fixedRate_(*this, other.fixedRate_)
    , startPhase_(*this, other.startPhase_)
    , burst_(*this, other.burst_)
{
}

std::unique_ptr<BlockGenEvenPeriodic> BlockGenEvenPeriodic::create()
{
    return std::make_unique<BlockGenEvenPeriodic>();
}

const utils::HashedString& BlockGenEvenPeriodic::staticFactoryName()
{
    static const utils::HashedString name("gen_even_periodic");
    return name;
}

void BlockGenEvenPeriodic::setStartDelay(const boost::optional<float>& value)
{
    startDelay_.setOverride(value);
    touch(true);
}

void BlockGenEvenPeriodic::setFixedTimeEnabled(const boost::optional<bool>& value)
{
    fixedTimeEnabled_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockGenEvenPeriodic::setFixedTime(const boost::optional<float>& value)
{
    fixedTime_.setOverride(value);
    touch(true);
}

void BlockGenEvenPeriodic::setFixedShotsEnabled(const boost::optional<bool>& value)
{
    fixedShotsEnabled_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockGenEvenPeriodic::setFixedShots(const boost::optional<float>& value)
{
    fixedShots_.setOverride(value);
    touch(true);
}

void BlockGenEvenPeriodic::setFixedRate(const boost::optional<float>& value)
{
    fixedRate_.setOverride(value);
    touch(true);
}

void BlockGenEvenPeriodic::setStartPhase(const boost::optional<float>& value)
{
    startPhase_.setOverride(value);
    touch(true);
}

void BlockGenEvenPeriodic::setBurst(const boost::optional<float>& value)
{
    burst_.setOverride(value);
    touch(true);
}

void BlockGenEvenPeriodic::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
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

bool BlockGenEvenPeriodic::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGenEvenPeriodic(*this);
}

void BlockGenEvenPeriodic::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockGenEvenPeriodic::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProp(*this, sources, &BlockGenEvenPeriodic::startDelay_);
    mergeReflectedProp(*this, sources, &BlockGenEvenPeriodic::fixedTime_);
    mergeReflectedProp(*this, sources, &BlockGenEvenPeriodic::fixedShots_);
    mergeReflectedProp(*this, sources, &BlockGenEvenPeriodic::fixedRate_);
    mergeReflectedProp(*this, sources, &BlockGenEvenPeriodic::startPhase_);
    mergeReflectedProp(*this, sources, &BlockGenEvenPeriodic::burst_);
}

std::unique_ptr<Block> BlockGenEvenPeriodic::clone() const
{
    return std::make_unique<BlockGenEvenPeriodic>(*this);
}

void BlockGenEvenPeriodic::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("gen_even_periodic", saver, BodyRevision);
    startDelay_.save("start_delay", saver);
    fixedTimeEnabled_.save("fixed_time_enabled", saver);
    fixedTime_.save("fixed_time", saver);
    fixedShotsEnabled_.save("fixed_shots_enabled", saver);
    fixedShots_.save("fixed_shots", saver);
    fixedRate_.save("fixed_rate", saver);
    startPhase_.save("start_phase", saver);
    burst_.save("burst", saver);
}

void BlockGenEvenPeriodic::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    startDelay_.load(loader);
    fixedTimeEnabled_.load(loader);
    fixedTime_.load(loader);
    fixedShotsEnabled_.load(loader);
    fixedShots_.load(loader);
    fixedRate_.load(loader);
    startPhase_.load(loader);
    burst_.load(loader);
}

} // namespace Plm
