#pragma once

#include "particle_layout_model/graph/block_owner.h"
#include "particle_layout_model/project/project_resource.h"

#include <memory>

namespace Plm {

// A resource file holding one shared block.
class ProjectResourceBlock : public ProjectResource, public BlockOwner {
public:
    // Takes the block and becomes its owner.
    explicit ProjectResourceBlock(std::unique_ptr<Block> block);
    // Reads the header and the body group "proj_resource_block".
    explicit ProjectResourceBlock(Sl::RevisionLoader& loader);
    ~ProjectResourceBlock() override;

    Block& block() const { return *block_; }
    const Uuid& blockRevision() const;

    void collectExternalPaths(std::vector<boost::filesystem::path>& paths) const override;
    void renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath) override;
    void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit) override;
    void forEachDependencyHolderConst(const std::function<void(const ExternalDependencyHolder&)>& visit) const override;
    ProjectResourceBlock* asBlockResource() override { return this; }
    Emitter* findEmitter(const Uuid& id) const override;
    Block* findBlock(const Uuid& id) const override;
    bool isReflection() const override;
    // Updates the block from the block of the block resource its source path names (no source
    // when the map has none).
    void syncReflection(const ResourceMap& resources) override;
    // The block drops its reflection source.
    void separateFromReflection(const ResourceMap& resources) override;
    void load(Sl::RevisionLoader& loader) override;
    void saveBody(Sl::RevisionSaver& saver) const override;

    ProjectResource* resource() const override { return const_cast<ProjectResourceBlock*>(this); }
    SystemResource* systemResource() const override { return nullptr; }
    Emitter* emitter() const override { return nullptr; }
    void onBlockChanged(bool deep) override;
    bool isReflected(const Block& block) const override;

private:
    std::unique_ptr<Block> readBody(Sl::RevisionLoader& loader);

    std::unique_ptr<Block> block_;
};

} // namespace Plm
