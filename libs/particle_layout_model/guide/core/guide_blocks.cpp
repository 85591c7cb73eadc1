/*
 * Implements the guide's access to generated blocks as thin steps over the emitter. Blocks are
 * handed over by ownership and afterwards known by id, so a look-up may come back null. The link
 * helpers accept such null blocks and empty connectors, which lets callers chain look-ups without
 * checks between them.
 */
#include "particle_layout_model/guide/core/guide_blocks.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

namespace Plm::Eg {

Block* findBlock(const EmitterGuide& guide, const boost::uuids::uuid& id)
{
    return guide.emitter().findBlock(id);
}

BlockConstructQuads* quadsBlock(const EmitterGuide& guide)
{
    return findBlock<BlockConstructQuads>(guide, guide.constructBlockId());
}

boost::uuids::uuid addBlock(EmitterGuide& guide, std::unique_ptr<Block> block)
{
    // Read before the move, after which block is null.
    const boost::uuids::uuid id = block->id();
    guide.emitter().addBlock(std::move(block));
    return id;
}

boost::uuids::uuid addPlacedBlock(EmitterGuide& guide, std::unique_ptr<BlockFunc> block)
{
    // The place is set while the block is still owned here, before the emitter takes it.
    guide.applyLayoutDisp(*block);
    return addBlock(guide, std::move(block));
}

void removeBlock(EmitterGuide& guide, const boost::uuids::uuid& id)
{
    // Checked first, so an id whose block is already gone does nothing.
    if (guide.emitter().findBlock(id)) {
        guide.emitter().removeBlock(id);
    }
}

void linkInto(EmitterGuide& guide, const boost::optional<ConnectorRef>& output, const Block* block, int32_t inputKey)
{
    // A null block gives an empty input, which the test below treats like a missing connector.
    const boost::optional<ConnectorRef> input = block ? block->findConnectorRef(inputKey) : boost::none;
    if (output && input) {
        guide.emitter().addLink({*output, *input});
    }
}

bool linkedInto(const EmitterGuide& guide, const boost::optional<ConnectorRef>& output, const Block* block,
                int32_t inputKey)
{
    return output && block && guide.constEmitter().findLinkIndexByEnds(*output, *block, inputKey).has_value();
}

boost::optional<ConnectorRef> outputOf(const Block* block, int32_t outputKey)
{
    return block ? block->findConnectorRef(outputKey) : boost::none;
}

} // namespace Plm::Eg
