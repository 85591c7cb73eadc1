#include "particle_layout_model/blocks/func/block_func_random_vec.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncRandomVec::propList()
{
    using B = BlockFuncRandomVec;
    static const PropList list(propField("type", &B::type_, EnumVectorTypes::Vec2),
                               propField("radius", &B::radius_, 1.0f));
    return list;
}

BlockFuncRandomVec::BlockFuncRandomVec(EnumVectorTypes type)
{
    propList().initialise(*this);
    type_.setDefault(type);
    updateConnectors();
}

BlockFuncRandomVec::BlockFuncRandomVec(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncRandomVec::BlockFuncRandomVec(const BlockFuncRandomVec& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncRandomVec> BlockFuncRandomVec::create(EnumVectorTypes type)
{
    return std::make_unique<BlockFuncRandomVec>(type);
}

const utils::HashedString& BlockFuncRandomVec::staticFactoryName()
{
    static const utils::HashedString name("func_random_vec");
    return name;
}

void BlockFuncRandomVec::setRadiusExternal(bool external)
{
    radius_.setExternal(external);
    touch(true);
}

void BlockFuncRandomVec::updateConnectors()
{
    std::vector<Connector> connectors;
    if (radius_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, RadiusKey));
    }
    connectors.push_back(outputConnector(is3d() ? EnumConnectorType::Vec3 : EnumConnectorType::Vec2, OutputKey));
    setConnectors(std::move(connectors));
}

bool BlockFuncRandomVec::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncRandomVec(*this);
}

void BlockFuncRandomVec::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockFuncRandomVec::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncRandomVec::clone() const
{
    return std::make_unique<BlockFuncRandomVec>(*this);
}

void BlockFuncRandomVec::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_random_vec", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncRandomVec::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
