#include "particle_layout_model/blocks/func/block_func_path.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockFuncPath::propList()
{
    using B = BlockFuncPath;
    static const PropList list(propField("path", &B::path_, defaultPath()), propField("subdiv", &B::subdiv_, 15u));
    return list;
}

Path<glm::vec2> BlockFuncPath::defaultPath()
{
    using Segment = PathSegment<glm::vec2>;
    Path<glm::vec2> path;
    path.pushBackLinear({false, {100.0f, 100.0f}});
    path.pushBackBezier({false, {200.0f, 200.0f}}, Segment::bezier({100.0f, 150.0f}, {150.0f, 200.0f}));
    path.pushBackBezier({false, {300.0f, 100.0f}}, Segment::bezier({250.0f, 200.0f}, {300.0f, 150.0f}));
    return path;
}

BlockFuncPath::BlockFuncPath()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncPath::BlockFuncPath(LoadTag tag)
    : BlockFunc(tag)
{
}

BlockFuncPath::BlockFuncPath(const BlockFuncPath& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncPath> BlockFuncPath::create()
{
    return std::make_unique<BlockFuncPath>();
}

const utils::HashedString& BlockFuncPath::staticFactoryName()
{
    static const utils::HashedString name("func_path");
    return name;
}

void BlockFuncPath::updateConnectors()
{
    setConnectors({inputConnector(EnumConnectorType::Float, PositionKey),
                   outputConnector(EnumConnectorType::Vec2, PointKey),
                   outputConnector(EnumConnectorType::Vec2, DirectionKey),
                   outputConnector(EnumConnectorType::Float, LengthKey)});
}

bool BlockFuncPath::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkFuncPath(*this);
}

void BlockFuncPath::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockFuncPath::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockFuncPath::clone() const
{
    return std::make_unique<BlockFuncPath>(*this);
}

void BlockFuncPath::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_path", saver, 0);
    propList().save(*this, saver);
}

void BlockFuncPath::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

void BlockFuncPath::compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const
{
    if (link && link->output.connector.index == LengthKey) {
        builder.addRootOperation(*this, LengthOperation);
        return;
    }
    BlockFunc::compileWithInputs(builder, link, request);
}

} // namespace Plm
