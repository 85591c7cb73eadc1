/*
 * Builds the construction chain of a geometry block by walking its connectors with the constructor
 * request, then adding the block itself as root operation 0. The two static readers are separate
 * from that path: they consume older property layouts and return only the value in effect.
 */
#include "particle_layout_model/blocks/block_construct.h"

#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/props/prop_value_io.h"

#include "serializer/loader.h"

namespace Plm {

BlockConstruct::BlockConstruct(LoadTag tag)
    : Block(tag)
{
}

void BlockConstruct::compileChain(ExportChainBuilder& builder) const
{
    if (!isExportable()) {
        return;
    }
    for (const Connector& connector : connectors()) {
        builder.clearVisiting();
        compileInput(builder, &Block::compileForConstructor, connector);
    }
    builder.addRootOperation(*this, 0);
}

int32_t BlockConstruct::loadLegacyMaterial(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint8_t value = 0;
    loader.readUInt8(&value);
    bool overridden = false;
    loader.readBool(&overridden);
    // The second byte is present only when the flag is set: 1, true, 3 gives 3, while 1, false
    // gives 1.
    if (overridden) {
        loader.readUInt8(&value);
    }
    Sl::skipBool(loader);
    return value;
}

glm::vec3 BlockConstruct::loadLegacyPosition(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    glm::vec3 value(0.0f);
    loadPropValue(loader, value);
    {
        // Unlike the material, the override has a group of its own; the scope destroys it before
        // the trailing bool is read.
        Sl::LoaderGroup overrideGroup(loader, 0);
        bool overridden = false;
        loader.readBool(&overridden);
        if (overridden) {
            loadPropValue(loader, value);
        }
    }
    Sl::skipBool(loader);
    return value;
}

} // namespace Plm
