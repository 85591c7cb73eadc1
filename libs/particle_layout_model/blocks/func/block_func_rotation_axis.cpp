#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncRotationAxis::propList()
{
    using B = BlockFuncRotationAxis;
    static const PropList list(propField("axis", &B::axis_, glm::vec3(0.0f, 0.0f, 1.0f)),
                               propField("angle", &B::angle_, 1.0f));
    return list;
}

BlockFuncRotationAxis::BlockFuncRotationAxis()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncRotationAxis::BlockFuncRotationAxis(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncRotationAxis::BlockFuncRotationAxis(const BlockFuncRotationAxis& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncRotationAxis> BlockFuncRotationAxis::create()
{
    return std::make_unique<BlockFuncRotationAxis>();
}

const utils::HashedString& BlockFuncRotationAxis::staticFactoryName()
{
    static const utils::HashedString name("func_rotation_axis");
    return name;
}

void BlockFuncRotationAxis::setAxisExternal(bool external)
{
    axis_.setExternal(external);
    touch(true);
}

void BlockFuncRotationAxis::setAngleExternal(bool external)
{
    angle_.setExternal(external);
    touch(true);
}

void BlockFuncRotationAxis::updateConnectors()
{
    std::vector<Connector> connectors;
    if (axis_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, AxisKey));
    }
    if (angle_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, AngleKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Quat, OutputKey));
    setConnectors(std::move(connectors));
}

bool BlockFuncRotationAxis::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncRotationAxis(*this);
}

void BlockFuncRotationAxis::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockFuncRotationAxis::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncRotationAxis::clone() const
{
    return std::make_unique<BlockFuncRotationAxis>(*this);
}

void BlockFuncRotationAxis::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_rotation_axis", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncRotationAxis::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
