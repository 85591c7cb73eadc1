#include "particle_layout_model/blocks/func/block_func_rot2vec.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncRot2Vec::propList()
{
    using B = BlockFuncRot2Vec;
    static const PropList list(propField("angle", &B::angle_, 0.0f, ExternalMode::External),
                               propField("length", &B::length_, 1.0f));
    return list;
}

BlockFuncRot2Vec::BlockFuncRot2Vec()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncRot2Vec::BlockFuncRot2Vec(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncRot2Vec::BlockFuncRot2Vec(const BlockFuncRot2Vec& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncRot2Vec> BlockFuncRot2Vec::create()
{
    return std::make_unique<BlockFuncRot2Vec>();
}

const utils::HashedString& BlockFuncRot2Vec::staticFactoryName()
{
    static const utils::HashedString name("func_rot2vec");
    return name;
}

void BlockFuncRot2Vec::updateConnectors()
{
    std::vector<Connector> connectors;
    if (angle_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, AngleKey));
    }
    if (length_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, LengthKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Vec2, OutputKey));
    setConnectors(std::move(connectors));
}

bool BlockFuncRot2Vec::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncRot2Vec(*this);
}

void BlockFuncRot2Vec::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockFuncRot2Vec::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncRot2Vec::clone() const
{
    return std::make_unique<BlockFuncRot2Vec>(*this);
}

void BlockFuncRot2Vec::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_rot2vec", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncRot2Vec::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
