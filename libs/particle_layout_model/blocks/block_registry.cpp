/*
 * Turns a saved factory name back into a live block. The constructor fills a map from name to
 * creator by expanding the list of kinds, and create looks a name up there. loadBlock reads the
 * name, has the block made, then lets it read the rest.
 */
#include "particle_layout_model/blocks/block_registry.h"

#include "particle_layout_model/blocks/block_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"

namespace Plm {

const BlockRegistry& BlockRegistry::instance()
{
    // Initialised once even when several threads make the first call, and const afterwards.
    static const BlockRegistry registry;
    return registry;
}

BlockRegistry::BlockRegistry()
{
#define PLM_REGISTER_BLOCK_KIND(Name, ...) registerBlock<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)>();
    PLM_BLOCK_KINDS(PLM_REGISTER_BLOCK_KIND)
#undef PLM_REGISTER_BLOCK_KIND
}

template <typename T>
void BlockRegistry::registerBlock()
{
    // A second kind under a name already present leaves the first in place.
    creators_.emplace(T::staticFactoryName(), []() -> Block* { return new T(Block::LoadTag{}); });
}

std::unique_ptr<Block> BlockRegistry::create(const utils::HashedString& name) const
{
    const auto it = creators_.find(name);
    if (it == creators_.end()) {
        return nullptr;
    }
    return std::unique_ptr<Block>(it->second());
}

std::unique_ptr<Block> loadBlock(Sl::RevisionLoader& loader)
{
    utils::HashedString name;
    Sl::loadHashedString(loader, name);
    std::unique_ptr<Block> block = BlockRegistry::instance().create(name);
    if (!block) {
        throw Sl::OldLoaderVersionException();
    }
    // The name is already consumed, so the block reads from just behind it.
    block->load(loader);
    return block;
}

std::unique_ptr<Block> loadBlockFromBytes(const std::vector<uint8_t>& bytes)
{
    auto loader = Sl::makeRevisionLoader(bytes.data(), bytes.size());
    return loadBlock(*loader);
}

} // namespace Plm
