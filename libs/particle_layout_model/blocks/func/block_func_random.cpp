#include "particle_layout_model/blocks/func/block_func_random.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncRandom::propList()
{
    using B = BlockFuncRandom;
    static const PropList list(propField("start", &B::start_, 0.0f), propField("end", &B::end_, 1.0f));
    return list;
}

BlockFuncRandom::BlockFuncRandom()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncRandom::BlockFuncRandom(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncRandom::BlockFuncRandom(const BlockFuncRandom& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncRandom> BlockFuncRandom::create()
{
    return std::make_unique<BlockFuncRandom>();
}

const utils::HashedString& BlockFuncRandom::staticFactoryName()
{
    static const utils::HashedString name("func_random");
    return name;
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

void BlockFuncRandom::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncRandom::clone() const
{
    return std::make_unique<BlockFuncRandom>(*this);
}

void BlockFuncRandom::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_random", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncRandom::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
