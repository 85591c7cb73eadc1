#pragma once

namespace Plm {

class Block;
class Emitter;
class ProjectResource;
class SystemResource;

// The container of blocks as a block sees it: an emitter, a stand-alone block resource or a
// block resource of an effect.
class BlockOwner {
public:
    virtual ~BlockOwner() = default;

    // The project resource that holds the blocks.
    virtual ProjectResource* resource() const = 0;
    // The resource of the effect that holds the blocks, or null outside an effect.
    virtual SystemResource* systemResource() const = 0;
    // The owning emitter, or null when the owner is not an emitter.
    virtual Emitter* emitter() const = 0;
    // A block of the owner changed; deep is true when the change alters the export.
    virtual void onBlockChanged(bool deep) = 0;
    // Whether the block came from the owner's reflection source.
    virtual bool isReflected(const Block& block) const = 0;

protected:
    BlockOwner() = default;
    BlockOwner(const BlockOwner&) = default;
    BlockOwner& operator=(const BlockOwner&) = default;
};

} // namespace Plm
