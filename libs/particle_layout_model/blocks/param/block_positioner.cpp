/*
 * Compiles a particle's position into the init, init burst and update chains, each time as the
 * block's input followed by its own operation 0. The input exists only while "position" is
 * external, so with an internal position the operation stands alone. One property list supplies
 * the default and serves copying, merging and storage.
 */
#include "particle_layout_model/blocks/param/block_positioner.h"

#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockPositioner::propList()
{
    static const PropList list(
        propField("position", &BlockPositioner::position_, glm::vec3(0.0f), ExternalMode::External));
    return list;
}

BlockPositioner::BlockPositioner()
{
    propList().initialise(*this);
}

BlockPositioner::BlockPositioner(LoadTag tag)
    : BlockKindExport(tag)
{
}

// The base is built afresh and the list copies the value, so the connectors still have to be built
// for the new block.
BlockPositioner::BlockPositioner(const BlockPositioner& other)
    : BlockKindExport()
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockPositioner> BlockPositioner::create()
{
    return std::make_unique<BlockPositioner>();
}

const utils::HashedString& BlockPositioner::staticFactoryName()
{
    static const utils::HashedString name("positioner");
    return name;
}

void BlockPositioner::compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const
{
    // Visiting marks left by an earlier block would otherwise still be on the stacks while this
    // block's input is walked.
    init.clearVisiting();
    initBurst.clearVisiting();
    // The connector is looked up by key rather than by testing the property, so what counts is the
    // set last built by updateConnectors().
    if (const boost::optional<ConnectorRef> input = findConnectorRef(PositionKey)) {
        // Both chains receive the input; there is no shared burst option here as there is for user
        // parameters.
        compileInput(init, &Block::compileForInit, input->connector);
        compileInput(initBurst, &Block::compileForInit, input->connector);
    }
    init.addOperation(*this, 0);
    initBurst.addOperation(*this, 0);
}

void BlockPositioner::compileUpdate(ExportChainBuilder& update) const
{
    update.clearVisiting();
    if (const boost::optional<ConnectorRef> input = findConnectorRef(PositionKey)) {
        compileInput(update, &Block::compileForUpdate, input->connector);
    }
    // Follows the input, whose value it uses, and is added even when there is no input.
    update.addOperation(*this, 0);
}

void BlockPositioner::updateConnectors()
{
    std::vector<Connector> connectors;
    // With an internal position the list stays empty, and setting it removes the earlier input.
    if (position_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, PositionKey));
    }
    setConnectors(std::move(connectors));
}

void BlockPositioner::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockPositioner::clone() const
{
    return std::make_unique<BlockPositioner>(*this);
}

void BlockPositioner::saveBody(Sl::Saver& saver) const
{
    // The group is opened before the properties are written, and loadBody() enters it in the same
    // way before reading the same list.
    Sl::SaverGroup group("positioner", saver, 0);
    propList().save(*this, saver);
}

void BlockPositioner::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
