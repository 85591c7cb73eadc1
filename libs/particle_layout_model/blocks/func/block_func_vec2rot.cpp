#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncVec2Rot::propList()
{
    static const PropList list(
        propField("input", &BlockFuncVec2Rot::input_, glm::vec2(0.0f), ExternalMode::External));
    return list;
}

BlockFuncVec2Rot::BlockFuncVec2Rot()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncVec2Rot::BlockFuncVec2Rot(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncVec2Rot::BlockFuncVec2Rot(const BlockFuncVec2Rot& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncVec2Rot> BlockFuncVec2Rot::create()
{
    return std::make_unique<BlockFuncVec2Rot>();
}

const utils::HashedString& BlockFuncVec2Rot::staticFactoryName()
{
    static const utils::HashedString name("func_vec2rot");
    return name;
}

void BlockFuncVec2Rot::updateConnectors()
{
    std::vector<Connector> connectors;
    if (input_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec2, InputKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Float, OutputKey));
    setConnectors(std::move(connectors));
}

bool BlockFuncVec2Rot::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncVec2Rot(*this);
}

void BlockFuncVec2Rot::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockFuncVec2Rot::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncVec2Rot::clone() const
{
    return std::make_unique<BlockFuncVec2Rot>(*this);
}

void BlockFuncVec2Rot::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_vec2rot", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncVec2Rot::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
