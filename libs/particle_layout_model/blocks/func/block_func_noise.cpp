/*
 * Defines the stored properties, connectors and loading of a noise block. The property table sets
 * the order in which current data is read, while older data is read by hand in loadBody.
 * Smoothness and output scale can become inputs; the other properties have no connector.
 */
#include "particle_layout_model/blocks/func/block_func_noise.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncNoise::propList()
{
    using B = BlockFuncNoise;
    // Reordering these entries changes how revision 1 data is read.
    static const PropList list(
        propField("smoothness", &B::smoothness_, 1000.0f), propField("type", &B::type_, EnumFuncNoise3Type::Linear),
        propField("output_scale", &B::outputScale_, 1.0f), propField("output_low", &B::outputLow_, glm::vec3(-1.0f)),
        propField("output_high", &B::outputHigh_, glm::vec3(1.0f)),
        propField("animation", &B::animation_, glm::vec3(0.0f)), propField("additive", &B::additive_, false));
    return list;
}

void BlockFuncNoise::updateConnectors()
{
    std::vector<Connector> connectors{inputConnector(EnumConnectorType::Vec3, InputKey)};
    if (smoothness_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, SmoothnessKey));
    }
    if (outputScale_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, OutputScaleKey));
    }
    // Key 1 comes last, after keys 0, 2 and 3, so position in the list says nothing about the key.
    connectors.push_back(outputConnector(EnumConnectorType::Vec3, OutputKey));
    setConnectors(std::move(connectors));
}

void BlockFuncNoise::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, BodyRevision);
    if (group.version == BodyRevision) {
        propList().load(*this, loader);
        return;
    }
    // The older layout is fixed: the table's order with animation left out. Later changes to the
    // table must not be mirrored here.
    smoothness_.load(loader);
    type_.load(loader);
    outputScale_.load(loader);
    outputLow_.load(loader);
    outputHigh_.load(loader);
    // Nothing is read for it, so it gets its default here; a read would consume the data of
    // additive.
    animation_.setDefault(glm::vec3(0.0f));
    additive_.load(loader);
}

template class BlockKind<BlockFuncNoise, BlockFunc>;

} // namespace Plm
