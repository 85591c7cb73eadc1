#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {
constexpr uint32_t BodyRevision = 2;
}

const auto& BlockGenApproxRate::propList()
{
    using B = BlockGenApproxRate;
    static const PropList list(
        propField("fixed_time_enabled", &B::fixedTimeEnabled_, false, ExternalMode::Internal, Reflected::Kept),
        propField("fixed_time", &B::fixedTime_, 2.0f), propField("fixed_rate", &B::fixedRate_, 50.0f));
    return list;
}

BlockGenApproxRate::BlockGenApproxRate()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockGenApproxRate::BlockGenApproxRate(LoadTag tag)
    : BlockGenerator(tag)
{
}

BlockGenApproxRate::BlockGenApproxRate(const BlockGenApproxRate& other)
    : BlockGenerator()
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockGenApproxRate> BlockGenApproxRate::create()
{
    return std::make_unique<BlockGenApproxRate>();
}

const utils::HashedString& BlockGenApproxRate::staticFactoryName()
{
    static const utils::HashedString name("gen_approx_rate");
    return name;
}

void BlockGenApproxRate::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
    if (fixedRate_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, FixedRateKey));
    }
    setConnectors(std::move(connectors));
}

void BlockGenApproxRate::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileRootOutput(builder, link, BurstPositionKey, BurstSizeKey);
}

bool BlockGenApproxRate::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGenApproxRate(*this);
}

void BlockGenApproxRate::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockGenApproxRate::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockGenApproxRate::clone() const
{
    return std::make_unique<BlockGenApproxRate>(*this);
}

void BlockGenApproxRate::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("gen_approx_rate", saver, BodyRevision);
    propList().save(*this, saver);
}

void BlockGenApproxRate::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    propList().load(*this, loader);
}

} // namespace Plm
