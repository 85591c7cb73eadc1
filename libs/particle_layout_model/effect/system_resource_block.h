#pragma once

#include "particle_layout_model/graph/block_owner.h"
#include "particle_layout_model/effect/system_resource.h"

#include <memory>
#include <string>

namespace Plm {

class Block;

// An effect-level block with a name of its own; owns the block and is its owner.
class SystemResourceBlock : public SystemResource, public BlockOwner {
public:
    explicit SystemResourceBlock(std::unique_ptr<Block> block);
    // Reads the body group "system_resource_block": the name, then the block.
    explicit SystemResourceBlock(Sl::RevisionLoader& loader);
    ~SystemResourceBlock() override;

    Block& block() const { return *block_; }

    boost::uuids::uuid id() const override;
    std::string name() const override { return name_; }
    // Assigns the name and touches the effect (not deep), also when it is the same text.
    void rename(const std::string& name) override;
    bool isReflection() const override;
    bool isReflected() const override;
    // The block drops its reflection source.
    void separate() override;
    SystemResourceBlock* asBlockResource() override { return this; }
    void saveBody(Sl::RevisionSaver& saver) const override;
    // The resource names itself (an emitter resource shows its emitter's name): always true.
    virtual bool hasOwnName() const { return true; }

    ProjectResource* resource() const override;
    SystemResource* systemResource() const override { return const_cast<SystemResourceBlock*>(this); }
    Emitter* emitter() const override { return nullptr; }
    // Renews the effect's deep revision.
    void onBlockChanged(bool deep) override;
    bool isReflected(const Block& block) const override;

private:
    std::string name_;
    std::unique_ptr<Block> block_;
};

} // namespace Plm
