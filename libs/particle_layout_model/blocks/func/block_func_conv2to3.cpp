#include "particle_layout_model/blocks/func/block_func_conv2to3.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncConv2to3::propList()
{
    static const PropList list(propField("z", &BlockFuncConv2to3::z_, 0.0f));
    return list;
}

BlockFuncConv2to3::BlockFuncConv2to3()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncConv2to3::BlockFuncConv2to3(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncConv2to3::BlockFuncConv2to3(const BlockFuncConv2to3& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncConv2to3> BlockFuncConv2to3::create()
{
    return std::make_unique<BlockFuncConv2to3>();
}

const utils::HashedString& BlockFuncConv2to3::staticFactoryName()
{
    static const utils::HashedString name("func_conv2to3");
    return name;
}

void BlockFuncConv2to3::updateConnectors()
{
    std::vector<Connector> connectors{inputConnector(EnumConnectorType::Vec2, InputKey)};
    if (z_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, ZKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Vec3, OutputKey));
    setConnectors(std::move(connectors));
}

bool BlockFuncConv2to3::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncConv2to3(*this);
}

void BlockFuncConv2to3::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockFuncConv2to3::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncConv2to3::clone() const
{
    return std::make_unique<BlockFuncConv2to3>(*this);
}

void BlockFuncConv2to3::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_conv2to3", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncConv2to3::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
