/*
 * Defines the properties of the quad constructor and derives from their current values which
 * inputs the block offers. The property list supplies names and defaults and loads the current
 * body revision, while older bodies are read field by field. A change of mode goes through a fixed
 * sequence: store the override, rebuild the connectors, then touch. updateConnectors reads the
 * properties back, so it has to run after the new value is stored.
 */
#include "particle_layout_model/blocks/construct/block_construct_quads.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/saver.h"

namespace Plm {

const auto& BlockConstructQuads::propList()
{
    using B = BlockConstructQuads;
    // Two entries share the name "size", one for the float and one for the vec2, so that name
    // alone does not identify a property. The function's return type is deduced, which means this
    // body must stay above its uses in loadBody and in the instantiation at the end.
    static const PropList list(
        propField("exportable", &B::exportable_, true), propField("texture", &B::texture_, std::string("default.png")),
        propField("origin", &B::origin_, glm::vec2(0.5f, 0.5f)),
        propField("rotation_type", &B::rotationType_, Ps::EnumConstructorQuadsRotationOp::Faced),
        propField("faced_rotation", &B::facedRotation_, 0.0f),
        propField("size_type", &B::sizeType_, EnumSizeType::Quad), propField("size", &B::size_, 30.0f),
        propField("size", &B::rectSize_, glm::vec2(30.0f, 30.0f)), propField("color", &B::color_, glm::vec3(1.0f)),
        propField("alpha", &B::alpha_, 1.0f),
        propField("tex_op", &B::texOp_, Ps::EnumConstructorQuadsTexOp::WholeTexture),
        propField("tex_op_grid_cols", &B::texOpGridCols_, 1u), propField("tex_op_grid_rows", &B::texOpGridRows_, 1u));
    return list;
}

std::unique_ptr<BlockConstructQuads> BlockConstructQuads::createForLoad()
{
    return std::make_unique<BlockConstructQuads>(LoadTag{});
}

void BlockConstructQuads::writeMeshFactory(Sl::Saver& saver) const
{
    saver.writeUInt8("mesh_factory", 0);
    saver.writeBool("has_normals", true);
    saver.writeBool("has_colors", true);
}

unsigned BlockConstructQuads::numTextures() const
{
    // The conditional binds looser than ||, so this reads as (no source or override) ? 1 : 0. With
    // a source and no override the count is 0, and index 0 is then out of range for texture and
    // setTexture below.
    return !reflSource() || texture_.hasOverride() ? 1 : 0;
}

std::string BlockConstructQuads::texture(unsigned index) const
{
    return index < numTextures() ? texture_.value() : std::string();
}

void BlockConstructQuads::setTexture(unsigned index, const std::string& path)
{
    if (index < numTextures()) {
        texture_.edit(path);
    }
}

void BlockConstructQuads::setRotationType(const boost::optional<Ps::EnumConstructorQuadsRotationOp>& value)
{
    rotationType_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockConstructQuads::setSizeType(const boost::optional<EnumSizeType>& value)
{
    sizeType_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockConstructQuads::setTexOp(const boost::optional<Ps::EnumConstructorQuadsTexOp>& value)
{
    texOp_.setOverride(value);
    updateConnectors();
    touch(true);
}

void BlockConstructQuads::setFacedRotationExternal(bool external)
{
    facedRotation_.setExternal(external);
    touch(true);
}

void BlockConstructQuads::setColorExternal(bool external)
{
    color_.setExternal(external);
    touch(true);
}

void BlockConstructQuads::setAlphaExternal(bool external)
{
    alpha_.setExternal(external);
    touch(true);
}

void BlockConstructQuads::setSizeExternal(bool external)
{
    size_.setExternal(external);
    updateConnectors();
    touch(true);
}

void BlockConstructQuads::setRectSizeExternal(bool external)
{
    rectSize_.setExternal(external);
    updateConnectors();
    touch(true);
}

void BlockConstructQuads::updateConnectors()
{
    std::vector<Connector> connectors;
    // Free rotation takes its input whatever the external flag of the angle says; the flag counts
    // only in faced mode.
    if (rotationType() != Ps::EnumConstructorQuadsRotationOp::Faced) {
        connectors.push_back(inputConnector(EnumConnectorType::Quat, FreeRotationKey));
    } else if (facedRotation_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, FacedRotationKey));
    }
    if (origin_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec2, OriginKey));
    }
    // An external flag on the size that is not selected adds no input: with Rect chosen, an
    // external float size is passed over.
    if (isQuadSize()) {
        if (size_.isExternal()) {
            connectors.push_back(inputConnector(EnumConnectorType::Float, SizeKey));
        }
    } else if (rectSize_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec2, RectSizeKey));
    }
    if (color_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, ColorKey));
    }
    if (alpha_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, AlphaKey));
    }
    if (texOp() != Ps::EnumConstructorQuadsTexOp::WholeTexture) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, GridIndexKey));
    }
    // The new set is built whole and replaces the old one. With the defaults and nothing external
    // it is empty; free rotation plus a grid mapping gives a Quat with key 2, then a Float with
    // key 6.
    setConnectors(std::move(connectors));
}

void BlockConstructQuads::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    if (group.version == BodyRevision) {
        propList().load(*this, loader);
        return;
    }
    // Older bodies are read in stored order, so moving a line would shift the fields after it.
    // Revision 0 has the position between texture and origin; revision 1 goes straight from
    // texture to origin.
    exportable_.load(loader);
    legacyMaterial_ = loadLegacyMaterial(loader);
    texture_.load(loader);
    if (group.version == 0) {
        legacyPosition_ = loadLegacyPosition(loader);
    }
    origin_.load(loader);
    rotationType_.load(loader);
    facedRotation_.load(loader);
    sizeType_.load(loader);
    size_.load(loader);
    rectSize_.load(loader);
    color_.load(loader);
    alpha_.load(loader);
    texOp_.load(loader);
    texOpGridCols_.load(loader);
    texOpGridRows_.load(loader);
}

// Emits the BlockKind members for this class here, where the property list is defined.
template class BlockKind<BlockConstructQuads, BlockConstruct>;

} // namespace Plm
