/*
 * Implements a function block that samples a point from a painted mask and can also report the
 * painted size. The mask and the export pixel size are ordinary properties, while the area
 * editor's settings travel as raw bytes that are decoded on request. During export the block is
 * compiled as one of two operations, chosen by the output the requesting link comes from. Saving
 * and loading go through the same nested groups in the same order, with a separate path for
 * revision 0.
 */
#include "particle_layout_model/blocks/func/block_func_area.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"

#include <algorithm>
#include <cmath>

namespace Plm {

namespace {

constexpr uint32_t DiscSide = 64;

} // namespace

const auto& BlockFuncArea::propList()
{
    using B = BlockFuncArea;
    static const PropList list(propField("area", &B::area_, defaultArea()),
                               propField("opt_pix_size", &B::optPixSize_, 10u));
    return list;
}

Area BlockFuncArea::defaultArea()
{
    std::vector<uint8_t> pixels(DiscSide * DiscSide, 0);
    // The centre is pixel 32 and the comparison is strict. On row 32, column 0 lies at distance 32
    // and stays 0, while columns 1 to 63 lie at most 31 away and become 255. The offset of -32
    // then puts the centre pixel on the origin.
    const float centre = static_cast<float>(DiscSide / 2);
    for (uint32_t r = 0; r < DiscSide; ++r) {
        for (uint32_t c = 0; c < DiscSide; ++c) {
            const float dx = static_cast<float>(c) - centre;
            const float dy = static_cast<float>(r) - centre;
            if (std::sqrt(dx * dx + dy * dy) < centre) {
                pixels[r * DiscSide + c] = 255;
            }
        }
    }
    return Area(-32, -32, DiscSide, DiscSide, pixels.data());
}

Ple::Preview::AreaEdSettings BlockFuncArea::edSettings() const
{
    Ple::Preview::AreaEdSettings settings;
    try {
        settings = Ple::Preview::AreaEdSettings::fromEditorData(edData_);
    } catch (const Sl::Exception&) {
        settings = Ple::Preview::AreaEdSettings();
    }
    const Area& mask = area_.value();
    // The 1u keeps the upper bound at 1 or more when the mask has no extent. For a 64 by 16 mask a
    // stored radius of 100 becomes 64.
    const float longest = static_cast<float>(std::max({mask.width, mask.height, 1u}));
    // NaN has to be replaced before the clamp, since its comparisons are all false and std::clamp
    // would hand it back unchanged.
    const float radius = std::isnan(settings.brushRadius) ? Ple::Preview::AreaEdSettings().brushRadius
                                                          : settings.brushRadius;
    settings.brushRadius = std::clamp(radius, 0.0f, longest);
    return settings;
}

void BlockFuncArea::updateConnectors()
{
    setConnectors({inputConnector(EnumConnectorType::Float, InputKey),
                   outputConnector(EnumConnectorType::Vec2, PointKey),
                   outputConnector(EnumConnectorType::Float, SizeKey)});
}

void BlockFuncArea::compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const
{
    // Without a compiler or with a failed export check the block is marked invalid and adds no
    // operation, whichever output was asked for.
    EmitterExportCompilerBase* compiler = builder.compiler();
    if (!compiler || !checkExport(*compiler)) {
        builder.markInvalid(*this);
        return;
    }
    // The size does not depend on the float input, so this path leaves the inputs uncompiled and
    // needs no visiting mark.
    if (link && link->output.connector.index == SizeKey) {
        builder.addRootOperation(*this, SizeOperation);
        return;
    }
    // Meeting this operation while it is still being visited means the chain has come back to the
    // block through its own input. Reporting the link and returning stops the recursion.
    if (link && builder.isVisiting(*this, PointOperation)) {
        builder.reportCircularLink(*link);
        return;
    }
    // The mark has to surround the compiling of the inputs, because that is where a cycle would
    // return here. The operation itself is added after its inputs are done.
    builder.pushVisiting(*this, PointOperation);
    compileInputs(builder, request);
    builder.popVisiting(*this, PointOperation);
    builder.addOperation(*this, PointOperation);
}

void BlockFuncArea::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group(KindName, saver, BodyRevision);
    propList().save(*this, saver);
    // This group is nested inside the body group and follows the properties; loadBody() relies on
    // that order.
    Sl::SaverGroup bytes("ed_data", saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(edData_.size()));
    for (uint8_t byte : edData_) {
        saver.writeUInt8(nullptr, byte);
    }
}

void BlockFuncArea::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, BodyRevision);
    propList().load(*this, loader);
    if (group.version == 0) {
        loader.skipGroup();
        edData_.clear();
        return;
    }
    Sl::LoaderGroup bytes(loader, 0);
    uint32_t count = 0;
    loader.readUInt32(&count);
    // One byte at a time: the stored count never sizes the list up front.
    std::vector<uint8_t> read;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        loader.readUInt8(&byte);
        read.push_back(byte);
    }
    // The member is replaced only after the loop has finished, so an exception from a read leaves
    // the previous editor bytes in place.
    edData_ = std::move(read);
}

template class BlockKind<BlockFuncArea, BlockFunc>;

} // namespace Plm
