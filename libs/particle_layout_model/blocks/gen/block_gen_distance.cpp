#include "particle_layout_model/blocks/gen/block_gen_distance.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockGenDistance::propList()
{
    using B = BlockGenDistance;
    static const PropList list(propField("distance", &B::distance_, 10.0f),
                               propField("start_phase", &B::startPhase_, 1.0f), propField("burst", &B::burst_, 1u));
    return list;
}

BlockGenDistance::BlockGenDistance()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockGenDistance::BlockGenDistance(LoadTag tag)
    : BlockGenerator(tag)
{
}

BlockGenDistance::BlockGenDistance(const BlockGenDistance& other)
    : BlockGenerator()
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockGenDistance> BlockGenDistance::create()
{
    return std::make_unique<BlockGenDistance>();
}

const utils::HashedString& BlockGenDistance::staticFactoryName()
{
    static const utils::HashedString name("gen_distance");
    return name;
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

void BlockGenDistance::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockGenDistance::clone() const
{
    return std::make_unique<BlockGenDistance>(*this);
}

void BlockGenDistance::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("gen_distance", saver, 0);
    propList().save(*this, saver);
}

void BlockGenDistance::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
