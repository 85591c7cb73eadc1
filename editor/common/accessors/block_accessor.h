#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {
class Block;
class ProjectResourceHandler;
} // namespace Plm

namespace Ple {

// How the windows reach one model block: they keep an accessor, never the block, and ask for the
// block at each use, since closing, reloading or undoing a resource replaces its objects. Shared
// by everything that shows or edits the same block. GUI thread only.
class BlockAccessor : private boost::noncopyable {
public:
    virtual ~BlockAccessor() = default;

    // Whether the block can be reached now.
    virtual bool isValid() const = 0;
    // The block, or null when it cannot be reached.
    virtual Plm::Block* block() const = 0;
};

// A block inside a resource file, looked up by id in the handler's loaded resource at each call:
// after a reload it answers the new object of the same id, and null once the handler is gone, while
// its resource is not loaded, or when the resource no longer holds the block.
class BlockAccessorFromHandler final : public BlockAccessor {
public:
    BlockAccessorFromHandler(std::weak_ptr<Plm::ProjectResourceHandler> handler, const boost::uuids::uuid& blockId);

    bool isValid() const override { return block() != nullptr; }
    Plm::Block* block() const override;

    const boost::uuids::uuid& blockId() const { return blockId_; }

private:
    std::weak_ptr<Plm::ProjectResourceHandler> handler_;
    boost::uuids::uuid blockId_;
};

// A block that the caller holds and keeps alive for as long as the accessor is used (the pictures
// of blocks outside a scheme). Frees nothing; a null block is invalid.
class BlockAccessorDirect final : public BlockAccessor {
public:
    explicit BlockAccessorDirect(Plm::Block* block)
        : block_(block)
    {
    }

    bool isValid() const override { return block_ != nullptr; }
    Plm::Block* block() const override { return block_; }

private:
    Plm::Block* block_;
};

// The accessor of a block of a scheme: it holds the handler of the block's resource weakly and the
// block's id. Throws std::bad_weak_ptr when the block has no owner, its resource no handler, or the
// handler is not held by a std::shared_ptr.
std::shared_ptr<BlockAccessor> makeBlockAccessor(const Plm::Block& block);

} // namespace Ple
