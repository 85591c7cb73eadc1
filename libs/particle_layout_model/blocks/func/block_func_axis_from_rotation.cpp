#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

BlockFuncAxisFromRotation::BlockFuncAxisFromRotation()
{
    updateConnectors();
}

BlockFuncAxisFromRotation::BlockFuncAxisFromRotation(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncAxisFromRotation::BlockFuncAxisFromRotation(const BlockFuncAxisFromRotation& other)
    : BlockFunc(other)
{
}

std::unique_ptr<BlockFuncAxisFromRotation> BlockFuncAxisFromRotation::create()
{
    return std::make_unique<BlockFuncAxisFromRotation>();
}

const utils::HashedString& BlockFuncAxisFromRotation::staticFactoryName()
{
    static const utils::HashedString name("func_axis_from_rotation");
    return name;
}

void BlockFuncAxisFromRotation::updateConnectors()
{
    setConnectors({inputConnector(EnumConnectorType::Quat, InputKey),
                   outputConnector(EnumConnectorType::Vec3, FirstOutputKey),
                   outputConnector(EnumConnectorType::Vec3, FirstOutputKey + 1),
                   outputConnector(EnumConnectorType::Vec3, FirstOutputKey + 2)});
}

bool BlockFuncAxisFromRotation::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncAxisFromRotation(*this);
}

void BlockFuncAxisFromRotation::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

std::unique_ptr<Block> BlockFuncAxisFromRotation::clone() const
{
    return std::make_unique<BlockFuncAxisFromRotation>(*this);
}

void BlockFuncAxisFromRotation::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_axis_from_rotation", saver, 0);
}

void BlockFuncAxisFromRotation::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
}

} // namespace Plm
