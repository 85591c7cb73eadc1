/*
 * Resolves a block afresh at each call, from the weakly held handler through its loaded resource
 * to the id, and makes such an accessor from a live block by walking the links the other way.
 */
#include "common/accessors/block_accessor.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"

namespace Ple {

BlockAccessorFromHandler::BlockAccessorFromHandler(std::weak_ptr<Plm::ProjectResourceHandler> handler,
                                                   const boost::uuids::uuid& blockId)
    : handler_(std::move(handler))
    , blockId_(blockId)
{
}

Plm::Block* BlockAccessorFromHandler::block() const
{
    // The lock holds the handler only until the return, so the caller gets a bare pointer that it
    // must not store.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = handler_.lock();
    const Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    return resource ? resource->findBlock(blockId_) : nullptr;
}

std::shared_ptr<BlockAccessor> makeBlockAccessor(const Plm::Block& block)
{
    // A break at any link leaves the handler null and ends in the throw below.
    const Plm::ProjectResource* resource = block.owner() ? block.ownerResource() : nullptr;
    Plm::ProjectResourceHandler* handler = resource ? resource->handler() : nullptr;
    if (!handler) {
        throw std::bad_weak_ptr();
    }
    // shared_from_this throws std::bad_weak_ptr for a handler without a shared owner.
    return std::make_shared<BlockAccessorFromHandler>(handler->shared_from_this(), block.id());
}

} // namespace Ple
