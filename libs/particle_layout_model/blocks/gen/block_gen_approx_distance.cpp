#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockGenApproxDistance::propList()
{
    static const PropList list(propField("distance", &BlockGenApproxDistance::distance_, 1000.0f));
    return list;
}

BlockGenApproxDistance::BlockGenApproxDistance()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockGenApproxDistance::BlockGenApproxDistance(LoadTag tag)
    : BlockGenerator(tag)
{
}

BlockGenApproxDistance::BlockGenApproxDistance(const BlockGenApproxDistance& other)
    : BlockGenerator()
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockGenApproxDistance> BlockGenApproxDistance::create()
{
    return std::make_unique<BlockGenApproxDistance>();
}

const utils::HashedString& BlockGenApproxDistance::staticFactoryName()
{
    static const utils::HashedString name("gen_approx_distance");
    return name;
}

void BlockGenApproxDistance::updateConnectors()
{
    std::vector<Connector> connectors;
    if (distance_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, DistanceKey));
    }
    setConnectors(std::move(connectors));
}

void BlockGenApproxDistance::compileForInit(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

bool BlockGenApproxDistance::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGenApproxDistance(*this);
}

void BlockGenApproxDistance::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockGenApproxDistance::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockGenApproxDistance::clone() const
{
    return std::make_unique<BlockGenApproxDistance>(*this);
}

void BlockGenApproxDistance::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("gen_approx_distance", saver, 0);
    propList().save(*this, saver);
}

void BlockGenApproxDistance::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
