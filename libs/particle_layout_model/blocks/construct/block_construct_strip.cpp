/*
 * Defines the strip block's property table, its connectors and the reading of its stored body. The
 * table supplies names, members and defaults, and it also drives the load of the current body
 * revision. Older revisions are read field by field instead, because they mix legacy values in
 * between the properties. Connectors are derived from the present property state, so a change to
 * that state has to be followed by updateConnectors().
 */
#include "particle_layout_model/blocks/construct/block_construct_strip.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/saver.h"

namespace Plm {

// The return type is deduced, so this definition has to stay above the code that calls it, such as
// loadBody().
const auto& BlockConstructStrip::propList()
{
    using B = BlockConstructStrip;
    static const PropList list(
        propField("exportable", &B::exportable_, true), propField("texture", &B::texture_, std::string("default.png")),
        propField("has_free_rotation", &B::hasFreeRotation_, false), propField("size", &B::size_, 30.0f),
        propField("color", &B::color_, glm::vec3(1.0f)), propField("alpha", &B::alpha_, 1.0f),
        propField("tex_rep", &B::texRep_, 30.0f));
    return list;
}

std::unique_ptr<BlockConstructStrip> BlockConstructStrip::createForLoad()
{
    return std::make_unique<BlockConstructStrip>(LoadTag{});
}

void BlockConstructStrip::writeMeshFactory(Sl::Saver& saver) const
{
    saver.writeUInt8("mesh_factory", 1);
    saver.writeBool("has_normals", false);
    saver.writeBool("has_colors", true);
}

void BlockConstructStrip::setHasFreeRotation(const boost::optional<bool>& value)
{
    // The rotation input exists only while this value is true, so the connectors are rebuilt from
    // the new effective value before touch(true) runs.
    hasFreeRotation_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockConstructStrip::updateConnectors()
{
    std::vector<Connector> connectors;
    if (hasFreeRotation()) {
        connectors.push_back(inputConnector(EnumConnectorType::Quat, RotationKey));
    }
    // Keys belong to properties, not positions: with size and alpha external and no free rotation,
    // the list holds keys 3 and 5.
    if (size_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, SizeKey));
    }
    if (color_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, ColorKey));
    }
    if (alpha_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, AlphaKey));
    }
    if (texRep_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, TexRepKey));
    }
    setConnectors(std::move(connectors));
}

void BlockConstructStrip::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    // The property table describes revision 2 alone. Revisions 1 and 0 take the fixed sequence
    // below, whose order is the stored order and must not change.
    if (group.version == BodyRevision) {
        propList().load(*this, loader);
        return;
    }
    exportable_.load(loader);
    legacyMaterial_ = loadLegacyMaterial(loader);
    texture_.load(loader);
    // Revision 1 goes straight from the texture to the rotation flag. Reading a position there
    // would consume the data of the properties that follow.
    if (group.version == 0) {
        legacyPosition_ = loadLegacyPosition(loader);
    }
    hasFreeRotation_.load(loader);
    size_.load(loader);
    color_.load(loader);
    alpha_.load(loader);
    texRep_.load(loader);
}

template class BlockKind<BlockConstructStrip, BlockConstruct>;

} // namespace Plm
