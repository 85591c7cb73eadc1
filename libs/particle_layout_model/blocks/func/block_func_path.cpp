/*
 * Defines a path block that offers a sampled point, a direction and the total length. Its
 * connectors are fixed, and the output a link comes from decides which operation is compiled.
 */
#include "particle_layout_model/blocks/func/block_func_path.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/reflection/reflection_sources.h"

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
    // The first key only sets the start; each Bezier call adds an end key and two control points.
    // The controls (150, 200) and (250, 200) lie level with the middle key (200, 200), so the two
    // curves join there without a corner.
    path.pushBackLinear({false, {100.0f, 100.0f}});
    path.pushBackBezier({false, {200.0f, 200.0f}}, Segment::bezier({100.0f, 150.0f}, {150.0f, 200.0f}));
    path.pushBackBezier({false, {300.0f, 100.0f}}, Segment::bezier({250.0f, 200.0f}, {300.0f, 150.0f}));
    return path;
}

void BlockFuncPath::updateConnectors()
{
    setConnectors({inputConnector(EnumConnectorType::Float, PositionKey),
                   outputConnector(EnumConnectorType::Vec2, PointKey),
                   outputConnector(EnumConnectorType::Vec2, DirectionKey),
                   outputConnector(EnumConnectorType::Float, LengthKey)});
}

void BlockFuncPath::compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const
{
    // A null link counts as a sampling request, as do links from keys 1 and 2. The early return
    // keeps the base from compiling the sampling too.
    if (link && link->output.connector.index == LengthKey) {
        builder.addRootOperation(*this, LengthOperation);
        return;
    }
    BlockFunc::compileWithInputs(builder, link, request);
}

template class BlockKind<BlockFuncPath, BlockFunc>;

} // namespace Plm
